/*
 * Checks the game factory registry: setGameFactory installs a factory and returns the one it
 * replaced, and createGame calls the installed factory or gives null when none is set.
 */
#include "common/ostrel/game.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel {
namespace {

// Every hook is empty; the frame time of 0.5 marks a game made by makeStub.
class StubGame : public Game {
 public:
  bool init(GameConfig*) override { return true; }
  void update(float, float) override {}
  void draw(float) override {}
  void onResignActive(bool) override {}
  void onEnterBackground(bool) override {}
  float getFrameTime() override { return 0.5f; }
};

std::unique_ptr<Game> makeStub() { return std::make_unique<StubGame>(); }

// The platform layer makes the game through the registered factory and never names it.
TEST(GameFactoryTest, CreateGameUsesTheRegisteredFactory) {
  // The previous factory is kept so it can be put back at the end for other tests.
  const GameFactory before = setGameFactory(nullptr);
  EXPECT_EQ(createGame(), nullptr) << "nothing registered";
  EXPECT_EQ(setGameFactory(&makeStub), nullptr);
  std::unique_ptr<Game> game = createGame();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->getFrameTime(), 0.5f);
  // The temporary from the second call is a different object and is deleted at the end of the
  // statement.
  EXPECT_NE(createGame(), game) << "a new game each time";
  // Restoring the saved factory hands back makeStub, the one this test installed.
  EXPECT_EQ(setGameFactory(before), &makeStub);
}

}  // namespace
}  // namespace ostrel

// The level so far: who the player is in each state, and ownership of its listener and avatars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

class DestructLoggingListener : public LogicGameListener {
 public:
  explicit DestructLoggingListener(std::vector<std::string>* log) : log_(log) {}
  void destruct() override { log_->push_back("destruct"); }

 private:
  std::vector<std::string>* log_;
};

TEST(LogicLevelTest, PlayerAvatarFollowsTheState) {
  LogicLevel level;
  EXPECT_EQ(level.getPlayerAvatar(), nullptr);
  EXPECT_EQ(level.getTime()->getSubTick(), 0);
  auto* owner = new LogicClientAvatar();
  auto* visitor = new LogicNpcAvatar();
  level.setHomeOwnerAvatar(owner);
  level.setVisitorAvatar(visitor);
  EXPECT_EQ(owner->getLevel(), &level);
  EXPECT_EQ(visitor->getLevel(), &level);
  const struct {
    int32_t state;
    LogicAvatar* player;
  } cases[] = {{0, visitor},
               {LogicLevelMode::kStateHome, owner},
               {LogicLevelMode::kStateAttack, visitor},
               {LogicLevelMode::kStateDefend, owner},
               {LogicLevelMode::kStateVisit, visitor}};
  for (const auto& c : cases) {
    level.setState(c.state);
    EXPECT_EQ(level.getPlayerAvatar(), c.player) << c.state;
  }
  // Setting the avatar it holds keeps it; a new visitor replaces (and frees) the old one.
  level.setVisitorAvatar(visitor);
  EXPECT_EQ(level.getVisitorAvatar(), visitor);
  level.setVisitorAvatar(new LogicNpcAvatar());
  EXPECT_NE(level.getVisitorAvatar(), nullptr);
}

TEST(LogicLevelTest, GameListenerReplacement) {
  std::vector<std::string> log;
  LogicLevel level;
  auto* listener = new DestructLoggingListener(&log);
  level.setGameListener(listener);
  level.setGameListener(listener);  // the one held: not freed
  EXPECT_EQ(level.getGameListener(), listener);
  EXPECT_TRUE(log.empty());
  level.setGameListener(nullptr);  // back to the default listener
  EXPECT_EQ(log, std::vector<std::string>{"destruct"});
  EXPECT_NE(level.getGameListener(), nullptr);
}

}  // namespace
}  // namespace ostrel

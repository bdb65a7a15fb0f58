// The mode machine: the start-up mode's loading and hand-over, requests that change the mode
// in a later frame, the state held for the game mode (with the server commands for a held own
// home), and the order of the touch listeners.
#include "client/flow/mode_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_ui.h"
#include "client/flow/game_ports.h"
#include "client/flow/loading_mode.h"
#include "common/ostrel/touch_manager.h"
#include "common/platform/host_platform.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "tests/client/flow/flow_fakes.h"

namespace ostrel {
namespace {

using test::RecordingFactory;

// One finger at a fixed place while `down` is set.
class OneFinger : public TouchSource {
 public:
  int32_t getTouchCount() override { return down ? 1 : 0; }
  void getTouch(int32_t /*index*/, int32_t* x, int32_t* y, int32_t* id) override {
    *x = 10;
    *y = 10;
    *id = 7;
  }
  bool down = false;
};

class NamedListener : public IInputListener {
 public:
  NamedListener(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  bool touchBegan(const Touch& /*touch*/) override {
    m_log.push_back(m_name + " touch");
    return false;
  }
  bool touchMoved(const Touch& /*touch*/) override { return false; }
  bool touchEnded(const Touch& /*touch*/) override { return false; }
  void touchCancelled(int32_t /*id*/) override {}

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

StateToLoad homeState(int32_t passedTime) {
  StateToLoad state;
  state.home.reset(new LogicClientHome());
  state.homeOwner.reset(new LogicClientAvatar());
  state.passedTime = passedTime;
  state.logicState = 1;
  return state;
}

class ModeManagerTest : public ::testing::Test {
 protected:
  void make(float initProgress) {
    auto factory = std::make_unique<RecordingFactory>(log);
    factory->initProgress = initProgress;
    modes = factory.get();
    manager = std::make_unique<ModeManager>(&touches, FlowContext{}, std::move(factory));
  }
  // The log from entry `from` on.
  std::vector<std::string> since(size_t from) const {
    return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
  }

  std::vector<std::string> log;
  OneFinger finger;
  TouchManager touches{&finger};
  RecordingFactory* modes = nullptr;
  std::unique_ptr<ModeManager> manager;
};

TEST_F(ModeManagerTest, TheStartupModeLoadsUnderALoadingModeAndIsEnteredInTheFrameOfTheHandOver) {
  make(0.0f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeLoading);
  EXPECT_FALSE(manager->isStartupLoadingDone());
  EXPECT_EQ(ModeManager::getInstance(), manager.get());
  manager->update(0.016f);
  EXPECT_EQ(since(0), (std::vector<std::string>{"init loadStep"}));

  // Almost done is not done; done but the screen not ready waits too.
  modes->init->progress = 0.999f;
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeLoading);
  modes->init->progress = 1.0f;
  modes->screen->ready = false;
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeLoading);

  modes->screen->ready = true;
  size_t mark = log.size();
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  EXPECT_TRUE(manager->isStartupLoadingDone());
  // No step at 1.0; entered in this frame, updated from the next.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"init enter"}));
  mark = log.size();
  manager->update(0.016f);
  manager->render();
  EXPECT_EQ(since(mark), (std::vector<std::string>{"init update", "init render"}));
}

TEST_F(ModeManagerTest, TheAllianceManagerLivesAsLongAsTheModeManager) {
  EXPECT_EQ(AllianceManager::getInstance(), nullptr);
  make(0.0f);
  EXPECT_NE(AllianceManager::getInstance(), nullptr);
  manager.reset();
  EXPECT_EQ(AllianceManager::getInstance(), nullptr);
}

// The game mode the manager hands down (to the alliance windows' environment it makes current
// and gives the stream panel, and to the alliance manager's host) is the one it holds: none
// under the start-up mode, the one a LoadingMode loads, then the same one in force; once the
// manager is gone its environment is no longer current.
TEST_F(ModeManagerTest, TheGameModeItHandsDownIsTheOneLoadingOrInForce) {
  make(1.0f);
  EXPECT_EQ(manager->getGameMode(), nullptr) << "the start-up mode";
  AllianceUi& ui = AllianceUi::current();
  ASSERT_NE(dynamic_cast<GameAllianceUi*>(&ui), nullptr);
  EXPECT_EQ(ui.popups(), nullptr);

  modes->gameProgress = 0.0f;
  modes->gameProgressAfterStep = 0.5f;
  manager->requestGameMode(homeState(1), 0.0f);
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeLoading);
  ASSERT_NE(modes->game, nullptr);
  EXPECT_EQ(manager->getGameMode(), modes->game) << "loading";
  ASSERT_NE(modes->game->getHud(), nullptr);
  EXPECT_EQ(ui.popups(), modes->game->getHud());

  modes->game->progressAfterStep = 1.0f;
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(manager->getGameMode(), modes->game) << "in force";
  EXPECT_EQ(ui.popups(), modes->game->getHud());

  manager.reset();
  EXPECT_EQ(dynamic_cast<GameAllianceUi*>(&AllianceUi::current()), nullptr);
}

TEST_F(ModeManagerTest, ARequestChangesTheModeInALaterFrameAndHandsTheStateOver) {
  make(1.0f);  // nothing to load: entered at once
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeInit);
  StateToLoad state = homeState(120);
  const LogicClientHome* home = state.home.get();
  manager->requestGameMode(std::move(state), 0.0f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  EXPECT_EQ(manager->getPendingModeId(), ModeManager::kModeGame);

  size_t mark = log.size();
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(manager->getPendingModeId(), ModeManager::kModeNone);
  // A mode changed to by a request is updated in the frame of the change.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"init exit", "init deleted", "game1 enter",
                                                   "game1 update"}));
  ASSERT_TRUE(modes->game->hasStateToLoad());
  EXPECT_EQ(modes->game->getStateToLoad().home.get(), home);
  EXPECT_EQ(modes->game->getStateToLoad().passedTime, 120);
  EXPECT_EQ(manager->getHeldState().homeOwner, nullptr);
  EXPECT_EQ(GameMode::getInstance(), modes->game);
}

TEST_F(ModeManagerTest, ARequestWaitsWhileTheStartupModeHasFilesToLoadOrTheScreenIsNotReady) {
  make(1.0f);
  manager->requestGameMode(homeState(1), 0.0f);
  modes->init->progress = 0.5f;  // files queued after its loading finished
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  modes->init->progress = 1.0f;
  modes->screen->intro = true;  // while the intro plays nothing runs
  size_t mark = log.size();
  manager->update(0.016f);
  EXPECT_TRUE(since(mark).empty());
  modes->screen->intro = false;
  modes->screen->ready = false;
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  modes->screen->ready = true;
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame);
}

TEST_F(ModeManagerTest, ARequestDuringALoadingModeIsDroppedAtTheHandOverAndItsStateWaits) {
  make(0.0f);
  manager->requestGameMode(homeState(5), 0.0f);
  modes->init->progress = 1.0f;
  manager->update(0.016f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  EXPECT_EQ(manager->getPendingModeId(), ModeManager::kModeNone);
  EXPECT_NE(manager->getHeldState().homeOwner, nullptr);
  // A later request (the start-up mode's, without a home) performs the change, and the held
  // home reaches the game mode.
  manager->requestGameMode(StateToLoad(), 0.0f);
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(modes->game->getStateToLoad().passedTime, 5);
}

TEST_F(ModeManagerTest, HeldStateAndWaitingTimeFollowTheLatestRequestThatCarriesThem) {
  make(1.0f);
  manager->requestGameMode(homeState(1), 30.0f);
  manager->requestGameMode(homeState(2), 0.0f);  // replaces the state, keeps the waiting time
  EXPECT_EQ(manager->getHeldState().passedTime, 2);
  manager->requestGameMode(StateToLoad(), 0.0f);  // no owner: the held home stays
  EXPECT_EQ(manager->getHeldState().passedTime, 2);
  EXPECT_NE(manager->getHeldState().home, nullptr);
  EXPECT_FLOAT_EQ(manager->getWaitingToGoHomeTime(), 30.0f);
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(modes->game->getStateToLoad().passedTime, 2);
  EXPECT_FLOAT_EQ(modes->game->getWaitingToGoHomeTime(), 30.0f);
  EXPECT_FLOAT_EQ(manager->getWaitingToGoHomeTime(), 0.0f);
}

TEST_F(ModeManagerTest, AGameModeIsReplacedByAFreshOneThatLoadsUnderALoadingMode) {
  make(1.0f);
  manager->requestGameMode(homeState(1), 0.0f);
  manager->update(0.016f);
  test::RecordingGameMode* first = modes->game;
  ASSERT_EQ(manager->getCurrentMode(), first);

  modes->gameProgress = 0.0f;  // the second one has files to load
  manager->requestGameMode(homeState(2), 0.0f);
  size_t mark = log.size();
  manager->update(0.016f);
  // The LoadingMode's update stepped the new mode to 1.0 and the screen is ready: handed over in
  // the same frame, entered but not updated.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"game1 exit", "game1 deleted", "game2 loadStep",
                                                   "game2 enter"}));
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(GameMode::getInstance(), modes->game);
  EXPECT_EQ(modes->game->getStateToLoad().passedTime, 2);
}

// A platform that logs when the game hands freed memory back.
class ReleaseLog : public HostPlatform {
 public:
  explicit ReleaseLog(std::vector<std::string>& log) : HostPlatform(HostRoots::defaults()), m_log(log) {}
  void releaseFreeMemory() override { m_log.push_back("memory released"); }

 private:
  std::vector<std::string>& m_log;
};

// Once a game mode is in force, with the game before it deleted and the loading done, the freed
// memory goes back to the system; the start-up mode and the loading mode keep it.
TEST_F(ModeManagerTest, FreedMemoryGoesBackOnceAGameModeIsInForce) {
  ReleaseLog platform(log);
  ScopedPlatform scoped(&platform);
  make(0.0f);  // the start-up mode loads under a loading mode first
  manager->update(0.016f);
  modes->init->progress = 1.0f;
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeInit);
  EXPECT_EQ(std::count(log.begin(), log.end(), "memory released"), 0);

  manager->requestGameMode(homeState(1), 0.0f);
  size_t mark = log.size();
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(since(mark), (std::vector<std::string>{"init exit", "init deleted", "game1 enter",
                                                   "memory released", "game1 update"}));

  modes->gameProgress = 0.0f;
  manager->requestGameMode(homeState(2), 0.0f);
  mark = log.size();
  manager->update(0.016f);
  EXPECT_EQ(since(mark), (std::vector<std::string>{"game1 exit", "game1 deleted", "game2 loadStep",
                                                   "game2 enter", "memory released"}));
}

OwnedRecord<LogicCommand> diamonds(int32_t amount) {
  auto* command = new LogicDiamondsAddedCommand();
  command->setData(false, amount, nullptr);
  return OwnedRecord<LogicCommand>(command);
}

// The own home of the first login comes while the start-up mode still loads, and the server's
// commands right after it: they wait with the held home and reach the game mode that takes it.
// Nothing is held without an own home; a newer home releases the commands of the one it
// replaces (the server gives them again after it).
TEST_F(ModeManagerTest, ServerCommandsWaitWithTheHeldOwnHomeForItsGameMode) {
  make(0.0f);
  OwnedRecord<LogicCommand> command = diamonds(500);
  EXPECT_FALSE(manager->holdServerCommand(command)) << "no home held";
  EXPECT_NE(command, nullptr);
  StateToLoad attack = homeState(3);
  attack.logicState = 2;
  manager->requestGameMode(std::move(attack), 0.0f);
  EXPECT_FALSE(manager->holdServerCommand(command)) << "an attack takes no server command";

  manager->requestGameMode(homeState(4), 0.0f);
  ASSERT_TRUE(manager->holdServerCommand(command));
  EXPECT_EQ(command, nullptr);
  OwnedRecord<LogicCommand> second = diamonds(20);
  ASSERT_TRUE(manager->holdServerCommand(second));
  EXPECT_EQ(manager->getHeldState().serverCommands.size(), 2u);
  modes->init->progress = 1.0f;
  manager->update(0.016f);  // the start-up mode is entered; the home still waits
  manager->requestGameMode(StateToLoad(), 0.0f);
  manager->update(0.016f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_TRUE(manager->getHeldState().serverCommands.empty());
  LogicCommandManager* commands = modes->game->getCommandManager();
  ASSERT_EQ(commands->getCommandCount(), 2);
  EXPECT_EQ(static_cast<LogicDiamondsAddedCommand*>(commands->getCommand(0))->getAmount(), 500);
  EXPECT_EQ(static_cast<LogicDiamondsAddedCommand*>(commands->getCommand(1))->getAmount(), 20);
  EXPECT_TRUE(modes->game->takesServerCommands()) << "its own home to load";

  // The game mode holds its home: the next home is held for a new one, and replaced.
  manager->requestGameMode(homeState(5), 0.0f);
  OwnedRecord<LogicCommand> third = diamonds(7);
  ASSERT_TRUE(manager->holdServerCommand(third));
  manager->requestGameMode(homeState(6), 0.0f);
  EXPECT_TRUE(manager->getHeldState().serverCommands.empty());
  manager->update(0.016f);
  EXPECT_EQ(modes->game->getStateToLoad().passedTime, 6);
  EXPECT_EQ(modes->game->getCommandManager()->getCommandCount(), 0);
}

TEST_F(ModeManagerTest, TouchesGoToTheFirstModeThenTheGameThenTheStageThenLaterModes) {
  make(1.0f);
  NamedListener game("game object", log);
  NamedListener stage("stage", log);
  touches.addListener(&game);
  touches.addListener(&stage);
  finger.down = true;
  size_t mark = log.size();
  touches.update();
  EXPECT_EQ(since(mark), (std::vector<std::string>{"init touch", "game object touch", "stage touch"}));
  finger.down = false;
  touches.update();

  manager->requestGameMode(homeState(1), 0.0f);
  manager->update(0.016f);
  finger.down = true;
  mark = log.size();
  touches.update();
  EXPECT_EQ(since(mark), (std::vector<std::string>{"game object touch", "stage touch", "game1 touch"}));
  touches.removeListener(&game);
  touches.removeListener(&stage);
}

}  // namespace
}  // namespace ostrel

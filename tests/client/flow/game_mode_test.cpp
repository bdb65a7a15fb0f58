// The game mode on the project's data set: a handed-over home loads; the fixed 60 Hz loop and
// its client turns (steady frames, a long frame, a fast-forward, a transition, the end of a
// battle); every turn it sends re-runs in a second game with the same checksum (a home session
// with commands, an attack); a fast-forward's turns all reach a server on loopback; a second
// village for a mode that holds one is handed on, not stored over the first; the server's
// commands reach the own home's logic through the game's main object (run, sent back in the
// next turn, re-run with the same checksum) and no other; the placement indicator's opacity
// and phase.
#include "client/flow/game_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_screen.h"
#include "client/alliance/alliance_stream.h"
#include "client/alliance/global_chat_item.h"
#include "client/alliance/player_context_menus.h"
#include "client/flow/game_hud_context.h"
#include "client/flow/game_main.h"
#include "client/flow/game_ports.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/mode_manager.h"
#include "client/gamelog/game_log_manager.h"
#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/text_box_base.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/combat_hud.h"
#include "client/hud/game_object_button.h"
#include "client/hud/hud.h"
#include "client/hud/hud_print.h"
#include "client/hud/map_screen.h"
#include "client/hud/tutorial.h"
#include "client/hud/unit_placement_item.h"
#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "client/shop/shop.h"
#include "client/sound/sound_manager.h"
#include "client/world/building.h"
#include "client/world/camera.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/raid_camera.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/rc4_cipher.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_mission_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/command/logic_replay.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/client/flow/flow_fakes.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"

namespace ostrel {
namespace {

using test::makeHome;
using test::wireCopy;

const LogicData* building(const char* name) {
  return LogicDataTables::getBuildingByName(name, nullptr);
}

int32_t buildingId(const char* name) {
  return LogicDataTables::getBuildingByName(name, nullptr)->getGlobalID();
}

std::string element(const char* building, int32_t x, int32_t y) {
  return "{\"data\":" + std::to_string(buildingId(building)) +
         ",\"lvl\":0,\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

// Seven buildings and a short wall: a village the data set's troops can take.
std::string village() {
  std::string buildings = element("Town Hall", 20, 20) + "," + element("Cannon Tower", 15, 21) +
                          "," + element("Archer Post", 26, 21) + "," +
                          element("Gold Vault", 20, 15) + "," + element("Elixir Tank", 20, 26) +
                          "," + element("Army Camp", 28, 28) + "," + element("Worker Hut", 12, 12);
  for (int32_t x = 18; x < 25; ++x) buildings += "," + element("Stone Wall", x, 13);
  return "{\"buildings\":[" + buildings +
         "],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
         "\"secondsFromLastRespawn\":0,\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
}

LogicClientAvatar* player(int32_t goldCount) {
  auto* avatar = new LogicClientAvatar();
  avatar->setScore(1000);
  for (const LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    avatar->setResourceCap(resource, 100000);
    avatar->setResourceCount(resource, goldCount);
  }
  return avatar;
}

const LogicCharacterData* unit(const char* name) {
  return static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(name, nullptr));
}

// A turn as the game mode handed it over.
struct Turn {
  int32_t tick;
  int32_t checksum;
  int32_t commands;
  // The server commands in it: (id, execute sub-tick).
  std::vector<std::pair<int32_t, int32_t>> serverCommands;
};

class GameModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.load());
    mode = makeMode();
  }
  // A game mode whose turns this test records (and replays when asked).
  std::unique_ptr<GameMode> makeMode() {
    auto made = std::make_unique<GameMode>(&load);
    made->setTurnSink([this](EndClientTurnMessage* turn) {
      const LogicArrayList<LogicCommand*>* commands = turn->getCommands();
      Turn sent{turn->getSubTick(), turn->getChecksum(), commands != nullptr ? commands->size() : 0,
                {}};
      for (int32_t i = 0; i < sent.commands; ++i) {
        const LogicCommand* command = commands->get(i);
        if (!LogicCommandFactory::isServerCommandType(command->getCommandType())) continue;
        sent.serverCommands.emplace_back(static_cast<const LogicServerCommand*>(command)->getId(),
                                         command->getExecuteSubTick());
      }
      turns.push_back(std::move(sent));
      if (replaying) replayTurn(turn);
      turn->destruct();
      delete turn;
    });
    return made;
  }
  void TearDown() override {
    mode.reset();
    replay.reset();
  }

  // Hands over a home (state 1) or a matched attack (state 2) and loads it; with `replayed`
  // a second game loads wire copies of the same records and replays every turn. The server
  // commands go with the state, as the mode manager hands over those it held for a home.
  void loadState(int32_t state, bool withReplay,
                 std::vector<OwnedRecord<LogicCommand>> serverCommands = {},
                 const std::string& homeJson = village()) {
    LogicClientHome* home = makeHome(homeJson.c_str());
    LogicClientAvatar* owner = player(2000);
    LogicClientAvatar* visitor = nullptr;
    if (state == LogicGameMode::kStateAttack) {
      visitor = player(500);
      visitor->setUnitCount(unit("Brawler"), 20);
      visitor->setUnitCount(unit("Golem"), 2);
      visitor->setUnitCount(unit("Rampart Breaker"), 2);
    }
    if (withReplay) {
      replay = std::make_unique<LogicGameMode>();
      replaying = true;
      if (state == LogicGameMode::kStateHome) {
        ASSERT_TRUE(replay->loadHomeState(wireCopy(home), wireCopy(owner), 0));
      } else {
        ASSERT_TRUE(replay->loadMatchedAttackState(wireCopy(home), wireCopy(owner),
                                                   wireCopy(visitor), 0));
      }
    }
    StateToLoad handed;
    handed.home.reset(home);
    handed.homeOwner.reset(owner);
    handed.visitor.reset(visitor);
    handed.logicState = state;
    handed.attackSource = state == LogicGameMode::kStateAttack ? 3 : 0;
    handed.serverCommands = std::move(serverCommands);
    mode->setStateToLoad(std::move(handed));
    loadFiles();
    ASSERT_EQ(mode->getLogicState(), state);
  }

  // The replay check of one turn: through the wire, played in the second game, same checksum.
  void replayTurn(EndClientTurnMessage* turn) {
    LogicArrayList<LogicCommand*>* commands = turn->removeCommands();
    ByteStream wire;
    LogicReplay::encodeTurn(wire, turn->getSubTick(), turn->getChecksum(), *commands);
    LogicCommandManager::releaseAll(commands);
    delete commands;
    wire.resetOffset();
    int32_t tick = 0;
    int32_t checksum = 0;
    LogicArrayList<LogicCommand*> decoded;
    ASSERT_TRUE(LogicReplay::decodeTurn(wire, &tick, &checksum, &decoded));
    LogicReplay::playTurn(replay.get(), &decoded, tick);
    ASSERT_EQ(test::subTickOf(*replay), tick);
    EXPECT_EQ(replay->calculateChecksum(), checksum) << "turn at tick " << tick;
    ++replayed;
  }

  // Load steps until the mode's files are loaded (a step stops at its time budget).
  void loadFiles() {
    for (int32_t i = 0; i < 10; ++i) mode->loadStep();
  }

  int32_t tick() const { return test::subTickOf(*mode->getLogicGameMode()); }
  std::vector<int32_t> turnTicks() const {
    std::vector<int32_t> ticks;
    for (const Turn& turn : turns) ticks.push_back(turn.tick);
    return ticks;
  }

  test::ProjectDataSet data;
  test::ScriptedLoad load;
  std::unique_ptr<GameMode> mode;
  std::unique_ptr<LogicGameMode> replay;
  bool replaying = false;
  int32_t replayed = 0;
  std::vector<Turn> turns;
};

TEST_F(GameModeTest, AHandedOverHomeLoadsAndTheProgressWaitsForIt) {
  // No village yet: the files are loaded, the progress stops short of done, no tick runs.
  loadFiles();
  EXPECT_TRUE(load.queue.empty());
  EXPECT_FLOAT_EQ(mode->getLoadProgress(), 0.9f);
  EXPECT_TRUE(mode->isLogicPaused());
  mode->update(1.0f / 60.0f);
  EXPECT_EQ(tick(), 0);
  mode->setWaitingToGoHomeTime(0.25f);
  EXPECT_FLOAT_EQ(mode->getWaitingToGoHomeTime(), 1.0f);

  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  EXPECT_FLOAT_EQ(mode->getLoadProgress(), 1.0f);
  EXPECT_FLOAT_EQ(mode->getWaitingToGoHomeTime(), 0.0f);
  EXPECT_FALSE(mode->hasStateToLoad());  // the logic owns the records now
  EXPECT_EQ(mode->getLevel()->getBuildingCount(false), 7);
  EXPECT_EQ(mode->getPlayerAvatar(), mode->getLevel()->getHomeOwnerAvatar());
  EXPECT_FALSE(mode->isLogicPaused());
}

// A window of the HUD: modal (it keeps the input) or not (the shop, the troop window).
class Window : public TextBoxBase {
 public:
  explicit Window(bool modal) : m_modal(modal) {}
  bool isModal() const override { return m_modal; }
  int32_t getPopupType() const override { return 99; }

 private:
  bool m_modal;
};

// A zoom without fingers (a mouse wheel's step, reaching the mode as the touches do) zooms the
// village's camera as a pinch about its point would, the world point under it kept in place;
// while a window is open over the village, modal or not, the camera stays as it is, and the
// zoom is not taken.
TEST_F(GameModeTest, AZoomWithoutFingersZoomsTheCameraUnlessAWindowKeepsTheInput) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  Camera* camera = mode->getCamera();
  ASSERT_NE(camera, nullptr);
  mode->update(1.0f / 60.0f);
  const float zoom = camera->getZoom();
  const float x = camera->getViewWidth() / 4.0f, y = camera->getViewHeight() / 4.0f;
  // The world point under (x, y): the view's centre is the camera's position.
  auto worldX = [&] { return camera->getX() + (x - camera->getViewWidth() / 2) / camera->getZoom(); };
  const float under = worldX();
  EXPECT_TRUE(mode->zoomBy(1.125f, x, y));
  EXPECT_FLOAT_EQ(camera->getZoom(), zoom * 1.125f);
  EXPECT_NEAR(worldX(), under, 0.01f);

  float expected = zoom * 1.125f;
  for (const bool modal : {false, true}) {
    auto* window = new Window(modal);
    HUD::getInstance()->addPopup(window);  // the HUD owns it
    EXPECT_FALSE(mode->zoomBy(0.9f, x, y)) << modal;
    EXPECT_FLOAT_EQ(camera->getZoom(), expected) << modal;
    window->close();  // closing: no longer over the village
    EXPECT_TRUE(mode->zoomBy(0.9f, x, y)) << modal;
    expected *= 0.9f;
    EXPECT_FLOAT_EQ(camera->getZoom(), expected) << modal;
  }
}

TEST_F(GameModeTest, SteadyFramesSendATurnEverySixtyTicks) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  for (int32_t frame = 0; frame < 600; ++frame) mode->update(1.0f / 60.0f);
  EXPECT_EQ(tick(), 600);
  std::vector<int32_t> expected;
  for (int32_t t = 60; t <= 600; t += 60) expected.push_back(t);
  EXPECT_EQ(turnTicks(), expected);
}

TEST_F(GameModeTest, ALongFrameCountsAsATenthOfASecond) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  mode->update(0.5f);
  EXPECT_EQ(tick(), 6);
  EXPECT_LT(mode->getAccumulator(), GameMode::kTickSeconds);
}

TEST_F(GameModeTest, AFastForwardRunsTheMissedTicksWithTheirTurns) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  // The loop's arithmetic in single precision: 120 / 0.016666668 truncates to 7,199 ticks
  // (the exact 7,200 is not what the fixed-step loop gives).
  const auto expectedTicks = static_cast<int32_t>((0.0f + 120.0f) / GameMode::kTickSeconds);
  ASSERT_EQ(expectedTicks, 7199);
  mode->fastForward(120.0f);
  EXPECT_EQ(tick(), expectedTicks);
  EXPECT_EQ(turns.size(), 119u);
  EXPECT_EQ(turns.back().tick, 7140);

  // Paused (a change of village under way), or a span that is no time: nothing runs.
  const int32_t before = tick();
  for (float seconds : {-5.0f, 0.0f}) mode->fastForward(seconds);
  EXPECT_EQ(tick(), before);
  mode->setTransition(GameMode::kTransitionAttack);
  turns.clear();
  mode->fastForward(10.0f);
  EXPECT_EQ(tick(), before);
  EXPECT_TRUE(turns.empty());
}

TEST_F(GameModeTest, ATransitionFlushesATurnAndPausesTheLoop) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, true));
  for (int32_t frame = 0; frame < 75; ++frame) mode->update(1.0f / 60.0f);
  mode->getCommandManager()->addCommand(
      new LogicBuyBuildingCommand(building("Stone Wall"), 5, 5));
  mode->update(1.0f / 60.0f);  // tick 76 runs the command
  mode->setTransition(GameMode::kTransitionAttack);
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[1].tick, 76);
  EXPECT_EQ(turns[1].commands, 1);
  // Paused: frames run no tick; a second transition is refused and the first one kept.
  for (int32_t frame = 0; frame < 30; ++frame) mode->update(1.0f / 60.0f);
  EXPECT_EQ(tick(), 76);
  const int32_t warnings = Debugger::getWarningCount();
  mode->setTransition(GameMode::kTransitionGoHome);
  EXPECT_EQ(Debugger::getWarningCount(), warnings + 1);
  EXPECT_EQ(mode->getTransition(), GameMode::kTransitionAttack);
  // Idle again (the server refused the attack): ticking resumes, the paused time is not
  // caught up, and no turn is flushed for a change that does not pause.
  mode->setTransition(GameMode::kTransitionIdle);
  EXPECT_EQ(turns.size(), 2u);
  for (int32_t frame = 0; frame < 44; ++frame) mode->update(1.0f / 60.0f);
  EXPECT_EQ(tick(), 120);
  EXPECT_EQ(turnTicks(), (std::vector<int32_t>{60, 76, 120}));
  EXPECT_EQ(replayed, 3);
}

TEST_F(GameModeTest, AHomeSessionsTurnsReplayWithTheSameChecksums) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, true));
  const LogicData* wall = building("Stone Wall");
  const LogicData* mine = building("Gold Mine");
  for (int32_t frame = 0; frame < 900; ++frame) {
    if (frame == 61) mode->getCommandManager()->addCommand(new LogicBuyBuildingCommand(wall, 5, 5));
    if (frame == 62) mode->getCommandManager()->addCommand(new LogicBuyBuildingCommand(wall, 6, 5));
    if (frame == 300) mode->getCommandManager()->addCommand(new LogicBuyBuildingCommand(mine, 30, 8));
    mode->update(frame % 7 == 0 ? 0.05f : 1.0f / 60.0f);
  }
  ASSERT_GE(turns.size(), 10u);
  int32_t commands = 0;
  for (const Turn& turn : turns) {
    EXPECT_EQ(turn.tick % 60, 0);
    commands += turn.commands;
  }
  EXPECT_EQ(commands, 3);
  EXPECT_EQ(replayed, static_cast<int32_t>(turns.size()));
}

TEST_F(GameModeTest, AnAttacksTurnsReplayAndItsEndSendsTurnsUntilTheLogicStops) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateAttack, true));
  std::vector<LogicPlaceAttackerCommand*> placements;
  auto placeAt = [](const LogicCharacterData* row, int32_t x, int32_t y) {
    return new LogicPlaceAttackerCommand(row, x * 512 + 256, y * 512 + 256);
  };
  for (int32_t i = 0; i < 2; ++i) placements.push_back(placeAt(unit("Golem"), 18 + i * 4, 2));
  for (int32_t i = 0; i < 2; ++i) placements.push_back(placeAt(unit("Rampart Breaker"), 20 + i * 2, 2));
  for (int32_t i = 0; i < 20; ++i) placements.push_back(placeAt(unit("Brawler"), 12 + i, 1));
  // Frames of 0.1 s (six ticks): the ticks after the end in the same frame send turns too.
  int32_t frame = 0;
  for (; frame < 4000 && !mode->getLogicGameMode()->isBattleOver(); ++frame) {
    if (frame >= 20 && frame - 20 < static_cast<int32_t>(placements.size())) {
      mode->getCommandManager()->addCommand(placements[static_cast<size_t>(frame - 20)]);
    }
    mode->update(0.1f);
  }
  ASSERT_TRUE(mode->getLogicGameMode()->isBattleOver());
  ASSERT_TRUE(mode->isLogicPaused());
  const int32_t endTick = tick();
  // The turns of the last frame: the end tick and every tick after it in that frame, each one
  // tick apart, ending at the tick the logic stopped at.
  ASSERT_FALSE(turns.empty());
  EXPECT_EQ(turns.back().tick, endTick);
  size_t first = turns.size() - 1;
  while (first > 0 && turns[first - 1].tick == turns[first].tick - 1 &&
         turns[first - 1].tick % 60 != 0) {
    --first;
  }
  EXPECT_LE(turns.size() - first, 6u);
  // Later frames run nothing and send nothing.
  const size_t sent = turns.size();
  for (int32_t i = 0; i < 20; ++i) mode->update(0.1f);
  EXPECT_EQ(tick(), endTick);
  EXPECT_EQ(turns.size(), sent);
  int32_t commands = 0;
  for (const Turn& turn : turns) commands += turn.commands;
  EXPECT_EQ(commands, 24);
  EXPECT_EQ(replayed, static_cast<int32_t>(turns.size()));
  EXPECT_TRUE(replay->isBattleOver());
}

// When the connection ends, an attack whose troops are in plays on to its end screen: over,
// it stays as it is; going on, it ends as it stands only when the server said it stops. A
// scouting without troops, a battle whose end screen was left (the way home) and a lost
// connection in the middle of a battle let the popup come at once.
TEST_F(GameModeTest, ABattleWhoseTroopsAreInPlaysToItsEndBeforeTheConnectionsPopup) {
  enum class Stage { kScouting, kTroopsIn, kOver, kOverAndHomeAsked };
  const struct {
    Stage stage;
    bool serverStopped;
    bool plays;
    bool overAfter;
  } cases[] = {
      {Stage::kScouting, true, false, false},
      {Stage::kScouting, false, false, false},
      {Stage::kTroopsIn, false, false, false},
      {Stage::kTroopsIn, true, true, true},
      {Stage::kOver, false, true, true},
      {Stage::kOver, true, true, true},
      {Stage::kOverAndHomeAsked, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << static_cast<int>(c.stage) << ", server "
                                      << (c.serverStopped ? "stopped" : "there"));
    mode.reset();
    mode = makeMode();
    turns.clear();
    ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateAttack, false));
    for (int32_t frame = 0; frame < 10; ++frame) mode->update(0.1f);
    if (c.stage != Stage::kScouting) {
      for (int32_t i = 0; i < 3; ++i) {
        mode->getCommandManager()->addCommand(
            new LogicPlaceAttackerCommand(unit("Brawler"), (12 + i) * 512 + 256, 512 + 256));
      }
      mode->update(0.1f);
      ASSERT_TRUE(mode->getLevel()->getBattleLog()->hasUnits());
    }
    if (c.stage == Stage::kOver || c.stage == Stage::kOverAndHomeAsked) {
      mode->getCommandManager()->addCommand(new LogicEndCombatCommand());
      mode->update(0.1f);
      ASSERT_TRUE(mode->getLogicGameMode()->isBattleOver());
    }
    if (c.stage == Stage::kOverAndHomeAsked) mode->setTransition(GameMode::kTransitionGoHome);
    const int32_t stars = mode->getLevel()->getBattleLog()->getStars();
    EXPECT_EQ(mode->playsBattleToItsEnd(c.serverStopped), c.plays);
    EXPECT_EQ(mode->getLogicGameMode()->isBattleOver(), c.overAfter);
    // The result is the one the game computed: no star comes or goes with the connection.
    EXPECT_EQ(mode->getLevel()->getBattleLog()->getStars(), stars);
  }
}

TEST_F(GameModeTest, AVisitSendsNoTurns) {
  LogicClientHome* home = makeHome(village().c_str());
  StateToLoad state;
  state.home.reset(home);
  state.homeOwner.reset(player(100));
  state.visitor.reset(player(100));
  state.logicState = LogicGameMode::kStateVisit;
  mode->setStateToLoad(std::move(state));
  loadFiles();
  ASSERT_EQ(mode->getLogicState(), LogicGameMode::kStateVisit);
  for (int32_t frame = 0; frame < 130; ++frame) mode->update(1.0f / 60.0f);
  mode->setTransition(GameMode::kTransitionGoHome);
  EXPECT_EQ(tick(), 130);
  EXPECT_TRUE(turns.empty());
}

TEST_F(GameModeTest, ASecondVillageIsHandedToTheModeManagerNotStoredOverTheFirst) {
  std::vector<std::string> log;
  FlowContext context;
  context.load = &load;
  auto* factory = new test::RecordingFactory(log);
  factory->initProgress = 1.0f;
  ModeManager manager(nullptr, std::move(context), std::unique_ptr<ModeFactory>(factory));
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  EXPECT_FALSE(mode->canTakeStateToLoad());
  StateToLoad second;
  second.home.reset(makeHome(village().c_str()));
  second.homeOwner.reset(player(5));
  second.logicState = LogicGameMode::kStateHome;
  const LogicClientHome* secondHome = second.home.get();
  const int32_t warnings = Debugger::getWarningCount();
  mode->setStateToLoad(std::move(second));  // warned about, never fatal
  EXPECT_EQ(Debugger::getWarningCount(), warnings + 1);
  EXPECT_EQ(manager.getPendingModeId(), ModeManager::kModeGame);
  EXPECT_EQ(manager.getHeldState().home.get(), secondHome);
  EXPECT_EQ(mode->getLevel()->getBuildingCount(false), 7);
}

TEST_F(GameModeTest, CommandsAfterTheLastTurnGoOutWithTheModesEnd) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, true));
  for (int32_t frame = 0; frame < 70; ++frame) mode->update(1.0f / 60.0f);
  mode->getCommandManager()->addCommand(
      new LogicBuyBuildingCommand(building("Stone Wall"), 5, 5));
  mode->update(1.0f / 60.0f);
  ASSERT_EQ(turns.size(), 1u);
  mode.reset();
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[1].tick, 71);
  EXPECT_EQ(turns[1].commands, 1);
  EXPECT_EQ(replayed, 2);
}

// A fast-forward of almost the whole catch-up limit makes more turns than the transport's
// queue holds (50): every one of them, with the commands, reaches the server.
TEST_F(GameModeTest, EveryTurnOfALongFastForwardReachesTheServer) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  varko::test::TestGameServer server;
  RC4Cipher receive(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  RC4Cipher send(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  Messaging messaging;
  messaging.setMessageFactory(new LogicVanticMessageFactory());
  messaging.setCiphers(&receive, &send);
  mode->setTurnSink([&](EndClientTurnMessage* turn) {
    turns.push_back({turn->getSubTick(), 0, turn->getCommands()->size(), {}});
    messaging.send(turn);
  });
  const LogicData* wall = building("Stone Wall");
  for (int32_t i = 0; i < 3; ++i) {
    mode->getCommandManager()->addCommand(new LogicBuyBuildingCommand(wall, 5 + i, 5));
  }
  // Queued before the connection: nothing goes out before the login.
  mode->fastForward(179.0f);
  ASSERT_EQ(turns.size(), 178u);
  messaging.connect("127.0.0.1", server.port().c_str());
  messaging.send(new LoginMessage());
  ASSERT_TRUE(server.waitForFrames(1 + turns.size(), std::chrono::seconds(20)));
  messaging.disconnect();
  int32_t received = 0;
  int32_t commands = 0;
  int32_t lastTick = 0;
  for (const varko::test::TestGameServer::Frame& frame : server.frames()) {
    if (frame.type != EndClientTurnMessage::kMessageType) continue;
    ASSERT_TRUE(frame.decoded);
    ByteStream body;
    auto* bytes = new uint8_t[frame.body.size() + 1];
    std::copy(frame.body.begin(), frame.body.end(), bytes);
    body.setByteArray(bytes, static_cast<int32_t>(frame.body.size()));
    int32_t turnTick = 0;
    int32_t checksum = 0;
    LogicArrayList<LogicCommand*> list;
    ASSERT_TRUE(LogicReplay::decodeTurn(body, &turnTick, &checksum, &list));
    EXPECT_GT(turnTick, lastTick);
    lastTick = turnTick;
    commands += list.size();
    LogicCommandManager::releaseAll(&list);
    ++received;
  }
  EXPECT_EQ(received, 178);
  EXPECT_EQ(commands, 3);
}

// A tap as the view's fingers give it, in the engine's pixels.
void tap(GameMode& game, int32_t id, float x, float y) {
  Touch touch;
  touch.id = id;
  touch.state = Touch::kBegan;
  touch.x = touch.prevX = touch.startX = x;
  touch.y = touch.prevY = touch.startY = y;
  game.touchBegan(touch);
  touch.state = Touch::kEnded;
  game.touchEnded(touch);
}

// Each game mode has its own world: the next village's mode is made while the one before still
// runs (as the mode manager loads it), they run side by side, the older goes first and the
// newer keeps running and taking taps, and a third is made and dropped after it. Under the
// address sanitizer any part shared between the worlds, or an object left in a world whose mode
// is gone, is a read of freed memory in the frames that follow.
TEST_F(GameModeTest, GameModesMadeInTurnAndAtOnceEachKeepTheirOwnWorld) {
  auto frames = [](GameMode& game, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      game.update(1.0f / 60.0f);
      if (i % 20 == 0) tap(game, 1, 480.0f, 320.0f);
    }
  };
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  frames(*mode, 90);
  std::unique_ptr<GameMode> first = std::move(mode);
  mode = makeMode();
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  EXPECT_EQ(GameMode::getInstance(), mode.get()) << "the newer mode is the current one";

  const GameModeWorld* a = first->getWorld();
  const GameModeWorld* b = mode->getWorld();
  ASSERT_NE(a, b);
  for (const GameModeWorld* world : {a, b}) {
    EXPECT_NE(world->getIsoEngine(), nullptr);
    EXPECT_NE(world->getEffectManager(), nullptr);
    EXPECT_NE(world->getVillagerManager(), nullptr);
    EXPECT_NE(world->getGameInput(), nullptr);
    EXPECT_NE(world->getGameObjectManager(), nullptr);
  }
  EXPECT_NE(a->getIsoEngine(), b->getIsoEngine());
  EXPECT_NE(a->getEffectManager(), b->getEffectManager());
  EXPECT_NE(a->getVillagerManager(), b->getVillagerManager());
  EXPECT_NE(a->getGameInput(), b->getGameInput());
  EXPECT_NE(a->getGameObjectManager(), b->getGameObjectManager());

  for (int32_t i = 0; i < 3; ++i) {
    frames(*first, 30);
    frames(*mode, 30);
  }
  first.reset();
  EXPECT_EQ(GameMode::getInstance(), mode.get()) << "the older mode's end leaves the newer";
  frames(*mode, 120);
  EXPECT_EQ(tick(), 210);

  mode.reset();
  EXPECT_EQ(GameMode::getInstance(), nullptr);
  mode = makeMode();
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  frames(*mode, 60);
  EXPECT_EQ(tick(), 60);
}

// The game mode hands itself and its HUD down: while it lives the action environment and the
// shop's context are its own (its transition, state, HUD and command queue), the HUD it made
// answers from it (its context, tutorial game and command queue); once it is gone the base ones
// answer again, as without a game mode.
TEST_F(GameModeTest, TheScreensPortsAnswerFromTheModeWhileItLives) {
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  HUD* hud = mode->getHud();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud, HUD::getInstance());
  ASSERT_NE(dynamic_cast<GameHudContext*>(&hud->getContext()), nullptr);
  EXPECT_EQ(hud->getContext().getCommandManager(), mode->getCommandManager());
  EXPECT_NE(dynamic_cast<GameTutorialGame*>(hud->getContext().createTutorialGame().get()), nullptr);

  ActionEnv& env = ActionEnv::get();
  EXPECT_TRUE(env.hasGameMode());
  EXPECT_EQ(env.getLogicState(), LogicGameMode::kStateHome);
  EXPECT_EQ(env.popups(), hud);
  env.setTransition(GameMode::kTransitionAttack);
  EXPECT_EQ(mode->getTransition(), GameMode::kTransitionAttack);
  EXPECT_EQ(env.getTransition(), GameMode::kTransitionAttack);
  EXPECT_NE(dynamic_cast<GameShopContext*>(&ShopContext::defaultContext()), nullptr);

  mode.reset();
  ActionEnv& none = ActionEnv::get();
  EXPECT_FALSE(none.hasGameMode());
  EXPECT_EQ(none.getTransition(), 0);
  EXPECT_EQ(none.popups(), nullptr);
  EXPECT_EQ(dynamic_cast<GameShopContext*>(&ShopContext::defaultContext()), nullptr);
}

// The game's main object made before the fixture loads the data set: the engine context it
// makes is the current one, and the tables load into it.
struct WithGameMain {
  GameMain game;
};
class ServerCommandTest : public WithGameMain, public GameModeTest {
 protected:
  static OwnedRecord<LogicCommand> diamonds(int32_t amount, int32_t id) {
    auto* command = new LogicDiamondsAddedCommand();
    command->setData(false, amount, nullptr);
    command->setId(id);
    return OwnedRecord<LogicCommand>(command);
  }
  int32_t playerDiamonds() const {
    return static_cast<LogicClientAvatar*>(mode->getPlayerAvatar())->getDiamonds();
  }
};

// A purchase's diamonds as the server gives them: one command held with the own home until
// its game mode loads it, one that comes while the home runs (through the game flow the
// message manager hands it to). Each runs at the next tick, adds its diamonds and goes back in
// the next turn with its id and the tick it ran at; the server's re-run of those turns reaches
// the client's checksums.
TEST_F(ServerCommandTest, AServerCommandRunsInTheOwnHomeAndGoesBackInTheNextTurn) {
  std::vector<OwnedRecord<LogicCommand>> held;
  held.push_back(diamonds(500, 40));
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, true, std::move(held)));
  const int32_t start = playerDiamonds();
  mode->update(1.0f / 60.0f);  // tick 0 runs the held one
  EXPECT_EQ(playerDiamonds(), start + 500);
  for (int32_t frame = 1; frame < 30; ++frame) mode->update(1.0f / 60.0f);

  GameFlowServices& flow = game;
  flow.addCommandToGameMode(diamonds(20, 41).release());
  EXPECT_EQ(playerDiamonds(), start + 500) << "queued, not run yet";
  mode->update(1.0f / 60.0f);  // tick 30 runs it
  EXPECT_EQ(playerDiamonds(), start + 520);
  for (int32_t frame = 31; frame < 60; ++frame) mode->update(1.0f / 60.0f);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].tick, 60);
  EXPECT_EQ(turns[0].serverCommands,
            (std::vector<std::pair<int32_t, int32_t>>{{40, 0}, {41, 30}}));
  EXPECT_EQ(replayed, 1);
  EXPECT_EQ(static_cast<LogicClientAvatar*>(replay->getLevel()->getHomeOwnerAvatar())->getDiamonds(),
            start + 520);
}

// Only the own home takes them: an attack's logic would run them in a turn the server never
// takes a server command from (it would end the attack out of sync), and before any home
// there is nothing they belong to. Both are released with a warning; the server gives them
// again after the next home it sends.
TEST_F(ServerCommandTest, AnAttackOrAModeWithoutHomeDropsAServerCommand) {
  int32_t warnings = Debugger::getWarningCount();
  game.addCommandToGameMode(diamonds(500, 42).release());
  EXPECT_EQ(Debugger::getWarningCount(), warnings + 1);
  EXPECT_EQ(mode->getCommandManager()->getCommandCount(), 0);

  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateAttack, false));
  warnings = Debugger::getWarningCount();
  game.addCommandToGameMode(diamonds(500, 43).release());
  EXPECT_EQ(Debugger::getWarningCount(), warnings + 1);
  EXPECT_EQ(mode->getCommandManager()->getCommandCount(), 0);
  for (int32_t frame = 0; frame < 60; ++frame) mode->update(1.0f / 60.0f);
  ASSERT_FALSE(turns.empty());
  EXPECT_TRUE(turns.back().serverCommands.empty());
}

// A join of an alliance as the server gives it, with the alliance's id and name.
OwnedRecord<LogicCommand> joinAlliance(int32_t id, const char* name) {
  ByteStream stream;
  stream.writeLong(LogicLong(0, 77));
  String text(name);
  stream.writeString(&text);
  stream.writeInt(0);  // no badge
  stream.writeBoolean(false);  // an alliance that exists
  stream.writeInt(id);
  stream.writeInt(0);
  stream.resetOffset();
  auto* command = new LogicJoinAllianceCommand();
  command->decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  return OwnedRecord<LogicCommand>(command);
}

AvatarStreamEntry* logEntry(AvatarStreamEntry* entry, int32_t id) {
  entry->setId(id);
  entry->setNew(true);
  return entry;
}

// The windows of the running game (its own game mode, HUD and listener, no recording fakes):
// the castle's alliance button opens the alliance window on its default tab; a join that the
// server gives removes the game log's invitations from the badge and opens the alliance window
// again; a diamond purchase closes the open shop; a map request rebuilds the open map.
TEST_F(ServerCommandTest, TheGamesEventsOpenCloseAndRebuildTheHudsWindows) {
  mode.reset();
  std::unique_ptr<test::UiClipSource> clips =
      test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/shop.sc"});
  ASSERT_TRUE(clips->ok());
  ServerConfig config;
  config.offlineMode = true;
  ServerConnection::createInstance(NetServices{}, config);
  GameLogManager* log = GameLogManager::createInstance();
  log->addEntry(logEntry(new BattleReportStreamEntry(), 1));
  log->addEntry(logEntry(new AllianceInvitationAvatarStreamEntry(), 2));
  mode = makeMode();
  const std::string withCastle =
      village().substr(0, village().find("],\"obstacles\"")) + "," + element("Clan Keep", 10, 28) +
      village().substr(village().find("],\"obstacles\""));
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false, {}, withCastle));
  HUD* hud = HUD::getInstance();
  ASSERT_NE(hud, nullptr);
  hud->init();
  EXPECT_EQ(log->getNewEntryCount(), 2);

  // The castle selected, its alliance button (kind 8) clicked.
  LogicBuilding* castle = mode->getLevel()->getGameObjectManager()->getAllianceCastle();
  ASSERT_NE(castle, nullptr);
  auto* object = dynamic_cast<GameObject*>(castle->getListener());
  ASSERT_NE(object, nullptr);
  mode->getWorld()->selectObject(object->getIsoObject());
  ASSERT_EQ(getGameObjectActions()->getSelectedLogicObject(), castle);
  {
    GameObjectButton button(GameObjectButton::kAlliance);
    button.notifyClicked();
  }
  auto* menu = dynamic_cast<AllianceMenu*>(hud->getAllianceMenu());
  ASSERT_NE(menu, nullptr) << "the castle's button opens the alliance window";
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kJoinList) << "no alliance yet";
  EXPECT_FALSE(menu->isLeaderboardMode());
  menu->close();

  // The server's join runs at the next tick.
  game.addCommandToGameMode(joinAlliance(50, "Ford Keepers").release());
  mode->update(1.0f / 60.0f);
  ASSERT_TRUE(static_cast<LogicClientAvatar*>(mode->getPlayerAvatar())->isInAlliance());
  EXPECT_EQ(log->getNewEntryCount(), 1) << "the invitation no longer counts";
  EXPECT_TRUE(log->findEntry(2)->isRemoved());
  auto* joined = dynamic_cast<AllianceMenu*>(hud->getAllianceMenu());
  ASSERT_NE(joined, nullptr) << "the join opens the alliance window";
  EXPECT_EQ(joined->getCurrentKind(), AllianceScreen::kOwnAlliance);

  // A diamond purchase closes the open shop.
  ASSERT_TRUE(hud->showPopup(new Shop(Shop::kCategoryTreasure), true, true));
  ASSERT_NE(hud->getShop(), nullptr);
  mode->getLevel()->getGameListener()->gemBuyConfirmation();
  EXPECT_EQ(hud->getShop(), nullptr);
  EXPECT_EQ(hud->getAllianceMenu(), nullptr) << "closed by the shop's opening";

  // A map request without a map opens none; with one it replaces it.
  mode->getLevel()->getGameListener()->mapScreenRequested();
  EXPECT_EQ(hud->getMapScreen(), nullptr);
  auto* map = new MapScreen();
  ASSERT_TRUE(hud->showPopup(map, true, true));
  mode->getLevel()->getGameListener()->mapScreenRequested();
  TextBoxBase* rebuilt = hud->getMapScreen();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, map);
  EXPECT_TRUE(map->isClosing());

  mode.reset();
  GameLogManager::destroyInstance();
  ServerConnection::destroyInstance();
}

// The placement indicator's opacity and phase over time, mode by mode.
// The HUD serves the running connection's message manager exactly while the game mode (which
// holds the HUD) lives, and the context button of a ruined castle opens the repair screen on
// that HUD.
TEST_F(GameModeTest, TheHudServesTheConnectionWhileTheModeLivesAndShowsTheCastleRepair) {
  mode.reset();
  std::unique_ptr<test::UiClipSource> clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  ServerConfig config;
  config.offlineMode = true;
  ServerConnection::createInstance(NetServices{}, config);
  ServerConnection* connection = ServerConnection::getInstance();
  ASSERT_NE(connection, nullptr);
  mode = makeMode();
  EXPECT_NE(connection->services().hud, nullptr);
  loadState(LogicGameMode::kStateHome, false);
  const auto& buildings = mode->getLevel()->getGameObjectManager()->getGameObjects(
      LogicGameObject::kTypeBuilding);
  ASSERT_GT(buildings.size(), 0);
  ASSERT_NE(getGameObjectActions(), nullptr);
  getGameObjectActions()->showCastleRepair(static_cast<LogicBuilding*>(buildings.get(0)));
  ASSERT_NE(HUD::getInstance(), nullptr);
  EXPECT_NE(HUD::getInstance()->getOpenPopup(TextBoxBase::kTypeCastleRepairScreen), nullptr);
  mode.reset();
  EXPECT_EQ(HUD::getInstance(), nullptr);
  EXPECT_EQ(connection->services().hud, nullptr);
  ServerConnection::destroyInstance();
}

// The tutorial's raid on the project's starting village, frame by frame as the application runs
// it: once the camera has had the time to reach the raiders' landing spot, the middle of the
// living raiders stays on screen in the upper part of the view (the tutorial's character and
// speech bubble take the lower half) for the whole raid, long after the first raider's own
// five-second follow has ended; and a player who drags the view keeps it for a while.
TEST_F(GameModeTest, TheTutorialRaidStaysInViewAboveTheSpeechBubble) {
  std::ifstream in(test_support::projectPaths().sourceDir + "/content/level/starting_home.json");
  const std::string home((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(home.empty());
  LogicClientAvatar* owner = player(750);
  const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
  const auto* defend = static_cast<const LogicMissionData*>(
      missions->getDataByName(String("Defend Village"), nullptr));
  ASSERT_NE(defend, nullptr);
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicMissionData*>(missions->getItemAt(i));
    if (row == defend) break;
    owner->setMissionCompleted(row, true);
  }
  StateToLoad handed;
  handed.home.reset(makeHome(home.c_str()));
  handed.homeOwner.reset(owner);
  handed.logicState = LogicGameMode::kStateHome;
  mode->setStateToLoad(std::move(handed));
  loadFiles();
  ASSERT_EQ(mode->getLevel()->getMissionManager()->getCurrentMissionData(), defend);
  mode->getCommandManager()->addCommand(new LogicMissionProgressCommand(defend));

  Camera* camera = mode->getCamera();
  GameObjectManager* objects = mode->getWorld()->getGameObjectManager();
  const float width = camera->getViewWidth();
  const float height = camera->getViewHeight();
  int32_t sampled = 0;
  std::vector<std::string> outOfView;
  int32_t frame = 0;
  for (; frame < 60 * 240; ++frame) {
    mode->update(1.0f / 60.0f);
    if (frame > 0 && mode->getLogicState() != LogicGameMode::kStateDefend) break;
    // Every half second, from six seconds on (the glide to the landing spot takes about four).
    if (frame < 60 * 6 || frame % 30 != 0) continue;
    float x = 0.0f;
    float y = 0.0f;
    if (!RaidCamera::findFocus(objects->getObjects(LogicGameObject::kTypeCharacter), &x, &y)) {
      continue;
    }
    ++sampled;
    const DragHandler::Point centre = camera->getPosition();
    const float screenX = width * 0.5f + camera->getZoom() * (x - centre.x);
    const float screenY = height * 0.5f + camera->getZoom() * (y - centre.y);
    if (screenX < 0.0f || screenX > width || screenY < 0.0f || screenY > height * 0.45f) {
      outOfView.push_back(std::to_string(frame / 60) + " s: (" + std::to_string(screenX) + ", " +
                          std::to_string(screenY) + ")");
    }
  }
  EXPECT_EQ(mode->getLogicState(), LogicGameMode::kStateHome) << "the raid never ended";
  EXPECT_GT(sampled, 20) << "raid frames: " << frame;
  EXPECT_TRUE(outOfView.empty()) << outOfView.size() << " of " << sampled
                                 << " samples out of view, the first at " << outOfView.front();
}

// What the tutorial asks of the running game before it brings a building into view: the view
// is steady only once the world has been drawn without the loading cover's zoom (a frame drawn
// under it places every object elsewhere), while no cover is up and no finger is on the view;
// the glide then moves what shows at one stage point to another.
TEST_F(GameModeTest, TheTutorialBringsABuildingIntoViewOnlyOnceTheViewIsSteady) {
  std::vector<std::string> log;
  FlowContext context;
  context.load = &load;
  auto* factory = new test::RecordingFactory(log);
  ModeManager manager(nullptr, std::move(context), std::unique_ptr<ModeFactory>(factory));
  ASSERT_NE(factory->screen, nullptr);
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  GameTutorialGame game(*mode);
  factory->screen->ready = false;  // no cover
  EXPECT_FALSE(game.isViewSteady()) << "never drawn";
  factory->screen->ready = true;  // the cover is up
  mode->render();
  EXPECT_FALSE(mode->isViewDrawn());
  factory->screen->ready = false;
  EXPECT_FALSE(game.isViewSteady()) << "last drawn under the cover";
  mode->render();
  EXPECT_TRUE(mode->isViewDrawn());
  EXPECT_TRUE(game.isViewSteady());

  Camera* camera = mode->getCamera();
  Touch touch;
  touch.id = 1;
  touch.x = touch.startX = touch.prevX = 100.0f;
  touch.y = touch.startY = touch.prevY = 100.0f;
  camera->touchBegan(touch);
  EXPECT_FALSE(game.isViewSteady()) << "a finger on the view";
  camera->touchEnded(touch);
  camera->stopMomentum();
  EXPECT_TRUE(game.isViewSteady());

  // The glide: what showed 200 points left of and 100 below the middle comes to the middle.
  const DragHandler::Point before = camera->getPosition();
  const float zoom = camera->getZoom();
  const float middleX = camera->getViewWidth() * 0.5f;
  const float middleY = camera->getViewHeight() * 0.5f;
  game.bringIntoView(middleX - 200.0f, middleY + 100.0f, middleX, middleY);
  for (int32_t i = 0; i < 60; ++i) camera->update(1.0f / 60.0f);
  EXPECT_NEAR(camera->getPosition().x, before.x - 200.0f / zoom, 0.01f);
  EXPECT_NEAR(camera->getPosition().y, before.y + 100.0f / zoom, 0.01f);
}

TEST(RaidCameraTest, APlayerWhoMovesTheViewKeepsItForAWhile) {
  WorldRandom random;
  std::unique_ptr<Camera> camera(Camera::createForStage(480, 320, false, random));
  const std::vector<GameObject*> none;
  RaidCamera raid;
  // A finger on the view: the raid camera steps back and waits after it.
  Touch touch;
  touch.id = 1;
  touch.x = touch.startX = touch.prevX = 100.0f;
  touch.y = touch.startY = touch.prevY = 100.0f;
  camera->touchBegan(touch);
  raid.update(0.1f, *camera, none);
  EXPECT_FLOAT_EQ(raid.getHoldOff(), RaidCamera::kHoldOffSeconds);
  camera->touchEnded(touch);
  camera->update(0.1f);
  for (int32_t i = 0; i < 10; ++i) raid.update(0.1f, *camera, none);
  EXPECT_NEAR(raid.getHoldOff(), RaidCamera::kHoldOffSeconds - 1.0f, 1e-4f);
  // The view point that shows a content point at the upper share of the view.
  const DragHandler::Point centre = RaidCamera::viewCentreFor(*camera, 1000.0f, 500.0f);
  EXPECT_FLOAT_EQ(centre.x, 1000.0f);
  EXPECT_FLOAT_EQ(centre.y, 500.0f + (0.5f - RaidCamera::kFocusHeight) * 320.0f / 1.2f);
}

// The HUD lines of the running game: the level's game listener hands the world a text it has
// looked up (an alliance founded), the world input a text id (a refused placement); each is
// looked up once, so no "Can't find TID" warning names a ready text.
TEST_F(GameModeTest, HudLinesOfTheListenerAndTheInputAreLookedUpOnce) {
  mode.reset();
  std::unique_ptr<test::UiClipSource> clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  ServerConfig config;
  config.offlineMode = true;
  ServerConnection::createInstance(NetServices{}, config);
  mode = makeMode();
  loadState(LogicGameMode::kStateHome, false);
  ASSERT_NE(HUD::getInstance(), nullptr);
  HUD::getInstance()->init();  // built as the entry into the village builds it
  HudPrint* print = HUD::getInstance()->getHudPrint();
  ASSERT_NE(print, nullptr);
  auto lastLine = [print]() -> std::string {
    if (print->getLines().empty()) return "";
    TextField* field = print->getLines().back().clip->getTextFieldByName("text");
    return field != nullptr ? field->getText().c_str() : "";
  };
  const std::string founded = GUIHelpers::getText("TID_ALLIANCE_CREATE_OK").c_str();
  const std::string refused = GUIHelpers::getText("TID_INVALID_PLACEMENT").c_str();
  ASSERT_NE(founded, "TID_ALLIANCE_CREATE_OK") << "the data set has the text";

  const int32_t warnings = Debugger::getWarningCount();
  mode->getLevel()->getGameListener()->allianceCreated();
  EXPECT_EQ(lastLine(), founded);
  static_cast<GameInputHost*>(mode->getWorld())->showMessage(String("TID_INVALID_PLACEMENT"), true);
  EXPECT_EQ(lastLine(), refused);
  EXPECT_EQ(Debugger::getWarningCount(), warnings);

  mode.reset();
  ServerConnection::destroyInstance();
  GUIHelpers::setLocale(nullptr);
}

// The running attack's combat HUD (the game's own mode, world and HUD): the troop bar's slots
// show their troops' icons, the selected one its highlight; the buildings of the selected
// troop's preferred target class blink (defences for the Golem, walls for the Rampart Breaker,
// none for the Brawler, none once the selected troop has no unit left); the end screen plays
// the result's music in the place of the combat music.
TEST_F(GameModeTest, TheAttacksTroopBarHighlightsAndEndMusic) {
  mode.reset();
  std::unique_ptr<test::UiClipSource> clips =
      test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc"});
  ASSERT_TRUE(clips->ok());
  SoundManager* sound = SoundManager::createInstance();
  mode = makeMode();
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateAttack, false));
  HUD* hud = HUD::getInstance();
  ASSERT_NE(hud, nullptr);
  hud->init();
  mode->update(1.0f / 60.0f);
  CombatHUD* combat = hud->getCombatHUD();
  ASSERT_NE(combat, nullptr);

  auto slotOf = [&](const char* name) -> UnitPlacementItem* {
    for (const auto& item : combat->getUnitItems()) {
      if (item->getData() == unit(name)) return item.get();
    }
    return nullptr;
  };
  for (const char* name : {"Brawler", "Golem", "Rampart Breaker"}) {
    UnitPlacementItem* slot = slotOf(name);
    ASSERT_NE(slot, nullptr) << name;
    ASSERT_NE(slot->getIcon(), nullptr) << name;
    EXPECT_NE(slot->getIcon()->getIconClip(), nullptr) << name;
  }
  // The buildings that blink, by name, in the level's order.
  auto blinking = [&]() {
    std::vector<std::string> names;
    const auto& buildings =
        mode->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < buildings.size(); ++i) {
      auto* view = dynamic_cast<Building*>(buildings.get(i)->getListener());
      if (view != nullptr && view->isBlinking()) {
        names.push_back(buildings.get(i)->getData()->getName().c_str());
      }
    }
    return names;
  };
  using Names = std::vector<std::string>;
  const Names walls(7, "Stone Wall");
  EXPECT_TRUE(slotOf("Brawler")->getSelectionHighlight()->isVisible()) << "the first slot";
  EXPECT_EQ(blinking(), Names{}) << "the Brawler prefers nothing";
  slotOf("Golem")->notifyClicked();
  mode->update(1.0f / 60.0f);
  EXPECT_TRUE(slotOf("Golem")->getSelectionHighlight()->isVisible());
  EXPECT_FALSE(slotOf("Brawler")->getSelectionHighlight()->isVisible());
  EXPECT_EQ(blinking(), (Names{"Cannon Tower", "Archer Post"}));
  slotOf("Rampart Breaker")->notifyClicked();
  mode->update(1.0f / 60.0f);
  EXPECT_EQ(blinking(), walls);
  // Both Rampart Breakers placed: nothing left of the troop, nothing blinks.
  for (int32_t i = 0; i < 2; ++i) {
    mode->getCommandManager()->addCommand(
        new LogicPlaceAttackerCommand(unit("Rampart Breaker"), 2 * 512 + 256, (2 + i) * 512 + 256));
  }
  mode->update(1.0f / 60.0f);
  mode->update(1.0f / 60.0f);
  ASSERT_EQ(slotOf("Rampart Breaker")->getAvailableCount(), 0);
  EXPECT_EQ(blinking(), Names{});
  slotOf("Golem")->notifyClicked();
  mode->update(1.0f / 60.0f);
  EXPECT_EQ(blinking(), (Names{"Cannon Tower", "Archer Post"}));

  // The player ends the battle: the end screen opens with its music.
  EXPECT_EQ(sound->getCurrentMusicName(), String(SoundManager::kCombatMusic));
  combat->buttonClicked(combat->getEndBattleButton());
  for (int32_t frame = 0; frame < 10 && combat->getEndScreen() == nullptr; ++frame) {
    mode->update(1.0f / 60.0f);
  }
  ASSERT_NE(combat->getEndScreen(), nullptr);
  EXPECT_EQ(sound->getCurrentMusicName(),
            String(combat->getEndScreen()->getStars() > 0 ? SoundManager::kWinMusic
                                                          : SoundManager::kLoseMusic));
  mode.reset();
  SoundManager::destroyInstance();
}

// The rating request: a game mode that ends an attack with a star won by a player above the
// globals' APP_RATE_XP_LEVEL sets it; no star, a player at that level, or a mode of the own
// home does not. The next game mode's first update takes it.
TEST_F(GameModeTest, AStarredAttackOfAnExperiencedPlayerRequestsTheRating) {
  const int32_t rateLevel = LogicDataTables::getGlobals()->getAppRateXpLevel();
  ASSERT_GT(rateLevel, 0);
  struct Case {
    const char* name;
    int32_t state;
    int32_t destruction;  // 50: one star
    int32_t expLevel;
    bool requested;
  };
  const Case cases[] = {
      {"a star above the level", LogicGameMode::kStateAttack, 50, rateLevel + 1, true},
      {"no star", LogicGameMode::kStateAttack, 49, rateLevel + 1, false},
      {"a star at the level", LogicGameMode::kStateAttack, 50, rateLevel, false},
      {"the own home", LogicGameMode::kStateHome, 50, rateLevel + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameMode::setRateAppRequested(false);
    mode = makeMode();
    ASSERT_NO_FATAL_FAILURE(loadState(c.state, false));
    static_cast<LogicClientAvatar*>(mode->getPlayerAvatar())->setExpLevel(c.expLevel);
    if (LogicBattleLog* log = mode->getLevel()->getBattleLog()) {
      log->setDestructionPercentage(c.destruction);
    }
    mode.reset();
    EXPECT_EQ(GameMode::isRateAppRequested(), c.requested);
  }
  GameMode::setRateAppRequested(true);
  mode = makeMode();
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  mode->update(1.0f / 60.0f);
  EXPECT_FALSE(GameMode::isRateAppRequested()) << "taken by the next mode's update";
}

// The chat's player menu in the running game: the HUD's stream panel shows another player's
// global chat line, a tap on it hangs that player's menu (visit) in the HUD's popup layer, and
// the HUD's closing of its popups (a tap on the village) closes it.
TEST_F(GameModeTest, AChatLineOpensItsSendersMenuOverTheVillage) {
  mode.reset();
  std::unique_ptr<test::UiClipSource> clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  AllianceStream* panel = AllianceStream::createInstance();
  mode = makeMode();
  ASSERT_NO_FATAL_FAILURE(loadState(LogicGameMode::kStateHome, false));
  HUD* hud = HUD::getInstance();
  ASSERT_NE(hud, nullptr);
  hud->init();
  mode->update(1.0f / 60.0f);
  ASSERT_TRUE(panel->isBuilt());
  panel->setOpen(true);
  panel->getGlobalTab()->notifyClicked();
  mode->update(1.0f / 60.0f);

  GlobalChatLineMessage line;
  line.setMessage(new String("hello"));
  line.setName(new String("Stranger"));
  line.setAvatarId(new LogicLong(0, 99));
  line.setHomeId(new LogicLong(0, 99));
  panel->addGlobalChatLine(line);
  line.destruct();
  ASSERT_EQ(panel->getGlobalItems().size(), 1u);
  panel->getGlobalItems()[0]->notifyClicked();
  PlayerActionMenu* menu = panel->getPlayerMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getParent(), hud->getLayer(HUD::kLayerPopups));
  EXPECT_NE(menu->getVisitButton(), nullptr);
  EXPECT_EQ(menu->getAvatarId()->getLowerInt(), 99);
  hud->closePopups();
  EXPECT_EQ(panel->getPlayerMenu(), nullptr);
  EXPECT_EQ(hud->getLayer(HUD::kLayerPopups)->getChildIndex(menu), -1);

  mode.reset();
  AllianceStream::destroyInstance();
}

TEST(PlacementIndicatorTest, OpacityAndPhaseFollowTheMode) {
  struct Step {
    float dt;
    float alpha;
    float phase;
    int32_t mode;
  };
  struct Case {
    const char* name;
    int32_t mode;
    std::vector<Step> steps;
  } cases[] = {
      // Persistent: fades in at 0.5 a second up to 0.4; the phase wraps after 2 pi.
      {"persistent", PlacementIndicator::kPersistent,
       {{0.4f, 0.2f, 1.6f, 3}, {0.4f, 0.4f, 3.2f, 3}, {0.8f, 0.4f, 0.0f, 3}}},
      // One cycle ends once the phase passes 2 pi; the phase stays until the next frame.
      {"one cycle", PlacementIndicator::kOneCycle,
       {{1.0f, 0.4f, 4.0f, 1}, {0.6f, 0.4f, 6.4f, 0}, {0.2f, 0.3f, 0.0f, 0}}},
      // Three cycles last past 6 pi (about 4.71 s).
      {"three cycles", PlacementIndicator::kThreeCycles,
       {{4.7f, 0.4f, 18.8f, 2}, {0.1f, 0.4f, 19.2f, 0}, {0.8f, 0.0f, 0.0f, 0}}},
      {"off", PlacementIndicator::kOff, {{1.0f, 0.0f, 0.0f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementIndicator indicator;
    indicator.setMode(c.mode);
    for (const Step& step : c.steps) {
      indicator.update(step.dt);
      EXPECT_NEAR(indicator.getAlpha(), step.alpha, 1e-5f);
      EXPECT_NEAR(indicator.getPhase(), step.phase, 1e-4f);
      EXPECT_EQ(indicator.getMode(), step.mode);
    }
  }
}

TEST(PlacementIndicatorTest, RequestsChangeTheModeAsTheTableSays) {
  using Hint = PlacementIndicator::Hint;
  struct Case {
    int32_t mode;
    bool attack;
    bool accepted;
    Hint hint;
    int32_t after;
  } blinks[] = {
      {PlacementIndicator::kPersistent, true, true, Hint::kKeep, PlacementIndicator::kPersistent},
      {PlacementIndicator::kOff, false, false, Hint::kKeep, PlacementIndicator::kOff},
      {PlacementIndicator::kOff, true, true, Hint::kShow, PlacementIndicator::kThreeCycles},
      {PlacementIndicator::kOneCycle, true, true, Hint::kKeep, PlacementIndicator::kThreeCycles},
  };
  for (const Case& c : blinks) {
    PlacementIndicator indicator;
    indicator.setMode(c.mode);
    Hint hint = Hint::kKeep;
    EXPECT_EQ(indicator.blinkOnce(c.attack, &hint), c.accepted);
    EXPECT_EQ(hint, c.hint);
    EXPECT_EQ(indicator.getMode(), c.after);
  }
  // The first troop placed: one more cycle. A layout change restarts a cycle and asks for the
  // outline once; a running three-cycle mode is left alone.
  PlacementIndicator indicator;
  indicator.stopPersistent();
  EXPECT_EQ(indicator.getMode(), PlacementIndicator::kOneCycle);
  indicator.update(1.0f);
  indicator.onLayoutChanged();
  EXPECT_EQ(indicator.getPhase(), 0.0f);
  EXPECT_TRUE(indicator.takeRefresh());
  EXPECT_FALSE(indicator.takeRefresh());
  indicator.setMode(PlacementIndicator::kThreeCycles);
  indicator.update(1.0f);
  indicator.onLayoutChanged();
  EXPECT_EQ(indicator.getMode(), PlacementIndicator::kThreeCycles);
  EXPECT_FLOAT_EQ(indicator.getPhase(), 4.0f);
}

}  // namespace
}  // namespace ostrel

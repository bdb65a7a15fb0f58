// A scripted attack through the combat HUD on the built art and the data set: the countdown of
// the scouting phase with the "startup" clip over its last 3 s, the end-battle button's text
// rule (surrender only with troops placed, no star and time left against a player), the red
// blink of the last 30 s, the stars won together awarded 1.6 s apart with a flying star each,
// and the end screen more than 2 s after the battle is over (at once when the player ended it);
// the troop bar of one slot per character row plus one; the end-battle button's two ways; the
// next-match button's price (the attacker's town-hall attack cost, which the load takes). Then
// the next-match button in the running game (the game's main object, a real game mode and its
// HUD, a connection to a test game server that records what the client sends): a click while
// scouting flushes the scouted game's turn, then asks for a match, and waits; after a troop is
// placed or once the scouting time is over it asks nothing; the server's refusal puts the
// scouted game back where it paused and shows why.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/flow/game_main.h"
#include "client/flow/game_mode.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/hud_print.h"
#include "client/hud/unit_placement_item.h"
#include "client/net/message_manager.h"
#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_replay.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "tests/client/flow/flow_fakes.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

using test::HudArtTest;

class CombatHudTest : public HudArtTest {
 protected:
  // A matched attack of `village` with `troops`, its HUD and combat HUD made.
  CombatHUD& start(std::vector<std::pair<const char*, int32_t>> troops = {{"Brawler", 20}},
                   const std::string& village = test::smallVillage(), bool npc = false) {
    loadGame(LogicGameMode::kStateAttack, npc, std::move(troops), village);
    makeHud();
    hudPtr->update(0.0f);  // makes the combat HUD
    EXPECT_NE(hudPtr->getCombatHUD(), nullptr);
    hudPtr->update(0.0f);  // its first update
    return *hudPtr->getCombatHUD();
  }
  int32_t remaining() const { return game->getRemainingAttackSeconds(); }
  int32_t attackLength() const { return LogicDataTables::getGlobals()->getAttackLengthSec(); }
  // Runs whole seconds of game time with one HUD frame per tenth of a second.
  void runSeconds(float seconds) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::lround(seconds * 10.0f)); ++i) run(6);
  }
  void place(const char* unit, int32_t count, int32_t tileX, int32_t tileY) {
    for (int32_t i = 0; i < count; ++i) {
      game->getCommandManager()->addCommand(new LogicPlaceAttackerCommand(
          test::characterNamed(unit), (tileX + i % 3) * 512 + 256, tileY * 512 + 256));
    }
    run(1);
  }
  const String& timeText(CombatHUD& combat) { return combat.getTimeText()->getText(); }
};

TEST_F(CombatHudTest, ScoutingCountsDownToTheBattleAndPlaysTheStartupClipOverItsLastSeconds) {
  CombatHUD& combat = start();
  ASSERT_TRUE(game->isInAttackPreparationMode());
  EXPECT_EQ(combat.getTimeTitleText()->getText(), String("TID_BATTLE_START_TIME"));
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(remaining() - attackLength(), true));
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  // The next-match button fades in (a matched player's village) with the attack's price.
  runSeconds(0.5f);
  EXPECT_TRUE(combat.getNextMatchButton()->isVisible());
  EXPECT_EQ(combat.getNextMatchAlpha(), 1.0f);
  EXPECT_FALSE(combat.getDamageClip()->isVisible());

  while (remaining() > attackLength() + 4) run(60);
  hudPtr->update(0.0f);
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  while (remaining() > attackLength() + 3) run(6);
  ASSERT_NE(combat.getStartupClip(), nullptr);
  EXPECT_EQ(combat.getStartupClip()->getParent(), &combat);
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(3, true));

  // The battle: the clip goes once it has played (it plays only when drawn: here it is stopped
  // as at its end), the title and the time are the battle's.
  runSeconds(3.5f);
  ASSERT_NE(combat.getStartupClip(), nullptr);
  combat.getStartupClip()->stop();
  run(1);
  ASSERT_FALSE(game->isInAttackPreparationMode());
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  EXPECT_EQ(combat.getTimeTitleText()->getText(), String("TID_BATTLE_TIME_TITLE"));
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(remaining(), true));
  EXPECT_FALSE(combat.getNextMatchButton()->isVisible());
  EXPECT_TRUE(combat.getDamageClip()->isVisible());
}

TEST_F(CombatHudTest, TheLastThirtySecondsBlinkRedOnEvenSeconds) {
  CombatHUD& combat = start();
  while (remaining() > 32) run(60);
  const struct {
    int32_t seconds;
    uint8_t greenBlue;
  } cases[] = {{31, 255}, {30, 0}, {29, 255}, {28, 0}};
  for (const auto& c : cases) {
    while (remaining() > c.seconds) run(1);
    ASSERT_EQ(remaining(), c.seconds);
    EXPECT_EQ(combat.getTimeText()->getColorTransform().mulGreen, c.greenBlue) << c.seconds;
    EXPECT_EQ(combat.getTimeText()->getColorTransform().mulBlue, c.greenBlue) << c.seconds;
    EXPECT_EQ(combat.getTimeTitleText()->getColorTransform().mulGreen, c.greenBlue) << c.seconds;
    EXPECT_TRUE(combat.getTimeText()->isVisible());
  }
}

TEST_F(CombatHudTest, SurrenderOnlyWithTroopsPlacedNoStarAndTimeLeftThenStarsOneAtATime) {
  // A lone town hall: its fall wins all three stars in one tick.
  CombatHUD& combat = start({{"Golem", 2}, {"Brawler", 20}},
                            test::villageOf(test::element("Town Hall", 20, 20)));
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  place("Golem", 2, 18, 16);
  place("Brawler", 12, 18, 17);
  ASSERT_FALSE(game->isInAttackPreparationMode());  // a placed troop ends the scouting
  runSeconds(0.2f);
  EXPECT_EQ(combat.getEndBattleText(), String("TID_SURRENDER_BUTTON"));

  const LogicBattleLog* log = game->getLevel()->getBattleLog();
  for (int32_t i = 0; i < 2000 && log->getStars() == 0; ++i) run(1);
  ASSERT_EQ(log->getStars(), 3);
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  EXPECT_EQ(combat.getDamageText()->getText(),
            String::format("%i%%", log->getDestructionPercentage()));

  // One star in the frame the stars were won, the next ones 1.6 s apart.
  ASSERT_EQ(combat.getStarsShown(), 1);
  ASSERT_EQ(context->flights.size(), 1u);
  const auto& flight = context->flights[0];
  EXPECT_EQ(flight.fromX, 568.0f);
  EXPECT_EQ(flight.fromY, 320.0f);
  EXPECT_EQ(flight.delay, 0.6f);
  EXPECT_EQ(flight.duration, 1.0f);
  EXPECT_EQ(flight.clip->getTextFieldByName("text")->getText(), String("TID_STAR1"));
  EXPECT_GT(flight.endScale, 0.0f);
  EXPECT_LT(flight.endScale, 1.0f);  // the small star is smaller than the flying one
  float elapsed = 0.0f;
  while (combat.getStarsShown() < 2 && elapsed < 5.0f) {
    hudPtr->update(0.1f);
    elapsed += 0.1f;
  }
  EXPECT_NEAR(elapsed, 1.7f, 0.051f);  // 1.6 s of delay, awarded in the frame after it ran out
  ASSERT_EQ(context->flights.size(), 2u);
  EXPECT_EQ(context->flights[1].clip->getTextFieldByName("text")->getText(), String("TID_STAR2"));
  // The first small star started filling as its flying star arrived.
  EXPECT_TRUE(combat.getStarClip(0)->isPlaying() || combat.getStarClip(0)->getCurrentFrame() > 0);
  for (int32_t i = 0; i < 20; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(combat.getStarsShown(), 3);
  EXPECT_EQ(context->flights.size(), 3u);
}

TEST_F(CombatHudTest, TheEndScreenOpensMoreThanTwoSecondsAfterTheBattleIsOver) {
  CombatHUD& combat = start();
  game->endAttackState();
  ASSERT_EQ(remaining(), 0);
  hudPtr->update(1.0f);
  hudPtr->update(1.0f);
  EXPECT_EQ(combat.getEndScreenDelay(), 2.0f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);  // exactly 2.0 is not more than 2.0
  hudPtr->update(0.01f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);
  hudPtr->update(0.01f);
  ASSERT_NE(combat.getEndScreen(), nullptr);
  EXPECT_EQ(combat.getEndScreen()->getParent(), hudPtr->getLayer(HUD::kLayerPopups));
  EXPECT_TRUE(hudPtr->getPopups().empty());  // not a popup of the list
  // The panels fade out and the loot panel with them.
  for (int32_t i = 0; i < 4; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(combat.getEndFade(), 1.0f);
  EXPECT_FALSE(combat.getAttackMenuClip()->isVisible());
  EXPECT_FALSE(combat.getEndBattleButton()->isVisible());
  EXPECT_EQ(hudPtr->getAvailableLootClip()->getAlpha(), 0.0f);
}

TEST_F(CombatHudTest, AnAttackEndedByThePlayerOpensTheEndScreenInTheSecondFrame) {
  CombatHUD& combat = start();
  game->endAttackState();
  combat.attackEnded();
  hudPtr->update(0.016f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);
  hudPtr->update(0.016f);
  EXPECT_NE(combat.getEndScreen(), nullptr);
}

TEST_F(CombatHudTest, TheTroopBarHasASlotPerCharacterRowPlusOne) {
  const int32_t rows = LogicDataTables::getTable(LogicDataType::kCharacter)->getItemCount();
  {
    CombatHUD& combat = start({{"Golem", 1}, {"Brawler", 4}});
    ASSERT_EQ(combat.getUnitItems().size(), static_cast<size_t>(rows + 1));
    // The player's troops in table order, then empty slots.
    EXPECT_EQ(combat.getUnitItems()[0]->getData(), test::characterNamed("Brawler"));
    EXPECT_EQ(combat.getUnitItems()[1]->getData(), test::characterNamed("Golem"));
    EXPECT_EQ(combat.getUnitItems()[2]->getData(), nullptr);
    EXPECT_EQ(combat.getSelectedUnitData(), test::characterNamed("Brawler"));
    EXPECT_EQ(combat.getSelectedUnitCount(), 4);
    EXPECT_TRUE(combat.hasAvailableUnits());
    // The slots follow one another left to right.
    EXPECT_EQ(combat.getUnitItems()[1]->getX(), combat.getUnitItems()[0]->getWidth());
    hudPtr->update(0.0f);
    EXPECT_EQ(combat.getUnitItems()[0]->getFace()->isMovieClip(), true);
  }
  hudPtr.reset();
  CombatHUD& empty = start({});
  ASSERT_EQ(empty.getUnitItems().size(), static_cast<size_t>(rows + 1));
  for (const auto& item : empty.getUnitItems()) EXPECT_EQ(item->getData(), nullptr);
  EXPECT_EQ(empty.getSelectedUnitData(), nullptr);
  EXPECT_EQ(empty.getSelectedUnitCount(), 0);
  EXPECT_FALSE(empty.hasAvailableUnits());
}

TEST_F(CombatHudTest, EndBattleQueuesTheCommandOnlyOnceTroopsArePlaced) {
  CombatHUD& combat = start();
  combat.getEndBattleButton()->notifyClicked();
  EXPECT_EQ(game->getCommandManager()->getCommandCount(), 0);  // home without a battle instead
  place("Brawler", 3, 18, 16);
  combat.getEndBattleButton()->notifyClicked();
  ASSERT_EQ(game->getCommandManager()->getCommandCount(), 1);
  EXPECT_EQ(game->getCommandManager()->getCommand(0)->getCommandType(),
            LogicEndCombatCommand::kType);
  // Another button of the combat HUD is no end-battle click.
  combat.buttonClicked(combat.getNextMatchButton());
  EXPECT_EQ(game->getCommandManager()->getCommandCount(), 1);
}

TEST_F(CombatHudTest, AComputerVillageHasNoTimerTexts) {
  CombatHUD& combat = start({{"Brawler", 5}}, test::smallVillage(), true);
  runSeconds(0.5f);
  EXPECT_FALSE(game->isInAttackPreparationMode());
  EXPECT_FALSE(combat.getTimeText()->isVisible());
  EXPECT_FALSE(combat.getTimeTitleText()->isVisible());
  EXPECT_FALSE(combat.getNextMatchButton()->isVisible());
  EXPECT_TRUE(combat.getEndBattleButton()->isVisible());
}

// The price on the next-match button is what the next village's load takes: the attack cost of
// the attacker's town-hall level (the visitor's), whatever the town hall of the village scouted.
// Each case loads a matched attack as the game does, so the logic takes its price from the
// attacker's gold, and the button shows that amount.
TEST_F(CombatHudTest, TheNextMatchPriceIsTheAttackersAttackCostTheLoadTakes) {
  struct Case {
    int32_t attacker;  // town-hall level index of the attacker
    int32_t defender;  // and of the village scouted
  };
  const int32_t last = LogicDataTables::getTownHallLevelCount() - 1;
  const Case cases[] = {{1, 0}, {0, 1}, {0, last}, {3, 1}, {last, 0}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attacker " << c.attacker << ", defender " << c.defender);
    const int32_t cost = LogicDataTables::getGlobals()->getAttackCost(c.attacker);
    if (c.attacker != c.defender) {
      ASSERT_NE(cost, LogicDataTables::getTownHallLevel(c.defender)->getAttackCost());
    }
    hudPtr.reset();
    game = std::make_unique<LogicGameMode>();
    const std::string village =
        "{\"buildings\":[{\"data\":" + std::to_string(test::buildingId("Town Hall")) +
        ",\"lvl\":" + std::to_string(c.defender) +
        ",\"x\":20,\"y\":20}],\"obstacles\":[],\"traps\":[],\"decos\":[]}";
    LogicClientAvatar* visitor = test::clientAvatar("Visitor");
    visitor->setTownHallLevel(c.attacker);
    visitor->setUnitCount(test::characterNamed("Brawler"), 5);
    const int32_t goldBefore = visitor->getResourceCount(LogicDataTables::getGoldData());
    ASSERT_TRUE(game->loadMatchedAttackState(test::makeHome(village.c_str()),
                                             test::clientAvatar("Owner"), visitor, 0));
    ASSERT_EQ(game->getLevel()->getTownHallLevel(), c.defender);
    const int32_t taken =
        goldBefore - game->getLevel()->getVisitorAvatar()->getResourceCount(
                         LogicDataTables::getGoldData());
    EXPECT_EQ(taken, cost);
    makeHud();
    hudPtr->update(0.0f);
    CombatHUD* combat = hudPtr->getCombatHUD();
    ASSERT_NE(combat, nullptr);
    TextField* price = combat->getNextMatchCostText();
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(std::string(price->getText().c_str()), std::to_string(taken));
  }
}

// The running game of a matched attack: the game's main object (the game flow the connection's
// message manager answers; made first, so its engine context is the current one), a connection
// to a test game server that records every message the client sends in order, and a real game
// mode, the village loaded through it and its HUD entered over the built art.
struct WithGameMain {
  GameMain main;
};

class NextMatchTest : public WithGameMain, public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc"});
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(1136, 640);
    ServerConfig config;
    config.productionHost = "127.0.0.1";
    config.productionPort = server.port();
    config.retryDelayMs = 5;
    NetServices services;
    services.gameFlow = &main;
    ServerConnection::createInstance(services, config);
    connection = ServerConnection::getInstance();
    ASSERT_NE(connection, nullptr);
    // The transport connects and, after the login, writes what is queued; nothing else runs
    // the connection.
    connection->connectToProductionServer();
    connection->getMessaging()->send(new LoginMessage());
    // The clicks' tracking events go to a usage-event log, and texts are English, as in the game.
    Track::init("http://127.0.0.1/t", "key", "1.0", trackDir.str().c_str());
    GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  }
  void TearDown() override {
    mode.reset();
    ServerConnection::destroyInstance();
    GUIHelpers::setLocale(nullptr);
    Track::shutdown();
    clips.reset();
  }

  // A new game mode with a matched attack on a player's village, loaded as the mode manager has
  // it loaded; its HUD entered, and half a second of scouting played (the next-match button has
  // faded in).
  void loadAttack() {
    mode.reset();
    mode = std::make_unique<GameMode>(&load);
    StateToLoad state;
    state.home.reset(test::makeHome(test::smallVillage().c_str()));
    state.homeOwner.reset(test::clientAvatar("Owner"));
    LogicClientAvatar* visitor = test::clientAvatar("Visitor");
    // Past the newbie lock, which the matchmaking button keeps.
    visitor->setTownHallLevel(LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1);
    visitor->setUnitCount(test::characterNamed("Brawler"), 20);
    state.visitor.reset(visitor);
    state.logicState = LogicGameMode::kStateAttack;
    state.attackSource = 3;
    mode->setStateToLoad(std::move(state));
    for (int32_t i = 0; i < 10; ++i) mode->loadStep();
    ASSERT_EQ(mode->getLogicState(), LogicGameMode::kStateAttack);
    ASSERT_NE(mode->getHud(), nullptr);
    mode->getHud()->init();
    frames(30);
    ASSERT_NE(mode->getHud()->getCombatHUD(), nullptr);
    ASSERT_TRUE(mode->getLogicGameMode()->isInAttackPreparationMode());
    ASSERT_TRUE(nextMatch()->isVisible());
    ASSERT_EQ(combat().getNextMatchAlpha(), 1.0f);
  }
  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) mode->update(1.0f / 60.0f);
  }
  CombatHUD& combat() { return *mode->getHud()->getCombatHUD(); }
  HUDButton* nextMatch() { return combat().getNextMatchButton(); }
  int32_t tick() const { return test::subTickOf(*mode->getLogicGameMode()); }

  // What the client sent since the last look, in order: a turn as "turn <tick>", any other
  // message as its type. A keep-alive sent last marks the end: once the server has it, it has
  // everything sent before it.
  std::vector<std::string> sent() {
    connection->getMessageManager()->sendMessage(new KeepAliveMessage());
    ++m_markers;
    std::vector<varko::test::TestGameServer::Frame> frames;
    auto markers = [&] {
      int32_t seen = 0;
      for (const auto& frame : frames) seen += frame.type == KeepAliveMessage::kMessageType;
      return seen;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (frames = server.frames(); markers() < m_markers; frames = server.frames()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the server never received the marker";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<std::string> out;
    for (size_t i = m_cursor; i < frames.size(); ++i) {
      const auto& frame = frames[i];
      if (frame.type == KeepAliveMessage::kMessageType) continue;
      if (frame.type != EndClientTurnMessage::kMessageType) {
        out.push_back(std::to_string(frame.type));
        continue;
      }
      ByteStream body;
      auto* bytes = new uint8_t[frame.body.size() + 1];  // adopted by the stream
      std::copy(frame.body.begin(), frame.body.end(), bytes);
      body.setByteArray(bytes, static_cast<int32_t>(frame.body.size()));
      int32_t turnTick = 0;
      int32_t checksum = 0;
      LogicArrayList<LogicCommand*> commands;
      EXPECT_TRUE(LogicReplay::decodeTurn(body, &turnTick, &checksum, &commands));
      LogicCommandManager::releaseAll(&commands);
      out.push_back("turn " + std::to_string(turnTick));
    }
    m_cursor = frames.size();
    return out;
  }
  static std::string search() { return std::to_string(AttackMatchedHomeMessage::kMessageType); }

  // A server message handed to the connection's message manager, as the connection hands over
  // what it receives.
  void receive(PelagonMessage* message) {
    connection->getMessageManager()->receiveMessage(*message);
    message->destruct();
    delete message;
  }

  // The HUD's newest message line ("" when none shows).
  std::string lastLine() {
    HudPrint* print = mode->getHud()->getHudPrint();
    if (print == nullptr || print->getLines().empty()) return "";
    TextField* text = print->getLines().back().clip->getTextFieldByName("text");
    return text != nullptr ? text->getText().c_str() : "";
  }

  test::ProjectDataSet data;
  test_support::TempDir trackDir;
  std::unique_ptr<test::UiClipSource> clips;
  varko::test::TestGameServer server;
  ServerConnection* connection = nullptr;
  test::ScriptedLoad load;
  std::unique_ptr<GameMode> mode;

 private:
  int32_t m_markers = 0;
  size_t m_cursor = 0;
};

// While the matched village is scouted and no troop is placed, a click flushes the scouted
// game's turn (the server's copy reaches the same tick), then asks for a match and pauses the
// game until the answer; a second click asks nothing more. A click after a troop is placed, or
// on the button still fading once the scouting time is over, asks nothing and keeps the battle
// running.
TEST_F(NextMatchTest, AClickSearchesOnlyWhileScoutingWithNoTroopPlaced) {
  struct Case {
    const char* name;
    std::function<void()> then;
    bool searches;
  };
  const Case cases[] = {
      {"scouting, no troop placed", [] {}, true},
      {"a troop placed",
       [this] {
         mode->getCommandManager()->addCommand(new LogicPlaceAttackerCommand(
             test::characterNamed("Brawler"), 10 * 512 + 256, 2 * 512 + 256));
         frames(1);  // the next tick places it
         ASSERT_TRUE(mode->getLevel()->getBattleLog()->hasUnits());
       },
       false},
      {"the scouting time over",
       [this] {
         // The logic alone: the HUD has not seen it yet and still shows the button.
         mode->fastForward(30.0f);
         ASSERT_FALSE(mode->getLogicGameMode()->isInAttackPreparationMode());
         ASSERT_TRUE(nextMatch()->isVisible());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(loadAttack());
    ASSERT_NO_FATAL_FAILURE(c.then());
    sent();  // what the scouted game sent so far
    const int32_t at = tick();
    nextMatch()->notifyClicked();
    if (c.searches) {
      EXPECT_EQ(mode->getTransition(), GameMode::kTransitionAttack);
      EXPECT_TRUE(mode->isLogicPaused());
      EXPECT_EQ(sent(), (std::vector<std::string>{"turn " + std::to_string(at), search()}));
      // Paused while the answer is awaited: no tick, no turn, and a second click asks nothing.
      frames(90);
      nextMatch()->notifyClicked();
      EXPECT_EQ(tick(), at);
      EXPECT_EQ(sent(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(mode->getTransition(), GameMode::kTransitionIdle);
      EXPECT_FALSE(mode->isLogicPaused());
      EXPECT_EQ(sent(), std::vector<std::string>{});
    }
  }
}

// The server refuses a search from the battle: too little gold for the next search (8), or the
// battle has started on its side (9). The scouted game resumes from the tick it paused at (the
// paused time is not caught up), the reason shows on the HUD, and the button searches again.
TEST_F(NextMatchTest, ARefusalResumesTheScoutedGameAndShowsTheReason) {
  struct Case {
    int32_t reason;
    const char* line;
  };
  const Case cases[] = {
      {8, "Not enough Gold!"},
      {9, "The battle has already started: you cannot look for another village now."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ASSERT_NO_FATAL_FAILURE(loadAttack());
    sent();
    nextMatch()->notifyClicked();
    const int32_t at = tick();
    frames(30);
    ASSERT_EQ(mode->getTransition(), GameMode::kTransitionAttack);
    auto* refusal = new AttackHomeFailedMessage();
    refusal->setReason(c.reason);
    receive(refusal);
    EXPECT_EQ(mode->getTransition(), GameMode::kTransitionIdle);
    EXPECT_EQ(lastLine(), c.line);
    frames(20);
    EXPECT_EQ(tick(), at + 20);
    EXPECT_TRUE(mode->getLogicGameMode()->isInAttackPreparationMode());
    EXPECT_TRUE(nextMatch()->isVisible());
    nextMatch()->notifyClicked();
    EXPECT_EQ(sent(), (std::vector<std::string>{"turn " + std::to_string(at), search(),
                                                "turn " + std::to_string(at + 20), search()}));
  }
}

}  // namespace
}  // namespace ostrel

// The castle's alliance button, the chat's player menu and the attack's troop bar end to end:
// two accounts of the built application against the project's game server on loopback. The
// first player (every mission done, the castle rebuilt, Raiders, Golems and Brawlers in his
// camps) and the second are in their villages at once; the second writes a line in the global
// chat, the first opens his stream panel's global page and taps it: that player's menu opens
// over the line. The first player then selects his castle and taps its alliance button: the
// alliance window opens on its joinable list. Then he attacks the map's first village: the
// troop bar shows each troop's icon and the first slot's highlight, and tapping the Raider's
// slot makes the village's resource buildings blink. What the players see is read from the
// game's display list (the chat line and its writer, the menu's name, the window, the troop
// bar's counts). Each step's frame is written as PNG (kept with VARKO_KEEP_FRAMES=1) for a
// person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/sqlite_storage.h"
#include "tests/app/screen.h"
#include "tests/app/stored_player.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace castle_chat_attack_session_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::ScriptedApp;
namespace screen = test_support::screen;

// Game points (480 x 320; PNG pixels / 2).
struct Point {
  float x, y;
};
constexpr Point kPanelHandle{8, 150};         // the stream panel's handle (closed)
constexpr Point kPanelHandleOpen{171, 160};   // the same on the open panel
constexpr Point kPanelGlobalTab{40, 56};      // the panel's global chat tab
constexpr Point kPanelField{60, 295};         // the chat line's field
constexpr Point kPanelSend{136, 295};
constexpr Point kNewestGlobalLine{80, 100};   // the global page's top line
constexpr Point kVillageGrass{300, 60};       // grass of the home village, away from buildings
constexpr Point kCastle{390, 120};            // the castle in the home view
constexpr Point kMenuThirdOfThree{289, 266};  // the selected building's buttons: 3rd of 3
constexpr Point kWindowClose{448, 40};
constexpr Point kFightButton{35, 280};
constexpr Point kMapAttack{115, 236};         // the map's selected village's attack button
constexpr Point kRaiderSlot{152, 290};        // the troop bar's slot of the Raiders

void tap(ScriptedApp& app, Point p) { app.tap(p.x, p.y); }

class CastleChatAttackSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::builtProgramsExist());
    ASSERT_TRUE(data.load());
    dir = test_support::makeTempDirectory("varko_castle_chat");
    ASSERT_FALSE(dir.empty());
    db = dir / "game.sqlite";
  }
  // A new account on sandbox `who` (one short run against its own server, until 100 frames
  // after the home showed).
  bool makeAccount(int who) {
    std::unique_ptr<ChildProcess> server;
    const std::string port =
        test_support::startGameServer(&server, db, dir / ("server_account" + std::to_string(who)));
    if (port.empty()) return false;
    ChildProcess app(test_support::appArgs(port, 0, {}, {"--frames", "home+100"}),
                     dir / ("app_account" + std::to_string(who)), sandbox(who));
    const bool made = app.wait(120);
    server->stop();
    return made;
  }
  ChildProcess::Environment sandbox(int who) const {
    return test_support::appSandbox(dir / ("sandbox" + std::to_string(who)));
  }
  bool fail(ScriptedApp& app, const std::string& why) {
    app.snap("failed");
    ADD_FAILURE() << why << "\n" << app.log();
    return false;
  }

  ostrel::test::ProjectDataSet data;
  fs::path dir;
  fs::path db;
};

TEST_F(CastleChatAttackSession, TheCastlesButtonTheChatsPlayerMenuAndTheTroopBar) {
  ASSERT_TRUE(makeAccount(0)) << ostrel::test::readFile(dir / "app_account0");
  ASSERT_TRUE(makeAccount(1)) << ostrel::test::readFile(dir / "app_account1");
  {
    // Veteran state: Raiders, Golems (barracks 3, 4, town hall 3: beyond the journey in time).
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    ASSERT_TRUE(test_support::seedStoredPlayer(
        *storage, 1, {"Ana", 0, {{"Raider", 6}, {"Golem", 2}, {"Brawler", 6}}}));
    ASSERT_TRUE(test_support::rebuildStoredCastle(*storage, 1));
    ASSERT_TRUE(test_support::seedStoredPlayer(*storage, 2, {"Bo", 0, {}}));
  }
  std::unique_ptr<ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, db, dir / "server.log");
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server.log");

  ScriptedApp ana({port, dir / "ana", dir / "sandbox0", 1, false, {}});
  ASSERT_TRUE(ana.waitFor("logic state 1 loaded", 120)) << ana.log();
  ScriptedApp bo({port, dir / "bo", dir / "sandbox1", 1, false, {}});
  ASSERT_TRUE(bo.waitFor("logic state 1 loaded", 120)) << bo.log();
  ana.wait(60);
  ASSERT_TRUE(ana.sync());
  bo.wait(60);
  ASSERT_TRUE(bo.sync());

  // Bo writes a global chat line.
  tap(bo, kPanelHandle);
  bo.wait(20);
  tap(bo, kPanelGlobalTab);
  bo.wait(10);
  tap(bo, kPanelField);
  bo.wait(10);
  bo.type("Hello from Bo");
  bo.wait(10);
  tap(bo, kPanelSend);
  bo.wait(30);
  bo.snap("bo_global_chat");
  const fs::path boChat = bo.dump("bo_global_chat");

  // Ana's global page shows it; a tap on it opens Bo's menu.
  tap(ana, kPanelHandle);
  ana.wait(20);
  tap(ana, kPanelGlobalTab);
  ana.wait(60);
  ana.snap("global_chat");
  tap(ana, kNewestGlobalLine);
  ASSERT_TRUE(ana.waitFor("[alliance] player menu of Bo", 30) || fail(ana, "no player menu"));
  ana.wait(10);
  ana.snap("player_menu");
  const fs::path playerMenu = ana.dump("player_menu");

  // The castle's alliance button opens the alliance window.
  tap(ana, kPanelHandleOpen);
  ana.wait(20);
  tap(ana, kVillageGrass);
  ana.wait(10);
  tap(ana, kCastle);
  ana.wait(20);
  ana.snap("castle_selected");
  tap(ana, kMenuThirdOfThree);
  ASSERT_TRUE(ana.waitFor("[alliance] window on its default tab: joinable alliances", 30) ||
              fail(ana, "no alliance window from the castle"));
  ana.wait(40);
  ana.snap("alliance_window");
  const fs::path allianceWindow = ana.dump("alliance_window");
  tap(ana, kWindowClose);
  ana.wait(30);

  // The attack: the troop bar's icons, the Raider's targets.
  tap(ana, kFightButton);
  ana.wait(70);
  tap(ana, kMapAttack);
  ASSERT_TRUE(ana.waitFor("logic state 2 loaded", 60) || fail(ana, "no attack"));
  // The first slot (the Brawlers, who prefer nothing) starts selected.
  ASSERT_TRUE(ana.waitFor("[hud] target highlights of Brawler: 0 buildings", 30) ||
              fail(ana, "no highlights of the first slot"));
  ana.wait(60);
  ana.snap("troop_bar");
  const fs::path troopBar = ana.dump("troop_bar");
  tap(ana, kRaiderSlot);
  // The map's first village: its gold and elixir buildings, four, blink.
  ASSERT_TRUE(ana.waitFor("[hud] target highlights of Raider: 4 buildings", 30) ||
              fail(ana, "no highlights of the Raider"));
  ana.wait(15);
  ana.snap("raider_targets_1");
  const fs::path raiderTargets = ana.dump("raider_targets");
  ana.wait(15);
  ana.snap("raider_targets_2");

  EXPECT_TRUE(ana.quit());
  EXPECT_TRUE(bo.quit());

  // What the players saw: Bo's line in his global page, written by him; the same line in Ana's
  // page under Bo's name and Bo's menu over it; the alliance window from the castle; the troop
  // bar's counts in their slots' order (the Brawlers first).
  const screen::DisplayTree sent = screen::DisplayTree::read(boChat);
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(sent.textIn("stream_entry_global_no_alliance", "Text"), "Hello from Bo")
      << sent.seenTexts();
  EXPECT_EQ(sent.textIn("stream_entry_global_no_alliance", "Name"), "You") << sent.seenTexts();
  const screen::DisplayTree menu = screen::DisplayTree::read(playerMenu);
  ASSERT_TRUE(menu.ok()) << menu.error();
  EXPECT_EQ(menu.textIn("stream_entry_global_no_alliance", "Text"), "Hello from Bo")
      << menu.seenTexts();
  EXPECT_EQ(menu.textIn("stream_entry_global_no_alliance", "Name"), "Bo") << menu.seenTexts();
  EXPECT_EQ(menu.textIn("pop_up_player_actions", "player_name"), "Bo") << menu.seenTexts();
  const screen::DisplayTree window = screen::DisplayTree::read(allianceWindow);
  ASSERT_TRUE(window.ok()) << window.error();
  const screen::DisplayNode* alliance = window.seenExport("alliance");
  ASSERT_NE(alliance, nullptr) << window.seenTexts();
  const screen::DisplayNode* joinTab = window.seenText("Join");
  ASSERT_NE(joinTab, nullptr) << window.seenTexts();
  EXPECT_TRUE(window.isUnder(*joinTab, *alliance));
  const screen::DisplayTree bar = screen::DisplayTree::read(troopBar);
  ASSERT_TRUE(bar.ok()) << bar.error();
  EXPECT_EQ(bar.textsIn("unit_slot", "text"), (std::vector<std::string>{"x6", "x6", "x2"}))
      << bar.seenTexts();
  EXPECT_NE(bar.seenText("End Battle"), nullptr) << bar.seenTexts();
  const screen::DisplayTree targets = screen::DisplayTree::read(raiderTargets);
  ASSERT_TRUE(targets.ok()) << targets.error();
  EXPECT_NE(targets.seenText("End Battle"), nullptr) << "still the attack";
  server->stop();
  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[castle_chat_attack] frames in %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace castle_chat_attack_session_test

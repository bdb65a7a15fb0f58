// A battle under way when the game server is told to stop, end to end: the built application,
// headless, against the project's game server on loopback with a fresh database, played from a
// fresh account as a player would (the tutorial, then twenty brawlers trained). The player
// attacks a computer village, sends the troops in, and the server gets SIGTERM: the player is
// warned (the warning's line holds the whole text), the battle plays on to its end (the server
// stores it and stops at once, well within its grace), and the end screen shows the stored
// battle's stars, destruction and loot. Only when the player leaves the end screen does the
// maintenance popup come, never the lost-connection one. The frames are kept for a person to
// look at with VARKO_KEEP_FRAMES (a failing test keeps them and names the folder).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace shutdown_battle_test {
namespace {

namespace fs = std::filesystem;

using test_support::ScriptedApp;
namespace screen = test_support::screen;

using namespace test_support::new_player;

constexpr Point kHudAttack{35, 280};         // the HUD's Attack! button: the campaign map
constexpr Point kSecondVillage{295, 186};    // the map's second village's attack button
constexpr int kGraceSeconds = 120;
constexpr const char* kWarning =
    "The server goes down for maintenance soon. Attacks are closed until then.";

// The gold and elixir a stored battle's log took.
struct Loot {
  int32_t gold = -1;
  int32_t elixir = -1;
};

Loot lootOf(const std::string& logJson) {
  Loot loot;
  std::unique_ptr<ostrel::LogicJSONObject> root(
      ostrel::LogicJSONParser::parseObject(ostrel::String(logJson.c_str())));
  if (root == nullptr) return loot;
  ostrel::LogicBattleLog log;
  log.load(root.get());
  loot.gold = log.getLootCount(ostrel::LogicDataTables::getGoldData());
  loot.elixir = log.getLootCount(ostrel::LogicDataTables::getElixirData());
  return loot;
}

// The digits of a shown number ("1,234" -> 1234); -1 without any.
int32_t digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.empty() ? -1 : std::stoi(digits);
}

// Polls the run's log for `text` for up to `seconds`: unlike ScriptedApp::waitFor it also
// finds what comes after an error popup.
bool logShows(ScriptedApp& app, const std::string& text, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (app.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class ShutdownBattleSession : public ServerSession {
 protected:
  std::vector<std::string> serverOptions() const override {
    std::vector<std::string> options = serverArgs();
    options.insert(options.end(), {"--shutdown-grace", std::to_string(kGraceSeconds)});
    return options;
  }
};

TEST_F(ShutdownBattleSession, ABattleEndingWhileTheServerIsStoppingShowsItsEndThenTheMaintenance) {
  ASSERT_TRUE(playNewAccount(port, db, dir / "sandbox", dir, 1, "Ranger", [](ScriptedApp& app) {
    trainBrawlers(app, 20);
    return true;
  }));

  ScriptedApp app(runOptions(port, dir / "battle", dir / "sandbox"));
  ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
  app.wait(30);
  tap(app, kHudAttack);
  app.wait(60);
  tap(app, kSecondVillage);
  ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << tail(app.log());
  app.wait(40);
  for (int i = 0; i < 10; ++i) {
    app.tap(50, static_cast<float>(120 + i * 6));
    app.wait(2);
    app.tap(static_cast<float>(400 + i * 4), static_cast<float>(150 + i * 5));
    app.wait(2);
  }
  ASSERT_TRUE(app.sync());
  app.snap("troops_placed");

  // The stop: the player is warned, and the battle goes on.
  const auto stopAsked = std::chrono::steady_clock::now();
  ASSERT_TRUE(server->signal(SIGTERM));
  EXPECT_TRUE(app.waitFor("[flow] the server announced its stop", 30)) << tail(app.log());
  app.wait(10);
  app.snap("stop_announced");
  {
    const screen::DisplayTree warned = screen::DisplayTree::read(app.dump("stop_announced"));
    ASSERT_TRUE(warned.ok()) << warned.error();
    const screen::DisplayNode* line = warned.seenExport("hud_print");
    ASSERT_NE(line, nullptr) << warned.seenTexts();
    const screen::DisplayNode* text = warned.seenTextUnder(*line, "text");
    ASSERT_NE(text, nullptr) << warned.seenTexts();
    EXPECT_EQ(*text->text, kWarning);
  }

  // The battle plays on to its end screen, which shows the battle the server stored.
  ASSERT_TRUE(app.waitFor("[hud] battle end screen", 180)) << tail(app.log());
  app.wait(150);
  app.snap("end_screen");
  const screen::DisplayTree end = screen::DisplayTree::read(app.dump("end_screen"));
  EXPECT_FALSE(app.seen("[flow] error popup")) << "a popup over the battle's end: "
                                               << tail(app.log());
  ASSERT_TRUE(server->wait(kGraceSeconds)) << "the server did not stop by itself in its grace";
  const double stoppedAfter =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAsked).count();
  std::printf("[shutdown battle] the server stopped %.1f s after SIGTERM (grace %d s)\n",
              stoppedAfter, kGraceSeconds);
  EXPECT_LT(stoppedAfter, kGraceSeconds);
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");
  EXPECT_NE(serverLog.find("stopping: 1 battle(s) under way"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("settled as they stand"), std::string::npos) << serverLog;

  const auto battles = attacksOf(db, 1);
  ASSERT_EQ(battles.size(), 2u) << "the tutorial's attack and this one";
  const varko::server::BattleRecord& stored = battles[0];
  const Loot loot = lootOf(stored.logJson);
  std::printf("[shutdown battle] stored: %d stars, %d%%, %d gold, %d elixir\n", stored.stars,
              stored.destruction, loot.gold, loot.elixir);
  EXPECT_GE(stored.stars, 1);
  EXPECT_GT(loot.gold + loot.elixir, 0);
  ASSERT_TRUE(end.ok()) << end.error();
  EXPECT_NE(end.seenTextIn("end_of_battle_screen", "TID_VICTORY"), nullptr) << end.seenTexts();
  EXPECT_EQ(end.textIn("end_of_battle_screen", "damage"),
            std::to_string(stored.destruction) + "%")
      << end.seenTexts();
  EXPECT_EQ(digitsOf(end.textIn("end_of_battle_screen", "gold")), loot.gold) << end.seenTexts();
  EXPECT_EQ(digitsOf(end.textIn("end_of_battle_screen", "elixir")), loot.elixir)
      << end.seenTexts();
  EXPECT_EQ(end.textIn("troop_bgr", "count"), "x20") << end.seenTexts();

  // Leaving the end screen: the maintenance popup, not the lost connection.
  tap(app, kReturnHome);
  const bool told = logShows(app, "[flow] error popup 8", 30);
  if (!told) {
    tap(app, kReturnHome);  // a tap before the button had come in landed on the battle
    EXPECT_TRUE(logShows(app, "[flow] error popup 8", 30)) << tail(app.log());
  }
  const std::string log = app.log();
  EXPECT_NE(log.find("The game server is down for maintenance."), std::string::npos) << tail(log);
  EXPECT_EQ(log.find("[flow] error popup 2"), std::string::npos) << tail(log);
  EXPECT_EQ(log.find("The connection to the game server was lost."), std::string::npos)
      << tail(log);
  EXPECT_EQ(log.find("Long text in s.-line"), std::string::npos) << "a text wider than its field";
  EXPECT_TRUE(app.quit());
}

}  // namespace
}  // namespace shutdown_battle_test

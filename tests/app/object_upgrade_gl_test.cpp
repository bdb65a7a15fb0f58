// A building's upgrade end to end against the project's game server (build/server/game-server on
// loopback, a fresh database): a fresh account first plays the whole tutorial (which hides the
// upgrade button while it runs; the collectors produce meanwhile). A second run collects a
// gold mine's production with the collect button of its menu, opens the information window of
// the elixir pump from its menu, closes it, opens the upgrade window with the upgrade button and
// starts the upgrade with the window's button. The server re-runs every turn (none refused) and
// its stored home has the pump under construction to level 2; a third run on the same sandbox
// logs in to the same account, and the pump's information window shows it under construction.
// What the player sees is read from the game's display list (the windows' titles, the price,
// the pump's progress bar); scripted input counts its frames from the one that first showed
// the home. The frames are written as PNG (VARKO_KEEP_FRAMES keeps them for a person to look at).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;
namespace screen = test_support::screen;

// The gold of stored player 1 (-1: none).
int32_t storedGold(const fs::path& db) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  if (storage == nullptr) return -1;
  const auto player = storage->loadPlayer(1);
  if (!player) return -1;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return -1;
  const int32_t gold = avatar->getResourceCount(ostrel::LogicDataTables::getGoldData());
  avatar->destruct();
  delete avatar;
  return gold;
}

// "[server] turns N, refused M" of the server's closing summary: {N, M}, or {-1, -1}.
std::pair<long long, long long> turnSummary(const std::string& log) {
  long long turns = -1;
  long long refused = -1;
  const size_t at = log.rfind("[server] turns ");
  if (at != std::string::npos) {
    std::sscanf(log.c_str() + at, "[server] turns %lld, refused %lld", &turns, &refused);
  }
  return {turns, refused};
}

// The seconds a progress bar's "14m 54s" (or "15m", "54s") stands for; -1 for another text.
int remainingSeconds(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex(R"((?:(\d+)m)? ?(?:(\d+)s)?)")) || text.empty()) {
    return -1;
  }
  return (m[1].matched ? std::stoi(m[1].str()) * 60 : 0) +
         (m[2].matched ? std::stoi(m[2].str()) : 0);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ObjectUpgradeSession, ABuildingsUpgradeStartedFromItsWindowIsStoredByTheServer) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_upgrade");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const ChildProcess::Environment sandbox = test_support::appSandbox(dir / "sandbox");

  // The new account, its tutorial played.
  ASSERT_TRUE(test_support::new_player::makeAccountThroughTutorial(db, dir / "sandbox", dir, 1,
                                                                   "Mason"));
  const int32_t goldBefore = storedGold(db);
  ASSERT_GE(goldBefore, 300) << "the pump's upgrade is paid from it";
  std::unique_ptr<ChildProcess> server;
  std::string port;

  // Frames counted from the one that first showed the home. A collector is tapped, then the
  // gold vault at (256, 172), then the collector again: a collector that shows a collection
  // bubble collects on its first tap instead of being selected. The display list is written
  // with the information window, with the upgrade window and once the upgrade started.
  // Game points (480 x 320): the gold mine's roof at (324, 122) and the collect button of its
  // menu (info, sell, upgrade, collect along the bottom) at (313, 266); the elixir pump's roof at
  // (155, 120), its menu's info button at (166, 266), the window's close button at (446, 47),
  // the menu's upgrade button at (264, 266) and the upgrade window's button at (240, 270).
  port = startGameServer(&server, db, dir / "server2.log");
  ASSERT_FALSE(port.empty());
  const fs::path frames = dir / "frames";
  const fs::path infoList = dir / "info.json";
  const fs::path upgradeList = dir / "upgrade.json";
  const fs::path startedList = dir / "started.json";
  const std::vector<std::string> script = {"--frames",       "home+280",
                                           "--tap",          "home+70:324,122",
                                           "--tap",          "home+80:256,172",
                                           "--tap",          "home+90:324,122",
                                           "--tap",          "home+105:313,266",
                                           "--tap",          "home+120:155,120",
                                           "--tap",          "home+130:256,172",
                                           "--tap",          "home+140:155,120",
                                           "--tap",          "home+155:166,266",
                                           "--dump-display", "home+180:" + infoList.string(),
                                           "--tap",          "home+185:446,47",
                                           "--tap",          "home+205:264,266",
                                           "--dump-display", "home+230:" + upgradeList.string(),
                                           "--tap",          "home+235:240,270",
                                           "--dump-display", "home+275:" + startedList.string()};
  {
    ChildProcess shell(appArgs(port, 0, frames, script), dir / "shell2.log", sandbox);
    ASSERT_TRUE(shell.wait(180)) << ostrel::test::readFile(dir / "shell2.log");
  }
  server->stop();
  const std::string shell2 = ostrel::test::readFile(dir / "shell2.log");
  const std::string server2 = ostrel::test::readFile(dir / "server2.log");
  EXPECT_NE(shell2.find("[hud] information window of Elixir Pump, level 1\n"), std::string::npos)
      << shell2;
  EXPECT_NE(shell2.find("[hud] upgrade window of Elixir Pump, level 1\n"), std::string::npos)
      << shell2;
  const auto [turns, refused] = turnSummary(server2);
  EXPECT_GE(turns, 1) << server2;
  EXPECT_EQ(refused, 0) << server2;
  // What the player saw: the pump's information window, its upgrade window with the price on
  // the button, then the pump under its progress bar, its menu offering to cancel or finish.
  {
    const screen::DisplayTree info = screen::DisplayTree::read(infoList);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info.textIn("upgrade_window", "title"), "Elixir Pump (level 1)") << info.seenTexts();
    const screen::DisplayTree upgrade = screen::DisplayTree::read(upgradeList);
    ASSERT_TRUE(upgrade.ok()) << upgrade.error();
    EXPECT_EQ(upgrade.textIn("upgrade_window", "title"), "Upgrade to level 2")
        << upgrade.seenTexts();
    EXPECT_EQ(upgrade.textIn("upgrade_button", "Text"), "300") << upgrade.seenTexts();
    const screen::DisplayTree started = screen::DisplayTree::read(startedList);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started.textIn("upgrade_window", "title"), "") << "the window closed";
    EXPECT_EQ(remainingSeconds(started.textIn("building_progress_bar", "time")), 15 * 60)
        << started.seenTexts();
    EXPECT_EQ(started.textIn("building_menu", "selected_name"), "Elixir Pump (level 1)");
    EXPECT_NE(started.seenText("Cancel"), nullptr) << started.seenTexts();
    EXPECT_NE(started.seenText("Finish now"), nullptr) << started.seenTexts();
  }

  // The stored home: the pump under construction (an upgrade keeps level index 0 until it ends);
  // the gold paid for it after the mine's collection.
  {
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    const auto player = storage->loadPlayer(1);
    ASSERT_TRUE(player);
    EXPECT_NE(player->homeJson.find("const_t"), std::string::npos) << player->homeJson;
    // The gold after the tutorial, what the mine had made since (some, at most its hour's 200:
    // the tutorial ran six times faster than the clock for a few minutes), 300 paid for the pump.
    const int32_t gold = storedGold(db);
    EXPECT_GT(gold, goldBefore - 300);
    EXPECT_LE(gold, goldBefore - 300 + 200);
  }

  // The same account again: the pump's information window shows it under construction.
  port = startGameServer(&server, db, dir / "server3.log");
  ASSERT_FALSE(port.empty());
  {
    // The pump's roof, then the info button of its menu (info, sell, cancel, speed up).
    ChildProcess shell(
        appArgs(port, 0, frames / "again",
                {"--frames", "home+110", "--tap", "home+70:155,120", "--tap", "home+85:166,266",
                 "--dump-display", "home+105:" + (dir / "again.json").string()}),
        dir / "shell3.log", sandbox);
    ASSERT_TRUE(shell.wait(120)) << ostrel::test::readFile(dir / "shell3.log");
  }
  server->stop();
  const std::string shell3 = ostrel::test::readFile(dir / "shell3.log");
  EXPECT_NE(shell3.find("[hud] information window of Elixir Pump, level 1, under construction"),
            std::string::npos)
      << shell3;
  EXPECT_EQ(count(shell3, "logic state 1 loaded"), 1u) << shell3;
  // The player sees the pump's progress bar counting down and its information window.
  {
    const screen::DisplayTree again = screen::DisplayTree::read(dir / "again.json");
    ASSERT_TRUE(again.ok()) << again.error();
    const int left = remainingSeconds(again.textIn("building_progress_bar", "time"));
    EXPECT_GT(left, 0) << again.seenTexts();
    EXPECT_LT(left, 15 * 60) << again.seenTexts();
    EXPECT_EQ(again.textIn("upgrade_window", "title"), "Elixir Pump (level 1)")
        << again.seenTexts();
  }
  {
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->findAccount(1).has_value());
    EXPECT_FALSE(storage->findAccount(2).has_value()) << "every run is the same account";
  }

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[upgrade] frames in %s\n", frames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shell_test

// A building's upgrade end to end against the project's game server (build/server/game-server on
// loopback, a fresh database): a fresh account first plays the whole tutorial (which hides the
// upgrade button while it runs; the collectors produce meanwhile). A second run collects a
// gold mine's production with the collect button of its menu, opens the information window of
// the elixir pump from its menu, closes it, opens the upgrade window with the upgrade button and
// starts the upgrade with the window's button. The server re-runs every turn (none refused) and
// its stored home has the pump under construction to level 2; a third run on the same sandbox
// logs in to the same account, and the pump's information window shows it under construction.
// The frames are written as PNG (VARKO_KEEP_FRAMES keeps them for a person to look at).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;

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

  // The village shows about 150 frames in; the first tap leaves room for a slower login. A
  // collector is tapped, then the gold vault at (256, 172), then the collector again: a
  // collector that shows a collection bubble collects on its first tap instead of being selected.
  // Game points (480 x 320): the gold mine's roof at (324, 122) and the collect button of its
  // menu (info, sell, upgrade, collect along the bottom) at (313, 266); the elixir pump's roof at
  // (155, 120), its menu's info button at (166, 266), the window's close button at (446, 47),
  // the menu's upgrade button at (264, 266) and the upgrade window's button at (240, 270).
  port = startGameServer(&server, db, dir / "server2.log");
  ASSERT_FALSE(port.empty());
  const fs::path frames = dir / "frames";
  const std::vector<std::string> script = {
      "--tap", "220:324,122", "--tap", "230:256,172", "--tap", "240:324,122",
      "--tap", "255:313,266", "--tap", "270:155,120", "--tap", "280:256,172",
      "--tap", "290:155,120", "--tap", "305:166,266", "--tap", "335:446,47",
      "--tap", "355:264,266", "--tap", "385:240,270"};
  {
    ChildProcess shell(appArgs(port, 430, frames, script), dir / "shell2.log", sandbox);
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
        appArgs(port, 260, frames / "again", {"--tap", "220:155,120", "--tap", "235:166,266"}),
        dir / "shell3.log", sandbox);
    ASSERT_TRUE(shell.wait(120)) << ostrel::test::readFile(dir / "shell3.log");
  }
  server->stop();
  const std::string shell3 = ostrel::test::readFile(dir / "shell3.log");
  EXPECT_NE(shell3.find("[hud] information window of Elixir Pump, level 1, under construction"),
            std::string::npos)
      << shell3;
  EXPECT_EQ(count(shell3, "logic state 1 loaded"), 1u) << shell3;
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

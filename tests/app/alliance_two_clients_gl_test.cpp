// Alliances end to end with two clients against the project's game server (build/server/
// game-server on loopback, one database): two sandboxes of the built application, each its own
// account. First runs make the accounts as new players do: each plays the whole tutorial,
// rebuilds its alliance castle from the ruin the village starts with and buys 2,000 gold in the
// shop (an alliance's price is 1,000). Then, each run headless with scripted taps:
//   1. the first player opens the alliance window from the stream panel's info button, takes
//      the create tab, types a name and creates the alliance (the server keeps it, the player
//      leads it);
//   2. the second player opens the window on the joinable list, opens the alliance's page from
//      its row, joins it (the join opens the window on his alliance, which he closes), and
//      writes a chat line in the alliance stream;
//   3. the first player sees the line in his stream panel, opens his alliance's page, taps the
//      second player's row, promotes him to admin and confirms the question popup;
//   4. the first player asks to kick the second out and answers no (nothing changes), then
//      again and answers yes.
// After each run the server's stored alliance is checked. The frames are written as PNG
// (kept with VARKO_KEEP_FRAMES=1) for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/message/alliance_stream.h"
#include "server/alliances.h"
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

// The stored alliances that still have members.
std::vector<std::unique_ptr<varko::server::Alliance>> storedAlliances(const fs::path& db) {
  std::vector<std::unique_ptr<varko::server::Alliance>> out;
  auto storage = varko::server::SqliteStorage::open(db.string());
  if (storage == nullptr) return out;
  for (const varko::server::AllianceRecord& record : storage->listAlliances()) {
    if (record.removed) continue;
    if (auto alliance = varko::server::Alliance::decode(record)) out.push_back(std::move(alliance));
  }
  return out;
}

// "account:role" of each member, in joining order.
std::string membersOf(const varko::server::Alliance& alliance) {
  std::string out;
  for (const varko::server::AllianceMember& m : alliance.members) {
    out += std::to_string(m.account) + ":" + std::to_string(m.role) + " ";
  }
  return out;
}

class ShellAlliance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::builtProgramsExist());
    ASSERT_TRUE(data.load());
    dir = test_support::makeTempDirectory("varko_alliance");
    ASSERT_FALSE(dir.empty());
    db = dir / "game.sqlite";
  }

  // The script's frames count from about frame 150, where the village showed when they were
  // written; a run gives the loading this many frames more before its first step (the village
  // has shown as late as frame 165 since), so every step and the end move by it.
  static constexpr int kLoadingSlack = 60;

  // One headless run of player `who` (0 or 1) with the script; true when it ended by itself.
  bool run(int who, const std::string& name, int frames, std::vector<std::string> script) {
    for (size_t i = 1; i < script.size(); ++i) {
      const std::string& option = script[i - 1];
      if (option != "--tap" && option != "--type" && option != "--drag" && option != "--hold") {
        continue;
      }
      const size_t colon = script[i].find(':');
      script[i] = std::to_string(std::stoi(script[i].substr(0, colon)) + kLoadingSlack) +
                  script[i].substr(colon);
    }
    if (!script.empty()) frames += kLoadingSlack;
    std::unique_ptr<ChildProcess> server;
    const std::string port = startGameServer(&server, db, dir / (name + "_server.log"));
    if (port.empty()) {
      ADD_FAILURE() << ostrel::test::readFile(dir / (name + "_server.log"));
      return false;
    }
    ChildProcess shell(appArgs(port, frames, dir / name, script), dir / (name + ".log"),
                       test_support::appSandbox(dir / ("sandbox" + std::to_string(who))));
    const bool ended = shell.wait(300);
    server->stop();
    log = ostrel::test::readFile(dir / (name + ".log"));
    return ended;
  }

  ostrel::test::ProjectDataSet data;
  fs::path dir;
  fs::path db;
  std::string log;
};

TEST_F(ShellAlliance, OneCreatesTheOtherJoinsChatsIsPromotedAndKicked) {
  // The two accounts (1 and 2) played at once against one server: the tutorial, the castle
  // rebuilt, the gold bought. The second starts once the first has its account.
  {
    namespace np = test_support::new_player;
    std::unique_ptr<ChildProcess> server;
    const std::string port = startGameServer(&server, db, dir / "tutorial_server.log",
                                             np::serverArgs());
    ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "tutorial_server.log");
    auto castleAndGold = [&](int64_t account) {
      return [&, account](test_support::ScriptedApp& app) {
        return np::rebuildCastle(app, db, account) && np::buyGoldChest(app, db, account);
      };
    };
    bool firstPlayed = false;
    std::thread first([&] {
      firstPlayed =
          np::playNewAccount(port, db, dir / "sandbox0", dir, 1, "Ann", castleAndGold(1));
    });
    const bool firstStored = np::untilStored(
        db, 1, [](const varko::server::PlayerRecord&, ostrel::LogicClientAvatar&) { return true; });
    bool secondPlayed = false;
    if (firstStored) {
      secondPlayed =
          np::playNewAccount(port, db, dir / "sandbox1", dir, 2, "Bob", castleAndGold(2));
    }
    first.join();
    server->stop();
    ASSERT_TRUE(firstStored);
    ASSERT_TRUE(firstPlayed);
    ASSERT_TRUE(secondPlayed);
  }

  // Taps in game points (PNG pixels / 2). The village shows from about frame 150.
  const std::vector<std::string> openWindow = {"--tap", "170:8,150",    // the panel's handle
                                               "--tap", "260:145,25"};  // its info button
  auto script = [&](std::vector<std::string> more) {
    std::vector<std::string> all = openWindow;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };

  // 1. The create tab, the name field and the name, the description, the create button; once
  //    the server's join command has run, the window again: the own page.
  ASSERT_TRUE(run(0, "create", 520,
                  script({"--tap", "290:235,65", "--tap", "310:225,101", "--type", "320:Oak Guard",
                          "--tap", "340:270,142", "--type", "350:We hold the ford", "--tap",
                          "380:354,263", "--tap", "470:145,25"})))
      << log;
  auto alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u) << log;
  EXPECT_EQ(alliances[0]->name, "Oak Guard");
  EXPECT_EQ(alliances[0]->description, "We hold the ford");
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 ");

  // 2. The joinable list's row, the page's join button; the joined alliance's window, which
  //    the join opens, closed; then the alliance chat's field, the line, the send button.
  ASSERT_TRUE(run(1, "join", 540,
                  script({"--tap", "290:150,101", "--tap", "320:364,149", "--tap", "350:409,36",
                          "--tap", "390:60,295", "--type", "400:Hello from the ford", "--tap",
                          "430:136,295"})))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 2:1 ");
  bool chatStored = false;
  for (const auto& item : alliances[0]->stream) {
    auto* chat = dynamic_cast<ostrel::ChatStreamEntry*>(item.entry.get());
    if (chat != nullptr && chat->getMessage() != nullptr &&
        std::string(chat->getMessage()->c_str()) == "Hello from the ford") {
      chatStored = true;
    }
  }
  EXPECT_TRUE(chatStored) << log;

  // 3. The first player (his stream shows the line): his page, the second player's row, the
  //    member menu's promote-to-admin button, the question's yes.
  ASSERT_TRUE(run(0, "promote", 420,
                  script({"--tap", "300:323,193", "--tap", "320:323,267", "--tap", "350:190,205"})))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 2:3 ");

  // 4. The same row, the kick button, no: nothing changes; again, yes: the second is out.
  ASSERT_TRUE(run(0, "kick", 480,
                  script({"--tap", "300:323,193", "--tap", "320:323,294", "--tap", "350:290,205",
                          "--tap", "380:145,25", "--tap", "410:323,193", "--tap", "430:323,294",
                          "--tap", "460:190,205"})))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 ");

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[alliance] frames in %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shell_test

// An attack on another player's home end to end against the project's game server
// (build/server/game-server on loopback), with two accounts of the built shell.
//
// The road into another player's home here is the game log's revenge: the attacker's stream is
// seeded with an earlier battle report of the other player's attack (as the server writes one),
// already seen. First runs make the two accounts; the test then gives both their tutorial done,
// a name, an experience level and a town hall past the newbie protection (which keeps players
// out of battles with players both ways), and the attacker troops (a veteran's side of a real
// game; the new player's own way there is the journey test's). In the attacker's run the battle log button opens the game log, the report's row
// expands, its revenge button attacks the other home, troops are placed, the battle ends and the
// end screen goes home. The server stores the battle (its own re-run) and the defender's battle
// report; in the defender's next run the briefing lists the attack, and the game log shows the
// report's row with the stars of the stored battle. The frames are written as PNG;
// VARKO_KEEP_FRAMES keeps them for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/message/avatar_stream.h"
#include "server/sqlite_storage.h"
#include "tests/app/stored_player.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::PlayerSeed;
using test_support::raiseStoredTownHallPastNewbieProtection;
using test_support::seedStoredPlayer;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;

constexpr int64_t kAttacker = 1;
constexpr int64_t kDefender = 2;

// The defender's earlier attack on the attacker's home, as the server stores its report in the
// attacker's stream (the battle log names the defender's home), listed in an attack report
// already: the attacker's game log shows it, with its revenge, and no briefing.
bool seedEarlierReport(varko::server::SqliteStorage& storage) {
  const std::string json =
      "{\"loot\":[[" + std::to_string(ostrel::LogicDataTables::getGoldData()->getGlobalID()) +
      ",300]],\"units\":[],\"stats\":{\"townhallDestroyed\":false,\"destructionPercentage\":20,"
      "\"defenderScore\":-4,\"homeID\":[0," + std::to_string(kDefender) + "]}}";
  varko::server::StorageBatch batch;
  varko::server::StreamEntryRecord entry;
  entry.accountId = kAttacker;
  entry.type = ostrel::BattleReportStreamEntry::kType;
  entry.senderId = kDefender;
  entry.senderName = "Brenna";
  entry.senderLevel = 6;
  entry.body = json;
  entry.createdAt = static_cast<int64_t>(std::time(nullptr)) - 3600;
  batch.streamEntries.push_back(entry);
  if (!storage.apply(batch) || batch.streamEntries[0].id <= 0) return false;
  varko::server::StorageBatch seen;
  seen.seenReports.push_back(batch.streamEntries[0].id);
  return storage.apply(seen);
}

// The taps of a run, "frame:x,y" in game points (480 x 320).
void tap(std::vector<std::string>& script, int frame, int x, int y) {
  script.push_back("--tap");
  script.push_back(std::to_string(frame) + ":" + std::to_string(x) + "," + std::to_string(y));
}

TEST(ShellHomeAttack, ARevengeOnAnotherPlayersHomeReachesTheDefendersBriefingAndGameLog) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_home_attack");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const ChildProcess::Environment attackerBox = test_support::appSandbox(dir / "attacker");
  const ChildProcess::Environment defenderBox = test_support::appSandbox(dir / "defender");

  // The two accounts, one after the other (the attacker's is the first).
  std::unique_ptr<ChildProcess> server;
  std::string port = startGameServer(&server, db, dir / "server1.log");
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server1.log");
  for (const auto& [name, box] : {std::pair{"attacker", attackerBox}, {"defender", defenderBox}}) {
    const fs::path log = dir / (std::string(name) + "0.log");
    ChildProcess shell(appArgs(port, 220, {}, {}), log, box);
    ASSERT_TRUE(shell.wait(120)) << ostrel::test::readFile(log);
  }
  server->stop();
  {
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    ASSERT_TRUE(
        seedStoredPlayer(*storage, kAttacker, PlayerSeed{"Ansgar", 6, {{"Brawler", 40}}}));
    ASSERT_TRUE(seedStoredPlayer(*storage, kDefender, PlayerSeed{"Brenna", 6, {}}));
    ASSERT_TRUE(raiseStoredTownHallPastNewbieProtection(*storage, kAttacker));
    ASSERT_TRUE(raiseStoredTownHallPastNewbieProtection(*storage, kDefender));
    ASSERT_TRUE(seedEarlierReport(*storage));
  }

  // The attacker: the battle log button, the report's row, its revenge button; forty brawlers
  // around the village; the end screen's home button once the battle has ended (tapped again
  // until it has certainly shown: a tap after going home lands on the home's grass).
  port = startGameServer(&server, db, dir / "server2.log");
  ASSERT_FALSE(port.empty());
  const fs::path attackFrames = dir / "attack_frames";
  std::vector<std::string> script;
  tap(script, 240, 94, 295);   // battle log button
  tap(script, 290, 235, 122);  // the report's row expands
  tap(script, 330, 340, 168);  // revenge
  for (int i = 0; i < 20; ++i) {
    tap(script, 600 + i * 4, 50, 120 + i * 6);
    tap(script, 602 + i * 4, 400 + i * 2, 150 + i * 5);
  }
  // The battle against a town hall of level 2 ends near frame 2800 (the game advances 1/60 s a
  // frame).
  for (int frame = 1800; frame <= 3300; frame += 150) tap(script, frame, 240, 226);
  {
    ChildProcess shell(appArgs(port, 3500, attackFrames, script), dir / "attacker1.log",
                       attackerBox);
    const bool ended = shell.wait(500);
    const std::string log = ostrel::test::readFile(dir / "attacker1.log");
    ASSERT_TRUE(ended) << log;
    const size_t attack = log.find("logic state 2 loaded");
    ASSERT_NE(attack, std::string::npos) << log;
    EXPECT_NE(log.find("logic state 1 loaded", attack), std::string::npos) << log;
  }
  server->stop();

  // The server's own run of the battle, and the defender's report of it.
  int32_t stars = -1;
  {
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    const auto battles = storage->battlesOf(kDefender, 10);
    ASSERT_EQ(battles.size(), 1u) << ostrel::test::readFile(dir / "server2.log");
    EXPECT_EQ(battles[0].attackerId, kAttacker);
    EXPECT_EQ(battles[0].defenderId, kDefender);
    EXPECT_EQ(battles[0].npcId, 0);
    stars = battles[0].stars;
    const auto stream = storage->streamOf(kDefender, 10);
    ASSERT_EQ(stream.size(), 1u);
    EXPECT_EQ(stream[0].type, ostrel::BattleReportStreamEntry::kType);
    EXPECT_EQ(stream[0].senderId, kAttacker);
    EXPECT_EQ(stream[0].senderName, "Ansgar");
    EXPECT_EQ(stream[0].battleId, battles[0].id);
    EXPECT_EQ(stream[0].body, battles[0].logJson);
    EXPECT_FALSE(stream[0].seen);
    // The revenge was used: the attacker's report no longer offers it.
    const auto own = storage->streamOf(kAttacker, 10);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(own[0].revengeUsed);
  }

  // The defender's next login: the briefing over the new report (its OK button closes it),
  // then the battle log button and the report's row.
  port = startGameServer(&server, db, dir / "server3.log");
  ASSERT_FALSE(port.empty());
  const fs::path defenceFrames = dir / "defence_frames";
  script.clear();
  tap(script, 330, 240, 240);  // the briefing's OK button
  tap(script, 380, 94, 295);   // battle log button
  tap(script, 430, 235, 122);  // the report's row expands
  {
    ChildProcess shell(appArgs(port, 520, defenceFrames, script), dir / "defender1.log",
                       defenderBox);
    const bool ended = shell.wait(200);
    const std::string log = ostrel::test::readFile(dir / "defender1.log");
    ASSERT_TRUE(ended) << log;
    EXPECT_NE(log.find("[hud] battle briefing: 1 attack"), std::string::npos) << log;
    std::smatch row;
    ASSERT_TRUE(std::regex_search(log, row, std::regex(R"(\[hud\] battle log row \d+: (\d) stars)")))
        << log;
    EXPECT_EQ(std::stoi(row[1].str()), stars);
  }
  server->stop();
  {
    // The report was listed in the login's attack report: the next login briefs no more.
    auto storage = varko::server::SqliteStorage::open(db.string());
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->streamOf(kDefender, 10).at(0).seen);
  }
  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[home attack] frames in %s and %s\n", attackFrames.c_str(),
                defenceFrames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace shell_test

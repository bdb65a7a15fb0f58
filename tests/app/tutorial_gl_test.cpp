// The tutorial end to end against the project's game server (build/server/game-server on
// loopback). A new account's first run: the character says the two welcome texts (each moved
// on by a tap on its "Okay"), then points its arrow at the shop button; the shop opens on a tap
// there and the Cannon Tower is chosen. Between the runs the stored player gets that first
// mission done and the tower standing. The second run plays the next mission to its end by
// taps: the raid is announced, "Ready" starts it, the tower beats the raiders, the closing text
// is tapped away and the tutorial of the mission after it begins. The server re-runs every turn
// of both runs and refuses none. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace tutorial_e2e_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;

const ostrel::LogicMissionData* mission(const char* name) {
  return static_cast<const ostrel::LogicMissionData*>(
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kMission)
          ->getDataByName(ostrel::String(name), nullptr));
}

// The stored player 1: the first mission done and its Cannon Tower standing at (28, 28).
bool seedFirstMissionDone(const fs::path& db) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  if (storage == nullptr) return false;
  auto player = storage->loadPlayer(1);
  if (!player) return false;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return false;
  avatar->setMissionCompleted(mission("Build Cannon Tower"), true);
  player->avatar = varko::server::encodeAvatar(avatar);
  avatar->destruct();
  delete avatar;
  const std::string key = "\"buildings\":[";
  const size_t at = player->homeJson.find(key);
  if (at == std::string::npos) return false;
  const int32_t tower =
      ostrel::LogicDataTables::getBuildingByName(ostrel::String("Cannon Tower"), nullptr)
          ->getGlobalID();
  player->homeJson.insert(at + key.size(), "{\"data\":" + std::to_string(tower) +
                                               ",\"lvl\":0,\"x\":28,\"y\":28},");
  varko::server::StorageBatch batch;
  batch.players.push_back(*player);
  return storage->apply(batch);
}

bool missionDone(const fs::path& db, const char* name) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  auto player = storage != nullptr ? storage->loadPlayer(1) : std::nullopt;
  if (!player) return false;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return false;
  const bool done = avatar->isMissionCompleted(mission(name));
  avatar->destruct();
  delete avatar;
  return done;
}

std::vector<std::string> taps(const std::vector<std::string>& frameAndPoint) {
  std::vector<std::string> args;
  for (const std::string& tap : frameAndPoint) {
    args.push_back("--tap");
    args.push_back(tap);
  }
  return args;
}

// Taps of the first run (frame:x,y in game points, 480 x 320).
constexpr int kFirstRunFrames = 460;
const std::vector<std::string> kFirstRunTaps = {"230:310,216", "280:310,216", "320:454,294",
                                                "380:240,160"};
constexpr int kSecondRunFrames = 900;
const std::vector<std::string> kSecondRunTaps = {"260:310,216"};

void expectEveryTurnAccepted(const std::string& serverLog) {
  EXPECT_EQ(serverLog.find("refused"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("out of sync"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
}

TEST(TutorialEndToEnd, ANewAccountPlaysTheFirstMissionsByTapsAndTheServerAcceptsEveryTurn) {
  const auto& paths = test_support::projectPaths();
  ASSERT_FALSE(paths.buildDir.empty());
  ASSERT_TRUE(fs::exists(paths.buildDir + "/server/game-server"));
  ASSERT_TRUE(fs::exists(paths.buildDir + "/app/varkorealm"));
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_tutorial");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const ChildProcess::Environment sandbox = test_support::appSandbox(dir / "sandbox");

  // The first run: taps in game points (480 x 320): "Okay" of the two welcome texts, the shop
  // button the arrow points at, the defence category, the Cannon Tower.
  std::unique_ptr<ChildProcess> server;
  std::string port = startGameServer(&server, db, dir / "server1.log");
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server1.log");
  {
    ChildProcess shell(appArgs(port, kFirstRunFrames, dir / "frames1", taps(kFirstRunTaps)),
                       dir / "shell1.log", sandbox);
    ASSERT_TRUE(shell.wait(180)) << ostrel::test::readFile(dir / "shell1.log");
  }
  server->stop();
  const std::string shell1 = ostrel::test::readFile(dir / "shell1.log");
  expectEveryTurnAccepted(ostrel::test::readFile(dir / "server1.log"));
  EXPECT_NE(shell1.find("TutorialTODO"), std::string::npos) << shell1;
  ASSERT_TRUE(seedFirstMissionDone(db));

  // The second run: "Ready", the raid, "Okay" of the closing text.
  port = startGameServer(&server, db, dir / "server2.log");
  ASSERT_FALSE(port.empty());
  {
    ChildProcess shell(appArgs(port, kSecondRunFrames, dir / "frames2", taps(kSecondRunTaps)),
                       dir / "shell2.log", sandbox);
    ASSERT_TRUE(shell.wait(240)) << ostrel::test::readFile(dir / "shell2.log");
  }
  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server2.log");
  expectEveryTurnAccepted(serverLog);
  EXPECT_TRUE(missionDone(db, "Defend Village")) << serverLog;
  EXPECT_FALSE(missionDone(db, "Build Elixir Pump"));

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[tutorial] frames in %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tutorial_e2e_test

// The tutorial end to end against the project's game server (build/server/game-server on
// loopback). A new account's village already has the Cannon Tower of the first mission, so its
// tutorial starts with the defence: the character announces the raid, a tap on "Ready" starts
// it, the raid runs to its end, a tap on "Okay" sends the closing text away, the Elixir Pump
// mission (the village has one) is done at once and the tutorial of the troops mission begins,
// its arrow on the barracks. The server re-runs every turn and refuses none, and stores the
// missions done. The raid's length in frames depends on the machine's speed (the game runs on
// the clock), so "Okay" is tapped again and again and the run is stopped once the troops
// mission's tutorial has shown. Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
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

// The bubble's button in game points (480 x 320): the bubble stands at (95, 155) and its button
// at (215, 61) inside it.
constexpr const char* kBubbleButton = "310,216";
constexpr int kFrames = 9000;

TEST(TutorialEndToEnd, ANewAccountPlaysTheDefenceByTapsAndTheServerAcceptsEveryTurn) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_tutorial");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  std::unique_ptr<ChildProcess> server;
  const std::string port = startGameServer(&server, db, dir / "server.log");
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server.log");

  // "Ready" once the announcement has shown (tapped thrice: the start delay runs on the clock);
  // then "Okay" every second or so until the closing text has gone.
  std::vector<std::string> script;
  for (int frame : {230, 300, 370}) {
    script.push_back("--tap");
    script.push_back(std::to_string(frame) + ":" + kBubbleButton);
  }
  for (int frame = 900; frame < kFrames; frame += 60) {
    script.push_back("--tap");
    script.push_back(std::to_string(frame) + ":" + kBubbleButton);
  }
  const fs::path log = dir / "shell.log";
  const fs::path frames = dir / "frames";
  std::string text;
  {
    ChildProcess shell(appArgs(port, kFrames, frames, script), log,
                       test_support::appSandbox(dir / "sandbox"));
    // Until the troops mission's tutorial has shown (and a turn or two more have gone), or the
    // run has ended by itself, or 8 minutes have passed.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point seen{};
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(8)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      text = ostrel::test::readFile(log);
      if (text.find("[shell] presented") != std::string::npos) break;
      if (seen == std::chrono::steady_clock::time_point{} &&
          text.find("[tutorial] Train Troops: step 1") != std::string::npos) {
        seen = std::chrono::steady_clock::now();
      }
      if (seen != std::chrono::steady_clock::time_point{} &&
          std::chrono::steady_clock::now() - seen > std::chrono::seconds(4)) {
        break;
      }
    }
    shell.stop();
    text = ostrel::test::readFile(log);
  }
  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");

  // The defence in its steps: announced, under way, the closing text, gone; then the troops.
  size_t at = 0;
  for (const char* line :
       {"[tutorial] Defend Village: step 1, text 0", "[tutorial] Defend Village: step 2, text 0",
        "[tutorial] Defend Village: step 4, text 0", "[tutorial] Defend Village: step 5, text 0",
        "[tutorial] Train Troops: step 1, text 0"}) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(serverLog.find(": turn at sub-tick"), std::string::npos) << serverLog;  // refused
  EXPECT_NE(serverLog.find(", refused 0,"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("out of sync"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
  // The server's own re-run finished the missions.
  EXPECT_TRUE(missionDone(db, "Defend Village")) << serverLog;
  EXPECT_TRUE(missionDone(db, "Build Elixir Pump"));
  EXPECT_FALSE(missionDone(db, "Train Troops"));

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[tutorial] frames in %s\n", frames.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tutorial_e2e_test

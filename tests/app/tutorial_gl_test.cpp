// The tutorial end to end against the project's game server (build/server/game-server on
// loopback). A new account's village already has the Cannon Tower of the first mission, so its
// tutorial starts with the defence: the character announces the raid, a tap on "Ready" starts
// it, the raid runs to its end, a tap on "Okay" sends the closing text away, the Elixir Pump
// mission (the village has one) is done at once and the tutorial of the troops mission begins,
// its arrow on the barracks. The server re-runs every turn and refuses none, and stores the
// missions done. The raid's length in frames depends on the machine's speed (the game runs on
// the clock), so "Okay" is tapped again and again and the run is stopped once the troops
// mission's tutorial has shown: the chief then asks for the troops on the screen (the game's
// display list). Scripted input counts its frames from the one that first showed the home.
// Frames are written as PNG (VARKO_KEEP_FRAMES keeps them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/logic_string_table.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_small_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/app/screen.h"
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

// The English text of a text id of the data set.
std::string textOf(const char* textId) {
  const ostrel::LogicLocaleData* english = ostrel::LogicDataTables::getLocaleByName("EN", nullptr);
  if (english == nullptr) return "";
  return ostrel::LogicStringTable::getInstance()
      ->getString(ostrel::String(textId), english->getTextColumnIndex())
      .c_str();
}

// The bubble's button in game points (480 x 320): the bubble stands at (95, 155) and its button
// at (215, 61) inside it.
constexpr const char* kBubbleButton = "310,216";
constexpr int kFrames = 8850;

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

  // Frames counted from the one that first showed the home: "Ready" once the announcement has
  // shown (tapped thrice: the start delay runs on the clock); then "Okay" every second or so
  // until the closing text has gone. The display list is written with the announcement, and
  // once the troops mission's tutorial has shown (through the live script).
  const fs::path troops = dir / "troops.json";
  const fs::path scriptFile = dir / "script.txt";
  std::ofstream(scriptFile, std::ios::trunc).flush();
  std::vector<std::string> script = {"--frames", "home+" + std::to_string(kFrames), "--script",
                                     scriptFile.string()};
  for (int frame : {80, 150, 220}) {
    script.push_back("--tap");
    script.push_back("home+" + std::to_string(frame) + ":" + kBubbleButton);
  }
  for (int frame = 750; frame < kFrames; frame += 60) {
    script.push_back("--tap");
    script.push_back("home+" + std::to_string(frame) + ":" + kBubbleButton);
  }
  const fs::path log = dir / "shell.log";
  const fs::path frames = dir / "frames";
  std::string text;
  {
    ChildProcess shell(appArgs(port, 0, frames, script), log,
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
    // What the screen shows now, then the end.
    std::ofstream(scriptFile, std::ios::app) << "dump " << troops.string() << "\n";
    for (int i = 0; i < 200 && !fs::exists(troops) && !shell.hasEnded(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
  // What the player sees at the end: the chief asks for the troops, and the barracks' label.
  const test_support::screen::DisplayTree seen = test_support::screen::DisplayTree::read(troops);
  ASSERT_TRUE(seen.ok()) << seen.error() << "\n" << text;
  const test_support::screen::DisplayNode* words = seen.seenTextIn("bubble_chief", "text");
  ASSERT_NE(words, nullptr) << seen.seenTexts();
  EXPECT_EQ(*words->text, textOf("TID_TUT_TRAIN")) << seen.seenTexts();
  EXPECT_EQ(seen.seenText(textOf("TID_TUT_RAID_COMING")), nullptr) << "the raid is over";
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

// The settings window end to end, in the built application against the project's game server
// on loopback, over one sandbox: a fresh account first plays the whole tutorial (while a mission
// runs the HUD keeps its settings button hidden). The next run opens the settings window with the
// HUD's button and taps the music toggle off: the switch is in the sandbox's keychain file. The run
// after it opens the window again and it shows music off (the toggle's red face in the frame) and
// effects on, and its help and feedback button asks the device to open the mail link with its
// subject percent-encoded. Scripted input counts its frames from the one that first showed the
// home. The frames are written as PNG; VARKO_KEEP_FRAMES keeps them.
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
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace settings_session_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::appArgs;
using test_support::startGameServer;

// Taps in game points (480 x 320; PNG pixels / 2): the HUD's settings button, the window's
// music toggle and its help and feedback button (the window is centred).
constexpr const char* kSettingsButton = "454,251";
constexpr const char* kMusicToggle = "308,108";
constexpr const char* kFeedbackButton = "173,230";
// The first tap's frame, counted from the one that first showed the home.
constexpr int kVillageFrame = 70;
// The toggles' left halves in PNG pixels (music, then effects).
constexpr int kToggleX = 556;
constexpr int kMusicY = 217;
constexpr int kSfxY = 297;

std::string tap(int frame, const char* at) { return "home+" + std::to_string(frame) + ":" + at; }

// Red (music off) or green (on) at the pixel of the frame.
struct Colour {
  int r = 0, g = 0, b = 0;
};
Colour colourAt(const fs::path& png, int x, int y) {
  int w = 0;
  int h = 0;
  const std::vector<uint8_t> pixels = ostrel::test::readPng(png, &w, &h);
  if (pixels.empty() || x >= w || y >= h) return {};
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

TEST(SettingsSession, MusicSwitchedOffByTapsIsOffOnTheNextRun) {
  ASSERT_TRUE(test_support::builtProgramsExist());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());

  const fs::path dir = test_support::makeTempDirectory("varko_settings");
  ASSERT_FALSE(dir.empty());
  const fs::path db = dir / "game.sqlite";
  const fs::path sandboxDir = dir / "sandbox";
  const ChildProcess::Environment sandbox = test_support::appSandbox(sandboxDir);
  const fs::path keychain = sandboxDir / "keychain.tsv";

  // One run of the application against a game server over the database, `frameCount` frames
  // after the one that first showed the home: its logs are "server<n>.log" and "app<n>.log".
  auto run = [&](int n, int frameCount, const fs::path& pngDir, std::vector<std::string> script) {
    script.insert(script.begin(), {"--frames", "home+" + std::to_string(frameCount)});
    const fs::path serverLog = dir / ("server" + std::to_string(n) + ".log");
    const fs::path appLog = dir / ("app" + std::to_string(n) + ".log");
    std::unique_ptr<ChildProcess> server;
    const std::string port = startGameServer(&server, db, serverLog);
    if (port.empty()) {
      ADD_FAILURE() << "the server did not listen:\n" << ostrel::test::readFile(serverLog);
      return false;
    }
    ChildProcess app(appArgs(port, 0, pngDir, script), appLog, sandbox);
    const bool done = app.wait(120);
    server->stop();
    if (!done) ADD_FAILURE() << ostrel::test::readFile(appLog);
    return done;
  };

  // The account, its tutorial played.
  ASSERT_TRUE(
      test_support::new_player::makeAccountThroughTutorial(db, sandboxDir, dir, 1, "Melody"));
  const std::string fresh = ostrel::test::readFile(keychain);
  EXPECT_EQ(fresh.find("\tMusic\t"), std::string::npos) << "nothing stored before a toggle";

  // Music off by taps.
  const fs::path frames1 = dir / "frames1";
  ASSERT_TRUE(run(2, kVillageFrame + 60, frames1,
                  {"--tap", tap(kVillageFrame, kSettingsButton), "--tap",
                   tap(kVillageFrame + 30, kMusicToggle)}));
  const std::string stored = ostrel::test::readFile(keychain);
  // "0" in base64, under the engine's service.
  EXPECT_NE(stored.find("com.halvane\tMusic\tMA=="), std::string::npos) << stored;
  EXPECT_EQ(stored.find("\tSfx\t"), std::string::npos) << stored;

  // The next run: the window shows music off; the feedback button's mail link.
  const fs::path frames2 = dir / "frames2";
  ASSERT_TRUE(run(3, kVillageFrame + 60, frames2,
                  {"--tap", tap(kVillageFrame, kSettingsButton), "--tap",
                   tap(kVillageFrame + 30, kFeedbackButton)}));
  const std::string log = ostrel::test::readFile(dir / "app3.log");
  EXPECT_NE(log.find("mailto:feedback@varkorealm.example?subject=Varkorealm%20feedback%20v:1.70."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("%20id:0-1"), std::string::npos) << log;

  // The window's frame before the feedback tap (the frames count from the run's first).
  const int64_t home = test_support::screen::homeFrame(log);
  ASSERT_GT(home, 0) << log;
  const fs::path window = test_support::screen::frameFile(frames2, home + kVillageFrame + 25);
  const Colour music = colourAt(window, kToggleX, kMusicY);
  EXPECT_GT(music.r, music.g + 40) << "the music toggle is off (red) in " << window;
  const Colour sfx = colourAt(window, kToggleX, kSfxY);
  EXPECT_GT(sfx.g, sfx.r + 40) << "the effects toggle is on (green) in " << window;

  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[settings] frames in %s and %s\n", frames1.c_str(), frames2.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace settings_session_test

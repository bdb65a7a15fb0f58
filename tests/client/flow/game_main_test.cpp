// The game's main object: the device-model tests of the start-up, the singleton's teardown
// mark, the error popup's waiting and answer, and the fixed frame time of a scripted run.
#include "client/flow/game_main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "client/flow/mode_manager.h"
#include "client/net/server_connection.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/platform/host_platform.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

// A platform that records the dialogs it is asked to show and keeps their answers.
class DialogPlatform : public HostPlatform {
 public:
  void showDialog(const DialogRequest& request, DialogAnswer answer) override {
    requests.push_back(request);
    answers.push_back(std::move(answer));
  }
  std::vector<DialogRequest> requests;
  std::vector<DialogAnswer> answers;
};

// The rating prompt is the device's three-button dialog (never as its cancel button, review,
// later); "never" is remembered in the key-value store and the prompt does not come again.
TEST(GameMainTest, TheRatingPromptIsTheDevicesDialogAndNeverIsRemembered) {
  DialogPlatform device;
  ScopedPlatform scoped(&device);
  GameMain game;
  game.showRateAppDialog();
  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].otherTitles.size(), 2u) << "review and later";
  ASSERT_TRUE(device.answers[0]);
  device.answers[0](2);  // later: nothing stored, the prompt may come again
  EXPECT_FALSE(device.keyValueStore().has("appRated"));
  game.showRateAppDialog();
  ASSERT_EQ(device.requests.size(), 2u);
  device.answers[1](0);  // never
  EXPECT_TRUE(device.keyValueStore().has("appRated"));
  game.showRateAppDialog();
  EXPECT_EQ(device.requests.size(), 2u) << "answered before: no prompt";
}

TEST(GameMainTest, TheOldTabletMatchIsTheWholeFamilyName) {
  struct Case {
    const char* machine;
    bool lowEnd;
    bool tablet;
  } cases[] = {
      {"iPad1,1", true, true},   {"IPAD1,1", true, true},    {"iPad11,2", false, true},
      {"iPad2,1", false, true},  {"iPhone5,1", false, false}, {"", false, false},
      {"x-ipad1,3", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(isLowEndMachine(String(c.machine)), c.lowEnd);
    EXPECT_EQ(isTabletMachine(String(c.machine)), c.tablet);
  }
}

TEST(GameMainTest, NoLateGetInstanceBuildsASecondGameAfterTheTeardown) {
  {
    GameMain game;
    EXPECT_EQ(GameMain::getInstance(), &game);
  }
  EXPECT_EQ(GameMain::getInstance(), nullptr);
  // A game made on purpose clears the mark.
  GameMain again;
  EXPECT_EQ(GameMain::getInstance(), &again);
}

TEST(GameMainTest, AnErrorPopupWaitsForTheStartupLoadingAndItsAnswerRestarts) {
  GameMain game;  // not initialised: no mode manager yet
  game.showErrorPopup(1, 0);
  EXPECT_TRUE(game.isErrorPopupPending());
  EXPECT_EQ(game.getErrorPopupType(), 1);
  game.showErrorPopup(3, 42);  // a newer one replaces the waiting one
  EXPECT_EQ(game.getErrorPopupCode(), 42);
  game.nativeDialogButtonClicked(0);
  EXPECT_EQ(game.getErrorPopupType(), 0);
  EXPECT_FALSE(game.isErrorPopupPending());
  EXPECT_TRUE(game.isRestartRequested());
}

TEST(GameMainTest, TheClientUpdatePopupWithAnAddressDoesNotRestart) {
  GameMain game;
  game.setUpdateUrl(String("http://127.0.0.1/update"));
  game.showErrorPopup(6, 8);
  game.nativeDialogButtonClicked(0);
  EXPECT_FALSE(game.isRestartRequested());
  game.setUpdateUrl(String());
  game.showErrorPopup(6, 8);
  game.nativeDialogButtonClicked(0);  // no address: a warning, then the restart
  EXPECT_TRUE(game.isRestartRequested());
  game.nativeDialogButtonClicked(0);  // nothing recorded: nothing happens
}

// The login-elsewhere popup has two answers: close (its cancel button, the one a headless
// run's scripted answer presses) leaves the game stopped and logs in nowhere, and a touch
// brings the popup back; play here restarts the game (which logs in and takes the account).
TEST(GameMainTest, TheLoginElsewherePopupTakesTheAccountBackOnlyWhenAskedTo) {
  GameMain game;
  game.showErrorPopup(GameFlowServices::kLoggedInElsewherePopup, 12);
  game.nativeDialogButtonClicked(0);  // close
  EXPECT_FALSE(game.isRestartRequested());
  EXPECT_EQ(game.getErrorPopupType(), GameFlowServices::kLoggedInElsewherePopup)
      << "the game stays stopped";
  EXPECT_FALSE(game.isErrorPopupPending());
  game.touchBegan(Touch());
  EXPECT_TRUE(game.isErrorPopupPending()) << "shown again at the touch";
  game.nativeDialogButtonClicked(1);  // play here
  EXPECT_TRUE(game.isRestartRequested());
  EXPECT_EQ(game.getErrorPopupType(), 0);
}

// A return to the foreground catches the village up only below three minutes away, with the
// connection alive and a village running; a clock set back (a negative time) restarts rather
// than fast-forwarding a negative span.
TEST(GameMainTest, AReturnCatchesUpBelowThreeMinutesAndRestartsOtherwise) {
  using Resume = GameMain::Resume;
  struct Case {
    bool connected;
    bool villageRunning;
    int64_t away;
    Resume expected;
  } cases[] = {
      {true, true, 0, Resume::kCatchUp},          {true, true, 5, Resume::kCatchUp},
      {true, true, 179999, Resume::kCatchUp},     {true, true, 180000, Resume::kRestart},
      {true, true, 3600000, Resume::kRestart},    {true, true, -1, Resume::kRestart},
      {true, true, -179999, Resume::kRestart},    {false, true, 5, Resume::kRestart},
      {true, false, 5, Resume::kRestart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.connected << " " << c.villageRunning << " " << c.away);
    EXPECT_EQ(GameMain::resumeAction(c.connected, c.villageRunning, c.away), c.expected);
  }
}

// A scripted run's fixed frame time moves the game, not the connection to the game server: on a
// machine so loaded that its frames come a second apart, a login the server never answers
// times out after 30 seconds of real time (30 such frames), as the server's own time limits
// run in real time too.
TEST(GameMainTest, AFixedFrameTimeLeavesTheConnectionOnTheWallClock) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  test::ScopedTempDir sandbox;
  HostPlatform device(HostRoots{test::kBuiltContentFolder, sandbox.str(), sandbox.str()});
  ScopedPlatform scoped(&device);
  GlApi noGl = noopGlApi();
  ScopedGlApi scopedGl{&noGl};
  varko::test::TestGameServer server;  // accepts, and never answers the login
  GameMainSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.serverPort = server.port();
  settings.fixedFrameTime = 1.0f / 60.0f;
  GameMain game(settings);
  ASSERT_TRUE(game.init(nullptr));
  const auto loginSent = [] {
    ServerConnection* connection = ServerConnection::getInstance();
    return connection != nullptr && connection->getState() == ServerConnection::STATE_LOGIN_SENT;
  };
  float time = 0.0f;
  for (int32_t i = 0; i < 6000 && !loginSent(); ++i) {
    time += 1.0f / 60.0f;
    game.update(time, 1.0f / 60.0f);
    if (game.getModeManager()->isStartupLoadingDone()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(loginSent());
  ASSERT_EQ(game.getErrorPopupType(), 0);
  for (int32_t second = 1; second <= 31; ++second) {
    time += 1.0f;
    game.update(time, 1.0f);
    if (second == 29) {
      EXPECT_EQ(game.getErrorPopupType(), 0) << "before the time-out";
    }
  }
  EXPECT_EQ(game.getErrorPopupType(), 4) << "the login's time-out";
}

TEST(GameMainTest, LeavingPausesOnceForTheResignAndBackgroundPair) {
  int64_t now = 1000;
  GameMainSettings settings;
  settings.clock = [&now] { return now; };
  GameMain game(settings);
  game.onResignActive(true);
  EXPECT_TRUE(game.isPaused());
  now += 60000;
  game.onEnterBackground(true);  // the second call of the pair: the pause time stays
  EXPECT_TRUE(game.isPaused());
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// Large screens take the ordinary exports; the long side and the density decide, whatever the
// orientation.
TEST(GameMainTest, ALargeScreenIsWideEnoughAndNotDenseOrExactly2048Wide) {
  struct Case {
    float longSide, shortSide, scale;
    bool large;
  };
  const Case cases[] = {
      {1024, 768, 1.0f, true},    // first tablets
      {2048, 1536, 2.0f, true},   // dense tablets: exactly 2048 pixels wide
      {960, 640, 2.0f, false},    // phone
      {1136, 640, 2.0f, false},   // wide phone: dense
      {1136, 640, 1.0f, true},    // the same pixels at a low density
      {1023, 768, 1.0f, false},
  };
  for (const Case& c : cases) {
    for (int32_t orientation : {0, 3}) {
      SCOPED_TRACE(testing::Message() << c.longSide << "x" << c.shortSide << " scale " << c.scale
                                      << " orientation " << orientation);
      ScreenMetrics::ScreenInfo info;
      info.scaledHeight = orientation < 2 ? c.longSide : c.shortSide;
      info.scaledWidth = orientation < 2 ? c.shortSide : c.longSide;
      info.scale = c.scale;
      ScreenMetrics::setScreenInfo(info);
      ScreenMetrics::setOrientationIndex(orientation);
      ScreenMetrics::setMainScreen(c.scale, 60);
      EXPECT_EQ(GameMain::isLargeScreen(), c.large);
    }
  }
  ScreenMetrics::reset();
}

}  // namespace
}  // namespace ostrel

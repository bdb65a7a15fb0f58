// The game's main object: the device-model tests of the start-up, the singleton's teardown
// mark, the error popup's waiting and answer, and the fixed frame time of a scripted run.
#include "client/flow/game_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/alliance/player_context_menus.h"
#include "client/flow/game_mode.h"
#include "client/flow/init_mode.h"
#include "client/flow/load_services.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/combat_hud.h"
#include "client/hud/hud.h"
#include "client/hud/hud_button.h"
#include "client/hud/hud_print.h"
#include "client/hud/money_hud.h"
#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_long.h"
#include "common/platform/host_platform.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_replay.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_game_mode.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "tests/client/world/project_content_support.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/common/ostrel/track_test_support.h"
#include "client/gui/gui_helpers.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/notification_doubles.h"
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

// A game on the built content against a loopback server that accepts and never answers the
// login, with a scripted run's fixed frame time; sendLogin() runs its frames until the login is
// sent (the start-up loading included).
struct GameAwaitingLogin {
  explicit GameAwaitingLogin(float fixedFrameTime)
      : device(HostRoots{test::kBuiltContentFolder, sandbox.str(), sandbox.str()}),
        game(settingsFor(server.port(), fixedFrameTime)) {}

  static GameMainSettings settingsFor(std::string port, float fixedFrameTime) {
    GameMainSettings settings;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = std::move(port);
    settings.fixedFrameTime = fixedFrameTime;
    return settings;
  }
  static int32_t connectionState() {
    ServerConnection* connection = ServerConnection::getInstance();
    return connection != nullptr ? connection->getState() : -1;
  }
  // A frame `wallDt` seconds of the wall clock after the last.
  void frame(float wallDt) {
    time += wallDt;
    game.update(time, wallDt);
  }
  bool sendLogin() {
    for (int32_t i = 0; i < 6000 && connectionState() != ServerConnection::STATE_LOGIN_SENT;
         ++i) {
      frame(1.0f / 60.0f);
      if (game.getModeManager()->isStartupLoadingDone()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return connectionState() == ServerConnection::STATE_LOGIN_SENT;
  }

  test::ScopedTempDir sandbox;
  HostPlatform device;
  ScopedPlatform scoped{&device};
  GlApi noGl = noopGlApi();
  ScopedGlApi scopedGl{&noGl};
  varko::test::TestGameServer server;  // accepts, and never answers the login
  GameMain game;
  float time = 0.0f;
};

// A scripted run's fixed frame time moves the game, not the connection to the game server: on a
// machine so loaded that its frames come a second apart, a login the server never answers
// times out after 30 seconds of real time (30 such frames), as the server's own time limits
// run in real time too.
TEST(GameMainTest, AFixedFrameTimeLeavesTheConnectionOnTheWallClock) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAwaitingLogin run(1.0f / 60.0f);
  ASSERT_TRUE(run.game.init(nullptr));
  ASSERT_TRUE(run.sendLogin());
  ASSERT_EQ(run.game.getErrorPopupType(), 0);
  for (int32_t second = 1; second <= 31; ++second) {
    run.frame(1.0f);
    if (second == 29) {
      EXPECT_EQ(run.game.getErrorPopupType(), 0) << "before the time-out";
    }
  }
  EXPECT_EQ(run.game.getErrorPopupType(), 4) << "the login's time-out";
}

// A scripted run's start-up loading counts files: kCountedLoadStepFiles a frame, so the same
// frames show the same progress however fast the machine loads them; without a fixed frame time
// the game's loading is timed.
TEST(GameMainTest, AFixedFrameTimeLoadsADozenFilesAFrame) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  {
    GameMain timed;
    EXPECT_EQ(timed.getSettings().load->getFilesPerStep(), 0);
  }
  GameAwaitingLogin run(1.0f / 60.0f);
  ASSERT_TRUE(run.game.init(nullptr));
  run.frame(1.0f / 60.0f);
  InitMode* init = InitMode::getInstance();
  ASSERT_NE(init, nullptr);
  const int32_t total = init->getStartupLoadTotal();
  ASSERT_GT(total, 2 * kCountedLoadStepFiles) << "the test wants three steps or more";
  for (int32_t step = 1; step * kCountedLoadStepFiles < total; ++step) {
    SCOPED_TRACE(step);
    EXPECT_FALSE(run.game.getModeManager()->isStartupLoadingDone());
    EXPECT_FLOAT_EQ(init->getLoadProgress(),
                    1.0f - static_cast<float>(total - step * kCountedLoadStepFiles) /
                               static_cast<float>(total));
    run.frame(1.0f / 60.0f);
  }
  EXPECT_EQ(init->getLoadProgress(), 1.0f);
}

// The connection starts once the content fingerprint (the login's master hash) is in, and the
// login goes out while the start-up loading still runs; the game takes messages only once that
// loading is done.
TEST(GameMainTest, TheLoginGoesOutWhileTheStartupLoadingGoesOn) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAwaitingLogin run(1.0f / 60.0f);  // a dozen files a frame: the loading takes 3 frames
  ASSERT_TRUE(run.game.init(nullptr));
  EXPECT_FALSE(run.game.isReadyForConnection());
  for (int32_t frame = 0;
       frame < 10 && GameAwaitingLogin::connectionState() != ServerConnection::STATE_LOGIN_SENT;
       ++frame) {
    run.frame(1.0f / 60.0f);
    if (GameAwaitingLogin::connectionState() != ServerConnection::STATE_CONNECTING) continue;
    // The frames wait for the connection to open, as a loading frame would take that long.
    Messaging* messaging = ServerConnection::getInstance()->getMessaging();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!messaging->isConnected() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(GameAwaitingLogin::connectionState(), ServerConnection::STATE_LOGIN_SENT);
  EXPECT_FALSE(run.game.getModeManager()->isStartupLoadingDone());
  EXPECT_TRUE(run.game.isReadyForConnection());
  EXPECT_FALSE(run.game.isReadyForMessages());
  EXPECT_TRUE(run.server.waitForFrames(1));
}

// The idle limit is 300 seconds of the wall clock without a touch: a scripted run at six times
// the game's speed (each frame 0.1 s of game time, 1/60 s of wall time) is not dropped after 50
// seconds of real time; a touch starts the count again; 300 s of real time without one drop the
// connection (its auto-disconnected state) and show the "away for a while" popup.
TEST(GameMainTest, TheIdleLimitCountsTheWallClockNotTheGameSpeed) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAwaitingLogin run(6.0f / 60.0f);  // --game-speed 6
  GameMain& game = run.game;
  ASSERT_TRUE(game.init(nullptr));
  const auto frames = [&](int32_t count, float wallDt) {
    for (int32_t i = 0; i < count; ++i) run.frame(wallDt);
  };
  const auto connectionState = &GameAwaitingLogin::connectionState;
  ASSERT_TRUE(run.sendLogin());
  ASSERT_EQ(connectionState(), ServerConnection::STATE_LOGIN_SENT);
  ServerConnection::getInstance()->setState(ServerConnection::STATE_LOGGED_IN);

  frames(60 * 60, 1.0f / 60.0f);  // a minute of real time: six of game time
  EXPECT_EQ(connectionState(), ServerConnection::STATE_LOGGED_IN) << "dropped on game time";
  EXPECT_NEAR(game.getInactivityTime(), 60.0f, 0.5f);
  game.touchBegan(Touch());
  EXPECT_EQ(game.getInactivityTime(), 0.0f);
  frames(299, 1.0f);
  EXPECT_EQ(connectionState(), ServerConnection::STATE_LOGGED_IN) << "before the limit";
  EXPECT_EQ(game.getErrorPopupType(), 0);
  frames(2, 1.0f);
  EXPECT_EQ(connectionState(), ServerConnection::STATE_AUTO_DISCONNECTED);
  EXPECT_EQ(game.getErrorPopupType(), 5) << "the \"away for a while\" popup";
}

// The come-back reminders through the platform's notification centre (and the advertising start
// of the same init): none while the start-up
// loading runs (a return then only clears the badge); once it is done, leaving schedules the
// three reminders of the globals' delays in whole hours, with their texts, the default sound and
// the "View Details" action and the come-back kind (after withdrawing any of that kind still
// scheduled), and the second call of the leaving pair schedules nothing more;
// returning cancels exactly those three and clears the badge; the game's end cancels all.
TEST(GameMainTest, ComeBackRemindersAreScheduledOnLeavingAndCancelledOnReturn) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  test::ScopedTempDir sandbox;
  HostPlatform device(HostRoots{test::kBuiltContentFolder, sandbox.str(), sandbox.str()});
  test::RecordingNotificationCenter center;
  device.setNotificationCenter(&center);
  // The video advertising is started during the init, with its delegate's application id.
  struct AdsViews : NullMediaViews {
    void startVideoAds(VideoAdsDelegate& delegate) override { appIds.push_back(delegate.appId()); }
    std::vector<std::string> appIds;
  } views;
  device.setMediaViews(&views);
  ScopedPlatform scoped(&device);
  GlApi noGl = noopGlApi();
  ScopedGlApi scopedGl{&noGl};
  varko::test::TestGameServer server;  // accepts, and never answers the login
  GameMainSettings settings;
  settings.serverHost = "127.0.0.1";
  settings.serverPort = server.port();
  int64_t now = 1000;
  settings.clock = [&now] { return now; };
  {
    GameMain game(settings);
    ASSERT_TRUE(game.init(nullptr));
    ASSERT_EQ(views.appIds.size(), 1u);
    EXPECT_EQ(views.appIds[0].size(), 25u) << "\"app\" and 22 hexadecimal digits";
    EXPECT_EQ(views.appIds[0].rfind("app", 0), 0u);
    EXPECT_EQ(views.appIds[0].find_first_not_of("0123456789abcdef", 3), std::string::npos);
    // The start withdrew the come-back reminders of an earlier run. Leaving during the start-up
    // loading schedules nothing; the return clears the badge.
    game.onEnterBackground(true);
    game.onEnterBackground(false);
    EXPECT_TRUE(center.scheduled.empty());
    EXPECT_EQ(center.calls, (std::vector<std::string>{"cancelKind comeBack", "badge 0"}));
    center.calls.clear();

    float time = 0.0f;
    for (int32_t i = 0; i < 6000 && !game.getModeManager()->isStartupLoadingDone(); ++i) {
      time += 1.0f / 60.0f;
      game.update(time, 1.0f / 60.0f);
    }
    ASSERT_TRUE(game.getModeManager()->isStartupLoadingDone());
    game.onResignActive(true);
    game.onEnterBackground(true);  // the second call of the pair
    ASSERT_EQ(center.scheduled.size(), 3u);
    const struct {
      const char* textId;
      int32_t hours;  // the project's globals
    } expected[] = {{"TID_COME_BACK_NOTIFICATION_SMALL", 24},
                    {"TID_COME_BACK_NOTIFICATION_MEDIUM", 72},
                    {"TID_COME_BACK_NOTIFICATION_LARGE", 168}};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(expected[i].textId);
      const LocalNotificationRequest& request = center.scheduled[i];
      EXPECT_EQ(request.seconds, expected[i].hours * 3600);
      EXPECT_EQ(request.seconds % 3600, 0);
      EXPECT_EQ(request.text, GUIHelpers::getText(expected[i].textId).c_str());
      EXPECT_NE(request.text, expected[i].textId) << "the data set has the text";
      EXPECT_FALSE(request.text.empty());
      EXPECT_EQ(request.soundName, "");
      EXPECT_EQ(request.action, "View Details");
      EXPECT_EQ(request.badgeNumber, 1);
      EXPECT_EQ(request.kind, GameMain::kComeBackKind);
    }
    EXPECT_EQ(center.calls, (std::vector<std::string>{"cancelKind comeBack"}))
        << "any come-back reminder still scheduled goes first";
    center.calls.clear();
    now += 1000;
    game.onEnterBackground(false);
    game.onResignActive(false);  // the second call of the returning pair changes nothing
    EXPECT_EQ(center.calls,
              (std::vector<std::string>{"cancel 1", "cancel 2", "cancel 3", "badge 0"}));
    EXPECT_EQ(center.scheduled.size(), 3u);
    center.calls.clear();
  }
  EXPECT_EQ(center.calls, (std::vector<std::string>{"cancelAll"})) << "the game's end";
}

// The frame that first shows the home: a login answered with the home of a lone town hall; the
// hook runs once, at the end of the first frame whose game mode is in force in logic state 1
// and drawn with nothing of the loading screen over it, and the game keeps that frame's number.
// The running game against a test game server that logs account 5 in: a temporary sandbox over
// the built content, no GL (but complete render targets), and the buttons' process-wide
// template reset at the end (the game mode's entry sets it).
class GameAgainstTestServer {
 public:
  explicit GameAgainstTestServer(int32_t contentVersion = 0)
      : m_device(HostRoots{test::kBuiltContentFolder, sandbox.str(), sandbox.str()}),
        m_platform(&m_device),
        m_noGl(completeNoGl()),
        m_gl{&m_noGl} {
    server.setReply(LoginMessage::kMessageType,
                    [contentVersion](const varko::test::TestGameServer::Frame&) {
                      auto* ok = new LoginOkMessage();
                      ok->setAccountId(new LogicLong(0, 5));
                      ok->setPassToken(new String("token5"));
                      ok->setContentVersion(contentVersion);
                      return ok;
                    });
  }
  ~GameAgainstTestServer() { CustomButton::setDefaultTemplate(String(), String()); }

  GameMainSettings settings() {
    return GameAwaitingLogin::settingsFor(server.port(), 1.0f / 60.0f);
  }

  // One frame of the game at 60 a second (with a breath for the network thread once the
  // start-up loading is done).
  void frame(GameMain& game) {
    m_time += 1.0f / 60.0f;
    game.update(m_time, 1.0f / 60.0f);
    if (game.getModeManager()->isStartupLoadingDone()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Runs frames until `done`, sending the home that `home` makes once the login's answer has
  // gone out (the server's thread writes it: a fixed wait could let the home go out first on
  // a busy machine) and the start-up loading is done (a home made with the data tables needs
  // them loaded). False when the home could not be sent.
  bool playUntil(GameMain& game, const std::function<OwnHomeDataMessage*()>& home,
                 const std::function<bool()>& done, const std::function<void()>& eachFrame = {}) {
    bool homeSent = false;
    for (int32_t i = 0; i < 6000 && !done(); ++i) {
      if (eachFrame) eachFrame();
      frame(game);
      if (!homeSent && !server.frames().empty() &&
          game.getModeManager()->isStartupLoadingDone()) {
        if (!server.waitForHandled(1) || !server.send(home())) return false;
        homeSent = true;
      }
    }
    return true;
  }

  test::ScopedTempDir sandbox;
  varko::test::TestGameServer server;

 private:
  static GlApi completeNoGl() {
    GlApi noGl = noopGlApi();
    noGl.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
    return noGl;
  }

  HostPlatform m_device;
  ScopedPlatform m_platform;
  GlApi m_noGl;
  ScopedGlApi m_gl;
  float m_time = 0.0f;
};

constexpr const char* kOneTownHall = "{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}";

// A village of `buildings` (rows of the buildings table), without obstacles, traps or decos.
LogicClientHome* villageOf(const char* buildings = kOneTownHall) {
  auto* village = new LogicClientHome();
  village->setHomeJSON(new String(
      (std::string("{\"buildings\":[") + buildings + "],\"obstacles\":[],\"traps\":[],"
       "\"decos\":[]}").c_str()));
  return village;
}

// A player's avatar, its home id its own.
LogicClientAvatar* player(int32_t id, const char* name) {
  auto* made = new LogicClientAvatar();
  made->setAvatarId(new LogicLong(0, id));
  made->setHomeId(new LogicLong(0, id));
  made->setName(new String(name));
  return made;
}

// The player's home: the village of `buildings` and the avatar.
OwnHomeDataMessage* homeOf(LogicClientAvatar* avatar, const char* buildings = kOneTownHall) {
  auto* own = new OwnHomeDataMessage();
  own->setHome(villageOf(buildings));
  own->setAvatar(avatar);
  return own;
}

TEST(GameMainTest, TheHomeShownHookRunsOnceAtTheFirstFrameThatDrawsTheHome) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAgainstTestServer env(3);
  GameMainSettings settings = env.settings();
  int32_t calls = 0;
  bool onScreenAtCall = false;
  float coverAtCall = -1.0f;
  int32_t frame = 0;
  int32_t frameAtCall = 0;
  GameMain* running = nullptr;
  settings.homeShown = [&] {
    ++calls;
    frameAtCall = frame;
    onScreenAtCall = running->isHomeOnScreen();
    coverAtCall = running->getModeManager()->getLoadingScreen()->getCover();
  };
  GameMain game(settings);
  running = &game;
  ASSERT_TRUE(game.init(nullptr));
  ASSERT_TRUE(env.playUntil(
      game, [] { return homeOf(player(5, "Chief")); }, [&] { return calls != 0; },
      [&] { ++frame; }));
  ASSERT_EQ(calls, 1) << "the home was never shown";
  EXPECT_TRUE(onScreenAtCall);
  EXPECT_EQ(coverAtCall, 0.0f);
  EXPECT_EQ(frameAtCall, frame);
  EXPECT_EQ(game.getHomeFrame(), frame) << "the game's own count of frames since its start";
  for (int32_t i = 0; i < 120; ++i) {
    ++frame;
    env.frame(game);
  }
  EXPECT_TRUE(game.isHomeOnScreen());
  EXPECT_EQ(calls, 1) << "once";
  EXPECT_EQ(game.getHomeFrame(), frameAtCall);
}

// Every record of the usage-event log in `dir` (the current file and the rotated ones).
std::vector<test::TrackRecord> usageEventRecords(const std::string& dir) {
  std::vector<test::TrackRecord> records;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".sce") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    for (test::TrackRecord& record : test::readTrackLog(file.string())) {
      records.push_back(std::move(record));
    }
  }
  return records;
}

// The value of `key` in a record ("" when it has none).
std::string recordField(const test::TrackRecord& record, const std::string& key) {
  for (size_t i = 0; i + 1 < record.size(); i += 2) {
    if (record[i] == key) return record[i + 1];
  }
  return "";
}

// A matched opponent's village, as the game server sends it to the running game, is recorded in
// the usage-event log as "Matchmaking Success" with the opponent's town-hall level and score
// (and the session's account id, which travels with every record); a direct attack's village
// is its own "started" event and no matchmaking success.
TEST(GameMainTest, AMatchedOpponentsVillageIsAMatchmakingSuccessInTheUsageEventLog) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  struct Case {
    int32_t attackSource;
    const char* expectedEvent;
    bool matchmaking;
  };
  const Case cases[] = {
      {3, "Matchmaking Success", true},
      {1, "Game.Battle.Direct Attack.started", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attack source " << c.attackSource);
    GameAgainstTestServer env;
    bool home = false;
    GameMainSettings settings = env.settings();
    settings.homeShown = [&home] { home = true; };
    GameMain game(settings);
    ASSERT_TRUE(game.init(nullptr));
    const auto frame = [&] { env.frame(game); };
    ASSERT_TRUE(env.playUntil(
        game, [] { return homeOf(player(5, "Chief")); }, [&] { return home; }));
    ASSERT_TRUE(home) << "the home was never shown";

    auto* enemy = new EnemyHomeDataMessage();
    enemy->setPassedTime(0);
    enemy->setAttackSource(c.attackSource);
    enemy->setStreamEntryId(0);
    enemy->setHome(villageOf());
    LogicClientAvatar* opponent = player(9, "Opponent");
    opponent->setTownHallLevel(4);
    opponent->setScore(1234);
    enemy->setHomeOwnerAvatar(opponent);
    enemy->setVisitorAvatar(player(5, "Chief"));
    ASSERT_TRUE(env.server.send(enemy));
    std::vector<test::TrackRecord> records;
    const auto findEvent = [&](const char* type) -> const test::TrackRecord* {
      for (const test::TrackRecord& record : records) {
        if (test::recordType(record) == type) return &record;
      }
      return nullptr;
    };
    for (int32_t i = 0; i < 3000 && findEvent(c.expectedEvent) == nullptr; ++i) {
      frame();
      if (i % 30 == 29) {
        EventTracker::flush();
        records = usageEventRecords(env.sandbox.str());
      }
    }
    const test::TrackRecord* event = findEvent(c.expectedEvent);
    ASSERT_NE(event, nullptr) << "no \"" << c.expectedEvent << "\" in the usage-event log";
    EXPECT_EQ(recordField(*event, "accountId"), "0:5");
    if (c.matchmaking) {
      EXPECT_EQ(recordField(*event, "enemyThLvl"), "4");
      EXPECT_EQ(recordField(*event, "enemyScore"), "1234");
    } else {
      EXPECT_EQ(findEvent("Matchmaking Success"), nullptr);
    }
  }
}

// "Next" in a matched battle through the whole client: the running game logs in, is home, gets
// a matched opponent's village (its load takes the attacker's attack cost), and the combat HUD's
// next-match button is clicked while it is scouted. The server receives the scouted game's last
// turn, then the search; it answers with the next opponent's village (the visitor as the
// server holds it, the first cost taken), which the mode manager loads into a new attack
// screen: the next village with a fresh scouting time, its own combat HUD with the price, no
// request under way, and the gold after both costs on the HUD. Nothing of the scouted game is
// sent after the search.
TEST(GameMainTest, TheNextMatchFromABattleLoadsTheNextVillageIntoANewAttackScreen) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAgainstTestServer env;
  varko::test::TestGameServer& server = env.server;
  // Town hall 1000000, gold vault 1000004 (the buildings table's rows).
  constexpr const char* kFirstVillage = kOneTownHall;
  constexpr const char* kNextVillage =
      "{\"data\":1000000,\"lvl\":2,\"x\":20,\"y\":20},"
      "{\"data\":1000004,\"lvl\":0,\"x\":14,\"y\":14},"
      "{\"data\":1000004,\"lvl\":0,\"x\":26,\"y\":26}";
  // The player: town hall 2 (index 1), every mission done, ten brawlers, 1,000 gold at home.
  // Made once the game has loaded its data tables.
  constexpr int32_t kTownHall = 1;
  constexpr int32_t kGold = 1000;
  const auto grown = [](int32_t id, const char* name, int32_t gold) {
    LogicClientAvatar* made = player(id, name);
    made->setTownHallLevel(kTownHall);
    const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
    for (int32_t i = 0; i < missions->getItemCount(); ++i) {
      made->setMissionCompleted(static_cast<const LogicMissionData*>(missions->getItemAt(i)), true);
    }
    made->setUnitCount(LogicDataTables::getCharacterByName(String("Brawler"), nullptr), 10);
    made->setResourceCap(LogicDataTables::getGoldData(), 100000);
    made->setResourceCount(LogicDataTables::getGoldData(), gold);
    return made;
  };
  const auto enemyHome = [&](const char* buildings, const char* owner, int32_t visitorGold) {
    auto* enemy = new EnemyHomeDataMessage();
    enemy->setPassedTime(0);
    enemy->setAttackSource(3);
    enemy->setStreamEntryId(-1);
    enemy->setHome(villageOf(buildings));
    enemy->setHomeOwnerAvatar(grown(9, owner, 500));
    enemy->setVisitorAvatar(grown(5, "Chief", visitorGold));
    return enemy;
  };

  bool home = false;
  GameMainSettings settings = env.settings();
  settings.homeShown = [&home] { home = true; };
  GameMain game(settings);
  ASSERT_TRUE(game.init(nullptr));
  const auto frame = [&] { env.frame(game); };
  ASSERT_TRUE(env.playUntil(
      game, [&] { return homeOf(grown(5, "Chief", kGold), kFirstVillage); },
      [&] { return home; }));
  ASSERT_TRUE(home) << "the home was never shown";
  const int32_t cost = LogicDataTables::getGlobals()->getAttackCost(kTownHall);
  ASSERT_EQ(cost, 50);

  // The attack screen of a village, loaded and in force, its next-match button faded in.
  const auto attackScreen = [&](const GameMode* before) -> GameMode* {
    for (int32_t i = 0; i < 3000; ++i) {
      frame();
      GameMode* mode = GameMode::getInstance();
      if (mode == nullptr || mode == before || game.getModeManager()->getModeId() !=
                                                   ModeManager::kModeGame ||
          mode->getLogicState() != LogicGameMode::kStateAttack) {
        continue;
      }
      HUD* hud = mode->getHud();
      CombatHUD* combat = hud != nullptr ? hud->getCombatHUD() : nullptr;
      if (combat != nullptr && combat->getNextMatchAlpha() == 1.0f) return mode;
    }
    return nullptr;
  };
  const auto visitorGold = [](const GameMode& mode) {
    return mode.getLevel()->getVisitorAvatar()->getResourceCount(LogicDataTables::getGoldData());
  };
  const auto goldShown = [](const GameMode& mode) {
    const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
    for (int32_t i = 0; i < resources->getItemCount(); ++i) {
      if (resources->getItemAt(i) !=
          static_cast<const LogicData*>(LogicDataTables::getGoldData())) {
        continue;
      }
      return mode.getHud()->getMoneyHUD()->getRows()[static_cast<size_t>(i)].shownAmount;
    }
    return -1;
  };

  ASSERT_TRUE(server.send(enemyHome(kFirstVillage, "First", kGold)));
  GameMode* first = attackScreen(nullptr);
  ASSERT_NE(first, nullptr) << "the matched village never showed";
  EXPECT_EQ(visitorGold(*first), kGold - cost) << "its load takes the first cost";
  EXPECT_EQ(first->getLevel()->getBuildingCount(false), 1);

  // Next, while scouting: the scouted game's last turn, then the search.
  const size_t before = server.frames().size();
  first->getHud()->getCombatHUD()->getNextMatchButton()->notifyClicked();
  ASSERT_EQ(first->getTransition(), GameMode::kTransitionAttack);
  ASSERT_TRUE(server.waitForFrames(before + 2));
  {
    const std::vector<varko::test::TestGameServer::Frame> frames = server.frames();
    EXPECT_EQ(frames[before].type, EndClientTurnMessage::kMessageType);
    EXPECT_EQ(frames[before + 1].type, AttackMatchedHomeMessage::kMessageType);
  }
  for (int32_t i = 0; i < 30; ++i) frame();
  EXPECT_EQ(server.frames().size(), before + 2) << "the scouted game paused: no more turns";

  // The server's next opponent: the visitor with the first cost taken; its load takes the
  // second.
  ASSERT_TRUE(server.send(enemyHome(kNextVillage, "Second", kGold - cost)));
  GameMode* next = attackScreen(first);
  ASSERT_NE(next, nullptr) << "the next village never showed";
  EXPECT_EQ(next->getLevel()->getBuildingCount(false), 3);
  const LogicAvatar* owner = next->getLevel()->getHomeOwnerAvatar();
  ASSERT_NE(owner, nullptr);
  EXPECT_STREQ(static_cast<const LogicClientAvatar*>(owner)->getName()->c_str(), "Second");
  EXPECT_EQ(next->getTransition(), GameMode::kTransitionIdle);
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  EXPECT_TRUE(next->getLogicGameMode()->isInAttackPreparationMode());
  EXPECT_GE(next->getLogicGameMode()->getRemainingAttackSeconds(),
            globals->getAttackLengthSec() + globals->getAttackPreparationLengthSec() - 2)
      << "a fresh scouting time";
  EXPECT_EQ(visitorGold(*next), kGold - 2 * cost);
  for (int32_t i = 0; i < 90; ++i) frame();  // the counter runs to its amount
  EXPECT_EQ(goldShown(*next), kGold - 2 * cost);
  CombatHUD* combat = next->getHud()->getCombatHUD();
  ASSERT_NE(combat->getNextMatchCostText(), nullptr);
  EXPECT_STREQ(combat->getNextMatchCostText()->getText().c_str(), "50");
  EXPECT_TRUE(combat->canSearchNextMatch());
  // What the client sent after the search is the next game's: its first turns only.
  const std::vector<varko::test::TestGameServer::Frame> frames = server.frames();
  for (size_t i = before + 2; i < frames.size(); ++i) {
    if (frames[i].type != EndClientTurnMessage::kMessageType) continue;
    ByteStream body;
    auto* bytes = new uint8_t[frames[i].body.size() + 1];  // adopted by the stream
    std::copy(frames[i].body.begin(), frames[i].body.end(), bytes);
    body.setByteArray(bytes, static_cast<int32_t>(frames[i].body.size()));
    int32_t turnTick = 0;
    int32_t checksum = 0;
    LogicArrayList<LogicCommand*> commands;
    ASSERT_TRUE(LogicReplay::decodeTurn(body, &turnTick, &checksum, &commands));
    LogicCommandManager::releaseAll(&commands);
    EXPECT_LE(turnTick, test::subTickOf(*next->getLogicGameMode()));
  }
}

// The running game logged in as account 5 and shown its home (a lone town hall) against the test
// server, with what the tests of the server's answers do to it: frames at 60 a second, the wait
// for a message the client sends, the game mode of a village once it is in force, a visit started
// as an alliance member's menu starts it, and the HUD's message lines.
class GameAtHome {
 public:
  GameAtHome() : m_game(settings()) {}

  GameMain& game() { return m_game; }
  varko::test::TestGameServer& server() { return m_env.server; }

  // The login and the home; false when the home was never shown.
  bool start() {
    if (!m_game.init(nullptr)) return false;
    return m_env.playUntil(
               m_game, [] { return homeOf(player(5, "Chief")); }, [this] { return m_home; }) &&
           m_home;
  }

  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) m_env.frame(m_game);
  }

  // Frames until the server has received a message of `type` after its first `from` frames;
  // false after 30 s of real time.
  bool receives(int32_t type, size_t from) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<varko::test::TestGameServer::Frame> received = server().frames();
      for (size_t i = from; i < received.size(); ++i) {
        if (received[i].type == type) return true;
      }
      frames(1);
    }
    return false;
  }

  // Frames until a game mode is in force in logic state `state`; null when none comes within
  // 3000 frames.
  GameMode* modeInState(int32_t state) {
    for (int32_t i = 0; i < 3000; ++i) {
      frames(1);
      GameMode* mode = GameMode::getInstance();
      if (mode != nullptr && m_game.getModeManager()->getModeId() == ModeManager::kModeGame &&
          mode->getLogicState() == state && mode->getHud() != nullptr) {
        return mode;
      }
    }
    return nullptr;
  }

  // Frames until `done`, at most `limit` of them; whether it came.
  bool framesUntil(const std::function<bool()>& done, int32_t limit) {
    for (int32_t i = 0; i < limit && !done(); ++i) frames(1);
    return done();
  }

  // The Visit button of an alliance member's menu (the member not in the player's alliance).
  static void visitFromMemberMenu(int32_t id) {
    AllianceMemberEntry member;
    member.setAvatarId(new LogicLong(0, id));
    member.setHomeId(new LogicLong(0, id));
    member.setName(new String("Member"));
    member.setRole(1);
    AllianceMemberMenu menu(&member, new LogicLong(0, 77));
    ASSERT_NE(menu.getVisitButton(), nullptr);
    menu.buttonClicked(menu.getVisitButton());
  }

  // The visited home of account `id`, as the server answers a visit.
  static VisitedHomeDataMessage* visitedHomeOf(int32_t id) {
    auto* visited = new VisitedHomeDataMessage();
    visited->setHome(villageOf());
    visited->setHomeOwnerAvatar(player(id, "Member"));
    visited->setVisitorAvatar(player(5, "Chief"));
    return visited;
  }

  // From home to the visit of account `id`, answered: the visit's game mode, or null.
  GameMode* visit(int32_t id) {
    const size_t from = server().frames().size();
    visitFromMemberMenu(id);
    if (!receives(VisitHomeMessage::kMessageType, from)) return nullptr;
    if (!server().send(visitedHomeOf(id))) return nullptr;
    return modeInState(LogicGameMode::kStateVisit);
  }

  static ServerErrorMessage* serverError(const char* text) {
    auto* error = new ServerErrorMessage();
    error->setText(new String(text));
    return error;
  }

  // The HUD's message lines, oldest first, a warning line with " (red)" after its text.
  static std::vector<std::string> hudLines(const GameMode& mode) {
    std::vector<std::string> lines;
    const HudPrint* print = mode.getHud() != nullptr ? mode.getHud()->getHudPrint() : nullptr;
    if (print == nullptr) return lines;
    for (const HudPrint::Line& line : print->getLines()) {
      const TextField* field = line.clip->getTextFieldByName("text");
      std::string text = field != nullptr ? field->getText().c_str() : "";
      if (line.clip->getColorTransform().mulGreen == HudPrint::kWarningTint) text += " (red)";
      lines.push_back(text);
    }
    return lines;
  }
  static bool showsLine(const GameMode& mode, const std::string& line) {
    const std::vector<std::string> lines = hudLines(mode);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 private:
  GameMainSettings settings() {
    GameMainSettings made = m_env.settings();
    made.homeShown = [this] { m_home = true; };
    return made;
  }

  GameAgainstTestServer m_env;
  bool m_home = false;
  GameMain m_game;
};

// Ranks, an alliance, a member, Visit, from a visit: the server refuses the second visit (its
// text id, which the HUD shows looked up, in red). The request is over: the visited village
// stays, its logic runs again, and the HUD's Home button takes the player home.
TEST(GameMainTest, ARefusedVisitFromAVisitLeavesHomeWorking) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAtHome run;
  ASSERT_TRUE(run.start()) << "the home was never shown";
  GameMode* visit = run.visit(9);
  ASSERT_NE(visit, nullptr) << "the first visit never showed";
  ASSERT_EQ(visit->getTransition(), GameMode::kTransitionIdle);

  size_t from = run.server().frames().size();
  GameAtHome::visitFromMemberMenu(10);
  ASSERT_EQ(visit->getTransition(), GameMode::kTransitionVisit);
  ASSERT_TRUE(run.receives(VisitHomeMessage::kMessageType, from));
  ASSERT_TRUE(run.server().send(GameAtHome::serverError("TID_VISIT_FAILED")));
  EXPECT_TRUE(run.framesUntil(
      [&] { return visit->getTransition() == GameMode::kTransitionIdle; }, 600));
  EXPECT_EQ(GameMode::getInstance(), visit) << "the visited village stays";
  EXPECT_FALSE(visit->isLogicPaused());
  EXPECT_TRUE(GameAtHome::showsLine(*visit, "This village cannot be visited now. (red)"))
      << ::testing::PrintToString(GameAtHome::hudLines(*visit));

  from = run.server().frames().size();
  HUDButton* homeButton = visit->getHud()->getHomeButton();
  ASSERT_NE(homeButton, nullptr);
  homeButton->notifyClicked();
  EXPECT_EQ(visit->getTransition(), GameMode::kTransitionGoHome);
  EXPECT_TRUE(run.receives(GoHomeMessage::kMessageType, from));
}

// A visit answered shortly before its bound is not cut short: from the answer on, the mode
// manager holds the next village and the old one waits no longer, however long the loading
// screen takes to cover it; the visited village is the one the server sent.
TEST(GameMainTest, AVisitAnsweredJustBeforeItsBoundIsNotCutShort) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAtHome run;
  ASSERT_TRUE(run.start()) << "the home was never shown";
  // The account whose village the game mode in force shows (0: none in force).
  const auto shownAccount = [&run] {
    GameMode* mode = GameMode::getInstance();
    if (mode == nullptr || run.game().getModeManager()->getModeId() != ModeManager::kModeGame ||
        mode->getLevel()->getHomeOwnerAvatar() == nullptr) {
      return 0;
    }
    const auto* owner = static_cast<const LogicClientAvatar*>(mode->getLevel()->getHomeOwnerAvatar());
    return owner->getAvatarId()->getLowerInt();
  };
  GameMode* visit = run.visit(9);
  ASSERT_NE(visit, nullptr) << "the first visit never showed";
  const size_t from = run.server().frames().size();
  GameAtHome::visitFromMemberMenu(10);
  ASSERT_TRUE(run.receives(VisitHomeMessage::kMessageType, from));
  run.framesUntil([&] { return visit->getTransitionWaitSeconds() >= 14.8f; }, 15 * 60);
  ASSERT_TRUE(run.server().send(GameAtHome::visitedHomeOf(10)));
  // The old village, while it is in force, waits on for the new one.
  bool released = false;
  ASSERT_TRUE(run.framesUntil(
      [&] {
        if (shownAccount() != 9) return true;
        released = released || visit->getTransition() != GameMode::kTransitionVisit;
        return false;
      },
      600));
  EXPECT_FALSE(released);
  ASSERT_TRUE(run.framesUntil([&] { return shownAccount() == 10; }, 3000))
      << "the second visit never showed";
  GameMode* next = GameMode::getInstance();
  EXPECT_EQ(next->getLogicState(), LogicGameMode::kStateVisit);
  EXPECT_EQ(next->getTransition(), GameMode::kTransitionIdle);
  EXPECT_EQ(run.game().getErrorPopupType(), 0) << "cut short";
}

// A request the server does not answer within its bound (a visit from a visit, a matched
// search from home, the way home; the way home after a waiting-to-go-home notice of 20 s waits
// those seconds more) ends one way, and not before its bound: the game closes the connection at
// once (the server finds the close with the request and does not carry it out), shows the
// lost-connection popup with the texts of an unanswered request, and stays where it was, paused
// under it. An answer the server sends afterwards never reaches the game; the popup's button
// reconnects, and the new connection logs in.
TEST(GameMainTest, AnUnansweredRequestGivesTheConnectionUpAndReconnects) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  const struct {
    const char* name;
    bool fromAVisit;
    std::function<void()> request;
    int32_t requestType;
    int32_t transition;
    int32_t noticeSeconds;  // 0: no waiting-to-go-home notice
    int32_t boundSeconds;
    std::function<PelagonMessage*()> lateAnswer;
  } cases[] = {
      {"a visit from a visit", true, [] { GameAtHome::visitFromMemberMenu(10); },
       VisitHomeMessage::kMessageType, GameMode::kTransitionVisit, 0, 15,
       [] { return GameAtHome::visitedHomeOf(10); }},
      {"a matched search", false, [] { HUDButton::startMatchmaking(); },
       AttackMatchedHomeMessage::kMessageType, GameMode::kTransitionAttack, 0, 15,
       [] {
         auto* enemy = new EnemyHomeDataMessage();
         enemy->setAttackSource(3);
         enemy->setStreamEntryId(-1);
         enemy->setHome(villageOf());
         enemy->setHomeOwnerAvatar(player(9, "Opponent"));
         enemy->setVisitorAvatar(player(5, "Chief"));
         return enemy;
       }},
      {"the way home", true, [] { HUDButton::goHome(); }, GoHomeMessage::kMessageType,
       GameMode::kTransitionGoHome, 0, 15, [] { return homeOf(player(5, "Chief")); }},
      {"the way home after a notice", true, [] { HUDButton::goHome(); },
       GoHomeMessage::kMessageType, GameMode::kTransitionGoHome, 20, 35,
       [] { return homeOf(player(5, "Chief")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameAtHome run;
    ASSERT_TRUE(run.start()) << "the home was never shown";
    GameMode* mode = c.fromAVisit ? run.visit(9) : GameMode::getInstance();
    ASSERT_NE(mode, nullptr) << "the village never showed";
    const int32_t state = mode->getLogicState();
    const size_t from = run.server().frames().size();
    c.request();
    ASSERT_EQ(mode->getTransition(), c.transition);
    ASSERT_TRUE(run.receives(c.requestType, from));
    if (c.noticeSeconds > 0) {
      auto* notice = new WaitingToGoHomeMessage();
      notice->setEstimatedSeconds(c.noticeSeconds);
      ASSERT_TRUE(run.server().send(notice));
      ASSERT_TRUE(run.framesUntil([&] { return mode->getWaitingToGoHomeTime() > 0.0f; }, 600));
    }
    run.frames((c.boundSeconds - 1) * 60 -
               static_cast<int32_t>(mode->getTransitionWaitSeconds() * 60.0f));
    EXPECT_EQ(run.game().getErrorPopupType(), 0) << "within its bound";
    EXPECT_EQ(mode->getTransition(), c.transition);
    EXPECT_TRUE(run.framesUntil([&] { return run.game().getErrorPopupType() != 0; }, 180));
    EXPECT_EQ(run.game().getErrorPopupType(), GameFlowServices::kConnectionLostPopup);
    EXPECT_EQ(run.game().getErrorPopupCode(), GameFlowServices::kServerNoAnswerCode);
    EXPECT_TRUE(run.server().waitForClientClose()) << "the connection was not given up";
    EXPECT_TRUE(mode->isLogicPaused());

    // The answer, too late: the player stays where he was.
    run.server().send(c.lateAnswer());
    run.frames(300);
    EXPECT_EQ(GameMode::getInstance(), mode);
    EXPECT_EQ(mode->getLogicState(), state);
    EXPECT_EQ(run.game().getModeManager()->getPendingModeId(), ModeManager::kModeNone);

    // Reconnect: a new connection logs in.
    run.game().nativeDialogButtonClicked(0);
    EXPECT_EQ(run.game().getErrorPopupType(), 0);
    EXPECT_TRUE(run.framesUntil(
        [&] {
          for (const varko::test::TestGameServer::Frame& frame : run.server().frames()) {
            if (frame.connection == 2 && frame.type == LoginMessage::kMessageType) return true;
          }
          return false;
        },
        3000))
        << "no login after the reconnect";
  }
}

// A battle the server settles past its time (the client still plays it) ends on the client as
// when its time runs out: the server's text in red, the logic stops, the battle end screen
// shows, and its Home button takes the player home.
TEST(GameMainTest, ABattleTheServerSettledShowsItsEndAndHomeWorks) {
  if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
  GameAtHome run;
  ASSERT_TRUE(run.start()) << "the home was never shown";
  auto* enemy = new EnemyHomeDataMessage();
  enemy->setAttackSource(1);
  enemy->setStreamEntryId(0);
  enemy->setHome(villageOf());
  enemy->setHomeOwnerAvatar(player(9, "Opponent"));
  enemy->setVisitorAvatar(player(5, "Chief"));
  ASSERT_TRUE(run.server().send(enemy));
  GameMode* attack = run.modeInState(LogicGameMode::kStateAttack);
  ASSERT_NE(attack, nullptr) << "the attacked village never showed";
  ASSERT_GT(attack->getLogicGameMode()->getRemainingAttackSeconds(), 0);

  ASSERT_TRUE(run.server().send(GameAtHome::serverError("TID_BATTLE_SETTLED_BY_SERVER")));
  ASSERT_TRUE(run.framesUntil(
      [&] { return attack->getLogicGameMode()->getRemainingAttackSeconds() == 0; }, 600));
  EXPECT_TRUE(attack->isLogicPaused());
  EXPECT_TRUE(GameAtHome::showsLine(
      *attack, "The battle's time ran out: it ended as it stood. (red)"))
      << ::testing::PrintToString(GameAtHome::hudLines(*attack));
  CombatHUD* combat = attack->getHud()->getCombatHUD();
  ASSERT_NE(combat, nullptr);
  EXPECT_TRUE(run.framesUntil([&] { return combat->getEndScreen() != nullptr; }, 300))
      << "the battle end screen";
  BattleEndScreen* end = combat->getEndScreen();
  ASSERT_NE(end, nullptr);

  const size_t from = run.server().frames().size();
  end->buttonClicked(end->getHomeButton());
  EXPECT_EQ(attack->getTransition(), GameMode::kTransitionGoHome);
  EXPECT_TRUE(run.receives(GoHomeMessage::kMessageType, from));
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

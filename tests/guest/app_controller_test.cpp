// The game client's application controller as guest code on a synthetic guest: the launch, the
// tick sequence into the engine's Game interface, the life-cycle table, the device's
// configuration, the view controller's surface and rotation answers, and what reaches the
// engine's interruption listener and remote-notification receiver, and the game's thread that
// every one of those calls marks for the guest layer's services.
#include "guest/app/app_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/game.h"
#include "common/ostrel/game_config.h"
#include "common/ostrel/string.h"
#include "common/ostrel/touch_manager.h"
#include "common/ostrel/device/media_views.h"
#include "common/platform/host_platform.h"
#include "common/platform/remote_notifications.h"
#include "runtime/root/emulation_setup.h"
#include "guest/device/device_checks.h"
#include "guest/engine/engine_views.h"
#include "guest/engine/game_thread.h"
#include "guest/text_input/key_input.h"
#include "tests/support/fake_gl_backend.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace guest::app {
namespace {

using guestkit::Send;
using u32 = uint32_t;

// What the game, the sound system and the push service heard, in order.
std::vector<std::string> g_calls;
bool g_init_answer = true;
// The game's answer to the offer of the view's fingers, the source it was offered and how many
// calls the game had heard when it was offered (-1: never offered).
bool g_take_touches = false;
ostrel::TouchSource* g_offered_source = nullptr;
int g_calls_at_offer = -1;
ostrel::GameConfig* g_init_config = nullptr;
double g_now = 100.0;

// While set, calls that do not run on this CpuState's marked game thread are also noted here.
guestkit::CpuState* g_game_thread = nullptr;
std::vector<std::string> g_unmarked;
// While set, the game's init makes a text input's editor through the platform.
bool g_init_makes_editor = false;
std::unique_ptr<ostrel::TextInputEditor> g_editor;

void Note(std::string call) {
  if (g_game_thread != nullptr && guest::engine::GameThreadCpu() != g_game_thread)
    g_unmarked.push_back(call);
  g_calls.push_back(std::move(call));
}

class RecordingGame : public ostrel::Game {
 public:
  ~RecordingGame() override { Note("destroyed"); }
  bool init(ostrel::GameConfig* config) override {
    g_init_config = config;
    Note("init");
    if (g_init_makes_editor) g_editor = ostrel::platform().createTextInput();
    return g_init_answer;
  }
  void update(float sinceStart, float sincePrevious) override {
    Note("update " + std::to_string(sinceStart) + " " + std::to_string(sincePrevious));
  }
  void draw(float alpha) override { Note("draw " + std::to_string(alpha)); }
  void onResignActive(bool leaving) override { Note(std::string("resign ") + (leaving ? "1" : "0")); }
  void onEnterBackground(bool leaving) override {
    Note(std::string("background ") + (leaving ? "1" : "0"));
  }
  float getFrameTime() override { return 1.0f / 60.0f; }
  bool takeTouchSource(ostrel::TouchSource* source) override {
    g_offered_source = source;
    g_calls_at_offer = static_cast<int>(g_calls.size());
    return g_take_touches;
  }
  bool handleOpenURL(const ostrel::String& url) override {
    Note(std::string("url ") + url.c_str());
    return true;
  }
};

std::unique_ptr<ostrel::Game> MakeRecordingGame() { return std::make_unique<RecordingGame>(); }

class RecordingSound : public ostrel::InterruptionListener {
 public:
  void beginInterruption() override { Note("sound begin"); }
  void endInterruption() override { Note("sound end"); }
};

class RecordingPush : public ostrel::RemoteNotificationReceiver {
 public:
  void onRegistrationResult(int32_t code, const char* reason) override {
    Note("registered " + std::to_string(code) + " " + (reason != nullptr ? reason : "(none)"));
  }
  void setDeviceToken(const uint8_t* bytes, int32_t length) override {
    Note("token " + std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  }
  void addRemoteNotification(const ostrel::RemoteNotificationPayload& payload,
                             bool launchedApp) override {
    Note("notification " + std::to_string(payload.size()) + (launchedApp ? " launched" : ""));
  }
};
RecordingPush g_push;
ostrel::RemoteNotificationReceiver* PushSource() { return &g_push; }

// The platform's clock is the test's; its text input is the guest's KeyInput, made from the
// game's thread as the application's platform makes it.
// The media views' calls, as this desktop would answer them but with a music library and a
// mail account, so that the set-up and tear-down reach them.
std::vector<std::string> g_media;
class RecordingMediaViews : public ostrel::NullMediaViews {
 public:
  bool canSendMail() override { return true; }
  void releaseMailComposer() override { g_media.push_back("release composer"); }
  bool initMusicLibrary() override {
    g_media.push_back("init library");
    return true;
  }
  void shutdownMusicLibrary() override { g_media.push_back("shutdown library"); }
};

class ClockPlatform : public ostrel::HostPlatform {
 public:
  ClockPlatform() { setMediaViews(&media_); }
  double mediaTimeSeconds() override { return g_now; }
  std::unique_ptr<ostrel::TextInputEditor> createTextInput() override {
    return guest::text_input::NewKeyInputEditor(guest::engine::GameThreadCpu());
  }

 private:
  RecordingMediaViews media_;
};

const guestkit::BuiltImage* g_image = nullptr;
const guestkit::BuiltImage& TestImage() { return *g_image; }

guestkit::BuiltImage MakeAppImage() {
  guestkit::ImageBuilder b;
  AddApplication(b, &TestImage);
  return b.Build();
}

// A booted guest with the application's classes, a registered recording game, sound system and
// push service, and a launched controller.
class AppGuest {
 public:
  explicit AppGuest(std::function<void(test_support::FakeUIKitHost&)> configure = {})
      : platform_(&clock_) {
    if (configure) configure(host_);
    guest_.emplace(&host_, &backend_);
    emu2::RunEmulationSetup(guest_->emulator());
    guest_->Boot(MakeAppImage());
    g_image = &guest_->image();
    controller_ = Send(cpu(), Send(cpu(), guest_->Class(kAppController), "alloc"), "init");
  }
  ~AppGuest() {
    guest_.reset();
    g_image = nullptr;
  }

  guestkit::CpuState* cpu() { return &guest_->cpu(); }
  u32 controller() const { return controller_; }
  test_support::FakeUIKitHost& host() { return host_; }
  u32 Class(const char* name) { return guest_->Class(name); }
  int Presents() const {
    int n = 0;
    for (const std::string& c : backend_.calls) n += c == "Present()" ? 1 : 0;
    return n;
  }
  bool Launch() {
    return Send<bool>(cpu(), controller_, "application:didFinishLaunchingWithOptions:", 0u, 0u);
  }
  void Tick() { Send<void>(cpu(), controller_, "update"); }
  void Notice(const char* selector);
  // A new string object holding `text`.
  u32 Text(const char* text) {
    const u32 bytes = guest_->emulator().heap().Allocate(static_cast<u32>(std::strlen(text)) + 1);
    guestkit::WriteCString(guest_->mem(), guestkit::GuestPtr<char>(bytes), text);
    return Send(cpu(), guestkit::ClassImport("NSString"), "stringWithUTF8String:", bytes);
  }
  u32 URL(const char* text) {
    return Send(cpu(), guestkit::ClassImport("NSURL"), "URLWithString:", Text(text));
  }
  u32 GLView() { return guest_->image().Ivar<u32>(cpu(), controller_, kAppController, "_glView").Load(cpu()); }

 private:
  ClockPlatform clock_;
  ostrel::ScopedPlatform platform_;
  test_support::FakeUIKitHost host_;
  test_support::FakeGLBackend backend_;
  std::optional<test_support::Guest> guest_;
  u32 controller_ = 0;
};

void AppGuest::Notice(const char* selector) {
  const std::string s = selector;
  if (s == "applicationWillResignActive:")
    Send<void>(cpu(), controller_, "applicationWillResignActive:", 0u);
  else if (s == "applicationDidBecomeActive:")
    Send<void>(cpu(), controller_, "applicationDidBecomeActive:", 0u);
  else if (s == "applicationDidEnterBackground:")
    Send<void>(cpu(), controller_, "applicationDidEnterBackground:", 0u);
  else if (s == "applicationWillEnterForeground:")
    Send<void>(cpu(), controller_, "applicationWillEnterForeground:", 0u);
  else if (s == "applicationWillTerminate:")
    Send<void>(cpu(), controller_, "applicationWillTerminate:", 0u);
}

class AppControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_unmarked.clear();
    g_game_thread = nullptr;
    g_init_makes_editor = false;
    g_init_answer = true;
    g_init_config = nullptr;
    g_take_touches = false;
    g_offered_source = nullptr;
    g_calls_at_offer = -1;
    g_now = 100.0;
    ostrel::ScreenMetrics::reset();
    previous_factory_ = ostrel::setGameFactory(&MakeRecordingGame);
    previous_sound_ = ostrel::setInterruptionListener(&sound_);
    previous_push_ = ostrel::setRemoteNotificationReceiverSource(&PushSource);
  }
  void TearDown() override {
    g_game_thread = nullptr;
    g_init_makes_editor = false;
    ostrel::setGameFactory(previous_factory_);
    ostrel::setInterruptionListener(previous_sound_);
    ostrel::setRemoteNotificationReceiverSource(previous_push_);
    ostrel::ScreenMetrics::reset();
  }

  RecordingSound sound_;
  ostrel::GameFactory previous_factory_ = nullptr;
  ostrel::InterruptionListener* previous_sound_ = nullptr;
  ostrel::RemoteNotificationReceiverSource previous_push_ = nullptr;
};

// Launch, the first tick (which runs while inactive), then ticks while active: the first tick
// updates with (0, 0) and draws, later ones update with the times since the first and the
// previous tick, present the frame and draw; a tick while inactive does nothing. Nothing is
// presented before the game has drawn once (a blank frame would be shown).
TEST_F(AppControllerTest, TheTickSequence) {
  AppGuest app;
  EXPECT_FALSE(app.Launch()) << "the launch answers NO";
  EXPECT_NE(ControllerGame(app.controller()), nullptr) << "made at launch by createGame";
  EXPECT_NE(ControllerSplashView(app.controller()), 0u) << "the launch image is shown";
  EXPECT_TRUE(g_calls.empty()) << "nothing reaches the game before the first tick";
  Send<void>(app.cpu(), app.controller(), "draw");
  EXPECT_EQ(app.Presents(), 0) << "no frame drawn yet: nothing to present";

  app.Tick();  // the display link may fire before the application is active
  EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "update 0.000000 0.000000",
                                               "draw 1.000000"}));
  EXPECT_EQ(ControllerSplashView(app.controller()), 0u) << "gone at the end of the first tick";
  EXPECT_TRUE(ControllerInitialized(app.controller()));
  EXPECT_EQ(app.Presents(), 0) << "inactive: nothing presented";

  g_calls.clear();
  app.Notice("applicationDidBecomeActive:");
  g_now = 100.25;
  app.Tick();
  g_now = 100.75;
  app.Tick();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"resign 0", "sound end",
                                               "update 0.250000 0.250000", "draw 1.000000",
                                               "update 0.750000 0.500000", "draw 1.000000"}));
  EXPECT_EQ(app.Presents(), 2) << "each active tick presents the previous frame";

  g_calls.clear();
  app.Notice("applicationWillResignActive:");
  g_now = 101.0;
  app.Tick();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"resign 1", "sound begin"}));
  EXPECT_EQ(app.Presents(), 2);
}

// A game that does not start: the message, the game destroyed, the launch image still removed;
// later ticks and URLs find no game.
TEST_F(AppControllerTest, AGameThatDoesNotStart) {
  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "init fails" : "no game registered");
    g_calls.clear();
    g_init_answer = false;
    if (!registered) ostrel::setGameFactory(nullptr);
    AppGuest app;
    app.Launch();
    app.Notice("applicationDidBecomeActive:");
    testing::internal::CaptureStdout();
    app.Tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not init game.\n");
    EXPECT_EQ(ControllerGame(app.controller()), nullptr);
    EXPECT_EQ(ControllerSplashView(app.controller()), 0u);
    EXPECT_TRUE(ControllerInitialized(app.controller()));
    app.Tick();
    EXPECT_EQ(app.Presents(), 0);
    EXPECT_FALSE(Send<bool>(app.cpu(), app.controller(), "application:handleOpenURL:", 0u,
                            app.URL("varko://open")));
    const std::vector<std::string> expected =
        registered ? std::vector<std::string>{"sound end", "init", "destroyed"}
                   : std::vector<std::string>{"sound end"};
    EXPECT_EQ(g_calls, expected);
    ostrel::setGameFactory(&MakeRecordingGame);
  }
}

// The GL view's fingers are offered to the game before its init: a game that takes them reads
// them through its own touch manager and the controller dispatches none; a game that declines
// leaves them to the controller, whose touch manager feeds the Stage.
TEST_F(AppControllerTest, TheGameIsOfferedTheViewsFingersBeforeItsInit) {
  for (const bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "the game takes them" : "the game declines");
    g_calls.clear();
    g_take_touches = takes;
    g_offered_source = nullptr;
    g_calls_at_offer = -1;
    AppGuest app;
    app.Launch();
    EXPECT_EQ(g_offered_source, nullptr) << "not at launch";
    EXPECT_FALSE(ControllerDispatchesTouches(app.controller()));
    app.Notice("applicationDidBecomeActive:");
    const int heard = static_cast<int>(g_calls.size());
    app.Tick();
    ASSERT_NE(g_offered_source, nullptr);
    EXPECT_EQ(g_calls_at_offer, heard) << "offered right before init";
    EXPECT_EQ(g_calls.at(static_cast<size_t>(heard)), "init");
    EXPECT_EQ(g_offered_source->getTouchCount(), 0) << "it polls the untouched GL view";
    EXPECT_EQ(ControllerDispatchesTouches(app.controller()), !takes);
    app.Tick();
    EXPECT_EQ(ControllerDispatchesTouches(app.controller()), !takes);
  }
}

// Each life-cycle notice, before and after the first tick: what reaches the game, the sound
// system and the active flag.
TEST_F(AppControllerTest, TheLifeCycleTable) {
  struct Case {
    const char* notice;
    std::vector<std::string> before_first_tick;
    std::vector<std::string> after_first_tick;
    std::optional<bool> active;  // nullopt: unchanged
  };
  const Case cases[] = {
      {"applicationWillResignActive:", {"sound begin"}, {"resign 1", "sound begin"}, false},
      {"applicationDidBecomeActive:", {"sound end"}, {"resign 0", "sound end"}, true},
      {"applicationDidEnterBackground:", {"sound begin"}, {"background 1", "sound begin"}, false},
      {"applicationWillEnterForeground:", {"sound end"}, {"background 0", "sound end"}, {}},
      {"applicationWillTerminate:", {"destroyed"}, {"destroyed"}, {}},
  };
  for (const Case& c : cases) {
    for (const bool ticked : {false, true}) {
      SCOPED_TRACE(std::string(c.notice) + (ticked ? " after the first tick" : " before it"));
      AppGuest app;
      app.Launch();
      if (ticked) app.Tick();
      for (const bool was_active : {false, true}) {
        if (was_active) app.Notice("applicationDidBecomeActive:");
        g_calls.clear();
        if (was_active && std::string(c.notice) == "applicationWillTerminate:") break;
        app.Notice(c.notice);
        EXPECT_EQ(g_calls, ticked ? c.after_first_tick : c.before_first_tick);
        EXPECT_EQ(ControllerActive(app.controller()), c.active.value_or(was_active));
        if (std::string(c.notice) == "applicationWillTerminate:") {
          EXPECT_EQ(ControllerGame(app.controller()), nullptr);
          break;
        }
      }
    }
  }
}

// The device's configuration at the first tick, with its three paths.
// The music library is set up at launch, and torn down with the mail composer's release when
// the controller is deallocated, after the game.
TEST_F(AppControllerTest, TheMediaViewsAreSetUpAtLaunchAndTornDownAtDealloc) {
  AppGuest app;
  g_media.clear();
  app.Launch();
  EXPECT_EQ(g_media, (std::vector<std::string>{"init library"}));
  app.Tick();
  ostrel::MailComposer::setComposerShown(true);
  g_media.clear();
  g_calls.clear();
  Send<void>(app.cpu(), app.controller(), "dealloc");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroyed"}));
  EXPECT_EQ(g_media, (std::vector<std::string>{"shutdown library", "release composer"}));
  EXPECT_FALSE(ostrel::MailComposer::isComposerShown());
}

TEST_F(AppControllerTest, TheConfigurationOfTheDevice) {
  struct Case {
    bool pad;
    const char* machine;
    const std::type_info& config;
  };
  const Case cases[] = {{false, "", typeid(ostrel::GameConfigIphoneLandscape)},
                        {true, "iPad2,1", typeid(ostrel::GameConfigIpadLandscape)},
                        {true, "iPad1,1", typeid(ostrel::GameConfigIpad1stGenLandscape)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    AppGuest app([&](test_support::FakeUIKitHost& h) {
      h.pad = c.pad;
      h.machine = c.machine;
    });
    app.Launch();
    app.Tick();
    ASSERT_NE(g_init_config, nullptr);
    EXPECT_EQ(g_init_config, ControllerConfig(app.controller())) << "kept while the game lives";
    EXPECT_EQ(typeid(*g_init_config), c.config);
    const std::string resources = g_init_config->getResourceDir().c_str();
    ASSERT_FALSE(resources.empty());
    EXPECT_EQ(resources.back(), '/');
    EXPECT_EQ(std::string(g_init_config->getScreenResourceDir().c_str()),
              resources + "Screen1024x768/");
    EXPECT_EQ(std::string(g_init_config->getDocumentsDir().c_str()), "/sandbox/Documents");
  }
}

// The view controller: its rotation answers by the interface-rotation flag, and the surface
// the game's configuration asks for.
TEST_F(AppControllerTest, TheViewControllersAnswers) {
  AppGuest app;
  app.Launch();
  const u32 vc = Send(app.cpu(), app.controller(), "gameViewController");
  ASSERT_NE(vc, 0u);
  EXPECT_EQ(Send(app.cpu(), vc, "glView"), app.GLView());
  for (const bool rotates : {true, false}) {
    guest::device::SetInterfaceRotates(app.cpu(), rotates);
    for (int32_t o = 0; o <= 6; ++o) {
      const bool expected = rotates ? (o == 3 || o == 4) : o == 1;
      EXPECT_EQ(Send<bool>(app.cpu(), vc, "shouldAutorotateToInterfaceOrientation:", o), expected)
          << "orientation " << o << (rotates ? " rotating" : " upright");
    }
  }
  guest::device::SetInterfaceRotates(app.cpu(), true);

  struct Case {
    int32_t depth, color;
    u32 format, depth_format;
  };
  const Case cases[] = {{-1, -1, guest::engine::kGlRGBA8, guest::engine::kGlDepth16},
                        {24, 565, guest::engine::kGlRGB565, guest::engine::kGlDepth24},
                        {0, 8888, guest::engine::kGlRGBA8, 0}};
  for (const Case& c : cases) {
    struct Pair {
      int32_t depth, color;
    };
    Send<void>(app.cpu(), vc, "setSurfaceConfig:", Pair{c.depth, c.color});
    const Pair back = guestkit::SendStret<Pair>(app.cpu(), vc, "surfaceConfig");
    EXPECT_EQ(back.depth, c.depth);
    EXPECT_EQ(back.color, c.color);
    Send<void>(app.cpu(), vc, "loadView");
    const u32 view = Send(app.cpu(), vc, "glView");
    EXPECT_EQ(Send(app.cpu(), view, "pixelFormat"), c.format) << c.color;
    EXPECT_EQ(Send(app.cpu(), view, "depthFormat"), c.depth_format) << c.depth;
  }
}

// The screen record the view controller fills for the configured identities, and the metrics
// the game reads from it: the emulated screen is landscape, so the width is the long side.
TEST_F(AppControllerTest, ScreenInfoAndMetricsOfTheConfiguredScreens) {
  struct Case {
    const char* name;
    bool pad;
    float width, height, scale;
    ostrel::ScreenMetrics::ScreenInfo info;
    int32_t metrics_width, metrics_height, density;
    float width_scale;
  };
  const Case cases[] = {
      {"phone", false, 480, 320, 2.0f, {960, 640, 480, 320, 2.0f}, 960, 640, 320, 1.25f},
      {"phone at scale 1", false, 480, 320, 1.0f, {480, 320, 480, 320, 1.0f}, 480, 320, 160,
       0.625f},
      {"pad", true, 1024, 768, 1.0f, {1024, 768, 1024, 768, 1.0f}, 1024, 768, 160, 1024 / 768.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ostrel::ScreenMetrics::reset();
    AppGuest app([&](test_support::FakeUIKitHost& h) {
      h.pad = c.pad;
      h.game_width = c.width;
      h.game_height = c.height;
      h.scale = c.scale;
    });
    app.Launch();
    const ostrel::ScreenMetrics::ScreenInfo& info = ostrel::ScreenMetrics::getScreenInfo();
    EXPECT_EQ(info.scaledHeight, c.info.scaledHeight);
    EXPECT_EQ(info.scaledWidth, c.info.scaledWidth);
    EXPECT_EQ(info.pointWidth, c.info.pointWidth);
    EXPECT_EQ(info.pointHeight, c.info.pointHeight);
    EXPECT_EQ(info.scale, c.info.scale);
    EXPECT_EQ(ostrel::ScreenMetrics::getWidth(), c.metrics_width);
    EXPECT_EQ(ostrel::ScreenMetrics::getHeight(), c.metrics_height);
    EXPECT_EQ(ostrel::ScreenMetrics::getDensity(), c.density);
    EXPECT_FLOAT_EQ(ostrel::ScreenMetrics::getWidthScale(), c.width_scale);
    EXPECT_EQ(guest::engine::SurfaceWidth(app.cpu(), app.GLView()), c.metrics_width)
        << "the GL view's surface is the screen in pixels";
    EXPECT_EQ(guest::engine::SurfaceHeight(app.cpu(), app.GLView()), c.metrics_height);
    EXPECT_EQ(guest::device::CurrentGLView(app.cpu()), app.GLView());
    EXPECT_TRUE(guest::device::InterfaceRotates(app.cpu())) << "system version 8.0";
  }
}

// URLs go to the game (none after termination); the remote-notification results go to the
// engine's receiver.
TEST_F(AppControllerTest, URLsAndRemoteNotifications) {
  AppGuest app;
  app.Launch();
  app.Tick();
  g_calls.clear();
  guestkit::CpuState* cpu = app.cpu();
  const u32 c = app.controller();
  // The game gets the URL's absolute string.
  EXPECT_TRUE(Send<bool>(cpu, c, "application:handleOpenURL:", 0u, app.URL("varko://open")));
  EXPECT_TRUE(Send<bool>(cpu, c, "application:openURL:sourceApplication:annotation:", 0u,
                         app.URL("varko://open"), app.Text("source"), 0u));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"url varko://open", "url varko://open"}));

  g_calls.clear();
  Send<void>(cpu, c, "application:didRegisterForRemoteNotificationsWithDeviceToken:", 0u, 0u);
  Send<void>(cpu, c, "application:didFailToRegisterForRemoteNotificationsWithError:", 0u, 0u);
  const u32 payload = guestkit::SendVariadic(
      cpu, guestkit::ClassImport("NSDictionary"), "dictionaryWithObjectsAndKeys:",
      app.Text("hello"), app.Text("alert"), 0u);
  Send<void>(cpu, c, "application:didReceiveRemoteNotification:", 0u, payload);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"registered 0 (none)", "token ",
                                               "registered 0 (none)", "notification 1"}))
      << "a nil token or error gives no bytes and no reason";

  g_calls.clear();
  app.Notice("applicationWillTerminate:");
  EXPECT_FALSE(Send<bool>(cpu, c, "application:handleOpenURL:", 0u, app.URL("varko://open")));
  EXPECT_EQ(g_calls, std::vector<std::string>{"destroyed"});
}

// Every call the controller makes into the engine (launch, ticks, life cycle, URLs, remote
// notifications, termination) runs with the game's thread marked, so a text input the game
// makes is the guest's KeyInput view, sent to from that thread; outside those calls there is no
// game thread to send from and the engine gets a plain editor.
TEST_F(AppControllerTest, EngineCallsRunOnTheMarkedGameThread) {
  AppGuest app;
  guestkit::CpuState* cpu = app.cpu();
  const u32 c = app.controller();
  g_game_thread = cpu;
  g_init_makes_editor = true;
  app.Launch();
  app.Tick();
  ASSERT_NE(g_editor, nullptr);
  EXPECT_EQ(dynamic_cast<ostrel::PlainTextInputEditor*>(g_editor.get()), nullptr)
      << "the game's init made its editor without a game thread";
  g_editor->setText("typed");
  EXPECT_EQ(g_editor->getText(), "typed") << "the text lives in the guest's KeyInput view";
  app.Notice("applicationDidBecomeActive:");
  app.Tick();
  Send<bool>(cpu, c, "application:handleOpenURL:", 0u, app.URL("varko://open"));
  Send<void>(cpu, c, "application:didRegisterForRemoteNotificationsWithDeviceToken:", 0u, 0u);
  Send<void>(cpu, c, "application:didReceiveRemoteNotification:", 0u, 0u);
  app.Notice("applicationDidEnterBackground:");
  app.Notice("applicationWillEnterForeground:");
  app.Notice("applicationWillResignActive:");
  g_editor.reset();
  app.Notice("applicationWillTerminate:");
  EXPECT_EQ(g_calls.back(), "destroyed");
  EXPECT_GE(g_calls.size(), 14u);
  EXPECT_TRUE(g_unmarked.empty()) << "first unmarked call: " << g_unmarked.front();
  EXPECT_EQ(guest::engine::GameThreadCpu(), nullptr) << "every scope closed";
  const std::unique_ptr<ostrel::TextInputEditor> outside = ostrel::platform().createTextInput();
  EXPECT_NE(dynamic_cast<ostrel::PlainTextInputEditor*>(outside.get()), nullptr)
      << "outside the controller's calls";
  g_game_thread = nullptr;
}

}  // namespace
}  // namespace guest::app

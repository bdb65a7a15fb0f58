// The application controller and its view controller, as guest code:
//
//   @interface AppController : NSObject <UIApplicationDelegate> {
//     GameViewController* _controller; UIWindow* _window; EAGLTouchScreenView* _glView;
//     id iTunesURL;
//   }
//   @end
//   @interface GameViewController : UIViewController {
//     EAGLTouchScreenView* _glView; SurfaceConfig surfaceConfig;
//   }
//   @end
//
// The controller's state (the game, its configuration, the flags, the launch image, the
// display-text resources, the paths and the tick times) is the instance's host state
// (guestkit::InstanceState), so two runtimes never share a game. Every method runs on the
// emulator thread, the game's thread: the platform's delegate messages and the display link's
// ticks are queued calls that the frame loop drains there. Every method that calls into the
// engine marks the thread as the game's (guest::engine::GameThreadScope), so that what the engine
// asks of the guest layer through its platform (the keyboard view, alerts) is sent from it.
#include "guest/app/app_controller.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/device/media_views.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/flash/display_text.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/game.h"
#include "common/ostrel/game_config.h"
#include "common/ostrel/string.h"
#include "common/ostrel/touch_manager.h"
#include "common/platform/platform.h"
#include "common/platform/remote_notifications.h"
#include "runtime/guestkit/guest_ptr.h"
#include "runtime/guestkit/instance_state.h"
#include "guest/device/device_checks.h"
#include "guest/dialog/alert_view_delegate.h"
#include "guest/engine/engine_views.h"
#include "guest/engine/game_thread.h"
#include "guest/text_input/key_input.h"
#include "guest/http/http.h"

namespace guest::app {

namespace {

using guest::engine::GameThreadScope;
using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPtr;
using guestkit::GuestRect;
using guestkit::Send;
using guestkit::SendStret;
using u32 = uint32_t;

constexpr u32 kNSDocumentDirectory = 9;
constexpr u32 kNSAllDomainsMask = 0xFFFF;
constexpr int32_t kGlRGB565Config = 565;
// The longest device token and notification payload text taken from the platform.
constexpr u32 kMaxTokenBytes = 4096;
constexpr const char* kRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

const guestkit::BuiltImage& (*g_image)() = nullptr;

// The pair GameViewController keeps, in the guest's layout.
struct GuestSurfaceConfig {
  int32_t depth;
  int32_t color;
};

// A CGAffineTransform.
struct GuestTransform {
  float a, b, c, d, tx, ty;
};

struct AppState {
  ~AppState() { terminate(); }

  // The game ends first (its touch manager before it), then its configuration and the
  // display-text resources.
  void endGame() {
    touches.reset();
    game.reset();
    config.reset();
  }
  void terminate() {
    endGame();
    if (textRenderer != nullptr) textRenderer->release();
    textRenderer.reset();
  }

  std::unique_ptr<ostrel::GameConfig> config;
  std::unique_ptr<ostrel::Game> game;
  bool initialized = false;
  bool active = false;
  // The game has drawn a frame, so swapBuffers has one to present; before that, presenting the
  // empty drawable would show a blank frame.
  bool drawn = false;
  u32 splashView = 0;
  std::unique_ptr<ostrel::DisplayText> textRenderer;
  ostrel::String resourcePath;
  ostrel::String documentsPath;
  double firstTickTime = 0;
  double lastTickTime = 0;
  guest::engine::ViewTouchSource touchSource;
  std::unique_ptr<ostrel::TouchManager> touches;
};

AppState& StateOf(u32 controller) { return guestkit::InstanceState<AppState>(controller); }

u32 ClassRef(const char* name) { return guestkit::ClassImport(name); }
u32 ConstantString(const char* text) { return g_image().ConstantStringAddress(text); }

template <typename T>
GuestPtr<T> Ivar(CpuState* cpu, u32 self, std::string_view cls, std::string_view name) {
  return g_image().Ivar<T>(cpu, self, cls, name);
}
u32 Controller(CpuState* cpu, u32 self) {
  return Ivar<u32>(cpu, self, kAppController, "_controller").Load(cpu);
}
u32 Window(CpuState* cpu, u32 self) {
  return Ivar<u32>(cpu, self, kAppController, "_window").Load(cpu);
}
u32 GLView(CpuState* cpu, u32 self) {
  return Ivar<u32>(cpu, self, kAppController, "_glView").Load(cpu);
}

guestkit::HostFunction Import(const char* name) {
  guestkit::HostFunction fn = guestkit::FindImport(name);
  if (fn == nullptr) spdlog::error("[guest] import {} is not bound", name);
  return fn;
}

// The platform's clock: seconds of a monotonic clock, so a change of the wall clock never gives
// the game a negative or huge step.
double Now() { return ostrel::platform().mediaTimeSeconds(); }

// The UTF-8 text of a string object; nullopt for nil.
std::optional<std::string> Text(CpuState* cpu, u32 string) {
  if (string == 0) return std::nullopt;
  const u32 bytes = Send(cpu, string, "UTF8String");
  if (bytes == 0) return std::nullopt;
  return guestkit::ReadCString(cpu->mem, GuestPtr<const char>(bytes));
}

GuestRect MainScreenBounds(CpuState* cpu) {
  const u32 screen = Send(cpu, ClassRef("UIScreen"), "mainScreen");
  return screen != 0 ? SendStret<GuestRect>(cpu, screen, "bounds") : GuestRect{0, 0, 0, 0};
}

// A notification's payload: the dictionary's entries whose keys are texts, each value as its
// description (a text's description is the text).
ostrel::RemoteNotificationPayload Payload(CpuState* cpu, u32 dictionary) {
  ostrel::RemoteNotificationPayload payload;
  if (dictionary == 0) return payload;
  const u32 keys = Send(cpu, dictionary, "allKeys");
  const u32 count = keys != 0 ? Send(cpu, keys, "count") : 0;
  for (u32 i = 0; i < count && i < kMaxTokenBytes; ++i) {
    const u32 key = Send(cpu, keys, "objectAtIndex:", i);
    const std::optional<std::string> name = Text(cpu, key);
    if (!name) continue;
    const u32 value = Send(cpu, dictionary, "objectForKey:", key);
    payload[*name] = Text(cpu, value != 0 ? Send(cpu, value, "description") : 0u).value_or("");
  }
  return payload;
}

// ---- AppController: launch ----

bool DidFinishLaunching(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/,
                        u32 options) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  AppState& s = StateOf(self);
  // The thread the launch starts to run the empty `dummy:` is left out: it touches nothing.
  guest::device::SetInterfaceRotates(cpu, guest::device::isOSVersionAtLeast(cpu, "4.2"));
  const u32 app = Send(cpu, ClassRef("UIApplication"), "sharedApplication");
  Send<void>(cpu, app, "beginIgnoringInteractionEvents");
  const GuestRect bounds = MainScreenBounds(cpu);
  s.game = ostrel::createGame();

  const u32 window = Send(cpu, Send(cpu, ClassRef("UIWindow"), "alloc"), "initWithFrame:", bounds);
  Ivar<u32>(cpu, self, kAppController, "_window").Store(cpu, window);
  guest::engine::SetApplicationController(cpu, self);
  const u32 controller =
      Send(cpu, Send(cpu, g_image().ClassAddress(kGameViewController), "alloc"), "init");
  Ivar<u32>(cpu, self, kAppController, "_controller").Store(cpu, controller);

  ostrel::SurfaceConfig surface;
  if (s.game != nullptr) s.game->configureSurface(surface);
  Send<void>(cpu, controller, "setSurfaceConfig:", GuestSurfaceConfig{surface.depth, surface.color});

  Send<void>(cpu, controller, "loadView");
  const u32 view = Send(cpu, controller, "glView");
  Ivar<u32>(cpu, self, kAppController, "_glView").Store(cpu, view);
  if (view == 0) spdlog::error("[guest] the GL view has no surface");
  Send<void>(cpu, view, "setOpaque:", true);
  guest::device::SetCurrentGLView(cpu, view);
  Send<void>(cpu, window, "addSubview:", view);

  s.resourcePath = ostrel::FileSystem::getPath(ostrel::FileSystem::kResourceRoot) + "/";
  static const guestkit::HostFunction search = Import("NSSearchPathForDirectoriesInDomains");
  const u32 paths = search != nullptr ? guestkit::CallImport(cpu, search, kNSDocumentDirectory,
                                                             kNSAllDomainsMask, 1u)
                                      : 0u;
  const std::optional<std::string> documents =
      Text(cpu, paths != 0 ? Send(cpu, paths, "objectAtIndex:", 0u) : 0u);
  s.documentsPath = documents ? ostrel::String(documents->c_str()) : ostrel::String();

  // The view's context is current: the display-text resources are made now.
  const ostrel::ScreenMetrics::ScreenInfo& info = ostrel::ScreenMetrics::getScreenInfo();
  auto points = [](float v) { return v > 0 ? static_cast<u32>(v) : 0u; };
  s.textRenderer = std::make_unique<ostrel::DisplayText>();
  if (view != 0 && s.textRenderer->init(points(info.pointWidth), points(info.pointHeight)))
    guest::engine::PrintImageString(cpu, guest::engine::kDisplayTextLoaded);

  // The music picker, over the window (the platform answers whether a music library exists).
  ostrel::MusicLibrary::init();

  // The launch image, above the GL view until the end of the first tick.
  const GuestRect screen = MainScreenBounds(cpu);
  const u32 splash =
      Send(cpu, Send(cpu, ClassRef("UIImageView"), "alloc"), "initWithFrame:", screen);
  const char* image = guest::device::isIPad(cpu)  ? kLaunchImagePad
                      : info.scale <= 1.0f       ? kLaunchImagePhone
                                                 : kLaunchImagePhoneRetina;
  Send<void>(cpu, splash, "setImage:",
             Send(cpu, ClassRef("UIImage"), "imageNamed:", ConstantString(image)));
  Send<void>(cpu, splash, "setOpaque:", true);
  Send<void>(cpu, window, "addSubview:", splash);
  s.splashView = splash;
  Send<void>(cpu, window, "makeKeyAndVisible");

  const u32 device = Send(cpu, ClassRef("UIDevice"), "currentDevice");
  Send<void>(cpu, device, "beginGeneratingDeviceOrientationNotifications");
  Send<void>(cpu, Send(cpu, ClassRef("NSNotificationCenter"), "defaultCenter"),
             "addObserver:selector:name:object:", self, guestkit::Selector("didRotate:"),
             ConstantString("UIDeviceOrientationDidChangeNotification"), 0u);
  Send<void>(cpu, app, "endIgnoringInteractionEvents");

  if (options != 0) {
    const u32 payload = Send(cpu, options, "objectForKey:", ConstantString(kRemoteNotificationKey));
    if (payload != 0) {
      if (ostrel::RemoteNotificationReceiver* push = ostrel::remoteNotificationReceiver())
        push->addRemoteNotification(Payload(cpu, payload), true);
    }
  }
  return false;
}

// ---- AppController: the tick ----

// The first tick: the device's configuration, the game's start, and the launch image goes.
void FirstTick(CpuState* cpu, u32 self, AppState& s) {
  if (guest::device::isIPad1stGen(cpu))
    s.config = std::make_unique<ostrel::GameConfigIpad1stGenLandscape>();
  else if (guest::device::isIPad(cpu))
    s.config = std::make_unique<ostrel::GameConfigIpadLandscape>();
  else
    s.config = std::make_unique<ostrel::GameConfigIphoneLandscape>();
  s.config->setResourceDir(s.resourcePath);
  s.config->setScreenResourceDir(s.resourcePath + ostrel::GameConfig::kScreenResourceFolder);
  s.config->setDocumentsDir(s.documentsPath);

  // The GL view's fingers are offered to the game before its init: a game that reads them
  // through its own touch manager takes them, and the controller then dispatches none itself.
  s.touchSource.attach(cpu, GLView(cpu, self));
  const bool gameTakesTouches = s.game != nullptr && s.game->takeTouchSource(&s.touchSource);
  if (s.game == nullptr || !s.game->init(s.config.get())) {
    guest::engine::PrintImageString(cpu, kCouldNotInitGame);
    s.endGame();
  } else {
    const double t = Now();
    s.firstTickTime = t;
    s.lastTickTime = t;
    s.game->update(0.0f, 0.0f);
    s.game->draw(1.0f);
    s.drawn = true;
    // Otherwise the engine's touch manager polls the GL view for the game's Stage.
    if (!gameTakesTouches) {
      s.touches = std::make_unique<ostrel::TouchManager>(&s.touchSource);
      if (ostrel::Stage* stage = ostrel::Stage::getInstance()) s.touches->addListener(stage);
    }
  }
  if (s.splashView != 0) Send<void>(cpu, s.splashView, "removeFromSuperview");
  Send<void>(cpu, Window(cpu, self), "addSubview:", GLView(cpu, self));
  s.splashView = 0;
  s.initialized = true;
}

void Update(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  guest::http::UpdateLogUpload(cpu);
  AppState& s = StateOf(self);
  if (!s.initialized) FirstTick(cpu, self, s);
  if (!s.active || s.game == nullptr) return;
  const double now = Now();
  const double sincePrevious = now - s.lastTickTime;
  s.lastTickTime = now;
  const double sinceStart = now - s.firstTickTime;
  s.touchSource.attach(cpu, GLView(cpu, self));
  if (s.touches != nullptr) s.touches->update();
  s.game->update(static_cast<float>(sinceStart), static_cast<float>(sincePrevious));
  Send<void>(cpu, self, "draw");
}

// - (void)draw: presents the frame the game rendered (none before the game's first draw, so
// no blank frame is ever shown), then lets the game draw into the framebuffer the next present
// takes: the multisample one while the configuration uses it and its buffers exist, else the
// view's own.
void Draw(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  AppState& s = StateOf(self);
  const u32 view = GLView(cpu, self);
  if (s.drawn) Send<void>(cpu, view, "swapBuffers");
  if (!s.initialized || !s.active || s.game == nullptr) return;
  const bool msaa = s.config != nullptr && s.config->isExtendedCapabilityEnabled();
  Send<void>(cpu, view, "setUseMSAA:", msaa);
  const bool prepared = msaa && Send<bool>(cpu, view, "isMSAAprepared");
  guest::engine::BindFramebuffer(
      cpu, prepared ? Send(cpu, view, "msaaFrameBuffer") : Send(cpu, view, "framebuffer"));
  s.game->draw(1.0f);
  s.drawn = true;
}

// ---- AppController: life cycle ----

void BeginInterruption() {
  if (ostrel::InterruptionListener* sound = ostrel::interruptionListener())
    sound->beginInterruption();
}
void EndInterruption() {
  if (ostrel::InterruptionListener* sound = ostrel::interruptionListener())
    sound->endInterruption();
}
// The game, when it exists and has had its first tick.
ostrel::Game* StartedGame(AppState& s) { return s.initialized ? s.game.get() : nullptr; }

void WillResignActive(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  const GameThreadScope game_thread(call.cpu);
  AppState& s = StateOf(self);
  if (ostrel::Game* game = StartedGame(s)) game->onResignActive(true);
  BeginInterruption();
  s.active = false;
}

void DidBecomeActive(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  const GameThreadScope game_thread(call.cpu);
  AppState& s = StateOf(self);
  Send<void>(call.cpu, GLView(call.cpu, self), "startAnimation");
  if (ostrel::Game* game = StartedGame(s)) game->onResignActive(false);
  EndInterruption();
  s.active = true;
}

void DidEnterBackground(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  const GameThreadScope game_thread(call.cpu);
  AppState& s = StateOf(self);
  if (ostrel::Game* game = StartedGame(s)) game->onEnterBackground(true);
  BeginInterruption();
  s.active = false;
}

void WillEnterForeground(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  const GameThreadScope game_thread(call.cpu);
  AppState& s = StateOf(self);
  if (ostrel::Game* game = StartedGame(s)) game->onEnterBackground(false);
  EndInterruption();
}

void WillTerminate(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  {
    const GameThreadScope game_thread(call.cpu);
    StateOf(self).terminate();
  }
  Send<void>(call.cpu, GLView(call.cpu, self), "release");
  Send<void>(call.cpu, Window(call.cpu, self), "release");
  // Released here: a later dealloc (or a late becoming active) must not reach them again.
  Ivar<u32>(call.cpu, self, kAppController, "_glView").Store(call.cpu, 0);
  Ivar<u32>(call.cpu, self, kAppController, "_window").Store(call.cpu, 0);
}

void Dealloc(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  {
    const GameThreadScope game_thread(cpu);
    guestkit::ReleaseInstanceState(self);  // the game, its configuration and resources
    // The music picker and the mail composer go with the controller.
    ostrel::MusicLibrary::shutdown();
    ostrel::MailComposer::releaseComposer();
  }
  Send<void>(cpu, GLView(cpu, self), "release");
  Send<void>(cpu, Window(cpu, self), "release");
  guestkit::SendSuper<void>(cpu, self, g_image().ClassAddress(kAppController), "dealloc");
}

// ---- AppController: URLs, notifications, rotation ----

bool OpenURLWith(CpuState* cpu, u32 self, u32 url) {
  const GameThreadScope game_thread(cpu);
  AppState& s = StateOf(self);
  if (s.game == nullptr) return false;
  const std::optional<std::string> text = Text(cpu, Send(cpu, url, "absoluteString"));
  return s.game->handleOpenURL(ostrel::String(text.value_or("").c_str()));
}

bool HandleOpenURL(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/, u32 url) {
  spdlog::info("[guest NSLog] application:handleOpenURL:{}",
               Text(call.cpu, Send(call.cpu, url, "absoluteString")).value_or("(null)"));
  return OpenURLWith(call.cpu, self, url);
}

bool OpenURL(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/, u32 url, u32 source,
             u32 /*annotation*/) {
  spdlog::info("[guest NSLog] application:openURL:{} sourceApplication:{} annotation:(object)",
               Text(call.cpu, Send(call.cpu, url, "absoluteString")).value_or("(null)"),
               Text(call.cpu, source).value_or("(null)"));
  return OpenURLWith(call.cpu, self, url);
}

void DidRegisterForRemoteNotifications(GuestCall& call, u32 /*self*/, u32 /*cmd*/,
                                       u32 /*application*/, u32 token) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  ostrel::RemoteNotificationReceiver* push = ostrel::remoteNotificationReceiver();
  if (push == nullptr) return;
  const u32 length = token != 0 ? Send(cpu, token, "length") : 0;
  const u32 bytes = token != 0 ? Send(cpu, token, "bytes") : 0;
  std::vector<uint8_t> copy;
  // A length the bytes cannot hold (or beyond any token) gives no token rather than a read past
  // the guest's data.
  if (bytes != 0 && length <= kMaxTokenBytes && emu2::GuestRangeFits(bytes, length))
    copy.assign(cpu->mem + bytes, cpu->mem + bytes + length);
  push->onRegistrationResult(0, nullptr);
  push->setDeviceToken(copy.data(), static_cast<int32_t>(copy.size()));
}

void DidFailToRegisterForRemoteNotifications(GuestCall& call, u32 /*self*/, u32 /*cmd*/,
                                             u32 /*application*/, u32 error) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  ostrel::RemoteNotificationReceiver* push = ostrel::remoteNotificationReceiver();
  if (push == nullptr) return;
  const int32_t code = error != 0 ? Send<int32_t>(cpu, error, "code") : 0;
  const std::optional<std::string> reason =
      Text(cpu, error != 0 ? Send(cpu, error, "localizedFailureReason") : 0u);
  push->onRegistrationResult(code, reason ? reason->c_str() : nullptr);
}

void DidReceiveRemoteNotification(GuestCall& call, u32 /*self*/, u32 /*cmd*/,
                                  u32 /*application*/, u32 payload) {
  const GameThreadScope game_thread(call.cpu);
  if (ostrel::RemoteNotificationReceiver* push = ostrel::remoteNotificationReceiver())
    push->addRemoteNotification(Payload(call.cpu, payload), false);
}

void DidRotate(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*notification*/) {
  CpuState* cpu = call.cpu;
  const GameThreadScope game_thread(cpu);
  AppState& s = StateOf(self);
  const bool rotates = guest::device::InterfaceRotates(cpu);
  const int32_t o =
      Send<int32_t>(cpu, Send(cpu, ClassRef("UIDevice"), "currentDevice"), "orientation");
  if (o >= 1 && o <= 4 &&
      Send<bool>(cpu, Controller(cpu, self), "shouldAutorotateToInterfaceOrientation:", o)) {
    ostrel::ScreenMetrics::setOrientationIndex(o - 1);
    if (!rotates)
      Send<void>(cpu, Send(cpu, ClassRef("UIApplication"), "sharedApplication"),
                 "setStatusBarOrientation:", o);
    if (s.splashView != 0 && guest::device::isIPad(cpu) && o != 3) {
      const float angle = o == 1 ? 0.0f : (o == 2 ? 6.2832f : 3.1416f);
      const float c = std::cos(angle);
      const float sn = std::sin(angle);
      Send<void>(cpu, s.splashView, "setTransform:", GuestTransform{c, sn, -sn, c, 0, 0});
    }
  }
  if (rotates) {
    static const guestkit::HostFunction viewport = Import("glViewport");
    if (viewport != nullptr)
      guestkit::CallImport(cpu, viewport, 0, 0, ostrel::ScreenMetrics::getWidth(),
                           ostrel::ScreenMetrics::getHeight());
  }
}

void OpenExternalURL(GuestCall& call, u32 /*self*/, u32 /*cmd*/, u32 url) {
  Send<void>(call.cpu, Send(call.cpu, ClassRef("UIApplication"), "sharedApplication"),
             "openURL:", url);
}

u32 GameViewControllerOf(GuestCall& call, u32 self, u32 /*cmd*/) {
  return Controller(call.cpu, self);
}

bool IsGameCenterAvailable(GuestCall& call, u32 /*self*/, u32 /*cmd*/) {
  static const guestkit::HostFunction lookup = Import("NSClassFromString");
  const u32 cls = lookup != nullptr
                      ? guestkit::CallImport(call.cpu, lookup, ConstantString("GKLocalPlayer"))
                      : 0u;
  return cls != 0 && guest::device::isOSVersionAtLeast(call.cpu, "4.1");
}

void ResetOnlineAchievements(GuestCall& call, u32 /*self*/, u32 /*cmd*/) {
  Send<void>(call.cpu, ClassRef("GKAchievement"), "resetAchievementsWithCompletionHandler:", 0u);
}

void DoNothing(u32 /*self*/, u32 /*cmd*/) {}
void DoNothingWith(u32 /*self*/, u32 /*cmd*/, u32 /*argument*/) {}

void DismissPresented(GuestCall& call, u32 self, u32 /*cmd*/, u32 presented) {
  Send<void>(call.cpu, Controller(call.cpu, self), "dismissModalViewControllerAnimated:", true);
  Send<void>(call.cpu, presented, "release");
}

// ---- GameViewController ----

GuestPtr<GuestSurfaceConfig> SurfaceIvar(CpuState* cpu, u32 self) {
  return Ivar<GuestSurfaceConfig>(cpu, self, kGameViewController, "surfaceConfig");
}

void LoadView(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  ostrel::ScreenMetrics::ScreenInfo info = ostrel::ScreenMetrics::getScreenInfo();
  const u32 screen = Send(cpu, ClassRef("UIScreen"), "mainScreen");
  GuestRect bounds{0, 0, info.pointWidth, info.pointHeight};
  if (screen != 0) bounds = SendStret<GuestRect>(cpu, screen, "bounds");
  float scale = 1.0f;
  if (guest::device::isOS4OrLater(cpu) && screen != 0) scale = Send<float>(cpu, screen, "scale");
  if (!(scale > 0)) scale = 1.0f;
  ostrel::ScreenMetrics::setScreenInfo(guest::device::ScreenInfoFor(bounds.width, bounds.height,
                                                                   scale));
  // The view is landscape when the interface rotates into landscape: a screen that reports its
  // bounds upright gets its sides swapped, one that reports them in landscape keeps them.
  GuestRect frame = bounds;
  if (guest::device::InterfaceRotates(cpu) &&
      Send<bool>(cpu, self, "shouldAutorotateToInterfaceOrientation:", 3) &&
      frame.height > frame.width)
    std::swap(frame.width, frame.height);

  const GuestSurfaceConfig surface = SurfaceIvar(cpu, self).Load(cpu);
  const u32 format =
      surface.color == kGlRGB565Config ? guest::engine::kGlRGB565 : guest::engine::kGlRGBA8;
  const u32 depth = surface.depth == 0    ? 0u
                    : surface.depth == 24 ? guest::engine::kGlDepth24
                                          : guest::engine::kGlDepth16;
  const u32 view =
      Send(cpu, Send(cpu, g_image().ClassAddress(guest::engine::kTouchView), "alloc"),
           "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", frame, format, depth,
           false);
  Ivar<u32>(cpu, self, kGameViewController, "_glView").Store(cpu, view);
  Send<void>(cpu, self, "setView:", view);
}

bool ShouldAutorotate(GuestCall& call, u32 /*self*/, u32 /*cmd*/, int32_t orientation) {
  if (guest::device::InterfaceRotates(call.cpu)) return orientation == 3 || orientation == 4;
  return orientation == 1;
}

u32 GlViewOfController(GuestCall& call, u32 self, u32 /*cmd*/) {
  return Ivar<u32>(call.cpu, self, kGameViewController, "_glView").Load(call.cpu);
}

// Struct results come back through the caller's buffer (r0), the receiver in r1.
void GetSurfaceConfig(GuestCall& call, GuestPtr<GuestSurfaceConfig> out, u32 self, u32 /*cmd*/) {
  out.Store(call.cpu, SurfaceIvar(call.cpu, self).Load(call.cpu));
}

void SetSurfaceConfig(GuestCall& call, u32 self, u32 /*cmd*/, GuestSurfaceConfig config) {
  SurfaceIvar(call.cpu, self).Store(call.cpu, config);
}

}  // namespace

void AddApplication(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  using guestkit::ClassRef;
  b.AddClass(kAppController, ClassRef::Import("NSObject"))
      .Ivar("_controller", 4)
      .Ivar("_window", 8)
      .Ivar("_glView", 12)
      .Ivar("iTunesURL", 16)
      .InstanceSize(20)
      .InstanceMethod("application:didFinishLaunchingWithOptions:",
                      GuestFunction<&DidFinishLaunching>)
      .InstanceMethod("update", GuestFunction<&Update>)
      .InstanceMethod("draw", GuestFunction<&Draw>)
      .InstanceMethod("dummy:", GuestFunction<&DoNothingWith>)
      .InstanceMethod("applicationWillResignActive:", GuestFunction<&WillResignActive>)
      .InstanceMethod("applicationDidBecomeActive:", GuestFunction<&DidBecomeActive>)
      .InstanceMethod("applicationDidEnterBackground:", GuestFunction<&DidEnterBackground>)
      .InstanceMethod("applicationWillEnterForeground:", GuestFunction<&WillEnterForeground>)
      .InstanceMethod("applicationWillTerminate:", GuestFunction<&WillTerminate>)
      .InstanceMethod("dealloc", GuestFunction<&Dealloc>)
      .InstanceMethod("application:handleOpenURL:", GuestFunction<&HandleOpenURL>)
      .InstanceMethod("application:openURL:sourceApplication:annotation:",
                      GuestFunction<&OpenURL>)
      .InstanceMethod("application:didRegisterForRemoteNotificationsWithDeviceToken:",
                      GuestFunction<&DidRegisterForRemoteNotifications>)
      .InstanceMethod("application:didFailToRegisterForRemoteNotificationsWithError:",
                      GuestFunction<&DidFailToRegisterForRemoteNotifications>)
      .InstanceMethod("application:didReceiveRemoteNotification:",
                      GuestFunction<&DidReceiveRemoteNotification>)
      .InstanceMethod("didRotate:", GuestFunction<&DidRotate>)
      .InstanceMethod("openExternalURL:", GuestFunction<&OpenExternalURL>)
      .InstanceMethod("gameViewController", GuestFunction<&GameViewControllerOf>)
      .InstanceMethod("isGameCenterAvailable", GuestFunction<&IsGameCenterAvailable>)
      .InstanceMethod("resetOnlineAchievements", GuestFunction<&ResetOnlineAchievements>)
      .InstanceMethod("authenticateLocalPlayer", GuestFunction<&DoNothing>)
      .InstanceMethod("registerForAuthenticationNotification", GuestFunction<&DoNothing>)
      .InstanceMethod("leaderboardViewControllerDidFinish:", GuestFunction<&DismissPresented>)
      .InstanceMethod("friendRequestComposeViewControllerDidFinish:",
                      GuestFunction<&DismissPresented>);
  b.AddClass(kGameViewController, ClassRef::Import("UIViewController"))
      .Ivar("_glView", 4)
      .Ivar("surfaceConfig", 8, 8)
      .InstanceSize(16)
      .InstanceMethod("loadView", GuestFunction<&LoadView>)
      .InstanceMethod("viewDidLoad", GuestFunction<&DoNothing>)
      .InstanceMethod("shouldAutorotateToInterfaceOrientation:", GuestFunction<&ShouldAutorotate>)
      .InstanceMethod("glView", GuestFunction<&GlViewOfController>)
      .InstanceMethod("surfaceConfig", GuestFunction<&GetSurfaceConfig>)
      .InstanceMethod("setSurfaceConfig:", GuestFunction<&SetSurfaceConfig>);
  guest::engine::AddEngineViews(b, image);
  // The device services' guest classes, which the engine reaches through its platform.
  guest::text_input::AddKeyInput(b, image);
  guest::dialog::AddAlertViewDelegate(b, image);
  guest::http::AddHTTPClasses(b, image);
  for (const char* text :
       {kLaunchImagePad, kLaunchImagePhone, kLaunchImagePhoneRetina, kRemoteNotificationKey,
        "UIDeviceOrientationDidChangeNotification", "GKLocalPlayer"})
    b.AddConstantString(text);
  b.AddCString(kCouldNotInitGame);
}

ostrel::Game* ControllerGame(uint32_t controller) { return StateOf(controller).game.get(); }
ostrel::GameConfig* ControllerConfig(uint32_t controller) {
  return StateOf(controller).config.get();
}
bool ControllerInitialized(uint32_t controller) { return StateOf(controller).initialized; }
bool ControllerActive(uint32_t controller) { return StateOf(controller).active; }
bool ControllerDispatchesTouches(uint32_t controller) {
  return StateOf(controller).touches != nullptr;
}
uint32_t ControllerSplashView(uint32_t controller) { return StateOf(controller).splashView; }

}  // namespace guest::app

// The demo guest: the application controller that the boot launches, a root view controller,
// a static initialiser and the guest's main, written as guest code; the controller shows the
// engine's touch view (guest/engine). Every function has the guest calling convention and
// reaches the emulated frameworks only through message sends and its imports
// (UIApplicationMain), as translated guest code does.
//
//   int main(int argc, char** argv) {
//     NSAutoreleasePool* pool = [NSAutoreleasePool new];
//     UIApplicationMain(argc, argv, nil, @"AppController");
//     [pool release];
//     return 0;
//   }
//
//   @interface AppController : NSObject <UIApplicationDelegate> {
//     UIWindow* _window; EAGLTouchScreenView* _view;
//   }
//   + (void)load;
//   - (BOOL)application:didFinishLaunchingWithOptions:   window, root controller, GL view,
//                                                         display-text resources, shown
//   - (void)applicationDidBecomeActive:                  [_view startAnimation]
//   - (void)applicationWillTerminate:                    the game and its resources end
//   - (void)update                                       the display link's frame: the game
//                                                         that the engine registered
//   @end
//
//   @interface DemoViewController : UIViewController
//   - (void)viewDidLoad;  - (void)viewDidAppear:(BOOL)animated;
//   @end
#include <spdlog/spdlog.h>

#include <cstdint>

#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "guest/demo/demo_image.h"
#include "guest/engine/engine_frame.h"
#include "guest/engine/engine_views.h"
#include "guest/dialog/alert_view_delegate.h"
#include "guest/text_input/key_input.h"

namespace guest_demo {

namespace {

using guestkit::AnyArgs;
using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::Send;
using u32 = uint32_t;

// ---- the static initialiser ----

void StaticInitialiser(AnyArgs) { spdlog::info("[guest] static initialiser"); }

// ---- AppController ----

void AppControllerLoad(u32 /*self*/, u32 /*cmd*/) { spdlog::info("[guest] +[AppController load]"); }

bool AppControllerDidFinishLaunching(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/,
                                     u32 /*options*/) {
  CpuState* cpu = call.cpu;
  const u32 screen = Send(cpu, ClassRef("UIScreen"), "mainScreen");
  const guestkit::GuestRect bounds =
      guestkit::SendStret<guestkit::GuestRect>(cpu, screen, "bounds");
  const float scale = Send<float>(cpu, screen, "scale");
  spdlog::info(
      "[guest] -[AppController application:didFinishLaunchingWithOptions:] screen {}x{} at scale "
      "{}",
      bounds.width, bounds.height, scale);

  const u32 window = Send(cpu, Send(cpu, ClassRef("UIWindow"), "alloc"), "init");
  Ivar<u32>(cpu, self, "AppController", "_window").Store(cpu, window);  // _window = window
  const u32 controller =
      Send(cpu, Send(cpu, Image().ClassAddress("DemoViewController"), "alloc"), "init");
  Send<void>(cpu, window, "setRootViewController:", controller);
  // The display link of the engine's view calls -update on this controller.
  guest_engine::SetApplicationController(cpu, self);
  // The engine's touch view covers the screen: RGBA8 colour, no depth buffer.
  const u32 view = Send(cpu, Send(cpu, Image().ClassAddress(guest_engine::kTouchView), "alloc"),
                        "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:",
                        guestkit::GuestRect{0, 0, bounds.width, bounds.height},
                        guest_engine::kGlRGBA8, 0u, false);
  if (view == 0) spdlog::error("[guest] the touch view has no surface");
  // The view's context is current: the display-text resources are made now.
  if (view != 0) guest_engine::FrameOf(self).loadDisplayText(cpu);
  Ivar<u32>(cpu, self, "AppController", "_view").Store(cpu, view);
  Send<void>(cpu, window, "addSubview:", view);
  Send<void>(cpu, window, "makeKeyAndVisible");
  return true;
}

// - (void)update: the display link's step, one frame of the game.
// The frame state (the game, its resources, the touch manager) is the instance's own.
void AppControllerUpdate(GuestCall& call, u32 self, u32 /*cmd*/) {
  guest_engine::FrameOf(self).run(
      call.cpu, Ivar<u32>(call.cpu, self, "AppController", "_view").Load(call.cpu));
}

// - (void)applicationWillTerminate: the game ends and its GL resources go.
void AppControllerWillTerminate(u32 self, u32 /*cmd*/, u32 /*application*/) {
  guest_engine::ReleaseFrame(self);
}

// The animation starts whenever the application becomes active (a running one goes on).
void AppControllerDidBecomeActive(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*application*/) {
  spdlog::info("[guest] -[AppController applicationDidBecomeActive:]");
  Send<void>(call.cpu, Ivar<u32>(call.cpu, self, "AppController", "_view").Load(call.cpu),
             "startAnimation");
}

// ---- DemoViewController ----

void DemoViewControllerViewDidLoad(u32 /*self*/, u32 /*cmd*/) {
  spdlog::info("[guest] -[DemoViewController viewDidLoad]");
}

void DemoViewControllerViewDidAppear(u32 /*self*/, u32 /*cmd*/, bool animated) {
  spdlog::info("[guest] -[DemoViewController viewDidAppear:] animated={}", animated);
}

// ---- main ----

int32_t Main(GuestCall& call, int32_t argc, u32 argv) {
  CpuState* cpu = call.cpu;
  const u32 pool = Send(cpu, ClassRef("NSAutoreleasePool"), "new");
  static const guestkit::HostFunction ui_application_main =
      guestkit::FindImport("UIApplicationMain");
  guestkit::CallImport(cpu, ui_application_main, argc, argv, 0u,
                       Image().ConstantStringAddress("AppController"));
  Send<void>(cpu, pool, "release");
  return 0;
}

guestkit::BuiltImage MakeImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("AppController", ClassRef::Import("NSObject"))
      .Ivar("_window", 4)
      .Ivar("_view", 8)
      .ClassMethod("load", GuestFunction<&AppControllerLoad>)
      .InstanceMethod("update", GuestFunction<&AppControllerUpdate>)
      .InstanceMethod("application:didFinishLaunchingWithOptions:",
                      GuestFunction<&AppControllerDidFinishLaunching>)
      .InstanceMethod("applicationDidBecomeActive:", GuestFunction<&AppControllerDidBecomeActive>)
      .InstanceMethod("applicationWillTerminate:", GuestFunction<&AppControllerWillTerminate>);
  b.AddClass("DemoViewController", ClassRef::Import("UIViewController"))
      .InstanceMethod("viewDidLoad", GuestFunction<&DemoViewControllerViewDidLoad>)
      .InstanceMethod("viewDidAppear:", GuestFunction<&DemoViewControllerViewDidAppear>);
  guest_engine::AddEngineViews(b, &Image);
  guest_text_input::AddKeyInput(b, &Image);
  guest_dialog::AddAlertViewDelegate(b, &Image);
  b.AddConstantString("AppController");
  b.AddInitializers({GuestFunction<&StaticInitialiser>});
  b.SetMain(GuestFunction<&Main>);
  return b.Build();
}

// Registered before the program entry, kept for the life of the process.
const guestkit::BuiltImage& kImage = guestkit::RegisterAtStartup(MakeImage());

}  // namespace

const guestkit::BuiltImage& Image() { return kImage; }

}  // namespace guest_demo

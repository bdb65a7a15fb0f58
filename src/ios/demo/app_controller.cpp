// The demo guest: the application controller that the boot launches, a root view controller,
// the GL view that draws and is touched (gl_view.cpp), a static initialiser and the guest's
// main, written as guest code. Every function has the guest calling convention and reaches the
// emulated frameworks only through message sends and its imports (UIApplicationMain, the GL
// functions), as translated guest code does.
//
//   int main(int argc, char** argv) {
//     NSAutoreleasePool* pool = [NSAutoreleasePool new];
//     UIApplicationMain(argc, argv, nil, @"AppController");
//     [pool release];
//     return 0;
//   }
//
//   @interface AppController : NSObject <UIApplicationDelegate> { UIWindow* _window; }
//   + (void)load;
//   - (BOOL)application:didFinishLaunchingWithOptions:   window, root controller, GL view,
//                                                         shown
//   - (void)applicationDidBecomeActive:
//   @end
//
//   @interface DemoViewController : UIViewController
//   - (void)viewDidLoad;  - (void)viewDidAppear:(BOOL)animated;
//   @end
#include <cstdint>

#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/log.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/boot.h"
#include "src/ios/demo/demo_image.h"

namespace guest_demo {

namespace {

using armv7re::CpuState;
using armv7re::Lo;
using armv7re::Pack;
using guestkit::Send;
using u32 = uint32_t;

// ---- the static initialiser ----

uint64_t StaticInitialiser(uint64_t, uint64_t, CpuState*) {
  spdlog::info("[guest] static initialiser");
  return 0;
}

// ---- AppController ----

uint64_t AppControllerLoad(uint64_t r0r1, uint64_t, CpuState*) {
  spdlog::info("[guest] +[AppController load]");
  return r0r1;
}

uint64_t AppControllerDidFinishLaunching(uint64_t r0r1, uint64_t, CpuState* cpu) {
  const u32 self = Lo(r0r1);
  const u32 screen = Send(cpu, ClassRef("UIScreen"), "mainScreen");
  const emu2::GuestRect bounds = guestkit::SendStret<emu2::GuestRect>(cpu, screen, "bounds");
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
  // The GL view covers the screen; it draws from its display link and takes the touches.
  const u32 view = MakeGLView(cpu, emu2::GuestRect{0, 0, bounds.width, bounds.height});
  Send<void>(cpu, window, "addSubview:", view);
  Send<void>(cpu, window, "makeKeyAndVisible");
  return Pack(1, 0);  // YES
}

uint64_t AppControllerDidBecomeActive(uint64_t r0r1, uint64_t, CpuState*) {
  spdlog::info("[guest] -[AppController applicationDidBecomeActive:]");
  return r0r1;
}

// ---- DemoViewController ----

uint64_t DemoViewControllerViewDidLoad(uint64_t r0r1, uint64_t, CpuState*) {
  spdlog::info("[guest] -[DemoViewController viewDidLoad]");
  return r0r1;
}

uint64_t DemoViewControllerViewDidAppear(uint64_t r0r1, uint64_t r2r3, CpuState*) {
  spdlog::info("[guest] -[DemoViewController viewDidAppear:] animated={}", Lo(r2r3) != 0);
  return r0r1;
}

// ---- main ----

uint64_t Main(uint64_t r0r1, uint64_t, CpuState* cpu) {
  const u32 pool = Send(cpu, ClassRef("NSAutoreleasePool"), "new");
  const u32 delegate_name = Image().ConstantStringAddress("AppController");
  emu2::UIApplicationMainImport(r0r1, Pack(0, delegate_name), cpu);
  Send<void>(cpu, pool, "release");
  return Pack(0, 0);
}

guestkit::BuiltImage MakeImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("AppController", ClassRef::Import("NSObject"))
      .Ivar("_window", 4)
      .ClassMethod("load", &AppControllerLoad)
      .InstanceMethod("application:didFinishLaunchingWithOptions:",
                      &AppControllerDidFinishLaunching)
      .InstanceMethod("applicationDidBecomeActive:", &AppControllerDidBecomeActive);
  b.AddClass("DemoViewController", ClassRef::Import("UIViewController"))
      .InstanceMethod("viewDidLoad", &DemoViewControllerViewDidLoad)
      .InstanceMethod("viewDidAppear:", &DemoViewControllerViewDidAppear);
  AddGLView(b);
  b.AddConstantString("AppController");
  b.AddInitializers({&StaticInitialiser});
  b.SetMain(&Main);
  return b.Build();
}

// Registered before the program entry, kept for the life of the process.
const guestkit::BuiltImage& kImage = guestkit::RegisterAtStartup(MakeImage());

}  // namespace

const guestkit::BuiltImage& Image() { return kImage; }

}  // namespace guest_demo

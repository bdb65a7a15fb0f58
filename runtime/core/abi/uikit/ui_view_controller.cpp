// UIViewController, and the two UIWindow messages that give a window its root view controller
// and show it. Showing the window is the one piece of view-controller life the guest relies on:
// the root controller then receives its load and appearance messages, as queued guest calls.
// Nothing here touches the host's own window, which belongs to the application shell.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 SetRootViewController(Emulator& emulator, u32 self, u32 cmd, u32 controller);
u32 MakeKeyAndVisible(Emulator& emulator, u32 self, u32 cmd);

constexpr HostMethodRow kUIWindowControllerMethods[] = {
    {"UIWindow", MethodSide::kInstance,
     "setRootViewController:", HostMethod<&SetRootViewController>},
    {"UIWindow", MethodSide::kInstance, "makeKeyAndVisible", HostMethod<&MakeKeyAndVisible>},
};

u32 Alloc(Emulator& emulator, u32 self, u32 cmd);
u32 Init(u32 self, u32 cmd);
u32 ControllerView(Emulator& emulator, u32 self, u32 cmd);
u32 SetView(Emulator& emulator, u32 self, u32 cmd, u32 view);
u32 ShouldAutorotate(u32 self, u32 cmd, u32 orientation);
u32 SupportedInterfaceOrientations(u32 self, u32 cmd);

constexpr const char* kController = "UIViewController";
constexpr HostMethodRow kUIViewControllerMethods[] = {
    {kController, MethodSide::kClass, "alloc", HostMethod<&Alloc>},
    {kController, MethodSide::kInstance, "init", HostMethod<&Init>},
    {kController, MethodSide::kInstance, "view", HostMethod<&ControllerView>},
    {kController, MethodSide::kInstance, "setView:", HostMethod<&SetView>},
    {kController, MethodSide::kInstance, "loadView", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "viewDidLoad", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "viewWillAppear:", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "viewDidAppear:", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "viewWillDisappear:", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "viewDidDisappear:", HostMethod<&Inert>},
    {kController, MethodSide::kInstance, "setWantsFullScreenLayout:", HostMethod<&Inert>},
    {kController, MethodSide::kInstance,
     "shouldAutorotateToInterfaceOrientation:", HostMethod<&ShouldAutorotate>},
    {kController, MethodSide::kInstance, "supportedInterfaceOrientations",
     HostMethod<&SupportedInterfaceOrientations>},
};

// ---- UIWindow ----

u32 SetRootViewController(Emulator& emulator, u32 self, u32, u32 controller) {
  UIKitStateOf(emulator).root_view_controller = controller;
  if (UIKitHost* host = emulator.uikit_host())
    host->OnSetRootViewController(emulator, self, controller);
  return 0;
}

// The root controller's life as the guest sees it when its window appears, in this order; only
// the messages it implements in guest code are queued (the inherited ones do nothing). The
// third argument is NO: the appearance is not animated.
constexpr std::string_view kLifeCycle[] = {"loadView", "viewDidLoad",
                                           "viewWillAppear:", "viewDidAppear:"};

u32 MakeKeyAndVisible(Emulator& emulator, u32 self, u32) {
  if (UIKitHost* host = emulator.uikit_host()) host->OnMakeKeyAndVisible(emulator, self);
  const u32 controller = UIKitStateOf(emulator).root_view_controller;
  if (controller == 0) return 0;
  for (std::string_view selector : kLifeCycle) {
    const std::optional<u32> imp = emulator.objc_runtime().FindGuestImp(controller, selector);
    if (!imp) continue;
    const u32 args[3] = {controller, InternSelector(emulator, selector.data(), selector.size()), 0};
    PostGuestCall(emulator, *imp, args, 3, "VC-lifecycle");
  }
  return 0;
}

// ---- UIViewController ----

u32 Alloc(Emulator& emulator, u32 self, u32) { return NewObjectOfAtLeast(emulator, self, 64); }

u32 Init(u32 self, u32) { return self; }

u32 ControllerView(Emulator& emulator, u32 self, u32) { return ViewOfController(emulator, self); }

u32 SetView(Emulator& emulator, u32 self, u32, u32 view) {
  SetViewOfController(emulator, self, view);
  return 0;
}

// Every orientation.
u32 ShouldAutorotate(u32, u32, u32) { return 1; }

u32 SupportedInterfaceOrientations(u32, u32) { return 2; }

}  // namespace

void RegisterUIWindowControllerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIWindowControllerMethods);
}

void RegisterUIViewControllerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIViewControllerMethods);
}

}  // namespace emu2

// UIApplication: the one shared application object, the application delegate, and the status
// bar, idle timer, URL, notification and background-task questions, answered by the UIKit host.
#include <cstdint>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// Each handler receives the receiver and the selector ahead of any message arguments, and returns
// the value the guest's message send gets back. They are declared here so the table below can name
// them before their bodies.
u32 SharedApplication(Emulator& emulator, u32 self, u32 cmd);
u32 Delegate(Emulator& emulator, u32 self, u32 cmd);
u32 SetDelegate(Emulator& emulator, u32 self, u32 cmd, u32 delegate);
u32 SetStatusBarHidden(Emulator& emulator, u32 self, u32 cmd, u32 hidden);
u32 SetIdleTimerDisabled(Emulator& emulator, u32 self, u32 cmd, u32 disabled);
u32 SetStatusBarOrientation(Emulator& emulator, u32 self, u32 cmd, u32 orientation);
u32 SetStatusBarOrientationAnimated(Emulator& emulator, u32 self, u32 cmd, u32 orientation,
                                    u32 animated);
u32 SetStatusBarStyle(Emulator& emulator, u32 self, u32 cmd, u32 style);
u32 StatusBarOrientation(Emulator& emulator, u32 self, u32 cmd);
u32 KeyWindow(Emulator& emulator, u32 self, u32 cmd);
u32 BeginIgnoringInteractionEvents(Emulator& emulator, u32 self, u32 cmd);
u32 EndIgnoringInteractionEvents(Emulator& emulator, u32 self, u32 cmd);
u32 SetNetworkActivityIndicatorVisible(Emulator& emulator, u32 self, u32 cmd, u32 visible);
u32 ApplicationState(Emulator& emulator, u32 self, u32 cmd);
u32 OpenURL(Emulator& emulator, u32 self, u32 cmd, u32 url);
u32 CanOpenURL(Emulator& emulator, u32 self, u32 cmd, u32 url);
u32 RegisterForRemoteNotifications(Emulator& emulator, u32 self, u32 cmd);
u32 RegisterForRemoteNotificationTypes(Emulator& emulator, u32 self, u32 cmd, u32 types);
u32 BeginBackgroundTask(Emulator& emulator, u32 self, u32 cmd, u32 expiration_handler);
u32 EndBackgroundTask(Emulator& emulator, u32 self, u32 cmd, u32 task);

// The class that every row of the table below is registered on.
constexpr const char* kApp = "UIApplication";
// Each row maps one selector on the class or instance side to its handler.
// registerUserNotificationSettings: has no handler of its own and goes to the shared Inert
// handler, so the guest's call is accepted and does nothing.
constexpr HostMethodRow kUIApplicationMethods[] = {
    {kApp, MethodSide::kClass, "sharedApplication", HostMethod<&SharedApplication>},
    {kApp, MethodSide::kInstance, "delegate", HostMethod<&Delegate>},
    {kApp, MethodSide::kInstance, "setDelegate:", HostMethod<&SetDelegate>},
    {kApp, MethodSide::kInstance, "setStatusBarHidden:", HostMethod<&SetStatusBarHidden>},
    {kApp, MethodSide::kInstance, "setIdleTimerDisabled:", HostMethod<&SetIdleTimerDisabled>},
    {kApp, MethodSide::kInstance, "setStatusBarOrientation:", HostMethod<&SetStatusBarOrientation>},
    {kApp, MethodSide::kInstance,
     "setStatusBarOrientation:animated:", HostMethod<&SetStatusBarOrientationAnimated>},
    {kApp, MethodSide::kInstance, "setStatusBarStyle:", HostMethod<&SetStatusBarStyle>},
    {kApp, MethodSide::kInstance, "statusBarOrientation", HostMethod<&StatusBarOrientation>},
    {kApp, MethodSide::kInstance, "keyWindow", HostMethod<&KeyWindow>},
    {kApp, MethodSide::kInstance, "beginIgnoringInteractionEvents",
     HostMethod<&BeginIgnoringInteractionEvents>},
    {kApp, MethodSide::kInstance, "endIgnoringInteractionEvents",
     HostMethod<&EndIgnoringInteractionEvents>},
    {kApp, MethodSide::kInstance,
     "setNetworkActivityIndicatorVisible:", HostMethod<&SetNetworkActivityIndicatorVisible>},
    {kApp, MethodSide::kInstance, "applicationState", HostMethod<&ApplicationState>},
    {kApp, MethodSide::kInstance, "openURL:", HostMethod<&OpenURL>},
    {kApp, MethodSide::kInstance, "canOpenURL:", HostMethod<&CanOpenURL>},
    {kApp, MethodSide::kInstance, "registerForRemoteNotifications",
     HostMethod<&RegisterForRemoteNotifications>},
    {kApp, MethodSide::kInstance,
     "registerForRemoteNotificationTypes:", HostMethod<&RegisterForRemoteNotificationTypes>},
    {kApp, MethodSide::kInstance, "registerUserNotificationSettings:", HostMethod<&Inert>},
    {kApp, MethodSide::kInstance,
     "beginBackgroundTaskWithExpirationHandler:", HostMethod<&BeginBackgroundTask>},
    {kApp, MethodSide::kInstance, "endBackgroundTask:", HostMethod<&EndBackgroundTask>},
};

// The first caller's class gives the object its class; every later call answers the same one.
u32 SharedApplication(Emulator& emulator, u32 self, u32) {
  // RememberObject keeps the object in the application slot of the UIKit state and calls the
  // lambda only to create it. Here self is the class the message was sent to, and the new object
  // is given at least 64 bytes.
  return RememberObject(emulator, &UIKitState::application,
                        [&] { return NewObjectOfAtLeast(emulator, self, 64); });
}

// Answers whatever setDelegate: last stored, or 0 if it was never called; the host is not asked.
u32 Delegate(Emulator& emulator, u32, u32) { return UIKitStateOf(emulator).delegate; }

u32 SetDelegate(Emulator& emulator, u32, u32, u32 delegate) {
  // The delegate is stored before the host check, so delegate still answers it when no UIKit host
  // is attached.
  UIKitStateOf(emulator).delegate = delegate;
  // With a host attached, it is told of every new delegate, including a repeated or nil one.
  if (UIKitHost* host = emulator.uikit_host()) host->OnSetDelegate(emulator, delegate);
  return 0;
}

u32 SetStatusBarHidden(Emulator& emulator, u32, u32, u32 hidden) {
  // Any nonzero BOOL counts as true; with no host the request is dropped and the guest still gets
  // 0.
  if (UIKitHost* host = emulator.uikit_host()) host->SetStatusBarHidden(hidden != 0);
  return 0;
}

u32 SetIdleTimerDisabled(Emulator& emulator, u32, u32, u32 disabled) {
  // The same pattern as the status bar setter: the host decides what disabling the idle timer
  // means.
  if (UIKitHost* host = emulator.uikit_host()) host->SetIdleTimerDisabled(disabled != 0);
  return 0;
}

u32 SetStatusBarOrientation(Emulator& emulator, u32, u32, u32 orientation) {
  // The plain setter shares the host call with the animated variant below and always passes false.
  if (UIKitHost* host = emulator.uikit_host()) host->SetStatusBarOrientation(orientation, false);
  return 0;
}

u32 SetStatusBarOrientationAnimated(Emulator& emulator, u32, u32, u32 orientation, u32 animated) {
  // A nonzero animated flag counts as true; the orientation value reaches the host unchanged.
  if (UIKitHost* host = emulator.uikit_host())
    host->SetStatusBarOrientation(orientation, animated != 0);
  return 0;
}

u32 SetStatusBarStyle(Emulator& emulator, u32, u32, u32 style) {
  // The style number reaches the host unchanged.
  if (UIKitHost* host = emulator.uikit_host()) host->SetStatusBarStyle(style);
  return 0;
}

u32 StatusBarOrientation(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // Without a host the orientation reads as 0.
  return host ? host->StatusBarOrientation() : 0;
}

u32 KeyWindow(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // The key window comes from the host; without one the guest gets nil.
  return host ? host->KeyWindow() : 0;
}

u32 BeginIgnoringInteractionEvents(Emulator& emulator, u32, u32) {
  // The begin and end calls are passed to the host one by one, and whether they nest is up to the
  // host.
  if (UIKitHost* host = emulator.uikit_host()) host->BeginIgnoringInteractionEvents();
  return 0;
}

u32 EndIgnoringInteractionEvents(Emulator& emulator, u32, u32) {
  if (UIKitHost* host = emulator.uikit_host()) host->EndIgnoringInteractionEvents();
  return 0;
}

u32 SetNetworkActivityIndicatorVisible(Emulator& emulator, u32, u32, u32 visible) {
  // A nonzero flag counts as visible.
  if (UIKitHost* host = emulator.uikit_host())
    host->SetNetworkActivityIndicatorVisible(visible != 0);
  return 0;
}

u32 ApplicationState(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // The host supplies the state number; without a host it is 0.
  return host ? host->ApplicationState() : 0;
}

// The host opens nothing; the guest gets its answer.
u32 OpenURL(Emulator& emulator, u32, u32, u32 url) {
  UIKitHost* host = emulator.uikit_host();
  // The host's bool becomes the guest's BOOL: 1 for YES, 0 for NO. Without a host the answer is
  // NO.
  return host && host->OpenURL(emulator, url) ? 1 : 0;
}

u32 CanOpenURL(Emulator& emulator, u32, u32, u32 url) {
  UIKitHost* host = emulator.uikit_host();
  // The same conversion as openURL:, so with no host every URL reads as unopenable.
  return host && host->CanOpenURL(emulator, url) ? 1 : 0;
}

u32 RegisterForRemoteNotifications(Emulator& emulator, u32, u32) {
  // The host gets the emulator, so it can act on the guest's side.
  if (UIKitHost* host = emulator.uikit_host()) host->RegisterForRemoteNotifications(emulator);
  return 0;
}

// The notification types are not used.
u32 RegisterForRemoteNotificationTypes(Emulator& emulator, u32 self, u32 cmd, u32 /*types*/) {
  // Forwards self and cmd unchanged, so both selectors reach the host through one path.
  return RegisterForRemoteNotifications(emulator, self, cmd);
}

// The expiration handler block is never called.
u32 BeginBackgroundTask(Emulator& emulator, u32, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // The task identifier comes from the host; without one it is 0.
  return host ? host->BeginBackgroundTask(emulator) : 0;
}

u32 EndBackgroundTask(Emulator& emulator, u32, u32, u32 task) {
  // The task identifier the guest passes back reaches the host unchanged, even when it is 0.
  if (UIKitHost* host = emulator.uikit_host()) host->EndBackgroundTask(emulator, task);
  return 0;
}

}  // namespace

void RegisterUIApplicationHandlers(ObjcRuntime& runtime) {
  // Installs every row of the table above on the runtime.
  RegisterHostMethods(runtime, kUIApplicationMethods);
}

// Registers UIDevice, UIScreen and UIApplication together, in that order.
void RegisterApplicationGroupHandlers(ObjcRuntime& runtime) {
  RegisterUIDeviceHandlers(runtime);
  RegisterUIScreenHandlers(runtime);
  RegisterUIApplicationHandlers(runtime);
}

}  // namespace emu2

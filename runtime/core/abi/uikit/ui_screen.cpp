// UIScreen: the main screen, whose size is the game size that the UIKit host fixed, at the
// host's screen scale and frame rate.
#include <cstdint>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// Declared ahead so the table below can name them; bounds and applicationFrame share one handler.
u32 MainScreen(Emulator& emulator, u32 self, u32 cmd);
float ScreenScale(Emulator& emulator, u32 self, u32 cmd);
int32_t MaximumFramesPerSecond(Emulator& emulator, u32 self, u32 cmd);
GuestRect ScreenBounds(Emulator& emulator, u32 self, u32 cmd);  // also applicationFrame
GuestRect NativeBounds(Emulator& emulator, u32 self, u32 cmd);

constexpr const char* kScreen = "UIScreen";
// Both bounds and applicationFrame go to ScreenBounds, so the application frame sets aside no room
// for a status bar.
constexpr HostMethodRow kUIScreenMethods[] = {
    {kScreen, MethodSide::kClass, "mainScreen", HostMethod<&MainScreen>},
    {kScreen, MethodSide::kInstance, "scale", HostMethod<&ScreenScale>},
    {kScreen, MethodSide::kInstance, "maximumFramesPerSecond", HostMethod<&MaximumFramesPerSecond>},
    {kScreen, MethodSide::kInstance, "bounds", HostMethod<&ScreenBounds>},
    {kScreen, MethodSide::kInstance, "applicationFrame", HostMethod<&ScreenBounds>},
    {kScreen, MethodSide::kInstance, "nativeBounds", HostMethod<&NativeBounds>},
};

u32 MainScreen(Emulator& emulator, u32 self, u32) {
  // The main screen is made once in the screen slot of the UIKit state, as an object of at least
  // 96 bytes of the receiving class, and then answered on every later call.
  return RememberObject(emulator, &UIKitState::screen,
                        [&] { return NewObjectOfAtLeast(emulator, self, 96); });
}

float ScreenScale(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // Without a host the scale is 0.0, while UIImage's scale answers 1.0 in that case.
  return host ? host->ScreenScale() : 0.0f;
}

int32_t MaximumFramesPerSecond(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // Without a host the rate is 0.
  return host ? host->MaxFramesPerSecond() : 0;
}

// Written to the caller's buffer by the struct-returning send (nothing without one).
GuestRect ScreenBounds(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  // With no host every field is 0.
  if (host == nullptr) return GuestRect{0, 0, 0, 0};
  // The origin is always 0,0 and the size is the host's game size in points.
  return GuestRect{0, 0, host->GameWidth(), host->GameHeight()};
}

GuestRect NativeBounds(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  if (host == nullptr) return GuestRect{0, 0, 0, 0};
  // Pixel size is the point size times the scale: at a scale of 2.0, a game size of 480 by 320
  // gives native bounds of 960 by 640.
  const float s = host->ScreenScale();
  return GuestRect{0, 0, s * host->GameWidth(), s * host->GameHeight()};
}

}  // namespace

void RegisterUIScreenHandlers(ObjcRuntime& runtime) {
  // Installs the table's six rows on the runtime.
  RegisterHostMethods(runtime, kUIScreenMethods);
}

}  // namespace emu2

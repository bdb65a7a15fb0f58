// UIColor: one placeholder colour. Colours only reach views that are never shown, so every
// named-colour constructor answers the same object, made by the first call with the class that
// call was sent to.
#include <cstdint>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/ui_view.h"
#include "runtime/core/abi/uikit/uikit_state.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 NamedColour(MethodCall& call, u32 self, u32 cmd);

constexpr HostMethodRow kUIColorMethods[] = {
    {"UIColor", MethodSide::kClass, "whiteColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "blackColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "clearColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "redColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "greenColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "blueColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "grayColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "yellowColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "lightGrayColor", HostMethod<&NamedColour>},
    {"UIColor", MethodSide::kClass, "darkGrayColor", HostMethod<&NamedColour>},
};

constexpr u32 kColourObjectSize = 64;

// The placeholder colour; 0 until made (a full heap leaves it 0 and a later call tries again).
u32 g_placeholder_colour = 0;

u32 NamedColour(MethodCall& call, u32 self, u32) {
  return RememberObject(g_placeholder_colour,
                        [&] { return NewObjectOfAtLeast(call.emulator, self, kColourObjectSize); });
}

}  // namespace

void RegisterUIColorHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIColorMethods);
}

uint32_t PlaceholderColour() {
  std::lock_guard lock(UIKitStateMutex());
  return g_placeholder_colour;
}

void ResetPlaceholderColourForTesting() {
  std::lock_guard lock(UIKitStateMutex());
  g_placeholder_colour = 0;
}

}  // namespace emu2

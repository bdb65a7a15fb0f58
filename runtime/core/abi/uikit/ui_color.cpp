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

// The placeholder colour is remembered in the UIKit state; a full heap leaves it 0 and a later
// call tries again.
u32 NamedColour(MethodCall& call, u32 self, u32) {
  UIKitState& state = UIKitStateOf(call.emulator);
  return RememberObject(state, state.placeholder_colour,
                        [&] { return NewObjectOfAtLeast(call.emulator, self, kColourObjectSize); });
}

}  // namespace

void RegisterUIColorHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIColorMethods);
}

uint32_t PlaceholderColour(Emulator& emulator) {
  UIKitState& state = UIKitStateOf(emulator);
  std::lock_guard lock(state.mutex);
  return state.placeholder_colour;
}

}  // namespace emu2

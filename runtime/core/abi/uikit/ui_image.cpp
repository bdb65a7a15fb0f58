// UIImage: placeholder images. The guest makes images for views that are never shown, so every
// constructor answers a fresh empty object without reading its argument, and an image stands
// for its own image reference.
#include <cstdint>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 NewImage(MethodCall& call, u32 self, u32 cmd, u32 source);  // the source is not read
template <typename... Args>
u32 ReturnSelf(u32 self, u32 cmd, Args...);  // the arguments are not read
float Scale(Emulator& emulator, u32 self, u32 cmd);

constexpr HostMethodRow kUIImageMethods[] = {
    {"UIImage", MethodSide::kClass, "imageNamed:", HostMethod<&NewImage>},
    {"UIImage", MethodSide::kClass, "imageWithContentsOfFile:", HostMethod<&NewImage>},
    {"UIImage", MethodSide::kClass, "imageWithCGImage:", HostMethod<&NewImage>},
    {"UIImage", MethodSide::kClass, "imageWithData:", HostMethod<&NewImage>},
    {"UIImage", MethodSide::kInstance, "initWithData:", HostMethod<&ReturnSelf<u32>>},
    {"UIImage", MethodSide::kInstance, "initWithContentsOfFile:", HostMethod<&ReturnSelf<u32>>},
    {"UIImage", MethodSide::kInstance, "CGImage", HostMethod<&ReturnSelf<>>},
    {"UIImage", MethodSide::kInstance, "scale", HostMethod<&Scale>},
};

constexpr u32 kImageObjectSize = 16;

// A new object on every call, of the receiving class (a guest subclass gets its own).
u32 NewImage(MethodCall& call, u32 self, u32, u32) {
  return NewObjectOfAtLeast(call.emulator, self, kImageObjectSize);
}

template <typename... Args>
u32 ReturnSelf(u32 self, u32, Args...) {
  return self;
}

// The screen's scale, as the float the method declares.
float Scale(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  return host != nullptr ? host->ScreenScale() : 1.0f;
}

}  // namespace

void RegisterUIImageHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIImageMethods);
}

}  // namespace emu2

// CALayer and CAEAGLLayer: the layer behind every view. The guest reads and writes three of its
// properties (the drawable properties that its GL view hands its CAEAGLLayer, the opaque flag
// and the bounds, whose size its GL view makes its surface from; setFrame: sets the size of the
// bounds); the appearance setters change nothing, since the host view does the showing. The GL
// backend, not the layer, owns the host drawable, so CAEAGLLayer answers exactly as CALayer does:
// both classes get the same rows. LayerForView, which makes the layers and picks their class, is in
// ca_eagl_layer.cpp.
#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

uint32_t SetDrawableProperties(Emulator& emulator, uint32_t self, uint32_t cmd,
                               uint32_t properties);
uint32_t DrawableProperties(Emulator& emulator, uint32_t self, uint32_t cmd);
uint32_t SetOpaque(Emulator& emulator, uint32_t self, uint32_t cmd, uint32_t opaque);
uint32_t IsOpaque(Emulator& emulator, uint32_t self, uint32_t cmd);
GuestRect Bounds(Emulator& emulator, uint32_t self, uint32_t cmd);
uint32_t SetBounds(Emulator& emulator, uint32_t self, uint32_t cmd, GuestRect bounds);
uint32_t SetFrame(Emulator& emulator, uint32_t self, uint32_t cmd, GuestRect frame);

// The rows of one layer class.
consteval std::array<HostMethodRow, 9> LayerMethods(std::string_view cls) {
  return {{
      {cls, MethodSide::kInstance, "setDrawableProperties:", HostMethod<&SetDrawableProperties>},
      {cls, MethodSide::kInstance, "drawableProperties", HostMethod<&DrawableProperties>},
      {cls, MethodSide::kInstance, "setOpaque:", HostMethod<&SetOpaque>},
      {cls, MethodSide::kInstance, "isOpaque", HostMethod<&IsOpaque>},
      {cls, MethodSide::kInstance, "setContentsScale:", HostMethod<&Inert>},
      {cls, MethodSide::kInstance, "setBackgroundColor:", HostMethod<&Inert>},
      {cls, MethodSide::kInstance, "setFrame:", HostMethod<&SetFrame>},
      {cls, MethodSide::kInstance, "setBounds:", HostMethod<&SetBounds>},
      {cls, MethodSide::kInstance, "bounds", HostMethod<&Bounds>},
  }};
}

constexpr auto kCALayerMethods = LayerMethods("CALayer");
constexpr auto kCAEAGLLayerMethods = LayerMethods("CAEAGLLayer");

// The fields live in the receiver's own bytes. Field addresses wrap like the guest CPU's, and a
// word at the very top of guest memory reaches into the guard tail (guest_memory.h), so no
// receiver reaches outside the reservation.

uint32_t SetDrawableProperties(Emulator& emulator, uint32_t self, uint32_t, uint32_t properties) {
  StoreU32(emulator.mem(), self + kLayerDrawablePropertiesOffset, properties);
  return 0;
}

uint32_t DrawableProperties(Emulator& emulator, uint32_t self, uint32_t) {
  return LoadU32(emulator.mem(), self + kLayerDrawablePropertiesOffset);
}

// Any non-zero word is YES.
uint32_t SetOpaque(Emulator& emulator, uint32_t self, uint32_t, uint32_t opaque) {
  StoreU32(emulator.mem(), self + kLayerOpaqueOffset, opaque != 0 ? 1u : 0u);
  return 0;
}

uint32_t IsOpaque(Emulator& emulator, uint32_t self, uint32_t) {
  return LoadU32(emulator.mem(), self + kLayerOpaqueOffset);
}

// Written to the caller's buffer by the struct-returning send.
GuestRect Bounds(Emulator& emulator, uint32_t self, uint32_t) {
  return LayerBounds(emulator, self);
}

uint32_t SetBounds(Emulator& emulator, uint32_t self, uint32_t, GuestRect bounds) {
  SetLayerBounds(emulator, self, bounds);
  return 0;
}

// The frame's size becomes the bounds' size; the origin of the bounds stays.
uint32_t SetFrame(Emulator& emulator, uint32_t self, uint32_t, GuestRect frame) {
  GuestRect bounds = LayerBounds(emulator, self);
  bounds.width = frame.width;
  bounds.height = frame.height;
  SetLayerBounds(emulator, self, bounds);
  return 0;
}

}  // namespace

GuestRect LayerBounds(Emulator& emulator, uint32_t layer) {
  if (layer == 0) return GuestRect{0, 0, 0, 0};
  return LoadGuest<GuestRect>(emulator.mem(), layer + kLayerBoundsOffset);
}

void SetLayerBounds(Emulator& emulator, uint32_t layer, GuestRect bounds) {
  if (layer == 0) return;
  StoreGuest<GuestRect>(emulator.mem(), layer + kLayerBoundsOffset, bounds);
}

// CALayer's rows first, then CAEAGLLayer's.
void RegisterLayerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kCALayerMethods);
  RegisterHostMethods(runtime, kCAEAGLLayerMethods);
}

}  // namespace emu2

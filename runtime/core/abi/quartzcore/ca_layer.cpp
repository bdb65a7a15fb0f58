// CALayer: the layer behind every view. The guest reads and writes two of its properties (the
// drawable properties that its GL view hands its CAEAGLLayer, and the opaque flag); the
// geometry and appearance setters change nothing, since the host view does the showing.
// CAEAGLLayer answers with the same handlers (ca_eagl_layer.cpp); LayerForView, which makes
// the layers and picks their class, is there too.
#include <cstdint>

#include "runtime/core/abi/libc/guest_bytes.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

using namespace layer_methods;

namespace {

constexpr const char* kLayer = "CALayer";
constexpr HostMethodRow kCALayerMethods[] = {
    {kLayer, MethodSide::kInstance, "setDrawableProperties:", HostMethod<&SetDrawableProperties>},
    {kLayer, MethodSide::kInstance, "drawableProperties", HostMethod<&DrawableProperties>},
    {kLayer, MethodSide::kInstance, "setOpaque:", HostMethod<&SetOpaque>},
    {kLayer, MethodSide::kInstance, "isOpaque", HostMethod<&IsOpaque>},
    {kLayer, MethodSide::kInstance, "setContentsScale:", HostMethod<&Nothing>},
    {kLayer, MethodSide::kInstance, "setBackgroundColor:", HostMethod<&Nothing>},
    {kLayer, MethodSide::kInstance, "setFrame:", HostMethod<&Nothing>},
    {kLayer, MethodSide::kInstance, "setBounds:", HostMethod<&Nothing>},
};

}  // namespace

namespace layer_methods {

// The fields live in the receiver's own bytes; an address near the top of guest memory wraps
// like the guest CPU's would, so no receiver reaches outside the reservation.

uint32_t SetDrawableProperties(Emulator& emulator, uint32_t self, uint32_t, uint32_t properties) {
  guest_bytes::Store32(emulator.mem(), self + kLayerDrawablePropertiesOffset, properties);
  return 0;
}

uint32_t DrawableProperties(Emulator& emulator, uint32_t self, uint32_t) {
  return guest_bytes::Load32(emulator.mem(), self + kLayerDrawablePropertiesOffset);
}

// Any non-zero word is YES.
uint32_t SetOpaque(Emulator& emulator, uint32_t self, uint32_t, uint32_t opaque) {
  guest_bytes::Store32(emulator.mem(), self + kLayerOpaqueOffset, opaque != 0 ? 1u : 0u);
  return 0;
}

uint32_t IsOpaque(Emulator& emulator, uint32_t self, uint32_t) {
  return guest_bytes::Load32(emulator.mem(), self + kLayerOpaqueOffset);
}

uint32_t Nothing(uint32_t, uint32_t) { return 0; }

}  // namespace layer_methods

void RegisterLayerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kCALayerMethods);
  RegisterEAGLLayerHandlers(runtime);
}

}  // namespace emu2

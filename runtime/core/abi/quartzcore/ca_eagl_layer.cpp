// CAEAGLLayer: the layer that the guest's GL view renders into. It answers exactly as CALayer
// does (ca_layer.cpp): the GL backend, not the layer, owns the host drawable, so the layer
// only keeps what the guest stores in it. LayerForView makes the layer of every view and
// decides between the two classes.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/core/abi/libc/guest_bytes.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

using namespace layer_methods;

namespace {

constexpr const char* kEAGLLayer = "CAEAGLLayer";
constexpr HostMethodRow kCAEAGLLayerMethods[] = {
    {kEAGLLayer, MethodSide::kInstance, "setDrawableProperties:", HostMethod<&SetDrawableProperties>},
    {kEAGLLayer, MethodSide::kInstance, "drawableProperties", HostMethod<&DrawableProperties>},
    {kEAGLLayer, MethodSide::kInstance, "setOpaque:", HostMethod<&SetOpaque>},
    {kEAGLLayer, MethodSide::kInstance, "isOpaque", HostMethod<&IsOpaque>},
    {kEAGLLayer, MethodSide::kInstance, "setContentsScale:", HostMethod<&Nothing>},
    {kEAGLLayer, MethodSide::kInstance, "setBackgroundColor:", HostMethod<&Nothing>},
    {kEAGLLayer, MethodSide::kInstance, "setFrame:", HostMethod<&Nothing>},
    {kEAGLLayer, MethodSide::kInstance, "setBounds:", HostMethod<&Nothing>},
};

// Whether a view's layer is a CAEAGLLayer: its own class's name (not a superclass's) contains
// "EAGL" anywhere, as the guest's GL view classes do.
bool HasEAGLLayer(Emulator& emulator, uint32_t view) {
  ObjcRuntime& runtime = emulator.objc_runtime();
  const uint32_t isa = runtime.Alias(guest_bytes::Load32(emulator.mem(), view));
  const std::optional<std::string> name = runtime.ClassName(isa);
  return name && name->find("EAGL") != std::string::npos;
}

}  // namespace

uint32_t LayerForView(Emulator& emulator, uint32_t view) {
  if (view == 0) return 0;
  QuartzCoreState& state = CurrentQuartzCoreState();
  std::lock_guard lock(state.mutex);
  if (auto it = state.layers.find(view); it != state.layers.end()) return it->second;

  const uint32_t cls =
      emulator.objc_runtime().GetOrCreateClass(HasEAGLLayer(emulator, view) ? kEAGLLayer : "CALayer");
  if (cls == 0) return 0;
  const uint32_t layer = NewObjectOfAtLeast(emulator, cls, kLayerObjectSize);
  if (layer == 0) return 0;
  StoreU32(emulator.mem(), layer + kLayerViewOffset, view);
  StoreU32(emulator.mem(), layer + kLayerDrawablePropertiesOffset, 0);
  StoreU32(emulator.mem(), layer + kLayerOpaqueOffset, 1);
  state.layers.emplace(view, layer);
  return layer;
}

void RegisterEAGLLayerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kCAEAGLLayerMethods);
}

}  // namespace emu2

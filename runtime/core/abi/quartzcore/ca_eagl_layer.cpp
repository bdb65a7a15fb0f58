// LayerForView: the layer of every view, made on the first request, a CAEAGLLayer for the
// guest's GL views and a CALayer for the rest. Both classes answer the same handlers
// (ca_layer.cpp).
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

// Whether a view's layer is a CAEAGLLayer: its own class's name (not a superclass's) contains
// "EAGL" anywhere, as the guest's GL view classes do.
bool HasEAGLLayer(Emulator& emulator, uint32_t view) {
  ObjcRuntime& runtime = emulator.objc_runtime();
  const uint32_t isa = runtime.Alias(LoadU32(emulator.mem(), view));
  const std::optional<std::string> name = runtime.ClassName(isa);
  return name && name->find("EAGL") != std::string::npos;
}

}  // namespace

uint32_t LayerForView(Emulator& emulator, uint32_t view) {
  if (view == 0) return 0;
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  if (auto it = state.layers.find(view); it != state.layers.end()) return it->second;

  const uint32_t cls = emulator.objc_runtime().GetOrCreateClass(
      HasEAGLLayer(emulator, view) ? "CAEAGLLayer" : "CALayer");
  if (cls == 0) return 0;
  const uint32_t layer = NewObjectOfAtLeast(emulator, cls, kLayerObjectSize);
  if (layer == 0) return 0;
  StoreU32(emulator.mem(), layer + kLayerViewOffset, view);
  StoreU32(emulator.mem(), layer + kLayerDrawablePropertiesOffset, 0);
  StoreU32(emulator.mem(), layer + kLayerOpaqueOffset, 1);
  state.layers.emplace(view, layer);
  return layer;
}

}  // namespace emu2

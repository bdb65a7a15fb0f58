#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"

namespace emu2 {

QuartzCoreState& CurrentQuartzCoreState() {
  static QuartzCoreState* const state = new QuartzCoreState;
  return *state;
}

uint32_t CurrentEAGLContext() {
  QuartzCoreState& state = CurrentQuartzCoreState();
  std::lock_guard lock(state.mutex);
  return state.current_context;
}

void ResetQuartzCoreStateForTesting() {
  QuartzCoreState& state = CurrentQuartzCoreState();
  std::lock_guard lock(state.mutex);
  state.layers.clear();
  state.display_links.clear();
  state.current_context = 0;
}

// Group 9's QuartzCore part. UIImage and UIColor, the rest of the group, are registered with
// the view family; the classes share no selectors, so their order changes no answer.
void RegisterQuartzCoreHandlers(ObjcRuntime& runtime) {
  RegisterLayerHandlers(runtime);
  RegisterDisplayLinkHandlers(runtime);
  RegisterRunLoopHandlers(runtime);
}

}  // namespace emu2

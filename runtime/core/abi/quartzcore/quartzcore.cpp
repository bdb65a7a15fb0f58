#include "runtime/core/abi/quartzcore/quartzcore.h"

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"

namespace emu2 {

QuartzCoreState& QuartzCoreStateOf(Emulator& emulator) { return StateOf(emulator).quartzcore; }

uint32_t CurrentEAGLContext(Emulator& emulator) {
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  return state.current_context;
}

// Group 9's QuartzCore part. UIImage and UIColor, the rest of the group, are registered with
// the view family; the classes share no selectors, so their order changes no answer.
void RegisterQuartzCoreHandlers(ObjcRuntime& runtime) {
  RegisterLayerHandlers(runtime);
  RegisterDisplayLinkHandlers(runtime);
  RegisterRunLoopHandlers(runtime);
}

}  // namespace emu2

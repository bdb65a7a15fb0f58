/*
 * Answers an Emulator's framework state tree through its slot, handing GetOrMake a maker and a
 * matching deleter.
 */
#include "runtime/core/abi/framework_state.h"

#include "runtime/core/runtime/emulator.h"

namespace emu2 {

FrameworkState& StateOf(Emulator& emulator) {
  // The deleter uses delete to match the maker's new.
  return emulator.framework_state_slot().GetOrMake([] { return new FrameworkState; },
                                                   [](FrameworkState* state) { delete state; });
}

}  // namespace emu2

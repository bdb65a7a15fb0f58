/*
 * Finds the UIKit state in the emulator's framework-state tree, keeps the controller-to-view map
 * under its own lock, and makes zeroed guest objects with their class word set.
 */
#include "runtime/core/abi/uikit/uikit_state.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

UIKitState& UIKitStateOf(Emulator& emulator) { return StateOf(emulator).uikit; }

uint32_t ViewOfController(Emulator& emulator, uint32_t controller) {
  UIKitState& state = UIKitStateOf(emulator);
  std::lock_guard lock(state.controller_views_mutex);
  auto it = state.controller_views.find(controller);
  // A controller that setView: never reached answers 0, the same as one given view 0.
  return it == state.controller_views.end() ? 0 : it->second;
}

void SetViewOfController(Emulator& emulator, uint32_t controller, uint32_t view) {
  UIKitState& state = UIKitStateOf(emulator);
  std::lock_guard lock(state.controller_views_mutex);
  state.controller_views[controller] = view;
}

uint32_t NewObjectOfAtLeast(Emulator& emulator, uint32_t cls, uint32_t min_size) {
  uint32_t size = min_size;
  // For example, min_size 64 and a recorded instance size of 80 gives 80 bytes; with no record it
  // stays 64.
  if (const ClassRecord* record = emulator.objc_runtime().FindClassRecord(cls))
    size = std::max(size, record->instance_size);
  // At least 4 bytes, so the class word fits even when min_size is 0.
  size = std::max<uint32_t>(size, 4);
  const uint32_t object = emulator.heap().Allocate(size);
  if (object == 0) return 0;
  std::memset(emulator.mem() + object, 0, size);
  StoreU32(emulator.mem(), object, cls);
  return object;
}

}  // namespace emu2

// The QuartzCore family's state in the Emulator's framework-state tree (framework_state.h): the
// layers behind views, the display-link list and the current EAGL context, shared by the files
// of quartzcore.h.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/core/abi/quartzcore/quartzcore.h"

namespace emu2 {

struct QuartzCoreState {
  std::mutex mutex;                               // guards everything below
  std::unordered_map<uint32_t, uint32_t> layers;  // view -> layer; never removed
  std::vector<DisplayLinkRecord> display_links;   // in creation order
  uint32_t current_context = 0;
};

// The Emulator's QuartzCore state.
QuartzCoreState& QuartzCoreStateOf(Emulator& emulator);

}  // namespace emu2

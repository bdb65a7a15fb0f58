// The host state behind the emulated QuartzCore and EAGL classes (quartzcore.h), shared by
// their files. Process-wide, like the rest of the emulated UIKit state, and never destroyed: a
// guest thread may still send messages while the process exits.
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

QuartzCoreState& CurrentQuartzCoreState();

}  // namespace emu2

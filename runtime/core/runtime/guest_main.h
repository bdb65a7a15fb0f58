// The guest's `main`. It is not in the function table: the boot runs its host function
// directly on the main CpuState. The guest image's registration sets it before the program
// entry (the guest kit does so when it registers an image into the process image).
#pragma once

#include "runtime/core/runtime/cpu_state.h"

namespace armv7re {

// Replaces the guest's main; null clears it.
void SetGuestMain(HostFunction fn);
// The guest's main, or null when no image provided one.
HostFunction GuestMain();

}  // namespace armv7re

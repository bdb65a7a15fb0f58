// Process-wide state of guest threads.
#pragma once

#include <cstdint>

namespace armv7re {

// The guest memory base that every CpuState made for a guest thread starts with. Null until
// the guest image is bound to guest memory at boot.
uint8_t* ThreadMemoryBase();
void SetThreadMemoryBase(uint8_t* base);

}  // namespace armv7re

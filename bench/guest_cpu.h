// The CPU state a benchmark hands to host calls into an Emulator: its memory, the stack pointer
// at the top of the first guest stack, and a return address.
#pragma once

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"

namespace bench {

inline armv7re::CpuState GuestCpu(emu2::Emulator& emulator) {
  armv7re::CpuState cpu{};
  cpu.mem = emulator.mem();
  cpu.r[13] = 0x06000000;
  cpu.r[14] = 0x1000;
  return cpu;
}

}  // namespace bench

// std::terminate, the __throw_* functions and the library import that does nothing.
#include "runtime/core/abi/libc/std_support.h"

#include "runtime/core/runtime/guest_thread.h"

namespace emu2 {

uint64_t Terminate(uint64_t, uint64_t, armv7re::CpuState*) {
  armv7re::GuestHalt("std::terminate/__throw_*");
}

uint64_t ReturnZero(uint64_t r0r1, uint64_t, armv7re::CpuState*) {
  return armv7re::Pack(0, armv7re::Hi(r0r1));
}

}  // namespace emu2

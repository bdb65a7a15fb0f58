#include "runtime/core/runtime/halt_routines.h"

#include "runtime/core/runtime/guest_thread.h"

namespace emu2 {

uint64_t PureVirtualCall(uint64_t, uint64_t, armv7re::CpuState*) {
  armv7re::GuestHalt("__cxa_pure_virtual");
}

uint64_t UnwindSjLjResume(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  cpu->r[0] = armv7re::Lo(r0r1);
  cpu->r[1] = armv7re::Hi(r0r1);
  cpu->r[2] = armv7re::Lo(r2r3);
  cpu->r[3] = armv7re::Hi(r2r3);
  armv7re::GuestHalt("_Unwind_SjLj_Resume");
}

}  // namespace emu2

#include "runtime/core/runtime/halt_routines.h"

#include "runtime/core/runtime/guest_thread.h"

namespace emu2 {

uint64_t PureVirtualCall(uint64_t, uint64_t, armv7re::CpuState*) {
  armv7re::GuestHalt("__cxa_pure_virtual");
}

uint64_t UnwindSjLjResume(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  armv7re::GuestHalt("_Unwind_SjLj_Resume");
}

}  // namespace emu2

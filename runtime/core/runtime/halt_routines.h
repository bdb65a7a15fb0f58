// Host routines for the guest imports whose only effect is a guest halt (guest_thread.h).
#pragma once

#include <cstdint>

#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

// The import slot of the guest's pure-virtual handler; guest vtables hold this address in
// every pure-virtual entry. The emulation set-up registers PureVirtualCall there.
constexpr uint32_t kPureVirtualSlot = 0x0023B551;

// A call through a pure-virtual vtable entry: halts with the reason "__cxa_pure_virtual".
[[noreturn]] uint64_t PureVirtualCall(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

// "_Unwind_SjLj_Resume", called directly by lifted code: stores r0..r3 into the CpuState and
// halts with the reason "_Unwind_SjLj_Resume". Guest exceptions are never unwound.
[[noreturn]] uint64_t UnwindSjLjResume(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

}  // namespace emu2

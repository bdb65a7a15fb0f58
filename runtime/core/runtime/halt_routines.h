// Host routines for the guest imports whose only effect is a guest halt (guest_thread.h).
#pragma once

#include <cstdint>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

// The import slot of the guest's pure-virtual handler; guest vtables hold this address in
// every pure-virtual entry. The emulation set-up registers PureVirtualCall there.
constexpr uint32_t kPureVirtualSlot = 0x0023B551;

namespace imports {
// A call through a pure-virtual vtable entry: halts with the reason "__cxa_pure_virtual".
[[noreturn]] void PureVirtualCall(AnyArgs);
// "_Unwind_SjLj_Resume", called directly by lifted code: halts with the reason
// "_Unwind_SjLj_Resume" (the CpuState holds r0..r3). Guest exceptions are never unwound.
[[noreturn]] void UnwindSjLjResume(AnyArgs);
}  // namespace imports

inline constexpr HostFunctionType& PureVirtualCall = AdaptHostImport<&imports::PureVirtualCall>;
inline constexpr HostFunctionType& UnwindSjLjResume = AdaptHostImport<&imports::UnwindSjLjResume>;

}  // namespace emu2

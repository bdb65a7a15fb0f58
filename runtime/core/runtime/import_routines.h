// Host routines for single guest imports, and the recorder of imports that have no
// implementation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

// The two import slots whose routine answers 8 (guest data holds their addresses); the
// emulation set-up registers AnswerEight at both.
constexpr uint32_t kAnswerEightSlotA = 0x0023B571;
constexpr uint32_t kAnswerEightSlotB = 0x0023B57D;

namespace imports {
// Answers 8, whatever the arguments.
uint32_t AnswerEight(AnyArgs);
// Guest-ABI operator delete(void*): frees the block through the Emulator's guest heap
// (anything that is not a live block is ignored).
void OperatorDelete(ImportCall& call, GuestPtr<void> block);
}  // namespace imports

// Their host functions (r0..r3 are stored into the CpuState; r1 comes back unchanged).
inline constexpr HostFunctionType& AnswerEight = AdaptHostImport<&imports::AnswerEight>;
inline constexpr HostFunctionType& OperatorDelete = AdaptHostImport<&imports::OperatorDelete>;

}  // namespace emu2

namespace armv7re {

// Called where the guest calls an import that has no implementation (the call itself does
// nothing and hands back r0 and r1). Remembers each symbol once; logs nothing.
void NoteUnimplementedImport(const char* symbol);

// The symbols noted so far, sorted (diagnostics).
std::vector<std::string> UnimplementedImports();

}  // namespace armv7re

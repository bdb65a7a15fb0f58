// Host routines for single guest imports, and the recorder of imports that have no
// implementation. Each routine has the host-function form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

// The two import slots whose routine answers 8 (guest data holds their addresses); the
// emulation set-up registers AnswerEight at both.
constexpr uint32_t kAnswerEightSlotA = 0x0023B571;
constexpr uint32_t kAnswerEightSlotB = 0x0023B57D;

// Stores r0..r3 into the CpuState and answers 8 in r0 (CpuState and result); r1 unchanged.
uint64_t AnswerEight(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

// Guest-ABI operator delete(void*): stores r0..r3, frees r0 through the booted Emulator's guest
// heap (anything that is not a live block is ignored), answers 0 in r0; r1 unchanged.
uint64_t OperatorDelete(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

}  // namespace emu2

namespace armv7re {

// Called where the guest calls an import that has no implementation (the call itself does
// nothing and hands back r0 and r1). Remembers each symbol once; logs nothing.
void NoteUnimplementedImport(const char* symbol);

// The symbols noted so far, sorted (diagnostics).
std::vector<std::string> UnimplementedImports();

}  // namespace armv7re

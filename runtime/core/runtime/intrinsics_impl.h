// Recorders for what the ahead-of-time translation of the guest left out.
#pragma once

#include <cstdint>

namespace emu2 {

// Called by lifted code in place of a guest instruction that was left untranslated. Reports
// each guest pc once (level error) and returns; the lifted code continues after the
// instruction. Safe from any thread.
void op_unimplemented(uint32_t guest_pc);

}  // namespace emu2

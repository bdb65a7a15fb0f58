/*
 * Defines ImportCall::emulator here, where emulator.h is included, since guest_call.h only
 * forward-declares Emulator.
 */
#include "runtime/core/runtime/guest_call.h"

#include "runtime/core/runtime/emulator.h"

namespace emu2 {

// Ignores `cpu` and answers the booted Emulator, logging and aborting when none is booted.
Emulator& ImportCall::emulator() const { return ImportEmulator(); }

}  // namespace emu2

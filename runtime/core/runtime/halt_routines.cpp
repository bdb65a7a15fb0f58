/*
 * Each routine abandons the innermost armed guest call through GuestHalt, naming its import as the
 * reason.
 */
#include "runtime/core/runtime/halt_routines.h"

#include "runtime/core/runtime/guest_thread.h"

namespace emu2::imports {

void PureVirtualCall(AnyArgs) { armv7re::GuestHalt("__cxa_pure_virtual"); }

void UnwindSjLjResume(AnyArgs) { armv7re::GuestHalt("_Unwind_SjLj_Resume"); }

}  // namespace emu2::imports

// std::terminate, the __throw_* functions and the library import that does nothing.
#include "runtime/core/abi/libc/std_support.h"

#include "runtime/core/runtime/guest_thread.h"

namespace emu2::libc {

void Terminate(AnyArgs) { armv7re::GuestHalt("std::terminate/__throw_*"); }

uint32_t ReturnZero(AnyArgs) { return 0; }

}  // namespace emu2::libc

#include "runtime/core/runtime/guest_main.h"

#include <atomic>

namespace armv7re {

namespace {
// Constant-initialised, so static initialisers of other translation units may set it in any
// order.
constinit std::atomic<HostFunction> g_guest_main{nullptr};
}  // namespace

void SetGuestMain(HostFunction fn) { g_guest_main.store(fn, std::memory_order_release); }

HostFunction GuestMain() { return g_guest_main.load(std::memory_order_acquire); }

}  // namespace armv7re

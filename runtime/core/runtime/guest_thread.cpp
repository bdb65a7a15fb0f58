#include "runtime/core/runtime/guest_thread.h"

#include <atomic>

namespace armv7re {

namespace {
// Written once at bind, read whenever a guest thread starts (possibly on another thread).
std::atomic<uint8_t*> g_thread_memory_base{nullptr};
}  // namespace

uint8_t* ThreadMemoryBase() { return g_thread_memory_base.load(std::memory_order_acquire); }

void SetThreadMemoryBase(uint8_t* base) {
  g_thread_memory_base.store(base, std::memory_order_release);
}

}  // namespace armv7re

#include "runtime/core/runtime/guest_thread.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "runtime/core/runtime/log.h"

namespace armv7re {

namespace {
// Written once at bind, read whenever a guest thread starts (possibly on another thread).
std::atomic<uint8_t*> g_thread_memory_base{nullptr};

[[noreturn, gnu::cold, gnu::noinline]] void HaltOutsideArmedCall(const char* reason) {
  spdlog::critical("armv7re: GuestHalt({}) outside an armed dispatch — aborting",
                   reason ? reason : "");
  emu2::FlushLogs();
  std::abort();
}
}  // namespace

thread_local constinit ThreadBlock t_thread_block{};

uint8_t* ThreadMemoryBase() { return g_thread_memory_base.load(std::memory_order_acquire); }

void SetThreadMemoryBase(uint8_t* base) {
  g_thread_memory_base.store(base, std::memory_order_release);
}

void GuestHalt(const char* reason) {
  ThreadBlock& block = t_thread_block;
  if (block.armed != 1 || block.halt_target == nullptr) HaltOutsideArmedCall(reason);
  block.armed = 0;
  siglongjmp(*block.halt_target, 1);
}

}  // namespace armv7re

namespace emu2 {

uint32_t GuestThreadService::TakeSerial() {
  std::lock_guard lock(mutex_);
  return next_serial_++;
}

void GuestThreadService::InstallStartHook(ThreadStartHook hook) {
  ThreadStartHook old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(hook_, std::move(hook));
  }
  // `old` is destroyed here, outside the lock.
}

ThreadStartHook GuestThreadService::start_hook() const {
  std::lock_guard lock(mutex_);
  return hook_;
}

int GuestThreadService::StartThread(uint32_t entry, uint32_t argument) {
  // The hook is called with the lock released: it starts a host thread.
  const ThreadStartHook hook = start_hook();
  if (!hook) return 0;
  return hook(entry, argument, TakeSerial());
}

}  // namespace emu2

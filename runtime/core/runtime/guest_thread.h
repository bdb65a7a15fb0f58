// The per-thread state of guest threads, the guest halt, and the guest-thread service.
//
// Guest halt
// ----------
// A guest call run by the pending-call drain is "armed": the drain records a jump target in the
// calling thread's runtime block before it dispatches the call. GuestHalt (the guest's `_exit`,
// `std::terminate` and the `__throw_*` functions, a pure-virtual call, an SjLj unwind resume)
// jumps straight back to that target with siglongjmp, abandoning every host frame in between:
// lifted guest code, emulated imports and message handlers. Outside an armed call it logs at
// level critical and aborts the process.
//
// The rule that makes the jump sound: no host frame that can be live between an armed dispatch
// and a call of GuestHalt may own an object with a non-trivial destructor (std::string,
// std::vector, std::lock_guard, shared_ptr, ...) or hold a lock. A handler that halts must
// release everything first and then call GuestHalt with nothing of its own left alive; lifted
// code and the routines that halt (guest_thread, halt_routines, abi/libc) keep to this. Jumping
// over such a frame would skip its destructor: a leak, a lock held forever, or a broken
// invariant. AddressSanitizer intercepts the jump and unpoisons the abandoned stack.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <mutex>

namespace armv7re {

// The guest memory base that every CpuState made for a guest thread starts with. Null until
// the guest image is bound to guest memory at boot.
uint8_t* ThreadMemoryBase();
void SetThreadMemoryBase(uint8_t* base);

// The per-thread runtime block, zero at thread start. The Objective-C runtime keeps its
// message-send cache and struct-return slot in thread-locals of its own.
struct ThreadBlock {
  uint8_t armed;            // 1 while an armed guest call runs on this thread
  sigjmp_buf* halt_target;  // where GuestHalt jumps; valid only while armed
  int32_t guest_errno;      // the guest's errno as the emulated C library reports it
};

// The calling thread's block. Trivial and constant-initialised, so access costs no TLS guard.
extern thread_local constinit ThreadBlock t_thread_block;
inline ThreadBlock& CurrentThreadBlock() { return t_thread_block; }
inline int32_t& GuestErrno() { return t_thread_block.guest_errno; }

// Abandons the innermost armed guest call of this thread and never returns. Outside an armed
// call: logs "armv7re: GuestHalt(<reason>) outside an armed dispatch — aborting" at level
// critical, flushes standard error and aborts. A null reason prints as empty.
// See the rule above: the caller must hold no lock and own nothing with a destructor.
[[noreturn]] void GuestHalt(const char* reason);

}  // namespace armv7re

namespace emu2 {

class Emulator;

// Starts a guest thread: (entry, argument, serial) -> 0 on success. The boot installs one that
// starts threads on its thread host (runtime/core/runtime/thread_host.h).
using ThreadStartHook = std::function<int(uint32_t entry, uint32_t argument, uint32_t serial)>;

// The guest-thread service of the platform emulation: hands out guest thread serial numbers
// (from 0x80000001) and starts guest threads through its thread-start hook.
class GuestThreadService {
 public:
  static constexpr uint32_t kFirstSerial = 0x80000001;

  explicit GuestThreadService(Emulator* emulator) : emulator_(emulator) {}
  GuestThreadService(const GuestThreadService&) = delete;
  GuestThreadService& operator=(const GuestThreadService&) = delete;

  Emulator* emulator() const { return emulator_; }

  // The next serial; each call gets a new one.
  uint32_t TakeSerial();

  // Replaces the thread-start hook (an empty one uninstalls it). Safe against a concurrent
  // StartThread.
  void InstallStartHook(ThreadStartHook hook);
  // A copy of the installed hook; empty when none is installed.
  ThreadStartHook start_hook() const;

  // Starts a guest thread running `entry` with r0 = argument: when a thread-start hook is
  // installed, takes a serial and calls the hook with (entry, argument, serial) and returns
  // its answer; without a hook does nothing and returns 0 (no serial is used).
  int StartThread(uint32_t entry, uint32_t argument);

 private:
  Emulator* emulator_;
  mutable std::mutex mutex_;  // guards the serial and the hook
  uint32_t next_serial_ = kFirstSerial;
  ThreadStartHook hook_;
};

}  // namespace emu2

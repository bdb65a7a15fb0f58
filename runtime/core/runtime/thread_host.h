// The guest-thread host: the guest stacks and the start of guest threads. The boot makes the
// Emulator start guest threads on one (ThreadStartHookFor), which dispatches thread entries
// through the guest image's FunctionTable.
//
// Guest stacks: at most 32 of 0xC0000 bytes in guest memory, stack n (in order of first
// creation) with its top at 0x06000000 - n * 0xC0000. A released stack is reused as it is, last
// released first; stacks are never returned to the host.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/core/runtime/guest_thread.h"

namespace armv7re {
class FunctionTable;
}

namespace emu2 {

struct ThreadHost {
  armv7re::FunctionTable* function_table = nullptr;  // null: the process-wide table
  std::mutex mutex;                                  // guards the two fields below
  std::vector<uint32_t> free_stack_tops;             // used as a stack: last freed, first reused
  uint32_t stacks_created = 0;

  // The top of a guest stack for a new guest thread: the most recently released one, else a
  // new one. With 32 stacks live, logs "armv7re: out of guest stacks (max 32 live)" at level
  // critical and aborts the process.
  uint32_t allocate_stack();
  // Gives a stack back for reuse (its contents stay as they are).
  void release_stack(uint32_t stack_top);

  // Starts a guest thread: a stack, a GuestStartArgs and a detached host thread with default
  // attributes running GuestThreadMain. Returns 0. If the host thread cannot be created, logs
  // "armv7re: pthread_create failed: <error text>" at level critical and aborts the process.
  int start_thread(uint32_t entry, uint32_t argument, uint32_t serial);

  // The emulator thread's body: boots the process image into the process Emulator on the
  // calling thread, then runs the frame loop. argc and argv are ignored (the guest's main is
  // given 0 and no vector). Defined by the composition root (runtime/root/boot.cpp), which is
  // what composes the boot; only the shell calls it.
  static void start_main_thread(int argc, char** argv);
};

// What a new guest thread is handed (owned by the thread, deleted when it ends).
struct GuestStartArgs {
  armv7re::FunctionTable* function_table;
  ThreadHost* host;
  uint32_t stack_top;
  uint32_t entry;
  uint32_t argument;  // becomes r0
  uint32_t serial;
};

// The body of a guest thread: a zeroed CpuState on this host stack with the thread memory base,
// r13 = the stack top and r0 = the argument; dispatches the entry. When the guest function
// returns, gives the stack back and deletes `args`. Nothing is armed on a guest thread: a guest
// halt there ends the process.
void GuestThreadMain(GuestStartArgs* args);

// The thread-start hook that starts threads on `host` (what the boot installs in the Emulator's
// guest-thread service).
emu2::ThreadStartHook ThreadStartHookFor(ThreadHost& host);

}  // namespace emu2

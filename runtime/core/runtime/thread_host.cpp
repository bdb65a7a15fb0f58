/*
 * Starts guest threads on detached host threads and hands out their guest stacks. start_thread
 * takes a stack top from allocate_stack and packs it with the entry, argument and function table
 * into a heap GuestStartArgs for the new thread. That thread's GuestThreadMain runs the entry on a
 * fresh CpuState, then gives the stack back through release_stack and frees the arguments. The
 * free list and the creation count are shared by every thread that starts or ends a guest thread,
 * so both stack functions take the host's mutex.
 */
#include "runtime/core/runtime/thread_host.h"

#include <pthread.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

[[noreturn, gnu::cold]] void OutOfStacks() {
  spdlog::critical("armv7re: out of guest stacks (max {} live)", emu2::kMaxGuestStacks);
  emu2::FlushLogs();
  std::abort();
}

void* GuestThreadTrampoline(void* args) {
  GuestThreadMain(static_cast<GuestStartArgs*>(args));
  return nullptr;
}

}  // namespace

// A freed top is reused before a new stack is carved. A new stack goes one size below the previous
// one: the third created (stacks_created 2) tops at 0x06000000 - 2 * 0xC0000 = 0x05E80000.
uint32_t ThreadHost::allocate_stack() {
  std::lock_guard lock(mutex);
  if (!free_stack_tops.empty()) {
    const uint32_t top = free_stack_tops.back();
    free_stack_tops.pop_back();
    return top;
  }
  if (stacks_created >= emu2::kMaxGuestStacks) OutOfStacks();
  const uint32_t top = emu2::kGuestStackTop0 - stacks_created * emu2::kGuestStackSize;
  ++stacks_created;
  return top;
}

void ThreadHost::release_stack(uint32_t stack_top) {
  std::lock_guard lock(mutex);
  free_stack_tops.push_back(stack_top);
}

int ThreadHost::start_thread(uint32_t entry, uint32_t argument, uint32_t serial) {
  auto args = std::make_unique<GuestStartArgs>(
      GuestStartArgs{function_table, this, allocate_stack(), entry, argument, serial});
  pthread_t thread;
  if (const int rc = pthread_create(&thread, nullptr, &GuestThreadTrampoline, args.get());
      rc != 0) {
    spdlog::critical("armv7re: pthread_create failed: {}", std::system_category().message(rc));
    emu2::FlushLogs();
    std::abort();
  }
  // The arguments are let go only after pthread_create succeeded, so the delete at the end of
  // GuestThreadMain is the only one.
  args.release();  // the thread owns it now
  pthread_detach(thread);
  return 0;
}

void GuestThreadMain(GuestStartArgs* args) {
  armv7re::CpuState cpu{};
  cpu.mem = armv7re::ThreadMemoryBase();
  cpu.r[13] = args->stack_top;
  cpu.r[0] = args->argument;
  const uint64_t r0r1 = armv7re::Pack(args->argument, 0);
  if (args->function_table != nullptr)
    armv7re::DispatchGuestCall(args->function_table, r0r1, 0, &cpu, args->entry);
  else
    armv7re::DispatchGuestCallDefault(r0r1, 0, &cpu, args->entry);
  // The stack goes back only after the guest function has returned, so no new thread can be handed
  // a stack that is still in use.
  args->host->release_stack(args->stack_top);
  delete args;
}

emu2::ThreadStartHook ThreadStartHookFor(ThreadHost& host) {
  return [&host](uint32_t entry, uint32_t argument, uint32_t serial) {
    return host.start_thread(entry, argument, serial);
  };
}

}  // namespace emu2

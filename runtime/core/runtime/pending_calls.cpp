#include "runtime/core/runtime/pending_calls.h"

#include <algorithm>
#include <csetjmp>
#include <utility>

#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"

namespace emu2 {

void PendingCallQueue::Push(const PendingCall& call) {
  std::lock_guard lock(mutex_);
  if (count_ == ring_.size()) GrowLocked();
  ring_[(head_ + count_) & (ring_.size() - 1)] = call;
  ++count_;
}

bool PendingCallQueue::TakeFront(PendingCall* out) { return TakeFront(out, 1) == 1; }

size_t PendingCallQueue::TakeFront(PendingCall* out, size_t max) {
  std::lock_guard lock(mutex_);
  const size_t n = std::min(max, count_);
  const size_t mask = ring_.size() - 1;
  for (size_t i = 0; i < n; ++i) out[i] = ring_[(head_ + i) & mask];
  head_ = n == count_ ? 0 : (head_ + n) & mask;
  count_ -= n;
  return n;
}

size_t PendingCallQueue::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void PendingCallQueue::GrowLocked() {
  std::vector<PendingCall> bigger(ring_.empty() ? kInitialCapacity : 2 * ring_.size());
  for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
  ring_ = std::move(bigger);
  head_ = 0;
}

void PostGuestCall(Emulator& emulator, uint32_t entry, const uint32_t* args, uint64_t argc,
                   const char* label) {
  PendingCall call{entry, {0, 0, 0, 0}, static_cast<uint8_t>(std::min<uint64_t>(argc, 4)), label};
  if (args != nullptr) std::copy_n(args, call.argc, call.args);
  emulator.pending_calls().Push(call);
}

}  // namespace emu2

namespace armv7re {

namespace {

// Runs one guest call armed, with r0..r3 already in the CpuState. A GuestHalt inside the call
// jumps back to the sigsetjmp below, abandoning only the frames below this one; no local
// here changes after the sigsetjmp, so all of them are intact after the jump. The mask
// argument 0 keeps the signal mask out of it: saving it would cost a system call per call, and
// nothing here changes the mask.
[[gnu::noinline]] void RunArmedCall(FunctionTable* table, CpuState* cpu, uint32_t entry) {
  ThreadBlock& block = CurrentThreadBlock();
  // The state of a call armed further out, if this drain runs inside one.
  const uint8_t outer_armed = block.armed;
  sigjmp_buf* const outer_target = block.halt_target;
  const uint32_t stack_pointer = cpu->r[13];
  // The struct-return slot as the call found it: a halt inside a struct-returning send's
  // handler skips the send's own putting back, and a send outside that finds the slot as it
  // left it sets and restores nothing (objc_msg_send.cpp), so the slot is put back here.
  uint32_t& struct_return = emu2::StructReturnSlot();
  const uint32_t outer_struct_return = struct_return;

  sigjmp_buf target;
  if (sigsetjmp(target, 0) == 0) {
    block.halt_target = &target;
    block.armed = 1;
    const uint64_t r0r1 = Pack(cpu->r[0], cpu->r[1]);
    const uint64_t r2r3 = Pack(cpu->r[2], cpu->r[3]);
    const uint64_t result = table != nullptr ? DispatchGuestCall(table, r0r1, r2r3, cpu, entry)
                                             : DispatchGuestCallDefault(r0r1, r2r3, cpu, entry);
    cpu->r[0] = Lo(result);
    cpu->r[1] = Hi(result);
  } else {
    // Halted: the call is abandoned; only its stack pointer and the struct-return slot are
    // put back.
    cpu->r[13] = stack_pointer;
    struct_return = outer_struct_return;
  }
  block.armed = outer_armed;
  block.halt_target = outer_target;
}

}  // namespace

void DrainPendingCalls(const DrainContext& context) {
  emu2::PendingCallQueue& queue = context.emulator->pending_calls();
  CpuState* const cpu = context.cpu;
  emu2::PendingCall call;
  while (queue.TakeFront(&call)) {
    for (int i = 0; i < 4; ++i) cpu->r[i] = i < call.argc ? call.args[i] : 0;
    cpu->r[14] = 0;
    RunArmedCall(context.table != nullptr ? *context.table : nullptr, cpu, call.entry);
  }
}

}  // namespace armv7re

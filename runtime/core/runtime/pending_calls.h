// Guest calls queued to run later on the emulator thread, and the drain that runs them.
//
// The boot, the frame loop and the UIKit handlers that defer a guest callback post calls; the
// emulator thread drains them, each call armed so that a guest halt inside it (the guest's
// `_exit`, `std::terminate`, a pure-virtual call) abandons only that call. See guest_thread.h
// for the halt and the rule it imposes on host frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"

namespace armv7re {
class FunctionTable;
}

namespace emu2 {

class Emulator;

// One queued guest call.
struct PendingCall {
  uint32_t entry;     // guest address of the function (Thumb bit allowed)
  uint32_t args[4];   // values for r0..r3; unused ones are 0
  uint8_t argc;       // number of arguments used, 0..4
  const char* label;  // constant text naming the call's origin; the drain never reads it
};
static_assert(sizeof(PendingCall) == 32 || sizeof(void*) != 8, "a pending call is 32 bytes");

// First in, first out. Has its own lock, so any thread may post; only the emulator thread
// takes (drains). The lock is held only to push or pop records, never during a guest call.
//
// The records live in a ring of 128 (4,096 bytes) that doubles when it fills and is kept
// afterwards, so a steady stream of calls posts and takes without allocating.
class PendingCallQueue {
 public:
  static constexpr size_t kInitialCapacity = 128;

  PendingCallQueue() = default;
  PendingCallQueue(const PendingCallQueue&) = delete;
  PendingCallQueue& operator=(const PendingCallQueue&) = delete;

  void Push(const PendingCall& call);
  // Moves the front record to *out; false when the queue is empty.
  bool TakeFront(PendingCall* out);
  // Moves up to `max` records from the front to out[0..), in order; answers how many.
  size_t TakeFront(PendingCall* out, size_t max);
  size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  void GrowLocked();

  mutable std::mutex mutex_;
  std::vector<PendingCall> ring_;  // size 0 or a power of two
  size_t head_ = 0;                // index of the front record
  size_t count_ = 0;
};

// Queues a call of `entry` on the emulator's queue. argc is clamped to 4; the first
// min(argc, 4) words of args are copied (args may be null when argc is 0), the rest are 0.
// The label pointer is stored as given and must outlive the call (a string literal).
void PostGuestCall(Emulator& emulator, uint32_t entry, const uint32_t* args, uint64_t argc,
                   const char* label);

}  // namespace emu2

namespace armv7re {

// What a drain works on: the Emulator whose queue is drained, the calling thread's CpuState
// and where to read the function table from. A null table pointer (or a null table) means the
// process-wide table of DispatchGuestCallDefault.
struct DrainContext {
  emu2::Emulator* emulator;
  CpuState* cpu;
  FunctionTable* const* table;
};

// Runs queued calls on the calling thread until the queue is empty, including calls posted by
// the calls it runs (after those already queued). For each call: r0..r3 = its arguments (0
// where unused), r14 = 0; the call is armed; its result goes to r0 and r1. A halt inside a call
// abandons it: r13 and the Objective-C struct-return slot are put back to their values before
// the call, r0..r3 keep what they held, and the drain goes on with the next call.
void DrainPendingCalls(const DrainContext& context);

}  // namespace armv7re

// The guest's message-send imports: objc_msgSend, objc_msgSendSuper2 and the struct-returning
// send. Translated guest code calls them directly as host functions.
//
// Lookup order of every message: a guest method anywhere in the receiver's class chain beats a
// host handler anywhere in it; when neither answers, NSObject's handlers are tried; a message
// nobody answers returns 0 (1 for a selector named exactly "isDone") and never stops the guest.
//
// How a send ends: it leaves the outgoing r0..r3 in the CpuState and its continuation in r12 (a
// scratch register under the guest's calling convention). A continuation of 0 or equal to the
// lr the send began with returns r0 and r1 to the caller; any other continuation is entered by
// a tail call through the function table with the CpuState's r0..r3, so a guest method found
// by the send returns straight to the sender. After a host handler the continuation is lr as
// the handler left it.
//
// objc_msgSend keeps a per-thread, direct-mapped cache of 4,096 lookups keyed by (isa,
// selector address); it is dropped whenever the runtime's generation changes. A hit touches
// no selector string. objc_msgSendSuper2 and the struct-returning send are not cached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/miss_log.h"

namespace emu2 {

// objc_msgSend (r0 receiver, r1 selector, r2, r3).
uint64_t ObjcMsgSend(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
// objc_msgSendSuper2 (r0 address of {receiver, class whose method is running}, r1 selector, r2,
// r3): the search starts at that class's superclass.
uint64_t ObjcMsgSendSuper(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
// The struct-returning send (r0 result buffer, r1 receiver, r2 selector, r3 first argument).
// A guest method (found as for objc_msgSend) is entered with the registers as they are, and
// writes the buffer itself. Otherwise a host handler runs with the message in the ordinary layout
// (r0 receiver, r1 selector, r2 = the first argument; r3 keeps its value, so a second argument is
// the first stack word) and the buffer in the struct-return slot. Without a handler the first
// 8 bytes of the buffer are zeroed. r0 comes back as the buffer address.
uint64_t ObjcMsgSendStret(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

// The same three on a runtime given explicitly (the imports above use the bound one).
uint64_t MsgSend(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
uint64_t MsgSendSuper(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
uint64_t MsgSendStret(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

// The runtime the imports use: the booted Emulator's (emulator.h: BootedEmulator).
ObjcRuntime& MessageSendRuntime();

// The calling thread's struct-return slot: the result buffer of the struct-returning send whose
// handler is running, 0 otherwise (also 0 inside a handler reached by an ordinary send, and put
// back when a nested send ends). Handlers that return a structure write it to the guest buffer
// at this address when it is not 0.
uint32_t& StructReturnSlot();

// One entry of the per-thread cache. kind: 0 empty, 1 guest IMP, 2 host handler, 3 nothing
// found (imp then holds the answer, 1 for "isDone" else 0). For a guest IMP the entry also
// keeps the host function that the function table holds for it (null when it holds none), so
// a hit calls the method without a table lookup; the table is filled before the first guest
// call and never changes afterwards.
struct MsgSendCacheEntry {
  uint32_t isa;
  uint32_t selector;
  uint32_t imp;
  uint32_t kind;
  union {
    HostMethodHandler handler;       // kind 2
    armv7re::HostFunction function;  // kind 1
    MissCounter* misses;             // kind 3: the miss's counter, bumped on every hit
  };
};
constexpr uint32_t kMsgSendCacheSize = 4096;

// The cache index of (isa, selector): ((selector >> 2) ^ (isa >> 3) ^ (isa >> 15)) & 0xFFF.
// Shifts and exclusive-ors only, so the index is ready two cycles after the isa load. Selectors
// are addresses of distinct strings (at least 4 bytes apart in practice), classes of records
// at least 8 bytes apart; the second isa term folds in the high bits that tell apart classes
// of the guest image from those the runtime makes elsewhere.
constexpr uint32_t MsgSendCacheIndex(uint32_t isa, uint32_t selector) {
  return ((selector >> 2) ^ (isa >> 3) ^ (isa >> 15)) & (kMsgSendCacheSize - 1);
}

// Number of lookups (cache misses) objc_msgSend made on the calling thread (diagnostics).
uint64_t ThreadMsgSendMisses();

// Records that a message found nothing: the class name is the receiver's record name when the
// receiver is a class object, else its isa's record name, else "?"; "<class>#<selector>" goes
// into the process-wide record of unanswered messages (miss_log.h: logged once, counted).
// Answers the entry's counter.
MissCounter* NoteMissingMethod(const ObjcRuntime& runtime, uint32_t receiver,
                               std::string_view selector);
// The record, sorted (diagnostics); nothing in the runtime reads it.
std::vector<std::string> MissingMethods();

}  // namespace emu2

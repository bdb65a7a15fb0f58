#include "runtime/core/abi/objc/objc_msg_send.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;

// The per-thread cache. Trivial and zero-initialised, so reaching it costs no TLS guard; the
// first send of a thread finds epoch 0 (never handed out) and clears it.
struct ThreadCache {
  uint64_t epoch;  // the runtime's cache epoch when the entries were made
  MsgSendCacheEntry entries[kMsgSendCacheSize];
};
thread_local constinit ThreadCache t_cache{};
thread_local constinit uint32_t t_struct_return = 0;
thread_local constinit uint64_t t_misses = 0;

uint32_t UnansweredResult(std::string_view selector) { return selector == "isDone" ? 1u : 0u; }

// A register pair of the CpuState as one value. The two words are read separately: a handler
// has usually just written r0 alone, and one 8-byte read over that 4-byte write would stall
// until the write leaves the store buffer.
inline uint64_t RegisterPair(const CpuState* cpu, int first) {
  uint32_t lo = cpu->r[first];
  asm("" : "+r"(lo));  // keeps the compiler from merging the two reads into one
  return Pack(lo, cpu->r[first + 1]);
}

// Ends a send whose continuation is in r12: returns r0 and r1 to the caller, or enters the
// continuation by a tail call with the CpuState's r0..r3.
inline uint64_t Continue(CpuState* cpu, uint32_t entry_lr) {
  const uint32_t next = cpu->r[12];
  if (next == 0 || next == entry_lr) return RegisterPair(cpu, 0);
  return armv7re::DispatchGuestCallDefault(RegisterPair(cpu, 0), RegisterPair(cpu, 2), cpu, next);
}

// Enters the guest method `imp` (the continuation) with the message r0r1, r2r3 (as the CpuState
// holds them): through `function`, the host function found for it when its cache entry was
// made, else through the function table.
inline uint64_t EnterGuestMethod(CpuState* cpu, uint32_t imp, armv7re::HostFunction function,
                                 uint32_t entry_lr, uint64_t r0r1, uint64_t r2r3) {
  cpu->r[12] = imp;
  if (imp == 0 || imp == entry_lr) return r0r1;
  if (function != nullptr) [[likely]]
    return function(r0r1, r2r3, cpu);
  return armv7re::DispatchGuestCallDefault(r0r1, r2r3, cpu, imp);
}

// The answer of a message that nobody answers; the continuation is lr.
inline uint64_t Unanswered(CpuState* cpu, uint32_t answer) {
  cpu->r[0] = answer;
  cpu->r[1] = 0;
  cpu->r[12] = cpu->r[14];
  return Pack(answer, 0);
}

// Runs a handler with the struct-return slot set to `buffer` (0 for the ordinary sends, so a
// handler only ever sees the buffer of its own struct-returning send) and puts the slot back
// afterwards for an enclosing handler.
inline void CallHandler(HostMethodHandler handler, ObjcRuntime& runtime, CpuState* cpu,
                        uint32_t buffer) {
  const uint32_t outer = t_struct_return;
  // The usual case, an ordinary send outside any struct-returning one: the slot is already 0,
  // and every send the handler makes puts it back as it found it, so there is nothing to set
  // nor to keep across the call.
  if (outer == buffer) [[likely]] {
    handler(runtime.emulator(), cpu);
    return;
  }
  t_struct_return = buffer;
  handler(runtime.emulator(), cpu);
  t_struct_return = outer;
}

// An ordinary send's handler call and the send's end: the continuation is lr as the handler
// left it.
[[gnu::noinline]] uint64_t RunHandler(ObjcRuntime& runtime, CpuState* cpu,
                                      HostMethodHandler handler, uint32_t entry_lr) {
  CallHandler(handler, runtime, cpu, 0);
  cpu->r[12] = cpu->r[14];
  return Continue(cpu, entry_lr);
}

void ResetCache(ThreadCache& cache, uint64_t epoch) {
  for (MsgSendCacheEntry& e : cache.entries) e.kind = 0;
  cache.epoch = epoch;
}

// A cache miss: the lookups, a new entry, and the send's end.
//
// Receivers whose isa word is 0 are looked up every time and never cached: among them are class
// objects (the placeholder records of unbound framework imports, which NSObject's class side
// answers) and plain zeroed memory (which its instance side answers), and the cache key, the
// isa word, cannot tell them apart.
[[gnu::noinline]] uint64_t MsgSendMiss(ObjcRuntime& runtime, CpuState* cpu, uint32_t isa,
                                       MsgSendCacheEntry& slot, uint32_t entry_lr) {
  ++t_misses;
  MsgSendCacheEntry scratch;
  MsgSendCacheEntry& entry = isa != 0 ? slot : scratch;
  const uint32_t receiver = cpu->r[0];
  const uint32_t sel = cpu->r[1];
  const std::string_view name = GuestCString(cpu->mem, sel);
  if (std::optional<uint32_t> imp = runtime.FindGuestImp(receiver, name)) {
    const armv7re::FunctionTable* table = armv7re::GlobalFunctionTable();
    entry = MsgSendCacheEntry{isa, sel, *imp, 1, {}};
    entry.function = table != nullptr ? table->Find(*imp) : nullptr;
    return EnterGuestMethod(cpu, entry.imp, entry.function, entry_lr, RegisterPair(cpu, 0),
                            RegisterPair(cpu, 2));
  }
  if (HostMethodHandler handler = runtime.FindHostHandler(receiver, name)) {
    entry = MsgSendCacheEntry{isa, sel, 0, 2, {handler}};
    return RunHandler(runtime, cpu, handler, entry_lr);
  }
  const uint32_t answer = UnansweredResult(name);
  entry = MsgSendCacheEntry{isa, sel, answer, 3, {nullptr}};
  entry.misses = NoteMissingMethod(runtime, receiver, name);
  return Unanswered(cpu, answer);
}

// ---- The three sends ----------------------------------------------------------------------------

// objc_msgSend from its cache entry for (isa, selector of r0r1), whose cache is valid: the
// message r0r1, r2r3 is already in the CpuState, the receiver aliased and not nil.
[[gnu::always_inline]] inline uint64_t SendThroughCache(ObjcRuntime& runtime, CpuState* cpu,
                                                        ThreadCache& cache, uint32_t isa,
                                                        uint64_t r0r1, uint64_t r2r3) {
  const uint32_t sel = Hi(r0r1);
  const uint32_t entry_lr = cpu->r[14];
  MsgSendCacheEntry& entry = cache.entries[MsgSendCacheIndex(isa, sel)];
  if (entry.isa == isa && entry.selector == sel) [[likely]] {
    if (entry.kind == 1) [[likely]]
      return EnterGuestMethod(cpu, entry.imp, entry.function, entry_lr, r0r1, r2r3);
    if (entry.kind == 2) return RunHandler(runtime, cpu, entry.handler, entry_lr);
    // The pair was recorded as missing when the entry was made.
    if (entry.kind == 3) {
      entry.misses->fetch_add(1, std::memory_order_relaxed);
      return Unanswered(cpu, entry.imp);
    }
    // kind 0: an empty entry
  }
  return MsgSendMiss(runtime, cpu, isa, entry, entry_lr);
}

// objc_msgSend once its registers are in the CpuState, every case included.
[[gnu::noinline]] uint64_t SendGeneral(ObjcRuntime& runtime, CpuState* cpu) {
  const uint32_t receiver = runtime.Alias(cpu->r[0]);
  cpu->r[0] = receiver;
  if (receiver == 0) {
    cpu->r[12] = cpu->r[14];
    return Pack(0, cpu->r[1]);
  }

  ThreadCache& cache = t_cache;
  const uint64_t epoch = runtime.cache_epoch();
  if (cache.epoch != epoch) ResetCache(cache, epoch);
  return SendThroughCache(runtime, cpu, cache, LoadU32(cpu->mem, receiver), RegisterPair(cpu, 0),
                          RegisterPair(cpu, 2));
}

// objc_msgSend. The common case, a receiver that the alias map cannot change, a valid cache and
// a hit on a guest method with a host function or on a host handler, is handled here with
// nothing but tail calls and few live values (the rest is read back from the CpuState), so it
// needs no stack frame; everything else goes to SendGeneral, which looks again from the start.
[[gnu::always_inline]] inline uint64_t Send(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3,
                                            CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  const uint32_t receiver = Lo(r0r1);
  // Nil, and the last bytes of the address space (no whole isa word there), go the long way.
  if (runtime.MayBeAliased(receiver) || receiver - 1 >= 0xFFFFFFFCu) [[unlikely]]
    return SendGeneral(runtime, cpu);
  ThreadCache& cache = t_cache;
  if (cache.epoch != runtime.cache_epoch()) [[unlikely]]
    return SendGeneral(runtime, cpu);
  const uint32_t isa = LoadU32(cpu->mem, receiver);
  const uint32_t sel = Hi(r0r1);
  const MsgSendCacheEntry& entry = cache.entries[MsgSendCacheIndex(isa, sel)];
  if (entry.isa == isa && entry.selector == sel) [[likely]] {
    if (entry.kind == 1) [[likely]] {
      const uint32_t imp = entry.imp;
      const armv7re::HostFunction function = entry.function;
      cpu->r[12] = imp;
      if (imp != 0 && imp != cpu->r[14] && function != nullptr) [[likely]]
        return function(r0r1, r2r3, cpu);
    } else if (entry.kind == 2) {
      return RunHandler(runtime, cpu, entry.handler, cpu->r[14]);
    }
  }
  return SendGeneral(runtime, cpu);
}

}  // namespace

uint64_t MsgSend(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return Send(runtime, r0r1, r2r3, cpu);
}

uint64_t MsgSendSuper(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  const uint32_t entry_lr = cpu->r[14];
  const uint32_t super_record = cpu->r[0];
  if (super_record == 0) {
    cpu->r[12] = entry_lr;
    return RegisterPair(cpu, 0);
  }
  const uint32_t receiver = runtime.Alias(LoadU32(cpu->mem, super_record));
  const uint32_t cls = runtime.Alias(LoadU32(cpu->mem, super_record + 4));
  cpu->r[0] = receiver;
  const std::string_view name = GuestCString(cpu->mem, cpu->r[1]);
  if (std::optional<uint32_t> imp = runtime.FindGuestImp(receiver, name, true, cls)) {
    cpu->r[12] = *imp;
    return Continue(cpu, entry_lr);
  }
  if (HostMethodHandler handler = runtime.FindHostHandler(receiver, name, true, cls))
    return RunHandler(runtime, cpu, handler, entry_lr);
  NoteMissingMethod(runtime, receiver, name);
  return Unanswered(cpu, UnansweredResult(name));
}

uint64_t MsgSendStret(ObjcRuntime& runtime, uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  const uint32_t entry_lr = cpu->r[14];
  const uint32_t buffer = cpu->r[0];
  const uint32_t receiver = runtime.Alias(cpu->r[1]);
  cpu->r[1] = receiver;
  const uint32_t sel = cpu->r[2];
  HostMethodHandler handler = nullptr;
  if (receiver != 0 && sel != 0) {
    const std::string_view name = GuestCString(cpu->mem, sel);
    // A guest method beats a host handler here as in every send: it is entered with the
    // registers as they are (buffer, receiver, selector, first argument word).
    if (std::optional<uint32_t> imp = runtime.FindGuestImp(receiver, name)) {
      cpu->r[12] = *imp;
      return Continue(cpu, entry_lr);
    }
    handler = runtime.FindHostHandler(receiver, name);
  }
  if (handler != nullptr) {
    cpu->r[0] = receiver;
    cpu->r[1] = sel;
    cpu->r[2] = cpu->r[3];
    CallHandler(handler, runtime, cpu, buffer);
    cpu->r[0] = buffer;
  } else if (buffer != 0) {
    StoreGuest<uint64_t>(cpu->mem, buffer, 0);
  }
  cpu->r[12] = cpu->r[14];
  return Continue(cpu, entry_lr);
}

// ---- The imports --------------------------------------------------------------------------------

namespace {

// The imports work on the booted Emulator's runtime.
[[gnu::always_inline]] inline ObjcRuntime& BoundRuntime() {
  return ImportEmulator().objc_runtime();
}

}  // namespace

ObjcRuntime& MessageSendRuntime() { return BoundRuntime(); }

uint64_t ObjcMsgSend(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return Send(BoundRuntime(), r0r1, r2r3, cpu);
}

uint64_t ObjcMsgSendSuper(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return MsgSendSuper(BoundRuntime(), r0r1, r2r3, cpu);
}

uint64_t ObjcMsgSendStret(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return MsgSendStret(BoundRuntime(), r0r1, r2r3, cpu);
}

uint32_t& StructReturnSlot() { return t_struct_return; }

uint64_t ThreadMsgSendMisses() { return t_misses; }

// ---- Missing methods ----------------------------------------------------------------------------

MissCounter* NoteMissingMethod(const ObjcRuntime& runtime, uint32_t receiver,
                               std::string_view selector) {
  std::optional<std::string> name = runtime.ClassName(receiver);
  if (!name) name = runtime.ClassName(LoadU32(runtime.mem(), receiver));
  std::string entry = name ? std::move(*name) : std::string("?");
  entry += '#';
  entry.append(selector);
  return NoteUnansweredMessage(std::move(entry));
}

std::vector<std::string> MissingMethods() {
  std::vector<std::string> out;
  for (auto& [name, count] : UnansweredMessageCounts()) out.push_back(std::move(name));
  return out;
}

}  // namespace emu2

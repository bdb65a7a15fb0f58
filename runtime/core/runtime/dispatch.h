// Dispatch of guest calls: a guest entry address becomes a host call. Every indirect guest call
// goes through here (function pointers, virtual calls, Objective-C method implementations,
// pending calls, thread entries, static initialisers).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/function_table.h"

namespace armv7re {

// The part of DispatchGuestCall that is not inlined: keys away from their home slot, and
// misses.
uint64_t DispatchGuestCallPastHome(FunctionTable* table, uint64_t r0r1, uint64_t r2r3,
                                   CpuState* cpu, uint32_t entry);

// Calls the function registered for entry & ~1 with (r0r1, r2r3, cpu) and returns its result.
// A miss (no function, or a null one) calls nothing, leaves cpu untouched and returns 0 in r0
// and r1; the missing key is logged once and counted (miss_log.h).
//
// Inline: at a call site the common case (the key in its home slot) is one table load and the
// indirect call itself, with no dispatcher frame; the rest is one out-of-line call.
inline uint64_t DispatchGuestCall(FunctionTable* table, uint64_t r0r1, uint64_t r2r3, CpuState* cpu,
                                  uint32_t entry) {
  HostFunction fn = table->FindAtHome(entry);
  if (fn != nullptr) [[likely]]
    return fn(r0r1, r2r3, cpu);
  return DispatchGuestCallPastHome(table, r0r1, r2r3, cpu, entry);
}

// The same through the process-wide table that the boot installs.
uint64_t DispatchGuestCallDefault(uint64_t r0r1, uint64_t r2r3, CpuState* cpu, uint32_t entry);

void SetGlobalFunctionTable(FunctionTable* table);
FunctionTable* GlobalFunctionTable();

// The keys that missed so far, ascending (diagnostics).
std::vector<uint32_t> MissedGuestCalls();

}  // namespace armv7re

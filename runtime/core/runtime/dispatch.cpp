#include "runtime/core/runtime/dispatch.h"

#include "runtime/core/runtime/miss_log.h"

namespace armv7re {

namespace {

// Set by the boot before the first guest call and only read afterwards.
FunctionTable* g_global_table = nullptr;

// A call to an address with no function: logged once per address and counted (miss_log.h).
[[gnu::cold, gnu::noinline]] uint64_t NoteMiss(uint32_t entry) {
  emu2::NoteUnknownGuestCall(FunctionTable::KeyOf(entry));
  return 0;
}

}  // namespace

uint64_t DispatchGuestCallPastHome(FunctionTable* table, uint64_t r0r1, uint64_t r2r3,
                                   CpuState* cpu, uint32_t entry) {
  HostFunction fn = table->Find(entry);
  if (fn != nullptr) return fn(r0r1, r2r3, cpu);  // a sibling call: no frame stays behind
  return NoteMiss(entry);
}

uint64_t DispatchGuestCallDefault(uint64_t r0r1, uint64_t r2r3, CpuState* cpu, uint32_t entry) {
  // Before the boot installs the table every call misses, as it would on an empty table.
  FunctionTable* table = g_global_table;
  if (table == nullptr) [[unlikely]]
    return NoteMiss(entry);
  return DispatchGuestCall(table, r0r1, r2r3, cpu, entry);
}

void SetGlobalFunctionTable(FunctionTable* table) { g_global_table = table; }
FunctionTable* GlobalFunctionTable() { return g_global_table; }

std::vector<uint32_t> MissedGuestCalls() {
  std::vector<uint32_t> keys;
  for (const auto& [key, count] : emu2::UnknownGuestCallCounts()) keys.push_back(key);
  return keys;
}

}  // namespace armv7re

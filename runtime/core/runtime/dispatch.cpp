#include "runtime/core/runtime/dispatch.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace armv7re {

namespace {

// Set by the boot before the first guest call and only read afterwards.
FunctionTable* g_global_table = nullptr;

struct MissSet {
  std::mutex mutex;
  std::unordered_set<uint32_t> keys;
};

// Never destroyed, so a guest thread that misses during process exit finds it intact.
MissSet& Misses() {
  static MissSet* const misses = new MissSet;
  return *misses;
}

[[gnu::cold, gnu::noinline]] uint64_t NoteMiss(uint32_t entry) {
  MissSet& misses = Misses();
  std::lock_guard lock(misses.mutex);
  misses.keys.insert(FunctionTable::KeyOf(entry));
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
  MissSet& misses = Misses();
  std::vector<uint32_t> keys;
  {
    std::lock_guard lock(misses.mutex);
    keys.assign(misses.keys.begin(), misses.keys.end());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace armv7re

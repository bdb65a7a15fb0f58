/*
 * Two guest import routines store r0..r3 into the CpuState, set r0, and answer it together with
 * the caller's r1. A process-wide set records the names of imports that have no implementation. It
 * keeps each name once under its own mutex and hands them back sorted.
 */
#include "runtime/core/runtime/import_routines.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "runtime/core/memory/guest_heap.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

uint64_t AnswerEight(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  cpu->r[0] = 8;
  return armv7re::Pack(8, armv7re::Hi(r0r1));
}

uint64_t OperatorDelete(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  ImportEmulator().heap().Free(armv7re::Lo(r0r1));
  cpu->r[0] = 0;
  return armv7re::Pack(0, armv7re::Hi(r0r1));
}

}  // namespace emu2

namespace armv7re {

namespace {
// Looked up by string_view, so a name already noted costs no allocation.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct ImportNames {
  std::mutex mutex;
  std::unordered_set<std::string, NameHash, std::equal_to<>> names;
};

// Never destroyed, so a guest thread still running during process exit finds it intact.
ImportNames& Names() {
  static ImportNames* const names = new ImportNames;
  return *names;
}
}  // namespace

void NoteUnimplementedImport(const char* symbol) {
  ImportNames& names = Names();
  // A null symbol is recorded as the empty name, so it too is noted only once.
  const std::string_view name = symbol ? symbol : "";
  std::lock_guard lock(names.mutex);
  // Checking before emplace keeps a name that is already noted from building a string node.
  if (names.names.find(name) == names.names.end()) names.names.emplace(name);
}

std::vector<std::string> UnimplementedImports() {
  ImportNames& names = Names();
  std::vector<std::string> out;
  {
    std::lock_guard lock(names.mutex);
    out.assign(names.names.begin(), names.names.end());
  }
  // Set order is unspecified, so sorting happens here, after the lock is released.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace armv7re

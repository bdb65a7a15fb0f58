/*
 * Checks at compile time that the constant table's ids cover 1 to 14 exactly once, and keeps a
 * locked map from key word to id.
 */
#include "runtime/core/runtime/imported_constants.h"

namespace emu2 {

namespace {

constexpr bool IdsAreOneToFourteenOnce() {
  bool seen[kImportedConstantCount + 1] = {};
  for (const ImportedConstant& c : kImportedConstants) {
    // An id of 0, an id above the count, or a repeated id fails the static_assert and so the
    // build.
    if (c.id == 0 || c.id > kImportedConstantCount || seen[c.id]) return false;
    seen[c.id] = true;
  }
  return true;
}
static_assert(IdsAreOneToFourteenOnce());
static_assert(ImportedConstantSlot(1) == 0x0023B815);  // kSecClass

}  // namespace

void ImportedConstantIds::Insert(uint32_t key, uint32_t id) {
  std::lock_guard lock(mutex_);
  ids_.emplace(key, id);
}

uint32_t ImportedConstantIds::Find(uint32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = ids_.find(key);
  return it == ids_.end() ? 0 : it->second;
}

}  // namespace emu2

// Guest entry address -> host function. Filled before the first dispatch (by the generated
// registration initialisers and the emulation set-up) and then only read, without a lock, by
// every guest thread.
//
// A flat open-addressing table: slots of {key, function} in one array whose size is a power of
// two, at most half full, probed linearly from a multiplicative hash of the key. A lookup reads
// one slot in the common case, so a dispatched call over thousands of scattered entries costs
// about one cache line more than a plain indirect call (bench/dispatch_bench.cpp); the
// node-based std::unordered_map it replaces cost a bucket read and a node read, six times the
// plain call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"

namespace armv7re {

class FunctionTable {
 public:
  FunctionTable() : slots_(kMinSlots), mask_(kMinSlots - 1) {}
  FunctionTable(const FunctionTable&) = delete;
  FunctionTable& operator=(const FunctionTable&) = delete;

  // The key of a guest entry address: the Thumb bit cleared.
  static constexpr uint32_t KeyOf(uint32_t entry) { return entry & ~1u; }

  // Inserts or replaces (the last registration wins). A null function counts as absent.
  void Set(uint32_t entry, HostFunction fn) {
    const uint32_t key = KeyOf(entry);
    Slot* slot = Probe(key);
    if (slot->key == key) {
      slot->fn = fn;
      return;
    }
    if (2 * (used_ + 1) > slots_.size()) {
      Grow();
      slot = Probe(key);
    }
    *slot = {fn, key};
    ++used_;
  }

  // The function registered for the entry, or null.
  HostFunction Find(uint32_t entry) const {
    const uint32_t key = KeyOf(entry);
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return slot.fn;
      if (slot.key == kEmptyKey) return nullptr;
    }
  }

  // The entry's function when its key sits in its home slot (most keys do), else null: then
  // Find has the answer. One load and one compare, so the dispatcher's common path stays
  // short enough to need no saved registers.
  HostFunction FindAtHome(uint32_t entry) const {
    const uint32_t key = KeyOf(entry);
    const Slot& slot = slots_[Home(key)];
    return slot.key == key ? slot.fn : nullptr;
  }

  // Number of keys with a non-null function.
  size_t size() const {
    size_t n = 0;
    for (const Slot& slot : slots_) n += slot.key != kEmptyKey && slot.fn != nullptr;
    return n;
  }

 private:
  // Keys have bit 0 clear, so an odd value never is one.
  static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
  static constexpr size_t kMinSlots = 16;

  struct Slot {
    HostFunction fn = nullptr;
    uint32_t key = kEmptyKey;
  };

  // Guest entry addresses are even and often close together; the multiplication spreads them,
  // and the high bits of the product pick the slot.
  size_t Home(uint32_t key) const {
    return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  // The slot holding key, or the empty slot where it would go.
  Slot* Probe(uint32_t key) {
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key || slot.key == kEmptyKey) return &slot;
    }
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.key != kEmptyKey) *Probe(slot.key) = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_;
  size_t used_ = 0;  // slots holding a key
};

}  // namespace armv7re

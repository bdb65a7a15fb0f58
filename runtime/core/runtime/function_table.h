// Guest entry address -> host function. Filled before the first dispatch (by the generated
// registration initialisers and the emulation set-up) and then only read, without a lock, by
// every guest thread.
//
// A std::unordered_map: on a hit, a dispatched call costs well under twice a plain indirect
// host call (bench/dispatch_bench.cpp), and a flat open-addressing table measured no better.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "runtime/core/runtime/cpu_state.h"

namespace armv7re {

class FunctionTable {
 public:
  FunctionTable() { map_.max_load_factor(1.0f); }
  FunctionTable(const FunctionTable&) = delete;
  FunctionTable& operator=(const FunctionTable&) = delete;

  // The key of a guest entry address: the Thumb bit cleared.
  static constexpr uint32_t KeyOf(uint32_t entry) { return entry & ~1u; }

  // Inserts or replaces (the last registration wins). A null function counts as absent.
  void Set(uint32_t entry, HostFunction fn) { map_[KeyOf(entry)] = fn; }

  // The function registered for the entry, or null.
  HostFunction Find(uint32_t entry) const {
    auto it = map_.find(KeyOf(entry));
    return it == map_.end() ? nullptr : it->second;
  }

  // Number of keys with a non-null function.
  size_t size() const {
    size_t n = 0;
    for (const auto& kv : map_) n += kv.second != nullptr;
    return n;
  }

 private:
  std::unordered_map<uint32_t, HostFunction> map_;
};

}  // namespace armv7re

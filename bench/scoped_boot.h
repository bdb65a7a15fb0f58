// Binds the process-wide state that the imports read (the booted Emulator, and the function
// table when given) for one benchmark run, and unbinds it when the run ends. Every benchmark
// that reaches an import holds one for its whole run, so none depends on what another left
// bound, or unbound, before it: the suite runs in any order, interleaved and repeated.
#pragma once

#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/function_table.h"

namespace bench {

class ScopedBoot {
 public:
  explicit ScopedBoot(emu2::Emulator& emulator, armv7re::FunctionTable* table = nullptr)
      : table_(table) {
    emu2::SetBootedEmulator(&emulator);
    if (table_ != nullptr) armv7re::SetGlobalFunctionTable(table_);
  }
  ~ScopedBoot() {
    if (table_ != nullptr) armv7re::SetGlobalFunctionTable(nullptr);
    emu2::SetBootedEmulator(nullptr);
  }
  ScopedBoot(const ScopedBoot&) = delete;
  ScopedBoot& operator=(const ScopedBoot&) = delete;

 private:
  armv7re::FunctionTable* table_;
};

}  // namespace bench

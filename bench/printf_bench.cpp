// A guest sprintf of "%d/%d %s %.2f" through the function table (format and values as the guest
// passes them: buffer r0, format r1, ints in r2 and r3, the text and the double on the stack)
// against the host's snprintf of the same values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/scoped_boot.h"
#include "runtime/core/abi/libc/libc_imports.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/function_table.h"

namespace {

void SprintfBaseline(benchmark::State& state) {
  char buffer[64];
  int a = 12, b = 40;
  const char* text = "gold";
  double value = 3.14159;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    const int n = std::snprintf(buffer, sizeof buffer, "%d/%d %s %.2f", a, b, text, value);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(SprintfBaseline)->Name("printf_sprintf/baseline");

void SprintfGuest(benchmark::State& state) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  bench::ScopedBoot boot(emulator);
  armv7re::FunctionTable table;
  constexpr uint32_t kSprintfEntry = 0x00010000;
  table.Set(kSprintfEntry, emu2::FindLibcImport("sprintf"));
  uint8_t* mem = emulator.mem();
  constexpr uint32_t kData = emu2::kGuestHeapStart;
  const uint32_t buffer = kData, format = kData + 64, text = kData + 96;
  std::memcpy(mem + format, "%d/%d %s %.2f", 14);
  std::memcpy(mem + text, "gold", 5);
  armv7re::CpuState cpu{};
  cpu.mem = mem;
  cpu.r[13] = emu2::kGuestStackTop0 - 64;
  const double value = 3.14159;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (auto _ : state) {
    emu2::StoreU32(mem, cpu.r[13], text);
    emu2::StoreU32(mem, cpu.r[13] + 4, static_cast<uint32_t>(bits));
    emu2::StoreU32(mem, cpu.r[13] + 8, static_cast<uint32_t>(bits >> 32));
    const uint64_t r = armv7re::DispatchGuestCall(&table, armv7re::Pack(buffer, format),
                                                  armv7re::Pack(12, 40), &cpu, kSprintfEntry);
    benchmark::DoNotOptimize(r);
  }
  if (std::strcmp(reinterpret_cast<const char*>(mem + buffer), "12/40 gold 3.14") != 0)
    state.SkipWithError("wrong text");
}
BENCHMARK(SprintfGuest)->Name("printf_sprintf/guest");

}  // namespace

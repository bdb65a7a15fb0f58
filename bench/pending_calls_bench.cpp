// Pending guest calls against plain indirect calls of the same trivial host function.
//
// "pending/baseline" makes 1,000 indirect calls; "pending/drain" posts 1,000 pending calls
// (two arguments each) and drains them, so each call also pays for the queue's lock on post
// and on take, the register set-up, the armed jump target and the dispatch lookup.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/function_table.h"
#include "runtime/core/runtime/pending_calls.h"

namespace {

using armv7re::CpuState;
using armv7re::HostFunction;

constexpr int kCalls = 1000;
constexpr uint32_t kEntry = 0x00010001;

[[gnu::noinline]] uint64_t Trivial(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  benchmark::DoNotOptimize(cpu);
  return r0r1 + r2r3;
}

void BM_PendingBaseline(benchmark::State& state) {
  CpuState cpu{};
  HostFunction fn = &Trivial;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(fn);
      uint64_t r = fn(armv7re::Pack(i, 7), 0, &cpu);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PendingBaseline)->Name("pending/baseline");

void BM_Drain(benchmark::State& state) {
  // A private Emulator: no set-up and no sandbox directory.
  static emu2::Emulator* const emulator = new emu2::Emulator(emu2::EmulatorConfig{});
  armv7re::FunctionTable table;
  table.Set(kEntry, &Trivial);
  armv7re::FunctionTable* table_pointer = &table;
  CpuState cpu{};
  const armv7re::DrainContext context{emulator, &cpu, &table_pointer};
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCalls; ++i) {
      const uint32_t args[2] = {i, 7};
      emu2::PostGuestCall(*emulator, kEntry, args, 2, "bench");
    }
    armv7re::DrainPendingCalls(context);
    benchmark::DoNotOptimize(cpu.r[0]);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_Drain)->Name("pending/drain");

}  // namespace

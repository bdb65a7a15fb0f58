// A dispatched guest call against a plain indirect host call.
//
// "dispatch/*" calls one function over and over; "dispatch_spread/*" walks 4,096 different
// entries in shuffled order, so the lookups touch the table at many places. Goals: hit at most
// 1.5x its baseline, the spread hit at most 2x its own. Both sides take about 2 ns, where one
// disturbed run on a shared machine moves a ratio by more than the margin, so each benchmark
// runs kRepetitions times in every suite run and the ratio is judged on the medians (the
// bracket shows the fastest and slowest repetition).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/function_table.h"

namespace {

constexpr int kRepetitions = 7;

using armv7re::CpuState;
using armv7re::FunctionTable;
using armv7re::HostFunction;

[[gnu::noinline]] uint64_t Callee(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  benchmark::DoNotOptimize(cpu);
  return r0r1 + r2r3;
}

// About as many functions as the guest registers, at Thumb entry addresses spread over a code
// range of the guest's size.
struct Guest {
  FunctionTable table;
  std::vector<uint32_t> entries;

  Guest() {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> gap(8, 240);
    uint32_t address = 0x00010000;
    for (int i = 0; i < 6000; ++i) {
      address += gap(rng) & ~1u;
      entries.push_back(address | 1);
      table.Set(address | 1, &Callee);
    }
  }
};

Guest& TheGuest() {
  static Guest guest;
  return guest;
}

void BM_Baseline(benchmark::State& state) {
  CpuState cpu{};
  HostFunction fn = &Callee;
  uint32_t entry = TheGuest().entries[2500];
  uint64_t r0r1 = 1, r2r3 = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    benchmark::DoNotOptimize(entry);
    uint64_t r = fn(r0r1, r2r3, &cpu);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Baseline)->Name("dispatch/baseline")->Repetitions(kRepetitions);

void BM_Hit(benchmark::State& state) {
  CpuState cpu{};
  FunctionTable* table = &TheGuest().table;
  uint32_t entry = TheGuest().entries[2500];
  uint64_t r0r1 = 1, r2r3 = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table);
    benchmark::DoNotOptimize(entry);
    uint64_t r = armv7re::DispatchGuestCall(table, r0r1, r2r3, &cpu, entry);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Hit)->Name("dispatch/hit")->Repetitions(kRepetitions);

constexpr size_t kSpread = 4096;

// Every third registered entry, shuffled, so consecutive calls land far apart.
std::vector<size_t> SpreadIndices() {
  std::vector<size_t> indices;
  for (size_t k = 0; k < kSpread; ++k) indices.push_back((k * 3) % TheGuest().entries.size());
  std::shuffle(indices.begin(), indices.end(), std::mt19937(7));
  return indices;
}

// The native counterpart: the host pointers themselves, one per guest function, read from the
// same shuffled positions.
void BM_SpreadBaseline(benchmark::State& state) {
  CpuState cpu{};
  std::vector<HostFunction> fns(TheGuest().entries.size(), &Callee);
  const std::vector<size_t> indices = SpreadIndices();
  size_t i = 0;
  for (auto _ : state) {
    HostFunction fn = fns[indices[i]];
    benchmark::DoNotOptimize(fn);
    uint64_t r = fn(1, 2, &cpu);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kSpread - 1);
  }
}
BENCHMARK(BM_SpreadBaseline)->Name("dispatch_spread/baseline")->Repetitions(kRepetitions);

void BM_SpreadHit(benchmark::State& state) {
  CpuState cpu{};
  Guest& guest = TheGuest();
  std::vector<uint32_t> entries;
  for (size_t index : SpreadIndices()) entries.push_back(guest.entries[index]);
  size_t i = 0;
  for (auto _ : state) {
    uint32_t entry = entries[i];
    benchmark::DoNotOptimize(entry);
    uint64_t r = armv7re::DispatchGuestCall(&guest.table, 1, 2, &cpu, entry);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kSpread - 1);
  }
}
BENCHMARK(BM_SpreadHit)->Name("dispatch_spread/hit")->Repetitions(kRepetitions);

}  // namespace

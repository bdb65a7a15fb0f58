// Guest heap: a 64-byte allocation and its release against the host's malloc and free, against
// calloc and free (a guest block handed out again is zero-filled, as calloc's is), and against
// malloc, a memset of the block and free (the zero-filling done by hand; calloc of a small block
// may take a slower path than malloc's).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/guest_heap.h"
#include "runtime/core/memory/guest_memory.h"

namespace {

void HeapBaseline(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    benchmark::DoNotOptimize(p);
    std::free(p);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HeapBaseline)->Name("heap/baseline");

void HeapBaselineCalloc(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::calloc(1, 64);
    benchmark::DoNotOptimize(p);
    std::free(p);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HeapBaselineCalloc)->Name("heap/baseline_calloc");

void HeapBaselineMemset(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    benchmark::DoNotOptimize(p);
    std::memset(p, 0, 64);
    benchmark::DoNotOptimize(p);
    std::free(p);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HeapBaselineMemset)->Name("heap/baseline_memset");

void HeapGuest(benchmark::State& state) {
  emu2::GuestMemoryReservation mem;
  emu2::GuestHeap heap(mem.base());
  for (auto _ : state) {
    uint32_t a = heap.Allocate(64);
    benchmark::DoNotOptimize(a);
    heap.Free(a);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(HeapGuest)->Name("heap/guest");

}  // namespace

// Counts the heap allocations (operator new) of the calling thread, for benchmarks that
// report allocations per iteration.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made through operator new on this thread so far.
uint64_t ThreadAllocations();

}  // namespace bench

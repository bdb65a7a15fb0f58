// String construction and comparison against std::string.
#include <benchmark/benchmark.h>

#include <string>

#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

// DoNotOptimize keeps each constructed string observable, so construction and destruction stay
// inside the timed loop.
void constructStd(benchmark::State& state) {
  for (auto _ : state) {
    std::string s("button");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(constructStd)->Name("string_construct/baseline");

void constructOstrel(benchmark::State& state) {
  for (auto _ : state) {
    String s("button");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(constructOstrel)->Name("string_construct/ostrel");

// Two equal texts of a typical data-row name length, in separate buffers.
constexpr const char* kRowName = "TID_BUILDING_TOWN_HALL";

// Passing both operands to DoNotOptimize on every iteration stops the compiler from treating them
// as constant and hoisting the comparison out of the loop.
void equalsStd(benchmark::State& state) {
  std::string a(kRowName);
  std::string b(kRowName);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    bool same = a == b;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(equalsStd)->Name("string_equals/baseline");

// This is the same measurement as the baseline, with String::equals in place of operator==.
void equalsOstrel(benchmark::State& state) {
  String a(kRowName);
  String b(kRowName);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    bool same = a.equals(b);
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(equalsOstrel)->Name("string_equals/ostrel");

}  // namespace

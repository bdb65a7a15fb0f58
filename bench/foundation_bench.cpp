// The emulated Foundation against native C++ doing the same work.
//
// "nsstring_utf8/variant": stringWithUTF8String: on a 32-byte text and then length, two
// objc_msgSend calls answered by host handlers; the benchmark frees the string's two guest
// blocks after each round so that the guest heap stays level (the runtime itself never frees
// them). "nsstring_utf8/baseline": a std::string made from the same text, asked its size.
//
// "nsarray_index/variant": objectAtIndex: on a 1,000-element array, cycling over the indices.
// "nsarray_index/baseline": a bounds-checked read of a std::vector of the same addresses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/guest_cpu.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"

namespace {

using armv7re::CpuState;
using armv7re::Lo;
using armv7re::Pack;

constexpr char kText32[] = "0123456789abcdefghijklmnopqrstuv";
static_assert(sizeof(kText32) == 33);
constexpr uint32_t kArrayLength = 1000;

struct FoundationGuest {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  uint32_t ns_string = 0;
  uint32_t text = 0;
  uint32_t array = 0;
  uint32_t sel_utf8 = 0;
  uint32_t sel_length = 0;
  uint32_t sel_object_at = 0;

  FoundationGuest() {
    emu2::ObjcRuntime& rt = emulator.objc_runtime();
    emu2::RegisterFoundationCoreHandlers(rt);
    emu2::RegisterStringHandlers(rt);
    emu2::RegisterCollectionHandlers(rt);
    ns_string = rt.GetOrCreateClass("NSString");
    text = emulator.heap().Allocate(sizeof kText32);
    std::memcpy(emulator.mem() + text, kText32, sizeof kText32);
    sel_utf8 = Sel("stringWithUTF8String:");
    sel_length = Sel("length");
    sel_object_at = Sel("objectAtIndex:");
    CpuState cpu = bench::GuestCpu(emulator);
    array = Lo(Send(&cpu, rt.GetOrCreateClass("NSMutableArray"), Sel("array"), 0));
    const uint32_t add = Sel("addObject:");
    for (uint32_t i = 0; i < kArrayLength; ++i) Send(&cpu, array, add, 0x10000 + 16 * i);
  }

  uint32_t Sel(const char* name) {
    return emu2::InternSelector(emulator, name, static_cast<uint32_t>(std::strlen(name)));
  }
  uint64_t Send(CpuState* cpu, uint32_t receiver, uint32_t sel, uint32_t arg) {
    return emu2::MsgSend(emulator.objc_runtime(), Pack(receiver, sel), Pack(arg, 0), cpu);
  }
};

FoundationGuest& TheFoundationGuest() {
  static FoundationGuest* const guest = new FoundationGuest;  // lives to the end of the run
  return *guest;
}

void BM_StringBaseline(benchmark::State& state) {
  const char* text = kText32;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    std::string s(text);
    size_t n = s.size();
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StringBaseline)->Name("nsstring_utf8/baseline");

void BM_StringVariant(benchmark::State& state) {
  FoundationGuest& guest = TheFoundationGuest();
  CpuState cpu = bench::GuestCpu(guest.emulator);
  uint8_t* mem = guest.emulator.mem();
  for (auto _ : state) {
    const uint32_t s = Lo(guest.Send(&cpu, guest.ns_string, guest.sel_utf8, guest.text));
    uint32_t n = Lo(guest.Send(&cpu, s, guest.sel_length, 0));
    benchmark::DoNotOptimize(n);
    guest.emulator.heap().Free(emu2::LoadU32(mem, s + emu2::kStringTextOffset));
    guest.emulator.heap().Free(s);
  }
}
BENCHMARK(BM_StringVariant)->Name("nsstring_utf8/variant");

void BM_ArrayBaseline(benchmark::State& state) {
  std::vector<uint32_t> elements;
  for (uint32_t i = 0; i < kArrayLength; ++i) elements.push_back(0x10000 + 16 * i);
  uint32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index);
    uint32_t e = index < elements.size() ? elements[index] : 0;
    benchmark::DoNotOptimize(e);
    index = index + 1 == kArrayLength ? 0 : index + 1;
  }
}
BENCHMARK(BM_ArrayBaseline)->Name("nsarray_index/baseline");

void BM_ArrayVariant(benchmark::State& state) {
  FoundationGuest& guest = TheFoundationGuest();
  CpuState cpu = bench::GuestCpu(guest.emulator);
  uint32_t index = 0;
  for (auto _ : state) {
    uint32_t e = Lo(guest.Send(&cpu, guest.array, guest.sel_object_at, index));
    benchmark::DoNotOptimize(e);
    index = index + 1 == kArrayLength ? 0 : index + 1;
  }
}
BENCHMARK(BM_ArrayVariant)->Name("nsarray_index/variant");

}  // namespace

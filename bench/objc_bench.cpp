// Objective-C message sends against a C++ virtual call.
//
// "msgsend/baseline": a virtual call through a base-class pointer whose dynamic type the compiler
// cannot know (two implementations, one picked at run time behind an optimisation barrier), so
// it stays an indirect call through the vtable, as a send's counterpart in C++ would.
//
// "msgsend/hit": a cached objc_msgSend to a guest method (the send, the cache hit and the
// function-table call of the method). "msgsend/hit_handler": a cached send answered by a host
// handler. "msgsend/miss": sends cycling over 32,768 receivers of distinct classes, far more
// than the 4,096 cache entries, so nearly every send walks the class chain.
//
// "msgsend_paired/hit" and "msgsend_paired/hit_handler": the same sends and the baseline's
// virtual call in alternating batches of 1,024 calls, each batch timed on its own, so both sides
// of every pair run within microseconds of each other under the same state of the machine. On a
// virtual machine the core under a process is at times shared with other work: plain
// independent additions then lose a quarter to two fifths of their throughput and the clock a
// tenth, and the send, many instructions per call, slows by up to 2x where the virtual call, a
// short chain of call and return, slows by about 1.3x; that state lasts seconds and moves between
// processors, so separate benchmarks run one after the other compare different states. The
// counters are "send_ns" and "call_ns" (mean time a call, preemptions included), "x_call" (the median over the pairs of
// the send's batch over the call's), "x_goal" (x_call over the goal: 2 for a guest method, 2.5
// for a handler) and "adds_per_cycle", which tells the two states apart: beside every pair, eight
// independent chains of additions are timed against one dependent chain (one addition a cycle),
// and the median of their ratio is the additions a cycle the core gives this thread (less than
// its units: the loop's own counting shares them): about 3.1 on a core of its own on the machine
// first measured, 2.7 to 2.9 on a shared one. The table's time is one batch of sends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/guest_cpu.h"
#include "bench/scoped_boot.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace {

using armv7re::CpuState;
using armv7re::Pack;

[[gnu::noinline]] uint64_t GuestTick(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  benchmark::DoNotOptimize(cpu);
  return r0r1 + r2r3;
}

[[gnu::noinline]] void HandlerTick(emu2::Emulator&, CpuState* cpu) {
  benchmark::DoNotOptimize(cpu);
  cpu->r[0] += cpu->r[2];
}

}  // namespace

// The native counterpart: a virtual member function of the same shape. Outside the anonymous
// namespace, with two implementations, so the hierarchy is open to the compiler: no
// whole-hierarchy or speculative devirtualisation turns the call into a direct one.
namespace bench {
struct Ticker {
  virtual ~Ticker() = default;
  virtual uint64_t Tick(uint64_t a, uint64_t b, armv7re::CpuState* cpu) = 0;
};
struct AddingTicker : Ticker {
  [[gnu::noinline]] uint64_t Tick(uint64_t a, uint64_t b, armv7re::CpuState* cpu) override {
    benchmark::DoNotOptimize(cpu);
    return a + b;
  }
};
struct SubtractingTicker : Ticker {
  [[gnu::noinline]] uint64_t Tick(uint64_t a, uint64_t b, armv7re::CpuState* cpu) override {
    benchmark::DoNotOptimize(cpu);
    return a - b;
  }
};
}  // namespace bench

namespace {

constexpr uint32_t kMissReceivers = 32768;

// One guest class (GkTicker : the NSObject import, with a `tick` method) booted as far as the
// runtime goes, NSObject answering `handle` with a handler, and many emulated classes.
struct Guest {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  armv7re::GuestImage image;
  guestkit::BuiltImage built = Build();
  uint32_t ticker = 0;
  uint32_t tick = 0;
  uint32_t handle = 0;
  std::vector<uint32_t> spread;

  static guestkit::BuiltImage Build() {
    guestkit::ImageBuilder b;
    b.AddClass("GkTicker", guestkit::ClassRef::Import("NSObject"))
        .InstanceMethod("tick", &GuestTick);
    return b.Build();
  }

  Guest() {
    bench::ScopedBoot boot(emulator, &image.functions());
    emu2::ObjcRuntime& rt = emulator.objc_runtime();
    rt.RegisterHostMethod("NSObject", false, "handle", &HandlerTick);
    built.Register(image);
    image.Bind(emulator.mem());
    image.Load();
    for (const armv7re::ClassImportEntry& e : armv7re::ClassImportTable)
      rt.SetAlias(e.address, e.kind == armv7re::kClassImportClass
                                 ? rt.GetOrCreateClass(e.name)
                                 : rt.GetOrCreateMetaclass(e.name));
    rt.RegisterImageClasses(emu2::ObjcLoadContext::ForImage(image));

    ticker = NewObject(built.ClassAddress("GkTicker"));
    tick = emu2::InternSelector(emulator, "tick", 4);
    handle = emu2::InternSelector(emulator, "handle", 6);
    for (uint32_t i = 0; i < kMissReceivers; ++i)
      spread.push_back(NewObject(rt.GetOrCreateClass("Spread" + std::to_string(i))));
  }

  uint32_t NewObject(uint32_t cls) {
    const uint32_t object = emulator.heap().Allocate(16);
    emu2::StoreU32(emulator.mem(), object, cls);
    return object;
  }
};

// The guest is made once (32,768 classes take a while) and lives to the end of the run; every
// benchmark binds it for its own run (bench::ScopedBoot).
Guest& TheGuest() {
  static Guest* const guest = new Guest;
  return *guest;
}

void BM_Baseline(benchmark::State& state) {
  CpuState cpu{};
  bench::AddingTicker adding;
  bench::SubtractingTicker subtracting;
  int pick = 0;  // always the adding one, which the compiler cannot know
  benchmark::DoNotOptimize(pick);
  bench::Ticker* ticker = pick == 0 ? static_cast<bench::Ticker*>(&adding) : &subtracting;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticker);
    uint64_t r = ticker->Tick(1, 2, &cpu);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Baseline)->Name("msgsend/baseline");

void BM_Hit(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  const uint64_t message = Pack(guest.ticker, guest.tick);
  for (auto _ : state) {
    uint64_t r = emu2::ObjcMsgSend(message, 2, &cpu);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Hit)->Name("msgsend/hit");

void BM_HitHandler(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  const uint64_t message = Pack(guest.ticker, guest.handle);
  for (auto _ : state) {
    uint64_t r = emu2::ObjcMsgSend(message, 2, &cpu);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HitHandler)->Name("msgsend/hit_handler");

void BM_Miss(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  const uint64_t misses = emu2::ThreadMsgSendMisses();
  uint32_t i = 0;
  for (auto _ : state) {
    uint64_t r = emu2::ObjcMsgSend(Pack(guest.spread[i], guest.handle), 2, &cpu);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kMissReceivers - 1);
  }
  state.counters["miss_share"] = static_cast<double>(emu2::ThreadMsgSendMisses() - misses) /
                                 static_cast<double>(state.iterations());
}
BENCHMARK(BM_Miss)->Name("msgsend/miss");

constexpr int kPairBatch = 1024;
constexpr uint64_t kAddRounds = 4096;

// Seconds for kAddRounds rounds of additions: eight independent chains a round (`independent`)
// or one chain four deep. The empty asm keeps every chain in a register and every addition
// apart, so the compiler neither folds nor vectorises them.
double TimeAdditions(bool independent) {
  using Clock = std::chrono::steady_clock;
  uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
  const Clock::time_point start = Clock::now();
  if (independent) {
    for (uint64_t i = 0; i < kAddRounds; ++i) {
      a += i;
      b += i;
      c += i;
      d += i;
      e += i;
      f += i;
      g += i;
      h += i;
      asm("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
    }
  } else {
    for (uint64_t i = 0; i < kAddRounds; ++i) {
      a += i;
      asm("" : "+r"(a));
      a += b;
      asm("" : "+r"(a));
      a += c;
      asm("" : "+r"(a));
      a += d;
      asm("" : "+r"(a));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(a + b + c + d + e + f + g + h);
  return seconds;
}

// Times `send` against the baseline's virtual call in alternating batches (which goes first
// alternates too).
template <typename SendFn>
void PairedWithVirtualCall(benchmark::State& state, SendFn send, double goal) {
  using Clock = std::chrono::steady_clock;
  CpuState call_cpu{};
  bench::AddingTicker adding;
  bench::SubtractingTicker subtracting;
  int pick = 0;  // as in the baseline: always the adding one, which the compiler cannot know
  benchmark::DoNotOptimize(pick);
  bench::Ticker* ticker = pick == 0 ? static_cast<bench::Ticker*>(&adding) : &subtracting;
  const auto sends = [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPairBatch; ++i) {
      uint64_t r = send();
      benchmark::DoNotOptimize(r);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto calls = [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPairBatch; ++i) {
      benchmark::DoNotOptimize(ticker);
      uint64_t r = ticker->Tick(1, 2, &call_cpu);
      benchmark::DoNotOptimize(r);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios, adds_per_cycle;
  double send_total = 0, call_total = 0;
  bool send_first = true;
  for (auto _ : state) {
    double send_time, call_time;
    if (send_first) {
      send_time = sends();
      call_time = calls();
    } else {
      call_time = calls();
      send_time = sends();
    }
    send_first = !send_first;
    state.SetIterationTime(send_time);
    send_total += send_time;
    call_total += call_time;
    if (call_time > 0) ratios.push_back(send_time / call_time);
    const double chain = TimeAdditions(false), chains = TimeAdditions(true);
    if (chains > 0) adds_per_cycle.push_back(2 * chain / chains);  // 8 vs 4 additions a round
  }
  if (ratios.empty()) return;
  const auto median_of = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  const double median = median_of(ratios);
  state.counters["adds_per_cycle"] = median_of(adds_per_cycle);
  const double calls_made = static_cast<double>(state.iterations()) * kPairBatch;
  state.counters["send_ns"] = send_total / calls_made * 1e9;
  state.counters["call_ns"] = call_total / calls_made * 1e9;
  state.counters["x_call"] = median;
  state.counters["x_goal"] = median / goal;
}

void BM_PairedHit(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  const uint64_t message = Pack(guest.ticker, guest.tick);
  PairedWithVirtualCall(state, [&] { return emu2::ObjcMsgSend(message, 2, &cpu); }, 2.0);
}
BENCHMARK(BM_PairedHit)->Name("msgsend_paired/hit")->UseManualTime();

void BM_PairedHitHandler(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  const uint64_t message = Pack(guest.ticker, guest.handle);
  PairedWithVirtualCall(state, [&] { return emu2::ObjcMsgSend(message, 2, &cpu); }, 2.5);
}
BENCHMARK(BM_PairedHitHandler)->Name("msgsend_paired/hit_handler")->UseManualTime();

// A send from guest-layer code through the guest kit, answered by the host handler: the selector
// comes from the call site's cache ("guestkit_send"), or is interned on every send as the kit
// did before the cache ("guestkit_send_interning").
void BM_GuestKitSend(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  for (auto _ : state) {
    uint32_t r = guestkit::Send(&cpu, guest.ticker, "handle");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GuestKitSend)->Name("msgsend/guestkit_send");

void BM_GuestKitSendInterning(benchmark::State& state) {
  Guest& guest = TheGuest();
  bench::ScopedBoot boot(guest.emulator, &guest.image.functions());
  CpuState cpu = bench::GuestCpu(guest.emulator);
  for (auto _ : state) {
    uint64_t r = emu2::ObjcMsgSend(Pack(guest.ticker, guestkit::Selector("handle")), 2, &cpu);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GuestKitSendInterning)->Name("msgsend/guestkit_send_interning");

}  // namespace

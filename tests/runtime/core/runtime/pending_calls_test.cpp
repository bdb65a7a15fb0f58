#include "runtime/core/runtime/pending_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/function_table.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/halt_routines.h"

namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;

// What a synthetic guest function saw when it ran.
struct Seen {
  uint32_t entry;
  uint32_t r[4];
  uint32_t sp;
  uint32_t lr;
  uint8_t armed;
};

// Synthetic guest functions are plain host functions, so they report through globals.
std::vector<Seen> g_seen;
emu2::Emulator* g_emulator = nullptr;
armv7re::FunctionTable* g_table = nullptr;

constexpr uint32_t kRecordA = 0x00020001;  // Thumb bit set: the drain must clear it
constexpr uint32_t kRecordB = 0x00020010;
constexpr uint32_t kRecordC = 0x00020020;
constexpr uint32_t kPostsC = 0x00020030;
constexpr uint32_t kExits = 0x00020040;
constexpr uint32_t kNestedDrain = 0x00020050;
constexpr uint32_t kExitsAfterNestedDrain = 0x00020060;
constexpr uint32_t kUnregistered = 0x00020070;

void Record(uint32_t entry, CpuState* cpu) {
  g_seen.push_back({entry,
                    {cpu->r[0], cpu->r[1], cpu->r[2], cpu->r[3]},
                    cpu->r[13],
                    cpu->r[14],
                    armv7re::CurrentThreadBlock().armed});
}

template <uint32_t kEntry>
uint64_t Recorder(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  Record(kEntry, cpu);
  // Answers something recognisable so the test can see the result land in r0 and r1.
  return Pack(Lo(r0r1) + 100, Hi(r2r3) + 200);
}

uint64_t PostsC(uint64_t, uint64_t, CpuState* cpu) {
  Record(kPostsC, cpu);
  const uint32_t args[] = {7};
  emu2::PostGuestCall(*g_emulator, kRecordC, args, 1, "test");
  return 0;
}

// The guest's _exit, reached through a few host frames of "lifted code" that move the guest
// stack pointer first, as a real guest function would.
[[gnu::noinline]] void DeepInGuestCode(CpuState* cpu, int depth) {
  for (; depth > 0; --depth) cpu->r[13] -= 0x40;
  if (cpu->r[13] != 0) armv7re::GuestHalt("_exit");
}
[[gnu::noinline]] void GuestCodeCalling(CpuState* cpu) {
  cpu->r[13] -= 0x40;
  DeepInGuestCode(cpu, 3);
}
uint64_t Exits(uint64_t, uint64_t, CpuState* cpu) {
  Record(kExits, cpu);
  cpu->r[0] = 0xE0;
  GuestCodeCalling(cpu);
  ADD_FAILURE() << "GuestHalt returned";
  return 0;
}

// A guest call that runs a drain of its own (as a modal handler could) and then halts: the
// inner drain must not disarm the outer call.
uint64_t NestedDrain(uint64_t, uint64_t, CpuState* cpu) {
  Record(kNestedDrain, cpu);
  emu2::PostGuestCall(*g_emulator, kExits, nullptr, 0, "inner");
  emu2::PostGuestCall(*g_emulator, kRecordB, nullptr, 0, "inner");
  armv7re::DrainPendingCalls({g_emulator, cpu, &g_table});
  return Pack(1, 2);
}
uint64_t ExitsAfterNestedDrain(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  NestedDrain(r0r1, r2r3, cpu);
  emu2::PostGuestCall(*g_emulator, kRecordA, nullptr, 0, "after");
  armv7re::GuestHalt("_exit");
}

class PendingCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    // A private Emulator (no set-up): its queue belongs to these tests alone.
    static emu2::Emulator* const emulator = new emu2::Emulator(emu2::EmulatorConfig{});
    g_emulator = emulator;
    ASSERT_TRUE(g_emulator->pending_calls().empty());
    table_.Set(kRecordA, &Recorder<kRecordA>);
    table_.Set(kRecordB, &Recorder<kRecordB>);
    table_.Set(kRecordC, &Recorder<kRecordC>);
    table_.Set(kPostsC, &PostsC);
    table_.Set(kExits, &Exits);
    table_.Set(kNestedDrain, &NestedDrain);
    table_.Set(kExitsAfterNestedDrain, &ExitsAfterNestedDrain);
    g_table = &table_;
    cpu_.r[13] = 0x06000000 - 0x100;
  }
  void TearDown() override {
    EXPECT_EQ(armv7re::CurrentThreadBlock().armed, 0) << "the drain leaves the thread unarmed";
    g_table = nullptr;
  }

  void Post(uint32_t entry, std::initializer_list<uint32_t> args, uint64_t argc) {
    emu2::PostGuestCall(*g_emulator, entry, args.begin(), argc, "test");
  }
  void Drain() { armv7re::DrainPendingCalls({g_emulator, &cpu_, &g_table}); }

  armv7re::FunctionTable table_;
  CpuState cpu_{};
};

TEST_F(PendingCallsTest, ArgumentsFillR0ToR3UpToFourAndTheRestAreZero) {
  struct Case {
    std::initializer_list<uint32_t> args;
    uint64_t argc;
    uint32_t expected[4];
  };
  const Case cases[] = {
      {{9, 9, 9, 9}, 0, {0, 0, 0, 0}},
      {{1, 2, 9, 9}, 2, {1, 2, 0, 0}},
      {{1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {{1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    cpu_.r[0] = cpu_.r[1] = cpu_.r[2] = cpu_.r[3] = 0xBAD;
    cpu_.r[14] = 0xBAD;
    Post(kRecordA, c.args, c.argc);
    Drain();
    ASSERT_EQ(g_seen.size(), 1u) << "argc " << c.argc;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(g_seen[0].r[i], c.expected[i]) << "argc " << c.argc << " r" << i;
    EXPECT_EQ(g_seen[0].lr, 0u);
    EXPECT_EQ(g_seen[0].armed, 1);
    // The result lands in r0 and r1.
    EXPECT_EQ(cpu_.r[0], c.expected[0] + 100);
    EXPECT_EQ(cpu_.r[1], c.expected[3] + 200);
  }
  // Posting with argc 0 may pass no argument array at all.
  emu2::PostGuestCall(*g_emulator, kRecordA, nullptr, 0, "test");
  Drain();
  EXPECT_EQ(g_seen.back().r[0], 0u);
}

TEST_F(PendingCallsTest, ACallPostedDuringTheDrainRunsInTheSameDrainAfterThoseAlreadyQueued) {
  Post(kPostsC, {}, 0);
  Post(kRecordA, {}, 0);
  Post(kRecordB, {}, 0);
  Drain();
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].entry, kPostsC);
  EXPECT_EQ(g_seen[1].entry, kRecordA);
  EXPECT_EQ(g_seen[2].entry, kRecordB);
  EXPECT_EQ(g_seen[3].entry, kRecordC);
  EXPECT_EQ(g_seen[3].r[0], 7u);
  EXPECT_TRUE(g_emulator->pending_calls().empty());
}

TEST_F(PendingCallsTest, AHaltEndsOnlyItsCallAndTheNextRunsWithTheStackPointerRestored) {
  const uint32_t sp = cpu_.r[13];
  Post(kRecordA, {}, 0);
  Post(kExits, {5}, 1);
  Post(kRecordB, {}, 0);
  Post(kUnregistered, {}, 0);  // a miss answers 0 and the drain goes on
  Post(kExits, {}, 0);
  Drain();
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[1].entry, kExits);
  EXPECT_EQ(g_seen[2].entry, kRecordB);
  EXPECT_EQ(g_seen[2].sp, sp) << "the halted call moved r13; the drain put it back";
  EXPECT_EQ(g_seen[3].entry, kExits);
  EXPECT_EQ(cpu_.r[13], sp);
  EXPECT_EQ(cpu_.r[0], 0xE0u) << "a halted call leaves r0..r3 as they were at the halt";
}

TEST_F(PendingCallsTest, HaltRoutinesAbandonTheDrainedCall) {
  struct Case {
    const char* name;
    armv7re::HostFunction routine;
  };
  const Case cases[] = {
      {"__cxa_pure_virtual", &emu2::PureVirtualCall},
      {"_Unwind_SjLj_Resume", &emu2::UnwindSjLjResume},
  };
  constexpr uint32_t kRoutine = 0x00030000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    table_.Set(kRoutine, c.routine);
    Post(kRoutine, {11, 22, 33, 44}, 4);
    Post(kRecordA, {1}, 1);
    Drain();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].entry, kRecordA);
  }
  // The resume stores r0..r3 before halting, and a halted call leaves them as they were.
  table_.Set(kRoutine, &emu2::UnwindSjLjResume);
  Post(kRoutine, {11, 22, 33, 44}, 4);
  Drain();
  EXPECT_EQ(cpu_.r[0], 11u);
  EXPECT_EQ(cpu_.r[3], 44u);
}

TEST_F(PendingCallsTest, ADrainInsideADrainedCallKeepsTheOuterCallArmed) {
  Post(kExitsAfterNestedDrain, {}, 0);
  Drain();
  // The outer call, its inner drain (a halting call, then B), then the outer call posts A and
  // halts: the outer drain catches that halt and goes on with A.
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].entry, kNestedDrain);
  EXPECT_EQ(g_seen[1].entry, kExits);
  EXPECT_EQ(g_seen[2].entry, kRecordB);
  EXPECT_EQ(g_seen[3].entry, kRecordA);
}

TEST_F(PendingCallsTest, ANullTableMeansTheProcessWideOne) {
  armv7re::FunctionTable* none = nullptr;
  Post(kUnregistered, {}, 0);
  armv7re::DrainPendingCalls({g_emulator, &cpu_, &none});
  armv7re::DrainPendingCalls({g_emulator, &cpu_, nullptr});
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(PendingCallsTest, PostingFromTwoThreadsWhileDrainingLosesNothing) {
  constexpr uint32_t kPerThread = 20000;
  std::atomic<int> running{2};
  std::vector<std::thread> posters;
  for (uint32_t t = 0; t < 2; ++t)
    posters.emplace_back([t, &running] {
      for (uint32_t i = 0; i < kPerThread; ++i) {
        const uint32_t args[] = {t, i};
        emu2::PostGuestCall(*g_emulator, kRecordA, args, 2, "thread");
      }
      running.fetch_sub(1);
    });
  while (running.load() != 0) Drain();
  for (auto& p : posters) p.join();
  Drain();

  ASSERT_EQ(g_seen.size(), 2 * kPerThread);
  uint32_t next[2] = {0, 0};
  for (const Seen& s : g_seen) {
    ASSERT_LT(s.r[0], 2u);
    ASSERT_EQ(s.r[1], next[s.r[0]]) << "each thread's calls arrive once, in order";
    ++next[s.r[0]];
  }
}

using GuestHaltDeathTest = PendingCallsTest;

TEST_F(GuestHaltDeathTest, AHaltOutsideAnArmedCallLogsCriticallyAndAborts) {
  EXPECT_DEATH(armv7re::GuestHalt("_exit"),
               "\\[C\\] armv7re: GuestHalt\\(_exit\\) outside an armed dispatch — aborting");
  EXPECT_DEATH(armv7re::GuestHalt(nullptr), "GuestHalt\\(\\) outside an armed dispatch");
  // A static initialiser or `main` is dispatched directly, not armed.
  EXPECT_DEATH(armv7re::DispatchGuestCall(&table_, 0, 0, &cpu_, kExits),
               "GuestHalt\\(_exit\\) outside an armed dispatch");
}

}  // namespace

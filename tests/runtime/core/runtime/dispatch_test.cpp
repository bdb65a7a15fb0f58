/*
 * Exercises FunctionTable and DispatchGuestCall. A table maps guest addresses, with the low Thumb
 * bit dropped, to host functions that take two packed register pairs and the CPU state. Dispatch
 * calls the registered function and returns its packed result. On a miss it returns 0, logs the
 * address once to stderr and counts every occurrence. The default entry point goes through a
 * settable global table.
 */
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/miss_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/runtime/function_table.h"

namespace {

using armv7re::CpuState;
using armv7re::FunctionTable;
using armv7re::Pack;

// FnA writes its arguments here and bumps the count, so a test can see whether it ran and with
// what. Tests reset it with g_call = {} first.
struct Call {
  int calls = 0;
  uint64_t r0r1 = 0, r2r3 = 0;
  CpuState* cpu = nullptr;
};
thread_local Call g_call;

uint64_t FnA(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  g_call = {g_call.calls + 1, r0r1, r2r3, cpu};
  return Pack(0xA0, 0xA1);
}
// FnB returns a different fixed pair, so a result shows which function was reached.
uint64_t FnB(uint64_t, uint64_t, CpuState*) { return Pack(0xB0, 0xB1); }

TEST(Dispatch, PassesArgumentsAndReturnsTheResult) {
  FunctionTable table;
  table.Set(0x00012340, &FnA);
  CpuState cpu{};
  g_call = {};
  EXPECT_EQ(armv7re::DispatchGuestCall(&table, Pack(1, 2), Pack(3, 4), &cpu, 0x00012340),
            Pack(0xA0, 0xA1));
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.r0r1, Pack(1, 2));
  EXPECT_EQ(g_call.r2r3, Pack(3, 4));
  EXPECT_EQ(g_call.cpu, &cpu);
}

TEST(Dispatch, ThumbBitIsIgnoredOnRegistrationAndLookup) {
  struct Case {
    uint32_t registered, called;
  };
  // Each case registers an address with one value of the low bit and calls it with the same or the
  // other value; the top key 0xFFFFFFFF is reached as 0xFFFFFFFE.
  const Case cases[] = {
      {0x00010001, 0x00010000}, {0x00010001, 0x00010001}, {0x00020000, 0x00020001},
      {0x00000001, 0x00000000}, {0xFFFFFFFF, 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    FunctionTable table;
    table.Set(c.registered, &FnB);
    CpuState cpu{};
    EXPECT_EQ(armv7re::DispatchGuestCall(&table, 0, 0, &cpu, c.called), Pack(0xB0, 0xB1))
        << std::hex << c.registered << " called as " << c.called;
  }
}

TEST(Dispatch, LastRegistrationWinsAndNullCountsAsAbsent) {
  FunctionTable table;
  table.Set(0x00030001, &FnA);
  // Both addresses normalise to the same key, so this Set replaces FnA and the size stays 1.
  table.Set(0x00030000, &FnB);
  CpuState cpu{};
  EXPECT_EQ(armv7re::DispatchGuestCall(&table, 0, 0, &cpu, 0x00030001), Pack(0xB0, 0xB1));
  EXPECT_EQ(table.size(), 1u);

  // Setting null removes the entry, and the size drops to 0. The dispatch after it shows a miss
  // answers 0 whatever arguments are passed.
  table.Set(0x00030001, nullptr);
  EXPECT_EQ(table.Find(0x00030000), nullptr);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(armv7re::DispatchGuestCall(&table, Pack(5, 6), 0, &cpu, 0x00030000), 0u);
}

// Thousands of keys, close together and far apart (so the table grows several times and
// probes past neighbours): every one is found with its own function, none of their
// neighbours is, and replacing or clearing keys after the growth still works.
TEST(Dispatch, ManyEntriesAreFoundAfterTheTableGrows) {
  uint64_t (*const fns[])(uint64_t, uint64_t, CpuState*) = {&FnA, &FnB};
  FunctionTable table;
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < 3000; ++i) keys.push_back(0x00010000 + 2 * i);     // adjacent
  for (uint32_t i = 0; i < 3000; ++i) keys.push_back(0x01000000 + 4096 * i);  // strided
  keys.push_back(0);
  keys.push_back(0xFFFFFFFE);
  // Odd-indexed keys are registered with the Thumb bit set, and the functions alternate, so a
  // wrong slot returns the other function. That makes 6002 keys in all.
  for (size_t i = 0; i < keys.size(); ++i) table.Set(keys[i] | (i & 1), fns[i % 2]);
  EXPECT_EQ(table.size(), keys.size());
  CpuState cpu{};
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(table.Find(keys[i]), fns[i % 2]) << std::hex << keys[i];
    ASSERT_EQ(table.Find(keys[i] | 1), fns[i % 2]) << std::hex << keys[i];
    // Dispatch takes its own path for keys at and past their home slot.
    ASSERT_EQ(armv7re::DispatchGuestCall(&table, 0, 0, &cpu, keys[i]),
              i % 2 == 0 ? Pack(0xA0, 0xA1) : Pack(0xB0, 0xB1));
  }
  // These probes must miss. The adjacent run ends at 0x00010000 + 5998, and each strided key + 2
  // lies between two registered keys.
  for (uint32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(table.Find(0x00010000 + 6000 + 2 * i), nullptr);
    ASSERT_EQ(table.Find(0x01000000 + 4096 * i + 2), nullptr);
    ASSERT_EQ(armv7re::DispatchGuestCall(&table, Pack(1, 1), 0, &cpu, 0x01000000 + 4096 * i + 2),
              0u);
  }
  // Replacing a key leaves the size unchanged, and clearing one lowers it by one.
  table.Set(keys[10], &FnB);
  table.Set(keys[11], nullptr);
  EXPECT_EQ(table.Find(keys[10]), &FnB);
  EXPECT_EQ(table.Find(keys[11]), nullptr);
  EXPECT_EQ(table.Find(keys[12]), fns[0]);  // still reached past the cleared key
  EXPECT_EQ(table.size(), keys.size() - 1);
}

TEST(Dispatch, MissReturnsZeroLeavesCpuUntouchedIsLoggedOnceAndCounted) {
  FunctionTable table;
  table.Set(0x00040000, &FnA);
  CpuState cpu;
  // Filling the state with 0x5A lets the memcmp below show that a miss writes nothing to the CPU.
  std::memset(&cpu, 0x5A, sizeof cpu);
  CpuState before;
  std::memcpy(&before, &cpu, sizeof cpu);

  testing::internal::CaptureStderr();
  g_call = {};
  const uint64_t result =
      armv7re::DispatchGuestCall(&table, Pack(7, 8), Pack(9, 10), &cpu, 0x00DEAD01);
  // The log shows the normalised address, with the low bit cleared, as eight lowercase hex digits.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[E] [emu2] guest call to unknown address 0x00dead00; the call answers 0\n");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0);

  // The same address again (either Thumb form): counted, not logged again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(armv7re::DispatchGuestCall(&table, 0, 0, &cpu, 0x00DEAD00), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Both Thumb forms count under the normalised key, hence 2.
  uint64_t count = 0;
  for (const auto& [key, n] : emu2::UnknownGuestCallCounts())
    if (key == 0x00DEAD00u) count = n;
  EXPECT_EQ(count, 2u);

  // binary_search relies on MissedGuestCalls returning sorted addresses. Only the normalised form
  // is listed.
  const auto misses = armv7re::MissedGuestCalls();
  EXPECT_TRUE(std::binary_search(misses.begin(), misses.end(), 0x00DEAD00u));
  EXPECT_FALSE(std::binary_search(misses.begin(), misses.end(), 0x00DEAD01u));
}

TEST(Dispatch, DefaultGoesThroughTheGlobalTable) {
  // The global table is restored at the end. A failing EXPECT does not return early, so the
  // restore still runs and later tests keep the table they had.
  FunctionTable* saved = armv7re::GlobalFunctionTable();
  CpuState cpu{};

  armv7re::SetGlobalFunctionTable(nullptr);  // before the boot installs one: every call misses
  EXPECT_EQ(armv7re::DispatchGuestCallDefault(Pack(1, 1), 0, &cpu, 0x00050001), 0u);

  FunctionTable table;
  table.Set(0x00050001, &FnB);
  armv7re::SetGlobalFunctionTable(&table);
  // The table is registered with the Thumb bit set and called without it.
  EXPECT_EQ(armv7re::DispatchGuestCallDefault(0, 0, &cpu, 0x00050000), Pack(0xB0, 0xB1));
  armv7re::SetGlobalFunctionTable(saved);
}

}  // namespace

#include "runtime/core/runtime/import_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"

namespace {

using armv7re::CpuState;
using armv7re::Pack;

// operator delete is an import: it frees through the heap of the Emulator the boot named, not
// through any other Emulator's (whose heap may hold a live block at the same address).
TEST(ImportRoutines, OperatorDeleteFreesTheBlockThroughTheBootedEmulatorsHeap) {
  emu2::Emulator other{emu2::EmulatorConfig{}};
  emu2::Emulator booted{emu2::EmulatorConfig{}};
  emu2::SetBootedEmulator(&booted);
  emu2::GuestHeap& heap = booted.heap();
  const uint32_t block = heap.Allocate(48);
  ASSERT_NE(block, 0u);
  ASSERT_NE(heap.granule_record(block).size, 0u);
  ASSERT_EQ(other.heap().Allocate(48), block) << "the same address in the other heap";

  CpuState cpu{};
  EXPECT_EQ(emu2::OperatorDelete(Pack(block, 77), Pack(1, 2), &cpu), Pack(0, 77));
  EXPECT_EQ(heap.granule_record(block).size, 0u) << "block no longer live";
  EXPECT_EQ(cpu.r[0], 0u);
  EXPECT_EQ(cpu.r[1], 77u);
  EXPECT_EQ(cpu.r[2], 1u);
  EXPECT_EQ(cpu.r[3], 2u);

  // Deleting null or a stale pointer is ignored by the heap.
  EXPECT_EQ(emu2::OperatorDelete(Pack(0, 0), 0, &cpu), 0u);
  EXPECT_EQ(emu2::OperatorDelete(Pack(block, 0), 0, &cpu), 0u);
  EXPECT_NE(other.heap().granule_record(block).size, 0u) << "the other heap's block lives on";
  emu2::SetBootedEmulator(nullptr);
}

TEST(ImportRoutines, UnimplementedImportsAreRememberedOnceAndNothingIsLogged) {
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        armv7re::NoteUnimplementedImport("_CGRectGetWidth");
        armv7re::NoteUnimplementedImport("_regcomp");
      }
    });
  for (auto& t : threads) t.join();
  armv7re::NoteUnimplementedImport(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const auto names = armv7re::UnimplementedImports();
  EXPECT_EQ(std::count(names.begin(), names.end(), "_CGRectGetWidth"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "_regcomp"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), ""), 1);
}

}  // namespace

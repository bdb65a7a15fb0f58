#include "runtime/core/runtime/import_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"

namespace {

using armv7re::CpuState;
using armv7re::Pack;

TEST(ImportRoutines, AnswerEightSlotsAreRegisteredBySetUpAndAnswerEight) {
  emu2::Emulator::Instance();  // runs the set-up
  armv7re::FunctionTable& table = armv7re::GuestImage::Global().functions();
  for (uint32_t slot : {emu2::kAnswerEightSlotA, emu2::kAnswerEightSlotB}) {
    CpuState cpu{};
    const uint64_t result = armv7re::DispatchGuestCall(&table, Pack(5, 6), Pack(7, 9), &cpu, slot);
    EXPECT_EQ(result, Pack(8, 6)) << std::hex << slot;
    EXPECT_EQ(cpu.r[0], 8u);
    EXPECT_EQ(cpu.r[1], 6u);
    EXPECT_EQ(cpu.r[2], 7u);
    EXPECT_EQ(cpu.r[3], 9u);
  }
}

TEST(ImportRoutines, OperatorDeleteFreesTheBlockThroughTheGuestHeap) {
  emu2::GuestHeap& heap = emu2::Emulator::Instance().heap();
  const uint32_t block = heap.Allocate(48);
  ASSERT_NE(block, 0u);
  ASSERT_NE(heap.granule_record(block).size, 0u);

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

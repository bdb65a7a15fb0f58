/*
 * Checks that an Emulator's guest memory reads as zero in ranges nothing has filled, from the null
 * page up to the very last byte, and that constructing an Emulator grows the process's resident
 * set by less than 16 MiB, as measured through /proc/self/statm.
 */
#include "runtime/core/memory/memory_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace {

// Takes the second field of /proc/self/statm, which counts resident pages, and converts it to KiB;
// with 4096-byte pages, 300 resident pages give 1200 KiB. Returns -1 when the file cannot be
// opened or the two fields are not both parsed.
long ResidentKiB() {
  long size = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TEST(GuestMemoryMap, UnusedRangesReadAsZeroWithoutFaulting) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  const uint8_t* mem = emulator.mem();
  // The null page, then pages sampled across 0x30000000..0xFFFFFFFF including its last word.
  for (uint32_t a = 0; a < emu2::kNullPageEnd; a += 0x1000) ASSERT_EQ(emu2::LoadU32(mem, a), 0u);
  // The counter is 64-bit so the loop can stop at 2^32 without wrapping. Every sampled address is
  // page-aligned, so address + 0xFFC is the last word of that page.
  for (uint64_t a = 0x30000000; a < 0x100000000; a += 0x0FF01000) {
    const uint32_t address = static_cast<uint32_t>(a);
    ASSERT_EQ(emu2::LoadU32(mem, address), 0u) << std::hex << address;
    ASSERT_EQ(emu2::LoadU32(mem, address + 0xFFC), 0u) << std::hex << address;
  }
  EXPECT_EQ(emu2::LoadU32(mem, 0xFFFFFFFC), 0u);
  EXPECT_EQ(emu2::LoadU8(mem, 0xFFFFFFFF), 0u);
}

TEST(GuestMemoryMap, ConstructingTheEmulatorCommitsLittleMemory) {
  const long before = ResidentKiB();
  // The Emulator sits in an optional so that emplace, between the two measurements, is the only
  // work counted.
  std::optional<emu2::Emulator> emulator;
  emulator.emplace(emu2::EmulatorConfig{});
  const long after = ResidentKiB();
  ASSERT_NE(emulator->mem(), nullptr);
  std::printf("resident before the Emulator %ld KiB, after %ld KiB (+%ld KiB)\n", before, after,
              after - before);
  EXPECT_GT(before, 0);
  EXPECT_LT(after - before, 16 * 1024);
}

}  // namespace

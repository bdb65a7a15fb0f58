#include "runtime/core/memory/memory_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace {

long ResidentKiB() {
  long size = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TEST(GuestMemoryMap, UnusedRangesReadAsZeroWithoutFaulting) {
  const uint8_t* mem = emu2::Emulator::Instance().mem();
  // The null page, then pages sampled across 0x30000000..0xFFFFFFFF including its last word.
  for (uint32_t a = 0; a < emu2::kNullPageEnd; a += 0x1000) ASSERT_EQ(emu2::LoadU32(mem, a), 0u);
  for (uint64_t a = 0x30000000; a < 0x100000000; a += 0x0FF01000) {
    const uint32_t address = static_cast<uint32_t>(a);
    ASSERT_EQ(emu2::LoadU32(mem, address), 0u) << std::hex << address;
    ASSERT_EQ(emu2::LoadU32(mem, address + 0xFFC), 0u) << std::hex << address;
  }
  EXPECT_EQ(emu2::LoadU32(mem, 0xFFFFFFFC), 0u);
  EXPECT_EQ(emu2::LoadU8(mem, 0xFFFFFFFF), 0u);
}

TEST(GuestMemoryMap, ConstructingTheEmulatorCommitsLittleMemory) {
  // Measured in a fresh process, so that the Emulator is really built there; the child leaves
  // its figures in a file for this process to show.
  // (The child re-runs this body; it inherits the parent's file name through the environment.)
  const char* inherited = std::getenv("VARKO_TEST_RSS_REPORT");
  const std::string report =
      inherited
          ? inherited
          : (std::filesystem::temp_directory_path() / ("varko-rss-" + std::to_string(getpid())))
                .string();
  setenv("VARKO_TEST_RSS_REPORT", report.c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const long before = ResidentKiB();
        const uint8_t* mem = emu2::Emulator::Instance().mem();
        const long after = ResidentKiB();
        if (std::FILE* f = std::fopen(report.c_str(), "w")) {
          std::fprintf(f, "%ld %ld", before, after);
          std::fclose(f);
        }
        std::_Exit(mem != nullptr && before > 0 && after - before < 16 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  long before = 0, after = 0;
  if (std::FILE* f = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(f, "%ld %ld", &before, &after) == 2)
      std::printf("resident before the Emulator %ld KiB, after %ld KiB (+%ld KiB)\n", before, after,
                  after - before);
    std::fclose(f);
  }
  std::remove(report.c_str());
  unsetenv("VARKO_TEST_RSS_REPORT");
}

}  // namespace

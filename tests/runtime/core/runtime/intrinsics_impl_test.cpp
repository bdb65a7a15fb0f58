/*
 * Checks that op_unimplemented logs one error line per distinct guest PC. With eight threads
 * hitting three PCs fifty times each, exactly three lines may come out. A PC already reported
 * stays silent on later calls.
 */
#include "runtime/core/runtime/intrinsics_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/core/runtime/log.h"

namespace {

TEST(OpUnimplemented, ReportsEachGuestPcOnceAcrossThreads) {
  // Installing the logger sends output to stderr in the "[E] text" form the expected lines match.
  emu2::InstallLogger();
  const uint32_t pcs[] = {0x0001A2B4, 0x00100002, 0x0016D826};
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&pcs] {
      for (int round = 0; round < 50; ++round)
        for (uint32_t pc : pcs) emu2::op_unimplemented(pc);
    });
  for (auto& t : threads) t.join();
  const std::string out = testing::internal::GetCapturedStderr();

  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Three PCs mean exactly three lines, whatever the thread interleaving.
  ASSERT_EQ(got.size(), 3u) << out;
  for (uint32_t pc : pcs) {
    // 160 chars hold the fixed text plus eight hex digits.
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "[E] armv7re: lifted code hit op_unimplemented at guest PC 0x%08x (dynarmic "
                  "emitted Terminal::Interpret).",
                  pc);
    EXPECT_EQ(std::count(got.begin(), got.end(), expected), 1) << expected;
  }

  // The PC was already reported above, so it is remembered and nothing is written.
  testing::internal::CaptureStderr();
  emu2::op_unimplemented(pcs[0]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

/*
 * Checks the default spdlog logger that InstallLogger sets up. It is named emu2 and writes lines
 * of a level letter in brackets and the text to stderr. Trace and debug lines are dropped.
 */
#include "runtime/core/runtime/log.h"

#include <gtest/gtest.h>

namespace {

struct LevelCase {
  spdlog::level::level_enum level;
  const char* expected;  // nullptr: the line is dropped
};

TEST(Logger, WritesLevelLetterAndTextOnStderrAndDropsLowLevels) {
  emu2::InstallLogger();
  const LevelCase cases[] = {
      {spdlog::level::trace, nullptr},
      {spdlog::level::debug, nullptr},
      {spdlog::level::info, "[I] hello 0x0000002a\n"},
      {spdlog::level::warn, "[W] hello 0x0000002a\n"},
      {spdlog::level::err, "[E] hello 0x0000002a\n"},
      {spdlog::level::critical, "[C] hello 0x0000002a\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    // Traced: 42 formatted with {:08x} becomes 0000002a after the literal 0x.
    spdlog::log(c.level, "hello 0x{:08x}", 42u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.expected ? c.expected : "") << "level " << static_cast<int>(c.level);
  }
}

TEST(Logger, IsTheDefaultLoggerNamedEmu2) {
  // Installing again must leave the emu2 logger as the default.
  emu2::InstallLogger();
  EXPECT_EQ(spdlog::default_logger()->name(), "emu2");
  // Looking the name up in spdlog's registry gives the same logger object as the default.
  EXPECT_EQ(spdlog::get("emu2"), spdlog::default_logger());
}

}  // namespace

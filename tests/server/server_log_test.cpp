// The server's log: refusals counted per kind and minute, the engine's warnings routed to the
// session whose game runs, and the log file's cap with one rotated file.
#include "server/server_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ostrel/debugger.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/temp_dir.h"

namespace varko::server::test {
namespace {

using ostrel::test::countOccurrences;

namespace fs = std::filesystem;

constexpr int64_t kSecond = 1000000;

TEST(ServerLog, RefusalsAreLoggedOncePerKindAndWindowThenCounted) {
  ::testing::internal::CaptureStderr();
  {
    RefusalLog log;
    log.setSubject("account 7");
    const int64_t start = 100 * kSecond;
    for (int i = 0; i < 100; ++i)
      log.refuse("turn refused", start + i * 1000, "turn %d refused", i);
    log.refuse("name refused", start + kSecond, "a name refused");
    log.flush(start + 30 * kSecond);  // the window is not over: nothing yet
    log.flush(start + 61 * kSecond);  // over: the count of the others
    log.refuse("turn refused", start + 62 * kSecond, "turn %d refused", 100);
    // More kinds than are told apart: the last ones share one.
    for (int i = 0; i < 20; ++i) log.refuse(("kind " + std::to_string(i)).c_str(), start, "k%d", i);
  }  // its end logs what is still counted
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOccurrences(out, "[server] account 7: turn 0 refused\n"), 1) << out;
  EXPECT_EQ(countOccurrences(out, "turn 1 refused"), 0) << out;
  EXPECT_EQ(countOccurrences(out, "[server] account 7: a name refused\n"), 1) << out;
  EXPECT_EQ(
      countOccurrences(out, "[server] account 7: 99 more of \"turn refused\" in the last minute\n"),
      1)
      << out;
  // The refusal after the count starts the next window's count (logged at the end).
  EXPECT_EQ(
      countOccurrences(out, "[server] account 7: 1 more of \"turn refused\" in the last minute\n"),
      1)
      << out;
  // 16 kinds are told apart: the two above and kinds 0 to 12; kind 13 opens the shared one
  // and the six after it are counted there.
  EXPECT_EQ(countOccurrences(out, ": k12\n"), 1) << out;
  EXPECT_EQ(countOccurrences(out, ": k13\n"), 1) << out;
  EXPECT_EQ(countOccurrences(out, ": k14\n"), 0) << out;
  EXPECT_EQ(countOccurrences(out, "6 more of \"other refusals\""), 1) << out;
  EXPECT_EQ(countOccurrences(out, "\n"), 2 + 1 + 14 + 2) << out;
}

TEST(ServerLog, EngineWarningsGoToTheRunningSessionsLog) {
  installServerWarningHandler();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    RefusalLog session;
    session.setSubject("account 3");
    {
      ScopedRefusalLog running(&session);
      for (int i = 0; i < 1000; ++i) ostrel::Debugger::warning("a command refused");
    }
    ostrel::Debugger::warning("outside any session");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ostrel::Debugger::setWarningHandler(nullptr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(countOccurrences(err, "[server] account 3: [warning] a command refused\n"), 1) << err;
  EXPECT_EQ(countOccurrences(err, "[server] account 3: 999 more of \"a command refused\""), 1)
      << err;
  EXPECT_EQ(countOccurrences(err, "[server] engine: [warning] outside any session\n"), 1) << err;
}

TEST(ServerLog, LogFileIsCappedWithOneRotatedFile) {
  test_support::TempDir dir;
  const std::string path = dir.str("server.log");
  ASSERT_TRUE(openServerLogFile(path, 4096));
  const std::string filler(50, 'x');
  for (int i = 0; i < 400; ++i) serverLog("line %03d %s", i, filler.c_str());
  closeServerLogFile();
  ASSERT_TRUE(fs::exists(path));
  const std::string rotated = dir.str("server.1.log");
  ASSERT_TRUE(fs::exists(rotated));
  EXPECT_FALSE(fs::exists(dir.str("server.2.log")));
  EXPECT_LE(fs::file_size(path), 4096u);
  EXPECT_LE(fs::file_size(rotated), 4096u);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[server] line 399 " + filler + "\n"), std::string::npos);
  // A place that cannot hold a file (below a file) is refused.
  EXPECT_FALSE(openServerLogFile(path + "/nested.log", 4096));
}

}  // namespace
}  // namespace varko::server::test

/*
 * Tests the Debugger's logging: warnings and errors are written to a debug.log in a temporary
 * folder and to stdout, counted, and passed to the fatal handler, the tracking hook and the
 * warning handler, each under its own switch. The fixture captures stdout for every test, and its
 * ScopedLogDirectory points the Debugger at a fresh folder that is cleared again afterwards. The
 * warning and error counts are process-wide, so each test compares them with the values it read
 * first. Two death tests run their code in a child process and then read the log that the child
 * left behind.
 */
#include "common/ostrel/debugger.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using test::countOccurrences;
using test::FatalError;
using test::RecordingTracking;
using test::ScopedFatalThrow;
using test::ScopedLogDirectory;
using test::ScopedTracking;

// Each test gets its own log folder and its own stdout capture; takeStdout() hands over the
// captured text once.
class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::internal::CaptureStdout(); }
  void TearDown() override {
    // Every CaptureStdout must be ended exactly once, so the capture is released here only when
    // the test did not already take it.
    if (!stdoutTaken_) ::testing::internal::GetCapturedStdout();
  }
  std::string takeStdout() {
    stdoutTaken_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

  // This is built before SetUp runs, so every line a test writes goes to this folder's debug.log.
  ScopedLogDirectory logDir_;

 private:
  bool stdoutTaken_ = false;
};

TEST_F(DebuggerTest, FirstWarningStartsTheLogAndGoesToStdout) {
  // Other tests have added to the global count, so only the difference is checked.
  int32_t before = Debugger::getWarningCount();
  Debugger::warning("first problem");
  Debugger::warning(String("second problem"));

  std::string log = logDir_.readLog();
  // rfind(..., 0) == 0 holds only when the log starts with the header and the first warning comes
  // right after it, so the header is written when the file is opened by that warning.
  EXPECT_EQ(log.rfind("Log started\n[warning] first problem\n", 0), 0u) << log;
  EXPECT_EQ(countOccurrences(log, "[warning] second problem\n"), 1);
  // A warning carries no stack trace unless asked for.
  EXPECT_EQ(log.find("  #0 "), std::string::npos) << log;

  std::string out = takeStdout();
  EXPECT_EQ(out.find("Log started"), std::string::npos) << "only the file gets the header";
  EXPECT_EQ(countOccurrences(out, "[warning] first problem\n"), 1);
  EXPECT_EQ(countOccurrences(out, "[warning] second problem\n"), 1);
  EXPECT_EQ(Debugger::getWarningCount(), before + 2);
}

TEST_F(DebuggerTest, WarningTracesAreWrittenOnlyWhenAsked) {
  Debugger::setWarningTraces(true);
  Debugger::warning("traced");
  Debugger::setWarningTraces(false);
  Debugger::warning("plain");
  std::string log = logDir_.readLog();
  size_t traced = log.find("[warning] traced\n");
  size_t plain = log.find("[warning] plain\n");
  ASSERT_NE(traced, std::string::npos) << log;
  ASSERT_NE(plain, std::string::npos) << log;
  // Between the traced line and the plain one there must be a stack frame, and after the plain one
  // there must be none.
  EXPECT_NE(log.substr(traced, plain - traced).find("  #0 "), std::string::npos) << log;
  EXPECT_EQ(log.find("  #0 ", plain), std::string::npos) << log;
  std::string out = takeStdout();
  EXPECT_NE(out.find("  #0 "), std::string::npos) << "the trace goes to stdout as well";
}

// Without a log folder the Debugger writes no file (in the current folder or anywhere);
// quiet, it writes nothing to stdout either, while it still counts.
TEST_F(DebuggerTest, NoFileWithoutAFolderAndNothingOnStdoutWhenQuiet) {
  // A second temporary folder becomes the working folder, so any file written "here" would show up
  // at cwd.logPath().
  ScopedLogDirectory cwd;
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd.path());
  // An empty folder name turns off the log file.
  Debugger::setLogDirectory("");
  Debugger::warning("to stdout only");
  const int32_t count = Debugger::getWarningCount();
  Debugger::setQuiet(true);
  Debugger::warning("to nowhere");
  Debugger::setQuiet(false);
  // The working folder is restored before any check runs.
  std::filesystem::current_path(before);
  EXPECT_EQ(Debugger::getWarningCount(), count + 1);
  EXPECT_FALSE(std::filesystem::exists(cwd.logPath()));
  std::string out = takeStdout();
  EXPECT_NE(out.find("[warning] to stdout only\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("to nowhere"), std::string::npos) << out;
}

TEST_F(DebuggerTest, ErrorLogsCountsAndReachesTheFatalHandler) {
  // Fatal errors throw FatalError for the whole test, so error() and a failing doAssert return
  // control here.
  ScopedFatalThrow fatal;
  int32_t errorsBefore = Debugger::getErrorCount();
  int32_t warningsBefore = Debugger::getWarningCount();

  try {
    Debugger::error(String::format("broken %d", 7));
    FAIL() << "error returned";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "broken 7");
  }
  // A failed assertion goes the error way: it writes "[error] assert text", adds one to the error
  // count, and reaches the handler.
  EXPECT_THROW(Debugger::doAssert(false, "assert text"), FatalError);
  EXPECT_NO_THROW(Debugger::doAssert(true, "never"));

  std::string log = logDir_.readLog();
  EXPECT_EQ(countOccurrences(log, "[error] broken 7\n"), 1) << log;
  EXPECT_EQ(countOccurrences(log, "[error] assert text\n"), 1);
  EXPECT_EQ(log.find("never"), std::string::npos);
  EXPECT_EQ(Debugger::getErrorCount(), errorsBefore + 2);
  // Errors do not add to the warning count.
  EXPECT_EQ(Debugger::getWarningCount(), warningsBefore);
}

TEST_F(DebuggerTest, SetFatalHandlerReturnsThePreviousHandler) {
  std::vector<std::string> seen;
  // The first swap returns the handler that was installed before the test, which is put back on
  // the last line.
  Debugger::FatalHandler original = Debugger::setFatalHandler([&](const char* message) {
    seen.push_back(message);
    throw FatalError(message);
  });
  // The second swap returns the recording lambda; putting it back at the next line must route the
  // error through it, so seen gets the message.
  Debugger::FatalHandler recording =
      Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
  ASSERT_TRUE(recording);
  Debugger::setFatalHandler(recording);
  EXPECT_THROW(Debugger::error("through the restored handler"), FatalError);
  Debugger::setFatalHandler(original);
  EXPECT_EQ(seen, std::vector<std::string>{"through the restored handler"});
}

TEST_F(DebuggerTest, TrackingEventsOnlyWhileASessionIsOpenAndBeforeTheLogLine) {
  ScopedFatalThrow fatal;
  RecordingTracking tracking;
  std::vector<std::string> logAtEvent;
  // A snapshot of the log is taken at each event, so it shows whether the line was written before
  // the event was sent.
  tracking.onEvent = [&] { logAtEvent.push_back(logDir_.readLog()); };
  ScopedTracking installed(&tracking);

  tracking.session = false;
  Debugger::warning("quiet");
  // Without a session, hasSession() is false and no event is sent.
  EXPECT_TRUE(tracking.events.empty());

  tracking.session = true;
  Debugger::warning("loud");
  EXPECT_THROW(Debugger::error("fatal one"), FatalError);

  EXPECT_EQ(tracking.events,
            (std::vector<std::string>{"Debugger.Warning.loud", "Debugger.Error.fatal one"}));
  ASSERT_EQ(logAtEvent.size(), 2u);
  // The snapshots lack the lines, so each event goes out before its line is written.
  EXPECT_EQ(logAtEvent[0].find("[warning] loud"), std::string::npos);
  EXPECT_EQ(logAtEvent[1].find("[error] fatal one"), std::string::npos);
}

// A hook that reports a warning itself must not loop back into tracking.
TEST_F(DebuggerTest, WarningFromInsideTheTrackingHookIsNotTrackedAgain) {
  RecordingTracking tracking;
  // The hook warns from inside the tracking call; that inner warning must be logged but not
  // tracked.
  tracking.onEvent = [] { Debugger::warning("inner"); };
  ScopedTracking installed(&tracking);
  Debugger::warning("outer");
  EXPECT_EQ(tracking.events, std::vector<std::string>{"Debugger.Warning.outer"});
  EXPECT_EQ(countOccurrences(logDir_.readLog(), "[warning] inner\n"), 1);
}

// A warning handler takes the warnings in place of stdout and the log (the game server keeps
// them in its own bounded log); they are still counted, and null logs them again.
std::vector<std::string> g_handled;
// Traces are switched on while the handler is installed, to show that a handled warning writes no
// trace anywhere.
TEST_F(DebuggerTest, WarningHandlerTakesWarningsInPlaceOfTheLog) {
  g_handled.clear();
  const int32_t before = Debugger::getWarningCount();
  Debugger::setWarningTraces(true);
  Debugger::WarningHandler previous =
      Debugger::setWarningHandler([](const char* message) { g_handled.emplace_back(message); });
  Debugger::warning("handled");
  Debugger::warning(String("handled too"));
  // Restoring the previous handler returns the test's handler, which is not null.
  EXPECT_EQ(Debugger::setWarningHandler(previous) != nullptr, true);
  Debugger::setWarningTraces(false);
  Debugger::warning("logged");

  EXPECT_EQ(g_handled, (std::vector<std::string>{"handled", "handled too"}));
  // All three warnings are counted, the two handled ones included.
  EXPECT_EQ(Debugger::getWarningCount(), before + 3);
  const std::string log = logDir_.readLog();
  EXPECT_EQ(log.find("handled"), std::string::npos) << log;
  EXPECT_EQ(log.find("  #0 "), std::string::npos) << "no trace of a handled warning: " << log;
  EXPECT_EQ(countOccurrences(log, "[warning] logged\n"), 1) << log;
  const std::string out = takeStdout();
  EXPECT_EQ(out.find("handled"), std::string::npos) << out;
}

TEST_F(DebuggerTest, PrintAndHudPrintFollowTheirSwitches) {
  // The first line opens the log and puts the header in front; with both switches off, print and
  // hudPrint write nothing.
  Debugger::doLog("marker %d\n", 1);  // opens the log
  Debugger::print("plain off");
  Debugger::hudPrint(String("hud off"));
  Debugger::setPrintEnabled(true);
  Debugger::setHudPrintEnabled(true);
  Debugger::print(String("plain on"));
  Debugger::hudPrint("hud on");
  Debugger::setPrintEnabled(false);
  Debugger::setHudPrintEnabled(false);

  // An exact match: only the lines printed while a switch was on appear, and hudPrint lines carry
  // the "[hud] " prefix.
  EXPECT_EQ(logDir_.readLog(), "Log started\nmarker 1\nplain on\n[hud] hud on\n");
}

TEST_F(DebuggerTest, UnopenableLogReportsOnceAndKeepsLoggingToStdout) {
  // The folder does not exist, so the log file cannot be opened.
  Debugger::setLogDirectory(logDir_.path() + "/missing/dir");
  ::testing::internal::CaptureStderr();
  Debugger::warning("no file 1");
  Debugger::warning("no file 2");
  std::string err = ::testing::internal::GetCapturedStderr();
  // Two warnings produce one report of the failure, and stdout still gets both warnings.
  EXPECT_EQ(err, "Failed to open log\n");
  std::string out = takeStdout();
  EXPECT_NE(out.find("[warning] no file 1\n"), std::string::npos);
  EXPECT_NE(out.find("[warning] no file 2\n"), std::string::npos);
}

TEST_F(DebuggerTest, ConcurrentWarningsKeepWholeLinesAndExactCounts) {
  // 4 threads writing 50 warnings each give 200 warnings, all of which must be counted.
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  int32_t before = Debugger::getWarningCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        Debugger::warning(String::format("thread %d line %d", t, i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(Debugger::getWarningCount(), before + kThreads * kPerThread);
  std::string log = logDir_.readLog();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      std::string line =
          "\n[warning] thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
      ASSERT_EQ(countOccurrences(log, line), 1) << line;
    }
  }
}

// The exit summary runs from the process's exit handlers, so it is observed in a child.
TEST(DebuggerDeathTest, ExitWritesTheSummaryAfterTheLastLine) {
  ScopedLogDirectory logDir;
  // The block runs in a child process; the parent then reads the file the child wrote.
  EXPECT_EXIT(
      {
        Debugger::setLogDirectory(logDir.path());
        Debugger::doLog("baseline %d %d\n", Debugger::getWarningCount(), Debugger::getErrorCount());
        Debugger::warning("one");
        Debugger::warning("two");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  std::string log = logDir.readLog();
  int warnings = -1, errors = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "Log started\nbaseline %d %d\n", &warnings, &errors), 2)
      << log;
  std::string summary = std::to_string(warnings + 2) + " warnings, " + std::to_string(errors) +
                        " errors\nClosing log\n";
  ASSERT_GE(log.size(), summary.size());
  // The summary must be the very last text in the log.
  EXPECT_EQ(log.substr(log.size() - summary.size()), summary) << log;
}

TEST(DebuggerDeathTest, DefaultFatalHandlerAbortsWithoutTheSummary) {
  ScopedLogDirectory logDir;
  EXPECT_EXIT(
      {
        Debugger::setLogDirectory(logDir.path());
        Debugger::setFatalHandler(nullptr);
        Debugger::error("cannot continue");
      },
      ::testing::KilledBySignal(SIGABRT), "");

  std::string log = logDir.readLog();
  size_t line = log.find("[error] cannot continue\n");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("  #0 ", line), std::string::npos) << "stack trace after the error line";
  // An abort skips the exit handlers, so no summary or closing line is written.
  EXPECT_EQ(log.find("Closing log"), std::string::npos);
}

}  // namespace
}  // namespace ostrel

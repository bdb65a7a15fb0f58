// Test helpers around the Debugger: observe fatal errors as exceptions, send the log to a
// temporary directory, and record tracking events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"
#include "tests/support/temp_dir.h"

// Failure messages show a String as its text.
namespace ostrel {
inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.c_str() << '"'; }
}  // namespace ostrel

namespace ostrel::test {

// Thrown by the fatal handler that ScopedFatalThrow installs; what() is the error message.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Installs a fatal handler that throws FatalError for as long as it lives.
class ScopedFatalThrow {
 public:
  ScopedFatalThrow()
      : previous_(
            Debugger::setFatalHandler([](const char* message) { throw FatalError(message); })) {}
  ~ScopedFatalThrow() { Debugger::setFatalHandler(previous_); }
  ScopedFatalThrow(const ScopedFatalThrow&) = delete;
  ScopedFatalThrow& operator=(const ScopedFatalThrow&) = delete;

 private:
  Debugger::FatalHandler previous_;
};

// A fresh temporary directory that receives "debug.log" for as long as it lives.
class ScopedLogDirectory {
 public:
  ScopedLogDirectory() { Debugger::setLogDirectory(path_); }
  ~ScopedLogDirectory() { Debugger::setLogDirectory(""); }
  ScopedLogDirectory(const ScopedLogDirectory&) = delete;
  ScopedLogDirectory& operator=(const ScopedLogDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string logPath() const { return path_ + "/debug.log"; }
  // The whole log file ("" when it does not exist).
  std::string readLog() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  test_support::TempDir dir_;
  std::string path_ = dir_.str();
};

// How many times `what` occurs in `text`, overlapping occurrences included.
inline int countOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// A fixture whose Debugger warnings go to a temporary log and whose stdout (the warnings' stack
// traces) is captured; takeWarnings() reads the warnings logged since it was last called.
class WarningLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ::testing::internal::CaptureStdout(); }
  // A failure's messages went to the captured output: show them without the stack traces.
  void TearDown() override {
    std::string out = ::testing::internal::GetCapturedStdout();
    if (!HasFailure()) return;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  #", 0) != 0) std::cerr << line << "\n";
    }
  }

  // The messages of the warnings logged since the previous call.
  std::vector<std::string> takeWarnings() {
    std::string log = logDir_.readLog();
    std::vector<std::string> warnings;
    const std::string prefix = "[warning] ";
    for (size_t at = log.find(prefix, logRead_); at != std::string::npos;
         at = log.find(prefix, at + 1)) {
      size_t end = log.find('\n', at);
      warnings.push_back(log.substr(at + prefix.size(), end - at - prefix.size()));
    }
    logRead_ = log.size();
    return warnings;
  }

  ScopedLogDirectory logDir_;
  size_t logRead_ = 0;
};

// A tracking hook with a switchable session that records every event name.
class RecordingTracking : public DebuggerTracking {
 public:
  bool session = true;
  std::vector<std::string> events;
  // Called at each event, e.g. to look at the log as it is when the event is sent.
  std::function<void()> onEvent;

  bool hasSession() override { return session; }
  void event(const String& type) override {
    events.emplace_back(type.c_str());
    if (onEvent) onEvent();
  }
};

// Installs a tracking hook for as long as it lives.
class ScopedTracking {
 public:
  explicit ScopedTracking(DebuggerTracking* tracking)
      : previous_(Debugger::setTracking(tracking)) {}
  ~ScopedTracking() { Debugger::setTracking(previous_); }
  ScopedTracking(const ScopedTracking&) = delete;
  ScopedTracking& operator=(const ScopedTracking&) = delete;

 private:
  DebuggerTracking* previous_;
};

}  // namespace ostrel::test

/*
 * Implements the static Debugger over one process-wide DebuggerState. Formatted text goes through
 * vlog to writeLine, which opens debug.log on demand under the mutex and writes each line to
 * standard output and to the file. Warnings and errors first pass through trackEvent to the
 * optional tracking hook, then are logged and counted. Errors and failed assertions end in
 * callFatalHandler, which runs the installed handler and then aborts. closeLog is registered with
 * atexit the first time the file opens, and writes the counters as the last lines.
 */
#include "common/ostrel/debugger.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "common/ostrel/string.h"

namespace ostrel {

namespace {

constexpr int kMaxStackFrames = 256;

// The plain fields are read and written only under the mutex. The atomic switches and hooks are
// read without it, so print and warning can test them without locking.
struct DebuggerState {
  std::mutex mutex;
  FILE* logFile = nullptr;
  bool openFailureReported = false;
  bool closeRegistered = false;
  int32_t warningCount = 0;
  int32_t errorCount = 0;
  std::string logDirectory;
  Debugger::FatalHandler fatalHandler;
  std::atomic<bool> printEnabled{false};
  std::atomic<bool> hudPrintEnabled{false};
  std::atomic<bool> warningTraces{false};
  std::atomic<bool> quiet{false};
  std::atomic<DebuggerTracking*> tracking{nullptr};
  std::atomic<Debugger::WarningHandler> warningHandler{nullptr};
};

// Never destroyed: the exit summary and late reports from other threads may still use it.
DebuggerState& state() {
  // Allocated on the heap and never deleted, so no static destructor runs for it at exit.
  static DebuggerState* s = new DebuggerState;
  return *s;
}

// Set while this thread is inside the tracking hook, so that a report made by the hook itself
// does not loop back into it.
thread_local bool t_inTracking = false;

void closeLog();

// Opens "debug.log" when it is not open and a folder is set. Caller holds the mutex.
void openLogLocked(DebuggerState& s) {
  // With no folder set this returns at once, so every line retries cheaply. A failed open is
  // reported to stderr once per folder, since setLogDirectory clears that flag.
  if (s.logFile || s.logDirectory.empty()) return;
  std::string path = s.logDirectory + "/debug.log";
  s.logFile = std::fopen(path.c_str(), "w");
  if (!s.logFile) {
    if (!s.openFailureReported) {
      std::fputs("Failed to open log\n", stderr);
      s.openFailureReported = true;
    }
    return;
  }
  std::fputs("Log started\n", s.logFile);
  std::fflush(s.logFile);
  if (!s.closeRegistered) {
    s.closeRegistered = true;
    // Registered only once, even when the folder changes and the file is opened again.
    std::atexit(closeLog);
  }
}

void writeLine(const char* text, size_t len) {
  DebuggerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  openLogLocked(s);
  if (!s.quiet.load()) std::fwrite(text, 1, len, stdout);
  if (s.logFile) {
    std::fwrite(text, 1, len, s.logFile);
    std::fflush(s.logFile);
  }
}

void vlog(const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  // A copy is formatted first because a va_list can be consumed only once; args stays intact for
  // the second pass.
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  // n is the full length without the terminator. A 1,023-byte line fits the 1,024-byte buffer; a
  // 1,024-byte one goes to a heap string of n + 1 bytes.
  if (static_cast<size_t>(n) < sizeof small) {
    writeLine(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  writeLine(big.data(), static_cast<size_t>(n));
}

void closeLog() {
  DebuggerState& s = state();
  int32_t warnings, errors;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    warnings = s.warningCount;
    errors = s.errorCount;
  }
  // doLog takes the mutex itself, so the counts are read in a separate short lock that is released
  // before logging.
  Debugger::doLog("%d warnings, %d errors\n", warnings, errors);
  Debugger::doLog("Closing log\n");
  std::lock_guard<std::mutex> lock(s.mutex);
  s.logFile = nullptr;  // the stream itself is left to the process exit
}

void trackEvent(const char* format, const char* message) {
  DebuggerTracking* tracking = state().tracking.load();
  // Skipped when no hook is installed, when no session is open, or when this thread is already
  // inside the hook.
  if (!tracking || t_inTracking || !tracking->hasSession()) return;
  // The guard resets the flag on every exit from this function, including an exception thrown by
  // event.
  struct Guard {
    Guard() { t_inTracking = true; }
    ~Guard() { t_inTracking = false; }
  } guard;
  tracking->event(String::format(format, message));
}

// "path(mangled+0x12) [0xaddr]" with the mangled name demangled when possible.
std::string symboliseFrame(const char* symbol) {
  std::string line(symbol);
  size_t open = line.find('(');
  size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  // A line without a "(name+" part, or with an empty name before the plus, is returned unchanged.
  // "app(_Z3foov+0x12)" becomes "app(foo()+0x12)".
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled) line.replace(open + 1, mangled.size(), demangled);
  // The demangler allocates its result with malloc; free releases it and does nothing for null.
  std::free(demangled);
  return line;
}

[[noreturn]] void callFatalHandler(const char* message) {
  DebuggerState& s = state();
  Debugger::FatalHandler handler;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The handler is copied out so that it runs without the mutex held, and can log or report
    // without deadlocking.
    handler = s.fatalHandler;
  }
  if (handler) handler(message);
  // The default handler, and the end of any handler that returned.
  std::fflush(stdout);
  std::abort();
}

}  // namespace

void Debugger::doLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(format, args);
  va_end(args);
}

void Debugger::print(const char* text) {
  if (state().printEnabled.load()) doLog("%s\n", text);
}

void Debugger::print(const String& text) { print(text.c_str()); }

void Debugger::hudPrint(const char* text) {
  if (state().hudPrintEnabled.load()) doLog("[hud] %s\n", text);
}

void Debugger::hudPrint(const String& text) { hudPrint(text.c_str()); }

void Debugger::warning(const char* message) {
  trackEvent("Debugger.Warning.%s", message);
  DebuggerState& s = state();
  // The pointer is loaded once, so a concurrent setWarningHandler cannot swap it between the test
  // and the call.
  if (WarningHandler handler = s.warningHandler.load()) {
    handler(message);
  } else {
    doLog("[warning] %s\n", message);
    if (s.warningTraces.load()) printStackTrace();
  }
  // The warning is counted whichever path reported it.
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.warningCount;
}

void Debugger::warning(const String& message) { warning(message.c_str()); }

void Debugger::error(const char* message) {
  DebuggerState& s = state();
  {
    // The error is counted before it is logged, since the process ends below.
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.errorCount;
  }
  trackEvent("Debugger.Error.%s", message);
  doLog("[error] %s\n", message);
  printStackTrace();
  callFatalHandler(message);
}

void Debugger::error(const String& message) { error(message.c_str()); }

void Debugger::doAssert(bool condition, const char* message) {
  if (!condition) error(message);
}

void Debugger::printStackTrace() {
  void* frames[kMaxStackFrames];
  int count = backtrace(frames, kMaxStackFrames);
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) {
    char prefix[16];
    // Printed numbers start at 0 for the caller: frame 1 prints as "  #0 ".
    std::snprintf(prefix, sizeof prefix, "  #%d ", i - 1);
    text += prefix;
    // backtrace_symbols can return null; raw addresses are printed then.
    if (symbols) {
      text += symboliseFrame(symbols[i]);
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "[%p]", frames[i]);
      text += address;
    }
    text += '\n';
  }
  std::free(symbols);
  DebuggerState& s = state();
  // The trace is built before the mutex is taken, so symbolising never holds the lock. Unlike
  // writeLine, this path does not open the log file.
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.logFile) {
    std::fwrite(text.data(), 1, text.size(), s.logFile);
    std::fflush(s.logFile);
  }
  if (!s.quiet.load()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void Debugger::assertionFailed(const char* expression, const char* function, const char* file,
                               int line) {
  String message = String::format("Assertion failed: (%s), function %s, file %s, line %d.",
                                  expression, function, file, line);
  // Written straight to standard error rather than through doLog, and not added to the error
  // count.
  std::fprintf(stderr, "%s\n", message.c_str());
  callFatalHandler(message.c_str());
}

Debugger::FatalHandler Debugger::setFatalHandler(FatalHandler handler) {
  DebuggerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The old handler is handed back so that a caller can restore it later.
  return std::exchange(s.fatalHandler, std::move(handler));
}

Debugger::WarningHandler Debugger::setWarningHandler(WarningHandler handler) {
  // An atomic exchange, so installing a handler needs no lock.
  return state().warningHandler.exchange(handler);
}

DebuggerTracking* Debugger::setTracking(DebuggerTracking* tracking) {
  return state().tracking.exchange(tracking);
}

void Debugger::setLogDirectory(const std::string& directory) {
  DebuggerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.logDirectory = directory;
  s.openFailureReported = false;
  // Closing the file means the next line opens debug.log in the new folder, truncating it.
  if (s.logFile) {
    std::fclose(s.logFile);
    s.logFile = nullptr;
  }
}

void Debugger::setWarningTraces(bool enabled) { state().warningTraces.store(enabled); }

void Debugger::setQuiet(bool quiet) { state().quiet.store(quiet); }

void Debugger::setPrintEnabled(bool enabled) { state().printEnabled.store(enabled); }

void Debugger::setHudPrintEnabled(bool enabled) { state().hudPrintEnabled.store(enabled); }

int32_t Debugger::getWarningCount() {
  DebuggerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.warningCount;
}

int32_t Debugger::getErrorCount() {
  DebuggerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.errorCount;
}

}  // namespace ostrel

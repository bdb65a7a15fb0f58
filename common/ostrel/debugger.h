// Debugger: the engine's one channel for diagnostics.
//
// Every line goes to standard output (unless quiet) and, once a program has named its folder,
// to the log file "debug.log" in it (opened, truncated, on the first line written); without a
// folder no file is written, so a test or tool never leaves one in the current directory. The
// application names the platform's documents folder. A warning logs "[warning] <message>"
// (with a stack trace only when warning traces are on) and continues; an error logs
// "[error] <message>" with a stack trace and ends the process through the fatal handler. At
// process exit the log gets the summary "<n> warnings, <m> errors" and "Closing log".
//
// All members are static. The log, the counters and the configuration are guarded by one
// mutex, so the network thread and the game thread may report at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ostrel {

class String;

// The tracking hook of the Debugger: warnings and errors are sent as analytics events
// ("Debugger.Warning.<message>", "Debugger.Error.<message>") while a tracking session is open.
// The event tracker installs its implementation with Debugger::setTracking; until then no
// session is ever open.
class DebuggerTracking {
 public:
  virtual ~DebuggerTracking() = default;
  // True while a tracking session is open.
  virtual bool hasSession() = 0;
  // Sends one event whose name is `type`.
  virtual void event(const String& type) = 0;
};

class Debugger {
 public:
  // Receives the error message; must not return (throw or longjmp out of it). The default
  // handler ends the process with abort. A handler that returns is followed by abort.
  using FatalHandler = std::function<void(const char* message)>;
  // Receives a warning's message in place of the log (standard output and "debug.log"); it may
  // be called from any thread.
  using WarningHandler = void (*)(const char* message);

  Debugger() = delete;

  // Writes the printf-formatted text to standard output and to the log file (flushed).
  static void doLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // "<text>\n" through doLog while the print switch is on; nothing otherwise.
  static void print(const char* text);
  static void print(const String& text);
  // "[hud] <text>\n" through doLog while the hud switch is on; nothing otherwise.
  static void hudPrint(const char* text);
  static void hudPrint(const String& text);

  // Logs "[warning] <message>" (and a stack trace when warning traces are on), counts the
  // warning, and returns.
  static void warning(const char* message);
  static void warning(const String& message);

  // Counts the error, logs "[error] <message>" and a stack trace, then calls the fatal
  // handler. Never returns.
  [[noreturn]] static void error(const char* message);
  [[noreturn]] static void error(const String& message);

  // error(message) when the condition is false.
  static void doAssert(bool condition, const char* message);

  // Writes one symbolised line per return address of the calling thread (at most 256),
  // to the log file first and then to standard output.
  static void printStackTrace();

  // A failed engine assertion: writes "Assertion failed: (<expression>), function
  // <function>, file <file>, line <line>." to standard error and calls the fatal handler with
  // that text. Not counted as an error. Never returns.
  [[noreturn]] static void assertionFailed(const char* expression, const char* function,
                                           const char* file, int line);

  // --- Configuration -----------------------------------------------------------------------

  // Replaces the fatal handler and returns the previous one. An empty handler restores the
  // default (abort).
  static FatalHandler setFatalHandler(FatalHandler handler);

  // Installs the warning handler and returns the previous one; null (the default) logs each
  // warning. A handled warning is still counted and tracked, and is followed by no stack
  // trace. A server whose clients can make the game warn at will routes them to its own
  // bounded log with this.
  static WarningHandler setWarningHandler(WarningHandler handler);

  // Installs the tracking hook (nullptr: no session) and returns the previous one.
  static DebuggerTracking* setTracking(DebuggerTracking* tracking);

  // Directory of "debug.log" ("" = no log file, the default). A log that is open is closed;
  // the next line opens the file in the new directory.
  static void setLogDirectory(const std::string& directory);

  // Whether each warning is followed by a stack trace (off at start; errors always have one).
  static void setWarningTraces(bool enabled);
  // Quiet: nothing goes to standard output (the log file, when a folder is set, still gets
  // every line). Fuzz targets run quiet, as their inputs warn by design.
  static void setQuiet(bool quiet);

  // The print and hud switches (off at start).
  static void setPrintEnabled(bool enabled);
  static void setHudPrintEnabled(bool enabled);

  static int32_t getWarningCount();
  static int32_t getErrorCount();
};

// Engine assertion: ends the process through the Debugger's fatal handler when `expr` is false.
#define OSTREL_ASSERT(expr, function, file)                                            \
  do {                                                                                 \
    if (!(expr)) ::ostrel::Debugger::assertionFailed(#expr, function, file, __LINE__); \
  } while (0)

}  // namespace ostrel

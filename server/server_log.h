// The game server's log. Every line the server writes goes through serverLog: to standard error,
// or, once openServerLogFile has named a file, to that file, capped in size: when a line would
// take it past the cap the file is renamed with ".1" before its extension ("game-server.log"
// becomes "game-server.1.log", replacing the one before) and a new one starts, so the server's log
// never holds more than about twice the cap on the disk.
//
// What a client can make the server say at will (a refused command, turn or request) goes
// through a session's RefusalLog, which writes the first refusal of each kind in a minute and
// then one line with the count of the others. The engine's warnings (a command the game
// refuses warns) reach the RefusalLog of the session whose game is running on the thread
// (ScopedRefusalLog), or a shared one outside any session.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varko::server {

// Sends the log to the file (appended to; maxBytes 0: no cap). False, with the log left where
// it was, when the file cannot be opened.
bool openServerLogFile(const std::string& path, size_t maxBytes);
// Back to standard error.
void closeServerLogFile();
// One line, printf-formatted, without its "\n" (added).
void serverLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Refusals of one client, by kind: the first of a kind in each window (a minute) is logged as
// it comes; the others are counted and logged as one line once the window is over (at the next
// flush or refusal of that kind, or the session's end).
class RefusalLog {
 public:
  static constexpr int64_t kWindowUs = 60 * 1000000LL;
  // At most this many kinds are told apart; the rest share one kind.
  static constexpr size_t kMaxKinds = 16;

  RefusalLog() = default;
  ~RefusalLog() { flush(INT64_MAX); }
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  // Who the lines are about ("account 12"); the lines begin "[server] <subject>: ".
  void setSubject(std::string subject) { m_subject = std::move(subject); }
  // A refusal of that kind; the text (printf-formatted) is logged when it is the first of its
  // kind in the window.
  void refuse(const char* kind, int64_t nowUs, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void vrefuse(const char* kind, int64_t nowUs, const char* format, va_list args)
      __attribute__((format(printf, 4, 0)));
  // An engine warning (its text is its kind).
  void warning(const char* message, int64_t nowUs);
  // Logs the counts of the windows that are over at nowUs (INT64_MAX: every window).
  void flush(int64_t nowUs);

 private:
  struct Kind {
    std::string name;
    int64_t windowStartUs = 0;
    int64_t suppressed = 0;
  };
  // The kind's entry; true when the refusal is to be logged (the first in its window).
  bool count(const std::string& name, int64_t nowUs);
  void logSuppressed(Kind& kind);

  std::string m_subject = "a client";
  std::vector<Kind> m_kinds;
};

// While it lives, the engine's warnings on this thread go to the refusal log (the session whose
// game runs); scopes nest.
class ScopedRefusalLog {
 public:
  explicit ScopedRefusalLog(RefusalLog* log);
  ~ScopedRefusalLog();
  ScopedRefusalLog(const ScopedRefusalLog&) = delete;
  ScopedRefusalLog& operator=(const ScopedRefusalLog&) = delete;

 private:
  RefusalLog* m_previous;
};

// Routes the engine's warnings (process-wide) into the server's log as above: to the thread's
// refusal log, or to a shared one outside any session.
void installServerWarningHandler();

}  // namespace varko::server

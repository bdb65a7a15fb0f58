/*
 * Sends every server log line through one mutex-guarded sink: a size-capped rotating spdlog file
 * once one is opened, otherwise standard error. Each line is printf-formatted behind a prefix
 * before it reaches the sink. RefusalLog rate-limits lines per kind in one-minute windows: the
 * first line of a window is written, later ones are counted and reported as one count line. Engine
 * warnings reach the RefusalLog that ScopedRefusalLog installed on the calling thread, or a shared
 * "engine" log under its own mutex when none is set.
 */
#include "server/server_log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/ostrel/debugger.h"

namespace varko::server {

namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> file;  // null: standard error
};

// Never destroyed: sessions may still log while the process exits.
LogState& logState() {
  static LogState* state = new LogState;
  return *state;
}

void writeLine(const char* text, size_t length) {
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.file) {
    state.file->info(std::string_view(text, length));
    return;
  }
  std::fwrite(text, 1, length, stderr);
  std::fputc('\n', stderr);
}

void vlogLine(const char* prefix, const char* format, va_list args) {
  std::string line(prefix);
  const size_t start = line.size();
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  // The copy is consumed here so that the original args stay usable for the second pass.
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  const auto length = static_cast<size_t>(n);
  if (length < sizeof small) {
    line.append(small, length);
  } else {
    line.resize(start + length + 1);
    std::vsnprintf(line.data() + start, length + 1, format, args);
    line.resize(start + length);
  }
  writeLine(line.data(), line.size());
}

int64_t steadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Null outside any ScopedRefusalLog, which sends warnings to the shared log.
thread_local RefusalLog* t_refusals = nullptr;

// The engine's warnings outside any session (loading the content, the shutdown).
struct SharedRefusals {
  std::mutex mutex;
  RefusalLog log;
  SharedRefusals() { log.setSubject("engine"); }
};
SharedRefusals& sharedRefusals() {
  static SharedRefusals* shared = new SharedRefusals;
  return *shared;
}

void routeWarning(const char* message) {
  const int64_t now = steadyMicros();
  if (t_refusals != nullptr) {
    t_refusals->warning(message, now);
    return;
  }
  SharedRefusals& shared = sharedRefusals();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.log.warning(message, now);
}

}  // namespace

bool openServerLogFile(const std::string& path, size_t maxBytes) {
  std::shared_ptr<spdlog::logger> logger;
  try {
    // One rotated file: "name.1.ext".
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        path, maxBytes > 0 ? maxBytes : SIZE_MAX, 1);
    logger = std::make_shared<spdlog::logger>("server", std::move(sink));
  } catch (const spdlog::spdlog_ex& error) {
    std::fprintf(stderr, "[server] cannot open the log %s: %s\n", path.c_str(), error.what());
    return false;
  }
  // Only the message text is written, with no timestamp or level added by spdlog.
  logger->set_pattern("%v");
  logger->flush_on(spdlog::level::trace);  // every line is on the disk when it returns
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Swapped under the same lock writeLine holds, so each line goes wholly to the old sink or the
  // new one.
  state.file = std::move(logger);
  return true;
}

void closeServerLogFile() {
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.file.reset();
}

void serverLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlogLine("[server] ", format, args);
  va_end(args);
}

void RefusalLog::refuse(const char* kind, int64_t nowUs, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vrefuse(kind, nowUs, format, args);
  va_end(args);
}

void RefusalLog::vrefuse(const char* kind, int64_t nowUs, const char* format, va_list args) {
  if (!count(kind, nowUs)) return;
  const std::string prefix = "[server] " + m_subject + ": ";
  vlogLine(prefix.c_str(), format, args);
}

void RefusalLog::warning(const char* message, int64_t nowUs) {
  // The message text is its kind, so each distinct warning text is limited on its own.
  if (count(message, nowUs)) serverLog("%s: [warning] %s", m_subject.c_str(), message);
}

bool RefusalLog::count(const std::string& name, int64_t nowUs) {
  static const std::string kOther = "other refusals";
  auto find = [this](const std::string& key) -> Kind* {
    for (Kind& known : m_kinds) {
      if (known.name == key) return &known;
    }
    return nullptr;
  };
  Kind* kind = find(name);
  if (kind == nullptr) {
    // Past the kinds told apart, the last one is shared by every further kind.
    const std::string& key = m_kinds.size() + 1 < kMaxKinds ? name : kOther;
    kind = find(key);
    if (kind == nullptr) {
      // A new kind is logged at once and opens its window here.
      m_kinds.push_back(Kind{key, nowUs, 0});
      return true;
    }
  }
  // Example: a window starts at 0 s and refusals come at 10 s and 20 s, so suppressed becomes 2. A
  // refusal at 70 s logs "2 more", sets the count to 1 and returns false.
  if (nowUs - kind->windowStartUs < kWindowUs) {
    ++kind->suppressed;
    return false;
  }
  // A new window. After a flood the count is the one line of the window that ended, and this
  // refusal starts the next count; after a quiet window it is logged itself.
  kind->windowStartUs = nowUs;
  if (kind->suppressed > 0) {
    logSuppressed(*kind);
    kind->suppressed = 1;
    return false;
  }
  return true;
}

void RefusalLog::logSuppressed(Kind& kind) {
  if (kind.suppressed > 0) {
    serverLog("%s: %lld more of \"%s\" in the last minute", m_subject.c_str(),
              static_cast<long long>(kind.suppressed), kind.name.c_str());
  }
  kind.suppressed = 0;
}

void RefusalLog::flush(int64_t nowUs) {
  for (Kind& kind : m_kinds) {
    if (kind.suppressed > 0 && (nowUs == INT64_MAX || nowUs - kind.windowStartUs >= kWindowUs)) {
      logSuppressed(kind);
      // Restarting the window keeps refusals within the next minute counted rather than logged.
      kind.windowStartUs = nowUs;
    }
  }
}

// The outer pointer is kept, so the destructor restores it and nested scopes unwind in order.
ScopedRefusalLog::ScopedRefusalLog(RefusalLog* log) : m_previous(t_refusals) { t_refusals = log; }

ScopedRefusalLog::~ScopedRefusalLog() { t_refusals = m_previous; }

void installServerWarningHandler() { ostrel::Debugger::setWarningHandler(routeWarning); }

}  // namespace varko::server

#include "runtime/core/runtime/miss_log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

// Entries listed per kind in the exit summary; the rest are counted in one line.
constexpr size_t kSummaryEntries = 50;

struct MissLog {
  std::mutex mutex;
  // Node-based maps: a counter keeps its address while others are added.
  std::map<std::string, MissCounter, std::less<>> messages;
  std::map<uint32_t, uint64_t> calls;
  bool summary_registered = false;
};

// Never destroyed, so a guest thread that misses during process exit finds it intact.
MissLog& Log() {
  static MissLog* const log = new MissLog;
  return *log;
}

// Called with the mutex held, at the first miss of any kind. The logger exists by then, so the
// handler runs before it is destroyed.
void RegisterSummaryLocked(MissLog& log) {
  if (log.summary_registered) return;
  log.summary_registered = true;
  std::atexit(&LogMissSummary);
}

template <typename Key, typename Count>
void AppendLines(std::vector<std::string>& lines, std::vector<std::pair<Key, Count>> entries,
                 const char* what, const char* unit) {
  if (entries.empty()) return;
  uint64_t total = 0;
  for (const auto& [key, count] : entries) total += count;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  lines.push_back(fmt::format("[emu2] {} {} ({} {})", entries.size(), what, total, unit));
  for (size_t k = 0; k < entries.size() && k < kSummaryEntries; ++k) {
    if constexpr (std::is_same_v<Key, uint32_t>)
      lines.push_back(fmt::format("[emu2]   0x{:08x}: {}", entries[k].first, entries[k].second));
    else
      lines.push_back(fmt::format("[emu2]   {}: {}", entries[k].first, entries[k].second));
  }
  if (entries.size() > kSummaryEntries)
    lines.push_back(fmt::format("[emu2]   and {} more", entries.size() - kSummaryEntries));
}

}  // namespace

MissCounter* NoteUnansweredMessage(std::string entry) {
  MissLog& log = Log();
  std::lock_guard lock(log.mutex);
  auto [it, first] = log.messages.try_emplace(std::move(entry), 0);
  it->second.fetch_add(1, std::memory_order_relaxed);
  if (first) {
    RegisterSummaryLocked(log);
    spdlog::error("[emu2] no method answers {}; the send answers 0", it->first);
  }
  return &it->second;
}

void NoteUnknownGuestCall(uint32_t key) {
  MissLog& log = Log();
  std::lock_guard lock(log.mutex);
  if (log.calls[key]++ == 0) {
    RegisterSummaryLocked(log);
    spdlog::error("[emu2] guest call to unknown address 0x{:08x}; the call answers 0", key);
  }
}

std::vector<std::pair<std::string, uint64_t>> UnansweredMessageCounts() {
  MissLog& log = Log();
  std::vector<std::pair<std::string, uint64_t>> out;
  std::lock_guard lock(log.mutex);
  for (const auto& [name, count] : log.messages)
    out.emplace_back(name, count.load(std::memory_order_relaxed));
  return out;
}

std::vector<std::pair<uint32_t, uint64_t>> UnknownGuestCallCounts() {
  MissLog& log = Log();
  std::lock_guard lock(log.mutex);
  return {log.calls.begin(), log.calls.end()};
}

std::vector<std::string> MissSummaryLines() {
  std::vector<std::string> lines;
  AppendLines(lines, UnansweredMessageCounts(), "unanswered messages", "sends");
  AppendLines(lines, UnknownGuestCallCounts(), "unknown guest call addresses", "calls");
  return lines;
}

void LogMissSummary() {
  const std::vector<std::string> lines = MissSummaryLines();
  if (lines.empty()) return;
  spdlog::info("[emu2] at exit, what nobody answered:");
  for (const std::string& line : lines) spdlog::info("{}", line);
  FlushLogs();
}

}  // namespace emu2

#include "server/request_rates.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace varko::server {

namespace {

constexpr int64_t kSecond = 1000000;

// In the order of RequestKind.
constexpr RequestRates::Rate kRates[kRequestKinds] = {
    {"avatar ranking", 5, 2 * kSecond},
    {"alliance list", 8, kSecond},
    {"target home list", 8, kSecond},
    {"avatar stream", 8, kSecond},
    // Each looks up to 1,000 ids; the client asks once of each kind.
    {"social-network friend list", 2, 10 * kSecond},
    {"Game Center friend list", 2, 10 * kSecond},
    {"visit", 5, kSecond},
    {"computer village attack", 5, 3 * kSecond},
    {"alliance chat", 8, kSecond},
    {"global chat", 1, kSecond},  // one line a second
    // Each reads a bounded stretch of the homes' index and loads a battle; a player skipping
    // villages takes a few seconds over each.
    {"matchmaking search", 3, kSecond},
    // A player joins, leaves and joins another a few times in a row at most.
    {"alliance join or leave", 6, 5 * kSecond},
    // An admin answers the join requests of a day, or sorts out the members, a few a second.
    {"alliance management", 8, kSecond},
};

}  // namespace

const RequestRates::Rate& RequestRates::rateOf(RequestKind kind) {
  return kRates[static_cast<int>(kind)];
}

bool RequestRates::take(RequestKind kind, int64_t nowUs) {
  const Rate& rate = rateOf(kind);
  Bucket& bucket = m_buckets[static_cast<size_t>(kind)];
  if (!bucket.started) {
    bucket.started = true;
    bucket.fullAtUs = nowUs;
  }
  const int64_t start = std::max(bucket.fullAtUs, nowUs);
  if (start - nowUs > (rate.burst - 1) * rate.intervalUs) {
    ++bucket.refused;
    return false;
  }
  bucket.fullAtUs = start + rate.intervalUs;
  return true;
}

int64_t RequestRates::fullAtUs() const {
  int64_t latest = 0;
  for (const Bucket& bucket : m_buckets) {
    if (bucket.started) latest = std::max(latest, bucket.fullAtUs);
  }
  return latest;
}

bool RequestRates::isIdle(int64_t nowUs) const {
  for (const Bucket& bucket : m_buckets) {
    if (bucket.started && bucket.fullAtUs > nowUs) return false;
  }
  return true;
}

bool AccountRates::take(int64_t account, RequestKind kind, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_rates.find(account);
  if (found == m_rates.end()) {
    if (m_rates.size() >= m_maxAccounts) makeRoom(nowUs);
    found = m_rates.emplace(account, RequestRates()).first;
  }
  return found->second.take(kind, nowUs);
}

void AccountRates::makeRoom(int64_t nowUs) {
  for (auto it = m_rates.begin(); it != m_rates.end();) {
    it = it->second.isIdle(nowUs) ? m_rates.erase(it) : std::next(it);
  }
  if (m_rates.size() < m_maxAccounts) return;
  // Every account is busy: the one whose buckets are full soonest goes.
  auto nearest = m_rates.begin();
  int64_t nearestFullAt = INT64_MAX;
  for (auto it = m_rates.begin(); it != m_rates.end(); ++it) {
    const int64_t fullAt = it->second.fullAtUs();
    if (fullAt < nearestFullAt) {
      nearestFullAt = fullAt;
      nearest = it;
    }
  }
  if (nearest != m_rates.end()) m_rates.erase(nearest);
}

size_t AccountRates::accounts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rates.size();
}

void AccountRates::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rates.clear();
}

int64_t RequestRates::refusalsToReport(RequestKind kind, int64_t nowUs) {
  Bucket& bucket = m_buckets[static_cast<size_t>(kind)];
  if (bucket.reported && nowUs - bucket.reportedUs < kReportIntervalUs) return 0;
  bucket.reported = true;
  bucket.reportedUs = nowUs;
  const int64_t count = bucket.refused;
  bucket.refused = 0;
  return count;
}

}  // namespace varko::server

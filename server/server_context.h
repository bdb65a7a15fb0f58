// What the game server's sessions share: the options, the content (data tables, the starting
// village, the computer villages' levels, the content fingerprint), the registry of players
// online and of homes under attack, and the measurements.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/alliances.h"
#include "server/matchmaking.h"
#include "server/request_rates.h"
#include "server/server_log.h"

namespace ostrel {
class LogicDataFiles;
class LogicDataTableResource;
class LogicJSONObject;
template <typename T>
class LogicArrayList;
}  // namespace ostrel

namespace varko::server {

struct ServerOptions {
  std::string host = "127.0.0.1";  // loopback unless told otherwise
  int port = 9339;                 // 0: an ephemeral port
  std::string database = "game-server.sqlite";
  std::string contentDir = "content";
  int workers = 1;
  // A turn's sub-tick may run at most this many times faster than real time since the
  // session's game was loaded, plus the margin (tests and the load tool run faster).
  double turnSpeed = 1.0;
  int turnMarginSeconds = 5;
  // Client frames above this body size drop the connection (a turn is far smaller).
  int maxFrameBodyBytes = 256 * 1024;
  // Output not taken by a slow client beyond this drops it.
  size_t maxOutputBytes = 8u << 20;
  int loginTimeoutMs = 10000;  // from accept to a login
  int stallTimeoutMs = 10000;  // a frame begun and not finished, or output not moving
  int idleTimeoutMs = 120000;  // no frame at all (the client keeps alive every 30 s)
  int httpPort = -1;           // the content endpoint: -1 off, 0 an ephemeral port
  // Connections at once: at most maxConnections (0: the open-file limit, which the server
  // raises to its hard limit at start, less a reserve for its own files) and at most
  // maxConnectionsPerAddress from one address (0: no cap of its own). A connection beyond
  // either is accepted and closed at once.
  int maxConnections = 0;
  int maxConnectionsPerAddress = 64;
  // New accounts: at most newAccountsPerAddress from one address in each window of
  // newAccountWindowSeconds (0: no limit); a login asking for one more is refused
  // (Session::kLoginTooManyAccounts).
  int newAccountsPerAddress = 10;
  int newAccountWindowSeconds = 3600;
  // The database: every commit synced to the disk (SQLite's synchronous=FULL) instead of at
  // the checkpoints (NORMAL); and the size the write-ahead log is kept under.
  bool fullSync = false;
  size_t walLimitBytes = 64u << 20;
  // The test store's key (server/test_store.h): purchases with receipts signed with it are
  // taken; empty, the default: the test store is off and every purchase is refused.
  std::string testStoreKey;
};

// The data set, loaded once and read-only afterwards (every worker's games read it), and the
// project's level files.
class GameContent {
 public:
  // Null (with a message) when the folder's data set does not load or the starting village is
  // missing.
  static std::unique_ptr<GameContent> load(const std::string& folder);
  ~GameContent();

  const std::string& folder() const { return m_folder; }
  const std::string& startingHomeJson() const { return m_startingHome; }
  // The starting village parsed once (null when it does not parse): a home whose JSON is still
  // startingHomeJson() loads from it without parsing the text again. Read only: every worker's
  // games share it.
  const ostrel::LogicJSONObject* startingVillage() const { return m_startingVillage.get(); }
  // The level JSON of a computer village's row, or empty when the file is missing or unsafe.
  std::string npcLevelJson(const std::string& levelFile) const;
  // "fingerprint.json" of the folder (empty without one), its master hash and version.
  const std::string& fingerprintJson() const { return m_fingerprint; }
  const std::string& masterHash() const { return m_masterHash; }
  int32_t contentVersion() const { return m_contentVersion; }

  static constexpr const char* kStartingHome = "level/starting_home.json";

 private:
  GameContent() = default;
  std::string m_folder;
  std::string m_startingHome;
  std::unique_ptr<ostrel::LogicJSONObject> m_startingVillage;
  std::string m_fingerprint;
  std::string m_masterHash;
  int32_t m_contentVersion = 0;
  std::unique_ptr<ostrel::LogicDataFiles> m_files;
  ostrel::LogicArrayList<ostrel::LogicDataTableResource*>* m_list = nullptr;
  mutable std::mutex m_levelsMutex;
  mutable std::map<std::string, std::string> m_levels;
};

// Who is online and whose home is under attack, across the workers.
class PlayerRegistry {
 public:
  // Marks the account online for the session key. When another session holds it, that
  // session is asked to leave and false is answered (the caller waits and tries again).
  bool claimOnline(int64_t account, uint64_t session);
  void releaseOnline(int64_t account, uint64_t session);
  // True when another login asked this session to leave.
  bool isLeaveRequested(int64_t account, uint64_t session);
  // Locks a home for an attack: false while its owner is online or it is locked already.
  bool lockHome(int64_t account);
  void unlockHome(int64_t account);
  bool isLocked(int64_t account);
  bool isOnline(int64_t account);

 private:
  struct Entry {
    uint64_t session = 0;
    bool leaveRequested = false;
    bool locked = false;
  };
  std::mutex m_mutex;
  std::unordered_map<int64_t, Entry> m_entries;
};

// A home that PlayerRegistry::lockHome locked for an attack whose battle is being loaded: the
// guard unlocks it when it ends, on every way out, an exception from the load among them,
// unless the battle took the lock (keep), which it then holds until its settlement.
class HeldHome {
 public:
  HeldHome(PlayerRegistry& registry, int64_t account) : m_registry(registry), m_account(account) {}
  ~HeldHome() {
    if (m_held) m_registry.unlockHome(m_account);
  }
  HeldHome(const HeldHome&) = delete;
  HeldHome& operator=(const HeldHome&) = delete;
  void keep() { m_held = false; }

 private:
  PlayerRegistry& m_registry;
  const int64_t m_account;
  bool m_held = true;
};

// Receipt-to-commit times of accepted turns, in 10-microsecond buckets up to 1 s.
class LatencyHistogram {
 public:
  static constexpr int64_t kBucketUs = 10;
  static constexpr size_t kBuckets = 100000;
  LatencyHistogram() : m_counts(kBuckets + 1, 0) {}
  void add(int64_t microseconds);
  void merge(const LatencyHistogram& other);
  int64_t count() const { return m_total; }
  // The smallest bucket bound (microseconds) below which the fraction of samples lies.
  int64_t percentileUs(double fraction) const;

 private:
  std::vector<int64_t> m_counts;
  int64_t m_total = 0;
};

struct ServerStats {
  std::atomic<int64_t> turns{0};
  std::atomic<int64_t> refusedTurns{0};  // out of sync or out of bounds
  std::atomic<int64_t> connections{0};
  std::atomic<int64_t> dropped{0};  // connections dropped for their input or their slowness
  std::atomic<int64_t> commitFailures{0};
  std::atomic<int64_t> sessionsClosed{0};  // the memory of closed sessions is given back later
  std::atomic<int64_t> memoryTrims{0};     // times it was given back (malloc_trim)
  std::atomic<int64_t> commits{0};         // rounds committed (the checkpoints watch for idleness)
  std::atomic<int64_t> logRestarts{0};     // the write-ahead log started over past half its bound
  // Commits begun (counted before the writers' lock is taken), and rounds that found a commit
  // under way and waited in the committer's queue; the tests wait on them to know where the
  // workers stand.
  std::atomic<int64_t> commitsBegun{0};
  std::atomic<int64_t> roundsQueued{0};
  // The longest the writers' lock was held at once (WritersHold), in microseconds; and the
  // longest of the holds that started the write-ahead log over (past half its bound).
  std::atomic<int64_t> longestWritersHoldUs{0};
  std::atomic<int64_t> longestLogRestartHoldUs{0};
  std::atomic<int64_t> refusedConnections{0};  // accepted and closed: over a cap, or no descriptor
  // Matchmaking's searches and what they read in all (MatchSearchCost): index entries, and
  // homes loaded with their avatar decoded.
  std::atomic<int64_t> matchSearches{0};
  std::atomic<int64_t> matchIndexRows{0};
  std::atomic<int64_t> matchHomesLoaded{0};
  std::mutex latencyMutex;
  LatencyHistogram latency;  // merged from the workers
  // The latency figures start over (GameServer::restartLatency): turns received before
  // `latencySinceUs` are not counted, and a worker's figures of an older epoch are dropped.
  std::atomic<int64_t> latencyEpoch{0};
  std::atomic<int64_t> latencySinceUs{0};
};

// The writers' lock (ServerContext::writeMutex) held for a scope; how long goes into the
// stats' longest hold (what another writer may have to wait for), and into `alsoLongest` when
// given (the longest of one kind of hold).
class WritersHold {
 public:
  WritersHold(std::mutex& writers, ServerStats& stats,
              std::atomic<int64_t>* alsoLongest = nullptr)
      : m_lock(writers),
        m_stats(stats),
        m_alsoLongest(alsoLongest),
        m_since(std::chrono::steady_clock::now()) {}
  ~WritersHold() {
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - m_since)
                           .count();
    raise(m_stats.longestWritersHoldUs, us);
    if (m_alsoLongest != nullptr) raise(*m_alsoLongest, us);
  }
  WritersHold(const WritersHold&) = delete;
  WritersHold& operator=(const WritersHold&) = delete;

 private:
  static void raise(std::atomic<int64_t>& longest, int64_t us) {
    int64_t seen = longest.load(std::memory_order_relaxed);
    while (us > seen && !longest.compare_exchange_weak(seen, us, std::memory_order_relaxed)) {
    }
  }

  std::lock_guard<std::mutex> m_lock;
  ServerStats& m_stats;
  std::atomic<int64_t>* m_alsoLongest;
  std::chrono::steady_clock::time_point m_since;
};

// Purchases recorded in a round that is not committed yet (transaction id -> account). Each
// session checks the database for a transaction before recording it, and the database does not
// show what another round (on this worker or another) has recorded but not yet committed; the
// second insert of one transaction would then fail that round's whole commit. A session holds
// the transaction here before that check and lets it go once its round has committed.
class PendingPurchases {
 public:
  // True when no round holds the transaction (it is now held for account); false otherwise,
  // with the holding account in holder.
  bool hold(const std::string& transaction, int64_t account, int64_t* holder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto [entry, added] = m_held.emplace(transaction, account);
    *holder = entry->second;
    return added;
  }
  void release(const std::string& transaction) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.erase(transaction);
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<std::string, int64_t> m_held;
};

// The connections held, in total and per address, against the caps; the accepting thread
// admits, the worker that ends a connection releases.
class ConnectionCounter {
 public:
  enum class Admission { kAdmitted, kServerFull, kAddressFull };
  // perAddress 0: no cap per address.
  Admission admit(const std::string& address, size_t total, size_t perAddress);
  void release(const std::string& address);
  size_t held() const;

 private:
  mutable std::mutex m_mutex;
  size_t m_held = 0;
  std::unordered_map<std::string, size_t> m_perAddress;
};

// New accounts per address in fixed windows: a window starts with an address's first new
// account and lasts the window's seconds.
class AccountLimiter {
 public:
  // True (and counted) when the address may make one more account now; limit 0: always.
  bool allow(const std::string& address, int64_t nowSeconds, int limit, int windowSeconds);

 private:
  struct Window {
    int64_t start = 0;
    int count = 0;
  };
  std::mutex m_mutex;
  std::unordered_map<std::string, Window> m_windows;
};

// A refusal log shared by the threads (refusals that belong to no one session: connections
// and accounts refused per address).
struct SharedRefusalLog {
  SharedRefusalLog() { log.setSubject("server"); }
  std::mutex mutex;
  RefusalLog log;
};

// A list shared by every session and built again at most every few seconds (the rankings):
// the first caller after it went stale builds it while the others wait for that one build.
template <typename T>
class KeptList {
 public:
  static constexpr int64_t kKeepUs = 5 * 1000000LL;

  std::shared_ptr<const T> get(int64_t nowUs, const std::function<T()>& build) {
    if (std::shared_ptr<const T> fresh = current(nowUs)) return fresh;
    std::lock_guard<std::mutex> building(m_buildMutex);
    if (std::shared_ptr<const T> fresh = current(nowUs)) return fresh;  // built meanwhile
    auto list = std::make_shared<const T>(build());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list = list;
    m_builtUs = nowUs;
    return list;
  }
  // Drops the kept list: the next caller builds it again.
  void clear() {
    std::lock_guard<std::mutex> building(m_buildMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list.reset();
    m_builtUs = 0;
  }

 private:
  std::shared_ptr<const T> current(int64_t nowUs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list && nowUs - m_builtUs < kKeepUs ? m_list : nullptr;
  }

  std::mutex m_buildMutex;
  std::mutex m_mutex;
  std::shared_ptr<const T> m_list;
  int64_t m_builtUs = 0;
};

// The rankings' rows, as the ranking messages carry them.
struct RankedPlayer {
  int64_t account = 0;
  std::string name;
  int32_t expLevel = 0;
  int32_t score = 0;
  int64_t allianceId = 0;  // 0: none
  std::string allianceName;
  int32_t allianceBadge = 0;
};
struct RankedAlliance {
  int64_t id = 0;
  std::string name;
  int32_t badge = 0;
  int32_t score = 0;
};

// Hooks for tests that must arrange an order of events the network does not promise: compiled
// in, inert until a test sets one.
struct ServerTestHooks {
  // Above zero: a worker's next round of fresh input waits (up to 10 s) until input has come on
  // that many of its connections, then reads them all in that one round (not split by its time
  // budget), and the hook goes back to zero. So two requests sent by two clients are handled in
  // one round, however the machine schedules the clients, the kernel and the worker.
  std::atomic<int> roundWaitsForInputs{0};
};

struct ServerContext {
  ServerOptions options;
  ServerTestHooks testHooks;
  const GameContent* content = nullptr;
  PlayerRegistry registry;
  ServerStats stats;
  std::string contentUrl;  // where the content endpoint serves the files ("" when off)
  std::atomic<uint64_t> nextSessionKey{1};
  // Writers take turns here rather than in SQLite's busy handler, which sleeps.
  std::mutex writeMutex;
  // Messages for players online in other sessions, and the alliances.
  Mailbox mailbox;
  AllianceDirectory alliances;
  // The next server command's id (the server seeds it above the stored ones at start).
  std::atomic<int32_t> nextCommandId{1};
  PendingPurchases pendingPurchases;
  ConnectionCounter connectionCounter;
  AccountLimiter newAccounts;
  SharedRefusalLog refusals;
  // The rankings, best first (built from the stored avatars and the alliance directory).
  KeptList<std::vector<RankedPlayer>> playerRanking;
  KeptList<std::vector<RankedAlliance>> allianceRanking;
  // The rates of the expensive and chat requests, per account (kept across its logins).
  AccountRates accountRates;
  // The search for a home to attack, with the cursor every session's searches share.
  Matchmaker matchmaker;
  // The server is stopping (GameServer::beginShutdown): its sessions have been told, and new
  // logins and new battles are refused while the battles under way end.
  std::atomic<bool> shuttingDown{false};
};

}  // namespace varko::server

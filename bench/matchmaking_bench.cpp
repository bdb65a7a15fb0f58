// Matchmaking's search on a game server's database of 100, 10,000 and 100,000 stored accounts,
// most of which may not be attacked: of every 20 accounts, 12 are new players (under newbie
// protection), 5 are shielded, 1 is guarded, 1 is online and 1 is open, spread evenly through
// the ids. The database is made once per process and size (straight through SQLite, in one
// transaction) and kept for every run.
//
// "match_search/sparse/<n>": the same search where open homes are rarer than one search reaches:
// one account in 5,000 is open (the rest as above), so about 2,000 entries of the index lie
// between two open homes and a search reads at most Matchmaker::kRowsPerSearch of them; the
// searches that find none offer the generated village, and the next goes on from there.
//
// "match_search/search/<n>": one search (Matchmaker::search, from the cursor the searches
// share) that takes the first home it may offer, as a battle's load would; the home is unlocked
// again straight after (the attacker going home, or skipping it), so every search meets the
// same table. Counters: "found", the share of searches that found a real home (not the
// generated village); "index_rows" and "homes_loaded", what a search read on average.
// "match_search/baseline/<n>": the least a search must do natively, one stored home loaded by
// its id from the same database and its owner's avatar decoded. The search's cost stays flat
// as the table grows: it reads a bounded stretch of an index and a few homes, whatever the size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/project_data_set.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "server/matchmaking.h"
#include "server/server_context.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"

using namespace ostrel;
using namespace varko::server;

namespace {

constexpr int64_t kNow = 1700000000;

enum class Kind { kNewbie, kShielded, kGuarded, kOnline, kOpen };
enum class Layout { kBusy, kSparse };

Kind kindOf(int64_t id, Layout layout) {
  if (layout == Layout::kSparse && id % 5000 == 4999) return Kind::kOpen;
  const int64_t slot = id % 20;
  if (slot < 12) return Kind::kNewbie;
  if (slot < 17) return Kind::kShielded;
  if (slot == 17) return Kind::kGuarded;
  if (slot == 18) return Kind::kOnline;
  return layout == Layout::kBusy ? Kind::kOpen : Kind::kShielded;
}

Bytes avatarBlock(int32_t townHall) {
  AvatarPtr avatar(LogicClientAvatar::getDefaultAvatar());
  avatar->setName(new String("Stored"));
  avatar->setTownHallLevel(townHall);
  return encodeAvatar(avatar.get());
}

// A folder of its own for the process's databases, removed at its end.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/varko-match-bench-XXXXXX";
    if (::mkdtemp(name) != nullptr) m_path = name;
  }
  ~Folder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A stored table of `count` accounts with the players online in its registry.
struct Table {
  std::unique_ptr<SqliteStorage> storage;
  PlayerRegistry registry;
  Matchmaker matchmaker;
  std::vector<int64_t> open;
};

// Made with the data set loaded (the avatars are encoded with its rows).
bool fill(const std::string& path, int64_t count, Layout layout) {
  // The schema is the storage's own.
  if (!SqliteStorage::open(path)) return false;
  std::ifstream in(ostrel::test::kProjectContentFolder + "/level/starting_home.json");
  const std::string village((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int32_t grown = LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
  const Bytes newbie = avatarBlock(0);
  const Bytes past = avatarBlock(grown);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* home = nullptr;
  sqlite3_stmt* avatar = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(db, "INSERT INTO accounts(id, pass_token, created_at) VALUES(?1, 't', 0)",
                          -1, &account, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db,
                          "INSERT INTO homes(account_id, home_json, saved_at, shield_end, "
                          "guard_end, newbie) VALUES(?1, ?2, 0, ?3, ?4, ?5)",
                          -1, &home, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO avatars(account_id, avatar) VALUES(?1, ?2)", -1, &avatar,
                          nullptr) == SQLITE_OK;
  for (int64_t id = 1; ok && id <= count; ++id) {
    const Kind kind = kindOf(id, layout);
    const Bytes& block = kind == Kind::kNewbie ? newbie : past;
    sqlite3_bind_int64(account, 1, id);
    sqlite3_bind_int64(home, 1, id);
    sqlite3_bind_text(home, 2, village.data(), static_cast<int>(village.size()), SQLITE_STATIC);
    sqlite3_bind_int64(home, 3, kind == Kind::kShielded ? kNow + 3600 : 0);
    sqlite3_bind_int64(home, 4, kind == Kind::kGuarded ? kNow + 3600 : 0);
    sqlite3_bind_int64(home, 5, kind == Kind::kNewbie ? 1 : 0);
    sqlite3_bind_int64(avatar, 1, id);
    sqlite3_bind_blob(avatar, 2, block.data(), static_cast<int>(block.size()), SQLITE_STATIC);
    for (sqlite3_stmt* statement : {account, home, avatar}) {
      ok = ok && sqlite3_step(statement) == SQLITE_DONE;
      sqlite3_reset(statement);
    }
  }
  for (sqlite3_stmt* statement : {account, home, avatar}) sqlite3_finalize(statement);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The table of that size and layout, made at its first use in the process; null when it cannot
// be.
Table* tableOf(int64_t count, Layout layout) {
  static Folder folder;
  static std::map<std::pair<int64_t, Layout>, std::unique_ptr<Table>> tables;
  auto found = tables.find({count, layout});
  if (found != tables.end()) return found->second.get();
  const std::string path = folder.path() + "/accounts-" + std::to_string(count) +
                           (layout == Layout::kSparse ? "-sparse" : "") + ".sqlite";
  auto table = std::make_unique<Table>();
  if (folder.path().empty() || !fill(path, count, layout)) return nullptr;
  table->storage = SqliteStorage::open(path);
  if (!table->storage) return nullptr;
  for (int64_t id = 1; id <= count; ++id) {
    const Kind kind = kindOf(id, layout);
    if (kind == Kind::kOnline) table->registry.claimOnline(id, static_cast<uint64_t>(id));
    if (kind == Kind::kOpen) table->open.push_back(id);
  }
  return tables.emplace(std::make_pair(count, layout), std::move(table)).first->second.get();
}

void searchOn(benchmark::State& state, Layout layout) {
  const bench::ScopedDataSet dataSet;
  Table* table = dataSet.loaded() ? tableOf(state.range(0), layout) : nullptr;
  if (table == nullptr) {
    state.SkipWithError("the data set or the stored table could not be made");
    return;
  }
  const std::set<int64_t> skipped;
  int64_t found = 0;
  int64_t indexRows = 0;
  int64_t homesLoaded = 0;
  for (auto _ : state) {
    MatchSearchCost cost;
    int64_t taken = 0;
    const bool offered = table->matchmaker.search(
        *table->storage, table->registry, 0, skipped, kNow,
        [&](int64_t id, const PlayerRecord& home, AvatarPtr owner) {
          benchmark::DoNotOptimize(home.homeJson.data());
          benchmark::DoNotOptimize(owner.get());
          taken = id;
          return true;
        },
        &cost);
    if (offered) {
      ++found;
      table->registry.unlockHome(taken);
    }
    indexRows += cost.indexRows;
    homesLoaded += cost.homesLoaded;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["found"] = static_cast<double>(found) / iterations;
  state.counters["index_rows"] = static_cast<double>(indexRows) / iterations;
  state.counters["homes_loaded"] = static_cast<double>(homesLoaded) / iterations;
}
void search(benchmark::State& state) { searchOn(state, Layout::kBusy); }
BENCHMARK(search)
    ->Name("match_search/search")
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void searchSparse(benchmark::State& state) { searchOn(state, Layout::kSparse); }
BENCHMARK(searchSparse)
    ->Name("match_search/sparse")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void loadOneHome(benchmark::State& state) {
  const bench::ScopedDataSet dataSet;
  Table* table = dataSet.loaded() ? tableOf(state.range(0), Layout::kBusy) : nullptr;
  if (table == nullptr || table->open.empty()) {
    state.SkipWithError("the data set or the stored table could not be made");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    const int64_t id = table->open[next++ % table->open.size()];
    std::optional<PlayerRecord> home = table->storage->loadPlayer(id);
    AvatarPtr owner(home ? decodeAvatar(home->avatar) : nullptr);
    benchmark::DoNotOptimize(owner.get());
  }
}
BENCHMARK(loadOneHome)
    ->Name("match_search/baseline")
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

#include "server/sqlite_storage.h"

#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "server/server_log.h"
#include "server/session_helpers.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace varko::server {

// One prepared statement, reset after every use.
class SqliteStorage::Statement {
 public:
  Statement(SqliteStorage* owner, sqlite3* db, const char* sql) : m_owner(owner), m_db(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) !=
        SQLITE_OK) {
      serverLog("storage: cannot prepare \"%s\": %s", sql, sqlite3_errmsg(db));
      m_statement = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return m_statement != nullptr; }
  Statement& bind(int index, int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
  }
  Statement& bind(int index, const std::string& text) {
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
    return *this;
  }
  Statement& bindNull(int index) {
    sqlite3_bind_null(m_statement, index);
    return *this;
  }
  // What the players' ranking reads of an avatar (its name, experience level and trophies) at
  // `first` and the two parameters after it; NULL, NULL, NULL when not known.
  Statement& bindStanding(int first, const std::optional<AvatarStanding>& standing) {
    if (!standing) return bindNull(first).bindNull(first + 1).bindNull(first + 2);
    return bind(first, standing->name)
        .bind(first + 1, static_cast<int64_t>(standing->expLevel))
        .bind(first + 2, static_cast<int64_t>(standing->score));
  }
  // Known: 1 or 0; none: NULL.
  Statement& bind(int index, std::optional<bool> flag) {
    if (flag) {
      sqlite3_bind_int64(m_statement, index, *flag ? 1 : 0);
    } else {
      sqlite3_bind_null(m_statement, index);
    }
    return *this;
  }
  Statement& bind(int index, const Bytes& bytes) {
    // An empty blob is bound as one (no data pointer would bind NULL).
    if (bytes.empty()) {
      sqlite3_bind_zeroblob(m_statement, index, 0);
    } else {
      sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_STATIC);
    }
    return *this;
  }
  // The next row (true), or the end / an error (false; see failed()).
  bool step() {
    int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    m_failed = result != SQLITE_DONE;
    if (m_failed) m_owner->reportError(sqlite3_errmsg(m_db));
    return false;
  }
  // Runs a statement without rows; true when it completed.
  bool run() {
    step();
    bool ok = !m_failed;
    reset();
    return ok;
  }
  void reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_failed = false;
  }
  bool failed() const { return m_failed; }
  int64_t integer(int column) { return sqlite3_column_int64(m_statement, column); }
  std::string text(int column) {
    const auto* data = sqlite3_column_text(m_statement, column);
    return data ? std::string(reinterpret_cast<const char*>(data),
                              static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                : std::string();
  }
  Bytes blob(int column) {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement, column));
    return data ? Bytes(data, data + sqlite3_column_bytes(m_statement, column)) : Bytes();
  }

 private:
  SqliteStorage* m_owner;
  sqlite3* m_db;
  sqlite3_stmt* m_statement = nullptr;
  bool m_failed = false;
};

namespace {

// The rule kept beside the homes' newbie flags: the protection level they were computed under.
constexpr const char* kNewbieLevelRule = "newbie_protection_level";

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pass_token TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  session_count INTEGER NOT NULL DEFAULT 0,
  play_seconds INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS avatars(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  avatar BLOB NOT NULL,
  name TEXT,
  exp_level INTEGER,
  score INTEGER);
CREATE TABLE IF NOT EXISTS homes(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  home_json TEXT NOT NULL,
  saved_at INTEGER NOT NULL,
  turns INTEGER NOT NULL DEFAULT 0,
  sub_tick INTEGER NOT NULL DEFAULT 0,
  checksum INTEGER NOT NULL DEFAULT 0,
  shield_end INTEGER NOT NULL DEFAULT 0,
  guard_end INTEGER NOT NULL DEFAULT 0,
  newbie INTEGER);
CREATE TABLE IF NOT EXISTS stored_rules(
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS battle_logs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  attacker_id INTEGER NOT NULL,
  defender_id INTEGER NOT NULL,
  npc_id INTEGER NOT NULL,
  stars INTEGER NOT NULL,
  destruction INTEGER NOT NULL,
  attacker_score INTEGER NOT NULL,
  defender_score INTEGER NOT NULL,
  log_json TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS battle_logs_attacker ON battle_logs(attacker_id);
CREATE INDEX IF NOT EXISTS battle_logs_defender ON battle_logs(defender_id);
CREATE TABLE IF NOT EXISTS avatar_stream(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL,
  entry_type INTEGER NOT NULL,
  sender_id INTEGER NOT NULL,
  sender_name TEXT NOT NULL,
  sender_level INTEGER NOT NULL,
  battle_id INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  seen INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS avatar_stream_account ON avatar_stream(account_id);
CREATE TABLE IF NOT EXISTS alliances(
  id INTEGER PRIMARY KEY,
  record BLOB NOT NULL,
  version INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS server_commands(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL,
  command BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS server_commands_account ON server_commands(account_id);
)sql";

// Whether the table has the column (for databases made before it existed).
bool hasColumn(sqlite3* db, const char* table, const char* column) {
  sqlite3_stmt* query = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name=?2", -1, &query,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, column, -1, SQLITE_STATIC);
    found = sqlite3_step(query) == SQLITE_ROW;
  }
  sqlite3_finalize(query);
  return found;
}

// What the ranking reads of an avatar block: none when it does not decode, or when no data set
// is loaded to decode it with (its lists name rows of the data set).
std::optional<AvatarStanding> standingOf(const Bytes& avatar) {
  if (!ostrel::LogicDataTables::isInitialized()) return std::nullopt;
  const std::optional<AvatarFacts> facts = AvatarFacts::read(avatar);
  return facts ? std::optional<AvatarStanding>(facts->standing()) : std::nullopt;
}

}  // namespace

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::string& path, bool autoCheckpoint,
                                                   bool fullSync, size_t walLimitBytes) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    serverLog("storage: cannot open %s: %s", path.c_str(),
              db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db, path));
  sqlite3_busy_timeout(db, 10000);
  const std::string walLimit =
      "PRAGMA journal_size_limit=" + std::to_string(static_cast<long long>(walLimitBytes));
  if (!storage->exec("PRAGMA journal_mode=WAL") ||
      !storage->exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") ||
      !storage->exec(walLimit.c_str()) || !storage->exec("PRAGMA foreign_keys=ON") ||
      !storage->exec(kSchema) || !storage->upgradeSchema() || !storage->upgradeRanking() ||
      !storage->prepareAccountExtras() || !storage->prepareAll()) {
    return nullptr;
  }
  if (!autoCheckpoint) sqlite3_wal_autocheckpoint(db, 0);
  return storage;
}

bool SqliteStorage::checkpoint() {
  int frames = 0;
  int copied = 0;
  const bool ok = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                            &copied) == SQLITE_OK;
  if (!ok) return false;
  // After restartLog the log holds its old frames until the next writer starts it over.
  if (m_restartPending && frames == m_framesAtRestart) {
    m_logFrames = 0;
  } else {
    m_restartPending = false;
    m_logFrames = std::max(frames, 0);
  }
  return true;
}

int64_t SqliteStorage::logBytesInUse() {
  if (m_pageBytes == 0) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA page_size", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
      m_pageBytes = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
  }
  // Each frame is a page and its 24-byte header.
  return static_cast<int64_t>(m_logFrames) * (m_pageBytes + 24);
}

bool SqliteStorage::truncateLog(int waitMs) {
  return wholeCheckpoint(SQLITE_CHECKPOINT_TRUNCATE, waitMs);
}

bool SqliteStorage::restartLog(int waitMs) {
  return wholeCheckpoint(SQLITE_CHECKPOINT_RESTART, waitMs);
}

bool SqliteStorage::wholeCheckpoint(int mode, int waitMs) {
  sqlite3_busy_timeout(m_db, waitMs);
  int frames = 0;
  int copied = 0;
  const int result = sqlite3_wal_checkpoint_v2(m_db, nullptr, mode, &frames, &copied);
  sqlite3_busy_timeout(m_db, 10000);
  // A checkpoint that could not take the checkpoint lock (another connection's checkpoint holds
  // it; SQLite calls no busy handler for it) did not start, and counts no frames.
  m_checkpointWasBusy = result == SQLITE_BUSY && frames < 0;
  if (result != SQLITE_OK) return false;
  // Copied over: the next writer writes from the start of the log (emptied: at once).
  m_logFrames = 0;
  m_restartPending = mode == SQLITE_CHECKPOINT_RESTART;
  m_framesAtRestart = frames;
  return true;
}

bool SqliteStorage::syncFiles() {
  bool ok = true;
  for (int op : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", op, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr) {
      continue;
    }
    ok = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK && ok;
  }
  return ok;
}

int64_t SqliteStorage::logFileBytes() const {
  struct stat info {};
  if (m_logPath.empty() || ::stat(m_logPath.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

// The log file's name is made once: the committer asks its size after every commit.
SqliteStorage::SqliteStorage(sqlite3* db, const std::string& path)
    : m_db(db), m_logPath(path.empty() || path == ":memory:" ? std::string() : path + "-wal") {}

void SqliteStorage::reportError(const char* message) {
  if (!m_inTransaction) {
    serverLog("storage: %s", message);
  } else if (m_transactionError.empty()) {
    m_transactionError = message;
  }
}

bool SqliteStorage::beginTransaction() {
  m_inTransaction = true;
  m_transactionError.clear();
  return m_begin->run();
}

bool SqliteStorage::finishTransaction(bool ok, const char* what) {
  if (ok && m_commit->run()) {
    m_inTransaction = false;
    return true;
  }
  // An error such as a full disk or an I/O error may have rolled the transaction back
  // already; a second rollback would only fail again ("no transaction is active").
  const bool open = sqlite3_get_autocommit(m_db) == 0;
  if (open) exec("ROLLBACK");
  m_inTransaction = false;
  serverLog("storage: %s failed%s: %s", what, open ? " and was rolled back" : "",
            m_transactionError.empty() ? sqlite3_errmsg(m_db) : m_transactionError.c_str());
  m_transactionError.clear();
  return false;
}

SqliteStorage::~SqliteStorage() {
  for (auto* statement : {&m_streamEntry, &m_boundAccount, &m_boundSocialId, &m_bindingProof,
                          &m_unbindSocial,
                          &m_unbindAccount, &m_bindSocial, &m_findPurchase,
                          &m_unissuedPurchases, &m_insertPurchase, &m_linkPurchase, &m_creditPurchase,
                          &m_markRevenge}) {
    statement->reset();
  }
  m_insertAccount.reset();
  m_insertHome.reset();
  m_insertAvatar.reset();
  m_findAccount.reset();
  m_recordSession.reset();
  m_updateAvatar.reset();
  m_loadPlayer.reset();
  m_listHomes.reset();
  m_updateHome.reset();
  m_insertBattle.reset();
  m_insertStream.reset();
  m_battlesOf.reset();
  m_streamOf.reset();
  m_removeStream.reset();
  m_markSeen.reset();
  m_loadAlliance.reset();
  m_saveAlliance.reset();
  m_listAlliances.reset();
  m_insertCommand.reset();
  m_doneCommand.reset();
  m_pendingCommands.reset();
  m_lastCommand.reset();
  m_bestNamed.reset();
  m_dropOlderCommands.reset();
  m_loadAvatar.reset();
  m_boundAvatars.reset();
  m_updateNewbie.reset();
  m_matchWindow.reset();
  for (auto* statement : {&m_begin, &m_commit, &m_savepoint, &m_release, &m_rollbackTo}) {
    statement->reset();
  }
  sqlite3_close(m_db);
}

// A database made before alliances were kept has their table without the version column; one
// made before homes kept their shields has the homes without their protection end times; one
// made before matchmaking read an index has the homes without their owner's newbie flag (NULL:
// not known, filled from the avatars below) and without the index.
bool SqliteStorage::upgradeSchema() {
  struct Column {
    const char* table;
    const char* name;
    const char* add;
  };
  const Column columns[] = {
      {"alliances", "version",
       "ALTER TABLE alliances ADD COLUMN version INTEGER NOT NULL DEFAULT 0"},
      {"homes", "shield_end", "ALTER TABLE homes ADD COLUMN shield_end INTEGER NOT NULL DEFAULT 0"},
      {"homes", "guard_end", "ALTER TABLE homes ADD COLUMN guard_end INTEGER NOT NULL DEFAULT 0"},
      {"homes", "newbie", "ALTER TABLE homes ADD COLUMN newbie INTEGER"},
  };
  for (const Column& column : columns) {
    if (!hasColumn(m_db, column.table, column.name) && !exec(column.add)) return false;
  }
  // Matchmaking walks the homes past newbie protection in id order and skips the shielded and
  // guarded ones on the index alone. A NULL flag (not known) is in no stretch it walks.
  return exec(
             "CREATE INDEX IF NOT EXISTS homes_match ON homes(newbie, account_id, shield_end, "
             "guard_end)") &&
         fillNewbieFlags();
}

bool SqliteStorage::fillNewbieFlags() {
  // The avatars need the data set to be read (the protection is a town hall level of its
  // globals); a storage opened without one leaves the flags to a later open.
  if (!ostrel::LogicDataTables::isInitialized()) return true;
  const int64_t level = ostrel::LogicDataTables::getGlobals()->getNewbieProtectionLevel();
  const std::string ruleName = kNewbieLevelRule;  // bound without a copy: outlives the reads
  Statement rule(this, m_db, "SELECT value FROM stored_rules WHERE name=?1");
  if (!rule.valid()) return false;
  // The protection level the flags were computed under (none: not kept yet).
  auto flagsLevel = [&]() -> std::optional<int64_t> {
    std::optional<int64_t> kept;
    if (rule.bind(1, ruleName).step()) kept = rule.integer(0);
    rule.reset();
    return kept;
  };
  if (flagsLevel() == level) return fillUnknownNewbieFlags();
  // The flags were written under another protection level (the data set changed, or they were
  // written before the level was kept with them): every flag is computed again from its avatar,
  // in one transaction that no writer interleaves with, and the level is kept with them.
  // Otherwise players past the new level would drop out of every search for good, and
  // protected ones would fill the stretches that searches read.
  if (!exec("BEGIN IMMEDIATE")) return false;
  // Another connection opened at the same time may have done it meanwhile.
  const std::optional<int64_t> before = flagsLevel();
  if (before == level) {
    exec("COMMIT");
    return fillUnknownNewbieFlags();
  }
  std::vector<std::pair<int64_t, std::optional<bool>>> changed;
  bool ok = true;
  {
    Statement all(this, m_db,
                  "SELECT h.account_id, COALESCE(h.newbie, -1), a.avatar FROM homes h "
                  "JOIN avatars a ON a.account_id=h.account_id");
    ok = all.valid();
    while (ok && all.step()) {
      const std::optional<bool> newbie = newbieProtectionOf(all.blob(2));
      const int64_t stored = all.integer(1);
      if (stored != (newbie ? static_cast<int64_t>(*newbie) : -1)) {
        changed.emplace_back(all.integer(0), newbie);
      }
    }
    ok = ok && !all.failed();
  }
  {
    Statement update(this, m_db, "UPDATE homes SET newbie=?2 WHERE account_id=?1");
    ok = ok && update.valid();
    for (const auto& [id, newbie] : changed) ok = ok && update.bind(1, id).bind(2, newbie).run();
    Statement keep(this, m_db,
                   "INSERT INTO stored_rules(name, value) VALUES(?1, ?2) "
                   "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
    ok = ok && keep.valid() && keep.bind(1, ruleName).bind(2, level).run();
  }
  if (!ok || !exec("COMMIT")) {
    if (sqlite3_get_autocommit(m_db) == 0) exec("ROLLBACK");
    return false;
  }
  if (!changed.empty()) {
    serverLog(
        "storage: the newbie flags of %zu stored homes computed again for protection "
        "level %lld (they were for %s)",
        changed.size(), static_cast<long long>(level),
        before ? std::to_string(*before).c_str() : "a level not kept");
  }
  return true;
}

bool SqliteStorage::fillUnknownNewbieFlags() {
  std::vector<std::pair<int64_t, bool>> known;
  {
    Statement unknown(this, m_db,
                      "SELECT h.account_id, a.avatar FROM homes h INDEXED BY homes_match "
                      "JOIN avatars a ON a.account_id=h.account_id WHERE h.newbie IS NULL");
    if (!unknown.valid()) return false;
    while (unknown.step()) {
      if (std::optional<bool> newbie = newbieProtectionOf(unknown.blob(1))) {
        known.emplace_back(unknown.integer(0), *newbie);
      }
    }
    if (unknown.failed()) return false;
  }
  if (known.empty()) return true;
  if (!exec("BEGIN IMMEDIATE")) return false;
  Statement update(this, m_db, "UPDATE homes SET newbie=?2 WHERE account_id=?1 AND newbie IS NULL");
  bool ok = update.valid();
  for (const auto& [id, newbie] : known) {
    ok = ok && update.bind(1, id).bind(2, std::optional<bool>(newbie)).run();
  }
  if (!ok) {
    exec("ROLLBACK");
    return false;
  }
  serverLog("storage: the newbie flag of %zu stored homes read from their avatars", known.size());
  return exec("COMMIT");
}

// The avatars keep beside their block what the players' ranking lists of it (name, experience
// level, trophies; NULL while not read from the block), and an index of the named players by
// trophies that holds the whole row, so the ranking reads its rows from the index alone. A
// database made before these columns gets them, NULL, and the second index (of the avatars not
// read yet, empty once they are) finds the rows to fill.
bool SqliteStorage::upgradeRanking() {
  const std::pair<const char*, const char*> columns[] = {
      {"name", "TEXT"}, {"exp_level", "INTEGER"}, {"score", "INTEGER"}};
  for (const auto& [name, type] : columns) {
    const std::string add = std::string("ALTER TABLE avatars ADD COLUMN ") + name + " " + type;
    if (!hasColumn(m_db, "avatars", name) && !exec(add.c_str())) return false;
  }
  return exec(
             "CREATE INDEX IF NOT EXISTS avatars_ranked "
             "ON avatars(score DESC, account_id, exp_level, name) WHERE name<>'';"
             "CREATE INDEX IF NOT EXISTS avatars_unread ON avatars(account_id) "
             "WHERE name IS NULL") &&
         fillRankingColumns();
}

bool SqliteStorage::fillRankingColumns() {
  // The blocks need the data set to be read; a storage opened without one leaves them to a
  // later open.
  if (!ostrel::LogicDataTables::isInitialized()) return true;
  Statement unread(this, m_db,
                   "SELECT account_id, avatar FROM avatars INDEXED BY avatars_unread "
                   "WHERE name IS NULL AND account_id>?1 ORDER BY account_id LIMIT 1000");
  // A writer may have stored the avatar since it was read here: its columns are not replaced.
  Statement update(this, m_db,
                   "UPDATE avatars SET name=?2, exp_level=?3, score=?4 "
                   "WHERE account_id=?1 AND name IS NULL");
  if (!unread.valid() || !update.valid()) return false;
  // A thousand at a time, each in a transaction of its own: the memory and the log of a
  // thousand rows, however many are stored. A block that does not decode stays unread.
  size_t filled = 0;
  for (int64_t after = 0;;) {
    std::vector<std::pair<int64_t, AvatarStanding>> read;
    unread.bind(1, after);
    int32_t rows = 0;
    while (unread.step()) {
      ++rows;
      after = unread.integer(0);
      if (std::optional<AvatarStanding> standing = standingOf(unread.blob(1))) {
        read.emplace_back(after, std::move(*standing));
      }
    }
    const bool failed = unread.failed();
    unread.reset();
    if (failed) return false;
    if (rows == 0) break;
    if (read.empty()) continue;
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (const auto& [id, standing] : read) {
      ok = ok && update.bind(1, id).bindStanding(2, standing).run();
    }
    if (!ok) {
      exec("ROLLBACK");
      return false;
    }
    if (!exec("COMMIT")) return false;
    filled += read.size();
  }
  if (filled > 0) {
    serverLog(
        "storage: the ranking's name, level and trophies of %zu stored avatars read from "
        "their blocks",
        filled);
  }
  return true;
}

bool SqliteStorage::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    reportError(error ? error : sqlite3_errmsg(m_db));
    sqlite3_free(error);
    return false;
  }
  return true;
}

bool SqliteStorage::prepareAll() {
  struct Row {
    std::unique_ptr<Statement>* slot;
    const char* sql;
  };
  const Row rows[] = {
      {&m_insertAccount, "INSERT INTO accounts(pass_token, created_at) VALUES(?1, ?2)"},
      {&m_insertHome,
       "INSERT INTO homes(account_id, home_json, saved_at, newbie) VALUES(?1, ?2, ?3, ?4)"},
      {&m_insertAvatar,
       "INSERT INTO avatars(account_id, avatar, name, exp_level, score) "
       "VALUES(?1, ?2, ?3, ?4, ?5)"},
      {&m_findAccount,
       "SELECT id, pass_token, created_at, session_count, play_seconds FROM accounts WHERE id=?1"},
      {&m_recordSession,
       "UPDATE accounts SET session_count=session_count+1, play_seconds=play_seconds+?2 "
       "WHERE id=?1"},
      {&m_updateAvatar,
       "UPDATE avatars SET avatar=?2, name=?3, exp_level=?4, score=?5 WHERE account_id=?1"},
      {&m_loadPlayer,
       "SELECT a.avatar, h.home_json, h.saved_at, h.turns, h.sub_tick, h.checksum, "
       "h.shield_end, h.guard_end FROM homes h JOIN avatars a ON a.account_id=h.account_id WHERE "
       "h.account_id=?1"},
      {&m_listHomes,
       "SELECT account_id FROM homes WHERE account_id<>?1 AND account_id>?2 "
       "ORDER BY account_id LIMIT ?3"},
      {&m_updateHome,
       "UPDATE homes SET home_json=?2, saved_at=?3, turns=?4, sub_tick=?5, checksum=?6, "
       "shield_end=?7, guard_end=?8, newbie=?9 WHERE account_id=?1"},
      {&m_updateNewbie, "UPDATE homes SET newbie=?2 WHERE account_id=?1"},
      // Matchmaking's stretch of the homes past newbie protection, on the index alone, in one
      // statement (each statement outside a transaction takes and drops the file's locks): a
      // row (1, id) for each home of the stretch that neither a shield nor a guard protects
      // now, and a row (0, its size, its last id). Two reads of the index range rather than a
      // stretch materialized (a temporary table's memory each time) or every home of it
      // stepped through here.
      {&m_matchWindow,
       "SELECT 1, account_id, 0 FROM (SELECT account_id, shield_end, guard_end FROM homes "
       "INDEXED BY homes_match WHERE newbie=0 AND account_id>?1 AND account_id<=?2 "
       "ORDER BY account_id LIMIT ?3) WHERE shield_end<=?4 AND guard_end<=?4 UNION ALL "
       "SELECT 0, COUNT(*), COALESCE(MAX(account_id), 0) FROM (SELECT account_id FROM homes "
       "INDEXED BY homes_match WHERE newbie=0 AND account_id>?1 AND account_id<=?2 "
       "ORDER BY account_id LIMIT ?3)"},
      {&m_insertBattle,
       "INSERT INTO battle_logs(attacker_id, defender_id, npc_id, stars, destruction, "
       "attacker_score, defender_score, log_json, created_at) "
       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"},
      {&m_insertStream,
       "INSERT INTO avatar_stream(account_id, entry_type, sender_id, sender_name, sender_level, "
       "battle_id, body, created_at, accepted) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"},
      {&m_battlesOf,
       "SELECT id, attacker_id, defender_id, npc_id, stars, destruction, attacker_score, "
       "defender_score, log_json, created_at FROM battle_logs "
       "WHERE attacker_id=?1 OR defender_id=?1 ORDER BY id DESC LIMIT ?2"},
      {&m_streamOf,
       "SELECT id, entry_type, sender_id, sender_name, sender_level, battle_id, body, "
       "created_at, seen, revenge_used, accepted FROM avatar_stream WHERE account_id=?1 "
       "ORDER BY id DESC LIMIT ?2"},
      {&m_removeStream, "DELETE FROM avatar_stream WHERE account_id=?1 AND id=?2"},
      {&m_markSeen, "UPDATE avatar_stream SET seen=1 WHERE id=?1"},
      {&m_loadAlliance, "SELECT record FROM alliances WHERE id=?1"},
      // A write lands only over an older version (workers may commit out of order).
      {&m_saveAlliance,
       "INSERT INTO alliances(id, record, version) VALUES(?1, ?2, ?3) ON CONFLICT(id) DO "
       "UPDATE SET record=excluded.record, version=excluded.version "
       "WHERE excluded.version > alliances.version"},
      {&m_listAlliances, "SELECT id, record, version FROM alliances ORDER BY id"},
      {&m_insertCommand,
       "INSERT OR REPLACE INTO server_commands(id, account_id, command) VALUES(?1, ?2, ?3)"},
      {&m_doneCommand, "DELETE FROM server_commands WHERE account_id=?1 AND id=?2"},
      {&m_pendingCommands,
       "SELECT id, command FROM server_commands WHERE account_id=?1 ORDER BY id"},
      // The command's type is its first four bytes.
      {&m_dropOlderCommands,
       "DELETE FROM server_commands WHERE account_id=?1 AND id<?2 AND "
       "substr(command, 1, 4)=substr(?3, 1, 4)"},
      {&m_loadAvatar, "SELECT avatar FROM avatars WHERE account_id=?1"},
      // The ids come as one JSON array of texts.
      {&m_boundAvatars,
       "SELECT j.value, b.account_id, a.avatar FROM json_each(?2) AS j "
       "JOIN social_bindings AS b ON b.kind=?1 AND b.social_id=j.value "
       "JOIN avatars AS a ON a.account_id=b.account_id ORDER BY j.key"},
      // The first rows of the ranking's index, in its order: no avatar block is read.
      {&m_bestNamed,
       "SELECT account_id, name, exp_level, score FROM avatars INDEXED BY avatars_ranked "
       "WHERE name<>'' ORDER BY score DESC, account_id LIMIT ?1"},
      // Purchases keep the ids of their commands after these are done: none is given twice.
      {&m_lastCommand,
       "SELECT MAX((SELECT COALESCE(MAX(id), 0) FROM server_commands), "
       "(SELECT COALESCE(MAX(command_id), 0) FROM purchases))"},
      // Every commit's own statements, prepared once (parsing them again at each commit was a
      // good part of a lone turn's commit).
      {&m_begin, "BEGIN IMMEDIATE"},
      {&m_commit, "COMMIT"},
      {&m_savepoint, "SAVEPOINT batch"},
      {&m_release, "RELEASE batch"},
      {&m_rollbackTo, "ROLLBACK TO batch"},
  };
  for (const Row& row : rows) {
    *row.slot = std::make_unique<Statement>(this, m_db, row.sql);
    if (!(*row.slot)->valid()) return false;
  }
  return true;
}

std::optional<int64_t> SqliteStorage::createAccount(const std::string& passToken, int64_t now,
                                                    const std::string& homeJson,
                                                    const std::function<Bytes(int64_t)>& avatar) {
  if (!beginTransaction()) {
    finishTransaction(false, "a new account");
    return std::nullopt;
  }
  bool ok = m_insertAccount->bind(1, passToken).bind(2, now).run();
  const int64_t id = sqlite3_last_insert_rowid(m_db);
  const Bytes bytes = ok ? avatar(id) : Bytes();
  ok = ok && m_insertHome->bind(1, id)
                 .bind(2, homeJson)
                 .bind(3, now)
                 .bind(4, newbieProtectionOf(bytes))
                 .run();
  ok = ok && m_insertAvatar->bind(1, id).bind(2, bytes).bindStanding(3, standingOf(bytes)).run();
  if (!finishTransaction(ok, "a new account")) return std::nullopt;
  return id;
}

std::optional<AccountRecord> SqliteStorage::findAccount(int64_t id) {
  Statement& q = *m_findAccount;
  q.bind(1, id);
  std::optional<AccountRecord> result;
  if (q.step()) {
    result = AccountRecord{q.integer(0), q.text(1), q.integer(2),
                           static_cast<int32_t>(q.integer(3)), q.integer(4)};
  }
  q.reset();
  return result;
}

bool SqliteStorage::recordSession(int64_t id, int64_t playedSeconds) {
  return m_recordSession->bind(1, id).bind(2, playedSeconds).run();
}

std::optional<PlayerRecord> SqliteStorage::loadPlayer(int64_t id) {
  Statement& q = *m_loadPlayer;
  q.bind(1, id);
  std::optional<PlayerRecord> result;
  if (q.step()) {
    PlayerRecord player;
    player.accountId = id;
    player.avatar = q.blob(0);
    player.homeJson = q.text(1);
    player.savedAt = q.integer(2);
    player.turns = q.integer(3);
    player.subTick = static_cast<int32_t>(q.integer(4));
    player.checksum = static_cast<int32_t>(q.integer(5));
    player.shieldEnd = q.integer(6);
    player.guardEnd = q.integer(7);
    result = std::move(player);
  }
  q.reset();
  return result;
}

std::vector<int64_t> SqliteStorage::listHomes(int64_t excluding, int64_t after, int32_t limit) {
  Statement& q = *m_listHomes;
  q.bind(1, excluding).bind(2, after).bind(3, limit);
  std::vector<int64_t> ids;
  while (q.step()) ids.push_back(q.integer(0));
  q.reset();
  return ids;
}

GameStorage::MatchWindow SqliteStorage::matchWindow(int64_t after, int64_t upTo, int32_t rows,
                                                    int64_t now, int32_t maxOpen) {
  MatchWindow window;
  Statement& q = *m_matchWindow;
  q.bind(1, after).bind(2, upTo).bind(3, static_cast<int64_t>(rows)).bind(4, now);
  while (q.step()) {
    if (q.integer(0) == 0) {
      window.rows = static_cast<int32_t>(q.integer(1));
      window.last = q.integer(2);
    } else {
      window.open.push_back(q.integer(1));
    }
  }
  q.reset();
  std::sort(window.open.begin(), window.open.end());
  if (window.open.size() > static_cast<size_t>(std::max(maxOpen, 0))) {
    window.open.resize(static_cast<size_t>(std::max(maxOpen, 0)));
  }
  return window;
}

std::optional<Bytes> SqliteStorage::loadAvatar(int64_t id) {
  Statement& q = *m_loadAvatar;
  q.bind(1, id);
  std::optional<Bytes> avatar;
  if (q.step()) avatar = q.blob(0);
  q.reset();
  return avatar;
}

std::vector<GameStorage::BoundAvatar> SqliteStorage::boundAvatars(
    SocialKind kind, const std::vector<std::string>& socialIds) {
  // The ids as a JSON array of strings (quotes, backslashes and control bytes escaped).
  std::string json = "[";
  for (const std::string& id : socialIds) {
    if (json.size() > 1) json += ',';
    json += '"';
    for (unsigned char c : id) {
      if (c == '"' || c == '\\') {
        json += '\\';
        json += static_cast<char>(c);
      } else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        json += "\\u00";
        json += kHex[c >> 4];
        json += kHex[c & 15];
      } else {
        json += static_cast<char>(c);
      }
    }
    json += '"';
  }
  json += ']';
  Statement& q = *m_boundAvatars;
  q.bind(1, static_cast<int64_t>(kind)).bind(2, json);
  std::vector<BoundAvatar> found;
  while (q.step()) found.push_back(BoundAvatar{q.text(0), q.integer(1), q.blob(2)});
  q.reset();
  return found;
}

std::vector<GameStorage::RankedAvatar> SqliteStorage::bestNamedPlayers(int32_t limit) {
  Statement& q = *m_bestNamed;
  q.bind(1, static_cast<int64_t>(std::max(limit, 0)));
  std::vector<RankedAvatar> players;
  while (q.step()) {
    players.push_back(RankedAvatar{q.integer(0), q.text(1), static_cast<int32_t>(q.integer(2)),
                                   static_cast<int32_t>(q.integer(3))});
  }
  q.reset();
  return players;
}

std::vector<BattleRecord> SqliteStorage::battlesOf(int64_t accountId, int32_t limit) {
  Statement& q = *m_battlesOf;
  q.bind(1, accountId).bind(2, limit);
  std::vector<BattleRecord> battles;
  while (q.step()) {
    BattleRecord b;
    b.id = q.integer(0);
    b.attackerId = q.integer(1);
    b.defenderId = q.integer(2);
    b.npcId = static_cast<int32_t>(q.integer(3));
    b.stars = static_cast<int32_t>(q.integer(4));
    b.destruction = static_cast<int32_t>(q.integer(5));
    b.attackerScore = static_cast<int32_t>(q.integer(6));
    b.defenderScore = static_cast<int32_t>(q.integer(7));
    b.logJson = q.text(8);
    b.createdAt = q.integer(9);
    battles.push_back(std::move(b));
  }
  q.reset();
  return battles;
}

// One stream entry from the current row of a query selecting, in order: id, type, sender id,
// sender name, sender level, battle id, body, created at, seen, revenge used, accepted.
StreamEntryRecord SqliteStorage::readStreamEntry(Statement& q, int64_t accountId) {
  StreamEntryRecord e;
  e.id = q.integer(0);
  e.accountId = accountId;
  e.type = static_cast<int32_t>(q.integer(1));
  e.senderId = q.integer(2);
  e.senderName = q.text(3);
  e.senderLevel = static_cast<int32_t>(q.integer(4));
  e.battleId = q.integer(5);
  e.body = q.text(6);
  e.createdAt = q.integer(7);
  e.seen = q.integer(8) != 0;
  e.revengeUsed = q.integer(9) != 0;
  e.accepted = q.integer(10) != 0;
  return e;
}

std::vector<StreamEntryRecord> SqliteStorage::streamOf(int64_t accountId, int32_t limit) {
  Statement& q = *m_streamOf;
  q.bind(1, accountId).bind(2, limit);
  std::vector<StreamEntryRecord> entries;
  while (q.step()) {
    entries.push_back(readStreamEntry(q, accountId));
  }
  q.reset();
  return entries;
}

bool SqliteStorage::removeStreamEntry(int64_t accountId, int64_t entryId) {
  // True only when the player's own entry was there to remove.
  return m_removeStream->bind(1, accountId).bind(2, entryId).run() && sqlite3_changes(m_db) > 0;
}

std::optional<AllianceRecord> SqliteStorage::loadAlliance(int64_t id) {
  Statement& q = *m_loadAlliance;
  q.bind(1, id);
  std::optional<AllianceRecord> result;
  if (q.step()) result = AllianceRecord{id, q.blob(0), 0, false};
  q.reset();
  return result;
}

std::vector<AllianceRecord> SqliteStorage::listAlliances() {
  Statement& q = *m_listAlliances;
  std::vector<AllianceRecord> alliances;
  while (q.step()) alliances.push_back(AllianceRecord{q.integer(0), q.blob(1), q.integer(2), false});
  q.reset();
  return alliances;
}

std::vector<ServerCommandRecord> SqliteStorage::pendingCommands(int64_t accountId) {
  Statement& q = *m_pendingCommands;
  q.bind(1, accountId);
  std::vector<ServerCommandRecord> commands;
  while (q.step()) {
    commands.push_back(ServerCommandRecord{static_cast<int32_t>(q.integer(0)), accountId,
                                           q.blob(1)});
  }
  q.reset();
  return commands;
}

int32_t SqliteStorage::lastCommandId() {
  Statement& q = *m_lastCommand;
  int32_t id = q.step() ? static_cast<int32_t>(q.integer(0)) : 0;
  q.reset();
  return id;
}

bool SqliteStorage::writePlayer(const PlayerRecord& p) {
  // The newbie flag as the writer knows it, else read from the block (a load leaves it none).
  const std::optional<bool> newbie =
      p.newbieProtected ? p.newbieProtected : newbieProtectionOf(p.avatar);
  return m_updateHome->bind(1, p.accountId)
             .bind(2, p.homeJson)
             .bind(3, p.savedAt)
             .bind(4, p.turns)
             .bind(5, p.subTick)
             .bind(6, p.checksum)
             .bind(7, p.shieldEnd)
             .bind(8, p.guardEnd)
             .bind(9, newbie)
             .run() &&
         updateAvatar(p.accountId, p.avatar, p.standing);
}

bool SqliteStorage::writeAvatar(int64_t id, const Bytes& avatar) {
  // The home's newbie flag follows its avatar.
  return updateAvatar(id, avatar, std::nullopt) &&
         m_updateNewbie->bind(1, id).bind(2, newbieProtectionOf(avatar)).run();
}

bool SqliteStorage::updateAvatar(int64_t id, const Bytes& avatar,
                                 const std::optional<AvatarStanding>& standing) {
  // The standing as the writer knows it, else read from the block (a load leaves it none).
  return m_updateAvatar->bind(1, id)
      .bind(2, avatar)
      .bindStanding(3, standing ? standing : standingOf(avatar))
      .run();
}

bool SqliteStorage::writeBattle(BattleRecord& b, std::optional<StreamEntryRecord>& entry) {
  if (!m_insertBattle->bind(1, b.attackerId)
           .bind(2, b.defenderId)
           .bind(3, b.npcId)
           .bind(4, b.stars)
           .bind(5, b.destruction)
           .bind(6, b.attackerScore)
           .bind(7, b.defenderScore)
           .bind(8, b.logJson)
           .bind(9, b.createdAt)
           .run()) {
    return false;
  }
  b.id = sqlite3_last_insert_rowid(m_db);
  if (!entry) return true;
  entry->battleId = b.id;
  return writeStreamEntry(*entry);
}

bool SqliteStorage::writeStreamEntry(StreamEntryRecord& entry) {
  bool ok = m_insertStream->bind(1, entry.accountId)
                .bind(2, entry.type)
                .bind(3, entry.senderId)
                .bind(4, entry.senderName)
                .bind(5, entry.senderLevel)
                .bind(6, entry.battleId)
                .bind(7, entry.body)
                .bind(8, entry.createdAt)
                .bind(9, entry.accepted ? 1 : 0)
                .run();
  if (ok) entry.id = sqlite3_last_insert_rowid(m_db);
  return ok;
}

bool SqliteStorage::apply(StorageBatch& batch) {
  if (batch.empty()) return true;
  const bool ok = beginTransaction() && writeBatchSafely(batch);
  return finishTransaction(ok, "a commit");
}

void SqliteStorage::applyGroup(const std::vector<StorageBatch*>& batches,
                               std::vector<bool>* committed) {
  // A batch without writes is committed as it stands.
  committed->assign(batches.size(), false);
  std::vector<size_t> writing;
  for (size_t i = 0; i < batches.size(); ++i) {
    if (batches[i]->empty()) {
      (*committed)[i] = true;
    } else {
      writing.push_back(i);
    }
  }
  if (writing.size() == 1) {
    (*committed)[writing.front()] = apply(*batches[writing.front()]);
    return;
  }
  if (writing.empty()) return;
  if (!beginTransaction()) {
    finishTransaction(false, "a round's commit");
    return;
  }
  for (size_t i : writing) {
    // A batch that fails is undone alone; the others of the group commit.
    if (!m_savepoint->run()) break;
    (*committed)[i] = writeBatchSafely(*batches[i]);
    if (!(*committed)[i]) {
      // An error such as a full disk may have rolled back the whole transaction: then no
      // later batch may run (each would commit on its own) and nothing of the group holds.
      if (sqlite3_get_autocommit(m_db) != 0) break;
      m_rollbackTo->run();
      serverLog("storage: a session's writes failed and were undone: %s",
                m_transactionError.empty() ? sqlite3_errmsg(m_db) : m_transactionError.c_str());
      m_transactionError.clear();
    }
    m_release->run();
  }
  const bool open = sqlite3_get_autocommit(m_db) == 0;
  if (!finishTransaction(open, "a round's commit")) {
    for (size_t i : writing) (*committed)[i] = false;
  }
}

bool SqliteStorage::writeBatchSafely(StorageBatch& batch) {
  // An allocation that fails while binding is a failed write like any other.
  try {
    return writeBatch(batch);
  } catch (const std::exception& error) {
    reportError(error.what());
    return false;
  }
}

bool SqliteStorage::writeBatch(StorageBatch& batch) {
  bool ok = true;
  for (const PlayerRecord& player : batch.players) ok = ok && writePlayer(player);
  for (const auto& [id, avatar] : batch.avatars) ok = ok && writeAvatar(id, avatar);
  for (auto& [battle, entry] : batch.battles) ok = ok && writeBattle(battle, entry);
  for (int64_t id : batch.seenReports) ok = ok && m_markSeen->bind(1, id).run();
  for (const AllianceRecord& alliance : batch.alliances) {
    // A removed alliance keeps its row with an empty record.
    ok = ok && m_saveAlliance->bind(1, alliance.id)
                   .bind(2, alliance.removed ? Bytes() : alliance.record)
                   .bind(3, alliance.version)
                   .run();
  }
  for (StreamEntryRecord& entry : batch.streamEntries) ok = ok && writeStreamEntry(entry);
  for (const auto& [account, entry] : batch.removedStreamEntries) {
    ok = ok && m_removeStream->bind(1, account).bind(2, entry).run();
  }
  for (const ServerCommandRecord& command : batch.commands) {
    ok = ok && m_insertCommand->bind(1, command.id)
                   .bind(2, command.accountId)
                   .bind(3, command.command)
                   .run();
    if (command.replacesOlder) {
      ok = ok && m_dropOlderCommands->bind(1, command.accountId)
                     .bind(2, command.id)
                     .bind(3, command.command)
                     .run();
    }
  }
  for (const auto& [account, id] : batch.doneCommands) {
    ok = ok && m_doneCommand->bind(1, account).bind(2, id).run();
  }
  return ok && applyAccountExtras(batch);
}

// --- Social bindings, purchases and revenge flags ----------------------------------------

namespace {

constexpr const char* kAccountExtrasSchema = R"sql(
CREATE TABLE IF NOT EXISTS social_bindings(
  kind INTEGER NOT NULL,
  social_id TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  proof TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(kind, social_id),
  UNIQUE(kind, account_id));
CREATE TABLE IF NOT EXISTS purchases(
  transaction_id TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  product_id TEXT NOT NULL,
  diamonds INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  credited INTEGER NOT NULL DEFAULT 0,
  command_id INTEGER);
CREATE INDEX IF NOT EXISTS purchases_account ON purchases(account_id, credited);
)sql";

}  // namespace

bool SqliteStorage::prepareAccountExtras() {
  if (!exec(kAccountExtrasSchema)) return false;
  // A database made before the revenge flag, or before purchases were credited through a
  // stored server command, gets the column.
  if (!hasColumn(m_db, "avatar_stream", "revenge_used") &&
      !exec("ALTER TABLE avatar_stream ADD COLUMN revenge_used INTEGER NOT NULL DEFAULT 0")) {
    return false;
  }
  // A database made before a join request's answer kept whether it was accepted: its answers
  // read as declined.
  if (!hasColumn(m_db, "avatar_stream", "accepted") &&
      !exec("ALTER TABLE avatar_stream ADD COLUMN accepted INTEGER NOT NULL DEFAULT 0")) {
    return false;
  }
  if (!hasColumn(m_db, "purchases", "command_id") &&
      !exec("ALTER TABLE purchases ADD COLUMN command_id INTEGER")) {
    return false;
  }
  // Bindings made before their proof was kept have none: a forced bind cannot move them.
  if (!hasColumn(m_db, "social_bindings", "proof") &&
      !exec("ALTER TABLE social_bindings ADD COLUMN proof TEXT NOT NULL DEFAULT ''")) {
    return false;
  }
  struct Row {
    std::unique_ptr<Statement>* slot;
    const char* sql;
  };
  const Row rows[] = {
      {&m_streamEntry,
       "SELECT id, entry_type, sender_id, sender_name, sender_level, battle_id, body, "
       "created_at, seen, revenge_used, accepted FROM avatar_stream WHERE account_id=?1 AND id=?2"},
      {&m_boundAccount, "SELECT account_id FROM social_bindings WHERE kind=?1 AND social_id=?2"},
      {&m_boundSocialId,
       "SELECT social_id FROM social_bindings WHERE kind=?1 AND account_id=?2"},
      {&m_bindingProof, "SELECT proof FROM social_bindings WHERE kind=?1 AND social_id=?2"},
      {&m_unbindSocial, "DELETE FROM social_bindings WHERE kind=?1 AND social_id=?2"},
      {&m_unbindAccount, "DELETE FROM social_bindings WHERE kind=?1 AND account_id=?2"},
      {&m_bindSocial,
       "INSERT INTO social_bindings(kind, social_id, account_id, proof) "
       "VALUES(?1, ?2, ?3, ?4)"},
      {&m_findPurchase,
       "SELECT transaction_id, account_id, product_id, diamonds, created_at, credited, "
       "command_id FROM purchases WHERE transaction_id=?1"},
      {&m_unissuedPurchases,
       "SELECT transaction_id, account_id, product_id, diamonds, created_at, credited, "
       "command_id FROM purchases WHERE account_id=?1 AND credited=0 AND command_id IS NULL "
       "ORDER BY rowid"},
      {&m_insertPurchase,
       "INSERT INTO purchases(transaction_id, account_id, product_id, diamonds, created_at, "
       "command_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"},
      // A purchase stored without its command (by an older server) gets it linked.
      {&m_linkPurchase,
       "UPDATE purchases SET command_id=?3 WHERE transaction_id=?1 AND account_id=?2 AND "
       "credited=0 AND command_id IS NULL"},
      {&m_creditPurchase, "UPDATE purchases SET credited=1 WHERE account_id=?1 AND command_id=?2 AND credited=0"},
      {&m_markRevenge, "UPDATE avatar_stream SET revenge_used=1 WHERE id=?1"},
  };
  for (const Row& row : rows) {
    *row.slot = std::make_unique<Statement>(this, m_db, row.sql);
    if (!(*row.slot)->valid()) return false;
  }
  return true;
}

bool SqliteStorage::applyAccountExtras(const StorageBatch& batch) {
  bool ok = true;
  for (const SocialBinding& b : batch.bindings) {
    const auto kind = static_cast<int64_t>(b.kind);
    ok = ok && m_unbindSocial->bind(1, kind).bind(2, b.socialId).run() &&
         m_unbindAccount->bind(1, kind).bind(2, b.accountId).run() &&
         m_bindSocial->bind(1, kind)
             .bind(2, b.socialId)
             .bind(3, b.accountId)
             .bind(4, b.proof)
             .run();
  }
  for (const auto& [account, kind] : batch.unbindings) {
    ok = ok && m_unbindAccount->bind(1, static_cast<int64_t>(kind)).bind(2, account).run();
  }
  for (const PurchaseRecord& p : batch.purchases) {
    ok = ok && m_linkPurchase->bind(1, p.transactionId)
                   .bind(2, p.accountId)
                   .bind(3, static_cast<int64_t>(p.commandId))
                   .run();
    if (!ok || sqlite3_changes(m_db) > 0) continue;
    // A new purchase; a transaction id already stored fails the batch.
    ok = m_insertPurchase->bind(1, p.transactionId)
                   .bind(2, p.accountId)
                   .bind(3, p.productId)
                   .bind(4, static_cast<int64_t>(p.diamonds))
                   .bind(5, p.createdAt)
                   .bind(6, static_cast<int64_t>(p.commandId))
                   .run();
  }
  // The client ran the purchase's diamonds command in a turn committed with this batch.
  for (const auto& [account, id] : batch.doneCommands) {
    ok = ok && m_creditPurchase->bind(1, account).bind(2, static_cast<int64_t>(id)).run();
  }
  for (int64_t id : batch.revengeUsed) ok = ok && m_markRevenge->bind(1, id).run();
  return ok;
}

std::optional<StreamEntryRecord> SqliteStorage::streamEntry(int64_t accountId, int64_t entryId) {
  Statement& q = *m_streamEntry;
  q.bind(1, accountId).bind(2, entryId);
  std::optional<StreamEntryRecord> result;
  if (q.step()) {
    result = readStreamEntry(q, accountId);
  }
  q.reset();
  return result;
}

std::optional<int64_t> SqliteStorage::boundAccount(SocialKind kind, const std::string& socialId) {
  Statement& q = *m_boundAccount;
  q.bind(1, static_cast<int64_t>(kind)).bind(2, socialId);
  std::optional<int64_t> result;
  if (q.step()) result = q.integer(0);
  q.reset();
  return result;
}

std::string SqliteStorage::boundSocialId(int64_t accountId, SocialKind kind) {
  Statement& q = *m_boundSocialId;
  q.bind(1, static_cast<int64_t>(kind)).bind(2, accountId);
  std::string result;
  if (q.step()) result = q.text(0);
  q.reset();
  return result;
}

std::string SqliteStorage::bindingProof(SocialKind kind, const std::string& socialId) {
  Statement& q = *m_bindingProof;
  q.bind(1, static_cast<int64_t>(kind)).bind(2, socialId);
  std::string result;
  if (q.step()) result = q.text(0);
  q.reset();
  return result;
}

std::vector<PurchaseRecord> SqliteStorage::readPurchases(Statement& q) {
  std::vector<PurchaseRecord> purchases;
  while (q.step()) {
    PurchaseRecord p;
    p.transactionId = q.text(0);
    p.accountId = q.integer(1);
    p.productId = q.text(2);
    p.diamonds = static_cast<int32_t>(q.integer(3));
    p.createdAt = q.integer(4);
    p.credited = q.integer(5) != 0;
    p.commandId = static_cast<int32_t>(q.integer(6));
    purchases.push_back(std::move(p));
  }
  q.reset();
  return purchases;
}

std::optional<PurchaseRecord> SqliteStorage::findPurchase(const std::string& transactionId) {
  m_findPurchase->bind(1, transactionId);
  std::vector<PurchaseRecord> found = readPurchases(*m_findPurchase);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<PurchaseRecord> SqliteStorage::unissuedPurchases(int64_t accountId) {
  m_unissuedPurchases->bind(1, accountId);
  return readPurchases(*m_unissuedPurchases);
}

}  // namespace varko::server

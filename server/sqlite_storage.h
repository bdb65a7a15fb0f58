// SqliteStorage: GameStorage on one SQLite file in write-ahead-log mode. Each server worker
// opens its own connection (readers never wait for the writer; writers take turns, waiting up
// to the busy time-out). Commits use synchronous=NORMAL unless asked for FULL: in WAL mode a
// committed transaction is in the log file before apply() returns, so a killed server process
// loses nothing it committed; NORMAL syncs the log to the disk only at checkpoints, so a power
// cut may lose the last transactions, which FULL (a sync at every commit) keeps.
//
// A transaction that fails is rolled back (when the error has not rolled it back already) and
// reported once, with the first error that failed it.
#pragma once

#include <memory>
#include <string>

#include "server/game_storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace varko::server {

class SqliteStorage : public GameStorage {
 public:
  // Opens (creating when missing) the database file and its tables; ":memory:" for a private
  // in-memory database. Null (with a message on standard error) when it cannot be opened.
  // Without autoCheckpoint the connection never copies the log into the database file at a
  // commit; someone calls checkpoint() instead (the server's checkpoint thread), so no commit
  // waits for it.
  // fullSync: synchronous=FULL. walLimitBytes: the size the log file is cut back to whenever
  // it starts over (journal_size_limit).
  static constexpr size_t kDefaultWalLimitBytes = 64u << 20;
  static std::unique_ptr<SqliteStorage> open(const std::string& path, bool autoCheckpoint = true,
                                             bool fullSync = false,
                                             size_t walLimitBytes = kDefaultWalLimitBytes);
  // Copies what it can of the write-ahead log into the database file without waiting for
  // readers or writers.
  bool checkpoint();
  // Copies all of the log into the database file and empties the log file, waiting at most
  // waitMs for readers (and writers: the server calls it holding the writers' lock); false
  // when it could not.
  bool truncateLog(int waitMs);
  // The same, except that the log file keeps its size (journal_size_limit cuts it back to the
  // bound when the next writer starts it over): emptying a file of tens of megabytes took
  // longer than the copy itself, all of it with the writers held.
  bool restartLog(int waitMs);
  // The bytes of the log that the last checkpoint found in use (the file itself keeps its
  // size after restartLog).
  int64_t logBytesInUse();
  // Writes the log and the database file (what the checkpoints copied into it) to the disk,
  // holding no lock: a truncateLog that follows then has only what came since to sync, and
  // holds the writers that much less.
  bool syncFiles();
  // The size of the write-ahead log file (0 without one).
  int64_t logFileBytes() const;
  // Whether the last truncateLog or restartLog could not start because another connection was
  // running a checkpoint (rather than failing on a reader, which it waited for).
  bool checkpointWasBusy() const { return m_checkpointWasBusy; }
  // The connection itself, for a driver that watches which tables the storage writes (the
  // session fuzz target's, which puts back only those between its inputs).
  sqlite3* connection() const { return m_db; }
  ~SqliteStorage() override;

  std::optional<int64_t> createAccount(const std::string& passToken, int64_t now,
                                       const std::string& homeJson,
                                       const std::function<Bytes(int64_t)>& avatar) override;
  std::optional<AccountRecord> findAccount(int64_t id) override;
  bool recordSession(int64_t id, int64_t playedSeconds) override;
  std::optional<PlayerRecord> loadPlayer(int64_t id) override;
  std::vector<int64_t> listHomes(int64_t excluding, int64_t after, int32_t limit) override;
  MatchWindow matchWindow(int64_t after, int64_t upTo, int32_t rows, int64_t now,
                          int32_t maxOpen) override;
  std::vector<RankedAvatar> bestNamedPlayers(int32_t limit) override;
  std::optional<Bytes> loadAvatar(int64_t id) override;
  std::vector<BoundAvatar> boundAvatars(SocialKind kind,
                                        const std::vector<std::string>& socialIds) override;
  std::vector<BattleRecord> battlesOf(int64_t accountId, int32_t limit) override;
  std::vector<StreamEntryRecord> streamOf(int64_t accountId, int32_t limit) override;
  bool removeStreamEntry(int64_t accountId, int64_t entryId) override;
  std::optional<AllianceRecord> loadAlliance(int64_t id) override;
  std::vector<AllianceRecord> listAlliances() override;
  std::vector<ServerCommandRecord> pendingCommands(int64_t accountId) override;
  int32_t lastCommandId() override;
  std::optional<StreamEntryRecord> streamEntry(int64_t accountId, int64_t entryId) override;
  std::optional<int64_t> boundAccount(SocialKind kind, const std::string& socialId) override;
  std::string boundSocialId(int64_t accountId, SocialKind kind) override;
  std::string bindingProof(SocialKind kind, const std::string& socialId) override;
  std::optional<PurchaseRecord> findPurchase(const std::string& transactionId) override;
  std::vector<PurchaseRecord> unissuedPurchases(int64_t accountId) override;
  bool apply(StorageBatch& batch) override;
  // Commits the batches in one transaction, each undone alone when one of its writes fails;
  // whether each was committed.
  void applyGroup(const std::vector<StorageBatch*>& batches, std::vector<bool>* committed);

 private:
  class Statement;
  SqliteStorage(sqlite3* db, const std::string& path);
  bool exec(const char* sql);
  // An error of a statement: logged, or, inside a transaction, kept (the first) for its report.
  void reportError(const char* message);
  // Begins a transaction (BEGIN IMMEDIATE) whose errors are kept for its one report.
  bool beginTransaction();
  // Commits when ok; otherwise, or when the commit fails, rolls back what is still open and
  // logs one line naming `what` and the first error. True when committed.
  bool finishTransaction(bool ok, const char* what);
  // The writes of a batch, inside a transaction; false at the first that fails.
  bool writeBatch(StorageBatch& batch);
  bool writeBatchSafely(StorageBatch& batch);
  bool upgradeSchema();
  // The homes' newbie flags follow the data set the storage is opened with: when its
  // protection level is not the one the flags were computed under (kept in stored_rules), every
  // flag is computed again from its avatar block; otherwise only the homes whose flag is not
  // known (stored before the flag was kept, or whose avatar did not decode then) get it. Nothing
  // without a data set loaded to read the avatars with.
  bool fillNewbieFlags();
  bool fillUnknownNewbieFlags();
  // The ranking's columns of the avatars (the name, level and trophies read from the block)
  // and their index, for a database made before them; the avatars whose columns are not known
  // get them from their blocks, once a data set is loaded to read them with.
  bool upgradeRanking();
  bool fillRankingColumns();
  bool prepareAll();
  bool writePlayer(const PlayerRecord& player);
  bool writeAvatar(int64_t id, const Bytes& avatar);
  // Replaces the avatar block and the ranking's columns: the standing the writer gives, else
  // read from the block.
  bool updateAvatar(int64_t id, const Bytes& avatar,
                    const std::optional<AvatarStanding>& standing);
  bool writeBattle(BattleRecord& battle, std::optional<StreamEntryRecord>& entry);
  bool writeStreamEntry(StreamEntryRecord& entry);
  // Social bindings, purchases and revenge flags (at the end of sqlite_storage.cpp).
  bool prepareAccountExtras();
  bool applyAccountExtras(const StorageBatch& batch);
  std::vector<PurchaseRecord> readPurchases(Statement& query);
  static StreamEntryRecord readStreamEntry(Statement& query, int64_t accountId);

  sqlite3* m_db;
  std::string m_logPath;  // the write-ahead log file (none in memory)
  bool wholeCheckpoint(int mode, int waitMs);
  bool m_inTransaction = false;
  int m_logFrames = 0;      // frames in the log at the last checkpoint
  bool m_restartPending = false;  // restartLog ran, and no writer has started the log over yet
  int m_framesAtRestart = 0;      // the frames the log held then
  bool m_checkpointWasBusy = false;  // see checkpointWasBusy()
  int64_t m_pageBytes = 0;  // the database's page size, once asked
  std::string m_transactionError;
  std::unique_ptr<Statement> m_insertAccount, m_insertHome, m_insertAvatar, m_findAccount,
      m_recordSession, m_updateAvatar, m_loadPlayer, m_listHomes, m_updateHome, m_insertBattle,
      m_insertStream, m_battlesOf, m_streamOf, m_removeStream, m_markSeen, m_loadAlliance,
      m_saveAlliance, m_listAlliances, m_insertCommand, m_doneCommand, m_pendingCommands,
      m_lastCommand;
  std::unique_ptr<Statement> m_streamEntry, m_boundAccount, m_boundSocialId, m_bindingProof, m_unbindSocial,
      m_unbindAccount, m_bindSocial, m_findPurchase, m_unissuedPurchases, m_insertPurchase,
      m_linkPurchase, m_creditPurchase, m_markRevenge;
  std::unique_ptr<Statement> m_bestNamed, m_dropOlderCommands, m_loadAvatar, m_boundAvatars,
      m_updateNewbie, m_matchWindow;
  std::unique_ptr<Statement> m_begin, m_commit, m_savepoint, m_release, m_rollbackTo;
};

}  // namespace varko::server

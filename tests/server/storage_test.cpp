// The game server's SQLite storage: a transaction that fails; matchmaking's index of the homes
// (the owner's newbie flag kept with every write of a home or an avatar, and given to the homes
// of a database made before it); the players' ranking's index (each avatar's name, level and
// trophies kept with every write of its block, and read from the blocks of a database made
// before it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace varko::server::test {
namespace {

using ostrel::test::countOccurrences;

// A failed commit leaves nothing of its batch, is rolled back only while its transaction is
// still open (some errors roll it back themselves), is reported once, and leaves the
// connection ready for the next commit.
TEST(ServerStorage, FailedCommitIsRolledBackOnceAndReportedOnce) {
  struct Case {
    const char* name;
    const char* refusal;  // what a trigger does to the second player's home
  };
  const Case cases[] = {
      {"an error that rolls the transaction back", "SELECT RAISE(ROLLBACK, 'refused here')"},
      {"an error that leaves the transaction open", "SELECT RAISE(ABORT, 'refused here')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::string path = dir.str("game.sqlite");
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage);
    auto avatar = [](int64_t) { return Bytes{1, 2, 3}; };
    const int64_t first = *storage->createAccount("a", 1, "{\"home\":1}", avatar);
    const int64_t second = *storage->createAccount("b", 1, "{\"home\":2}", avatar);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string trigger =
        "CREATE TRIGGER refuse BEFORE UPDATE ON homes WHEN NEW.account_id=" +
        std::to_string(second) + " BEGIN " + c.refusal + "; END;";
    ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

    StorageBatch batch;
    for (int64_t id : {first, second}) {
      PlayerRecord player = *storage->loadPlayer(id);
      player.homeJson = "{\"changed\":" + std::to_string(id) + "}";
      batch.players.push_back(player);
    }
    StorageBatch again = batch;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(storage->apply(batch));
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOccurrences(report, "\n"), 1) << report;
    EXPECT_EQ(countOccurrences(report, "refused here"), 1) << report;
    EXPECT_EQ(report.find("cannot rollback"), std::string::npos) << report;
    EXPECT_EQ(storage->loadPlayer(first)->homeJson, "{\"home\":1}");

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_TRUE(storage->apply(again));
    EXPECT_EQ(storage->loadPlayer(first)->homeJson, "{\"changed\":" + std::to_string(first) + "}");
    EXPECT_EQ(storage->loadPlayer(second)->homeJson,
              "{\"changed\":" + std::to_string(second) + "}");
  }
}

// A default avatar's block, its town hall at that level (0: a new player's, under newbie
// protection).
Bytes avatarAtTownHall(int64_t id, int32_t townHall) {
  AvatarPtr avatar(ostrel::LogicClientAvatar::getDefaultAvatar());
  avatar->setAvatarId(new ostrel::LogicLong(0, static_cast<int32_t>(id)));
  avatar->setHomeId(new ostrel::LogicLong(0, static_cast<int32_t>(id)));
  avatar->setTownHallLevel(townHall);
  return encodeAvatar(avatar.get());
}

int32_t grownTownHall() {
  return ostrel::LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
}

// What matchmaking reads of the stored homes at `now`, in one stretch.
GameStorage::MatchWindow matchIndex(SqliteStorage& storage, int64_t now) {
  return storage.matchWindow(0, INT64_MAX, 1000, now, 1000);
}

// A database as the first servers stored their players: accounts, avatars and homes without
// the columns added since, one account for each block (ids from 1).
void makeFirstServersDatabase(const std::string& path, const std::vector<Bytes>& blocks) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, R"sql(
    CREATE TABLE accounts(id INTEGER PRIMARY KEY AUTOINCREMENT, pass_token TEXT NOT NULL,
      created_at INTEGER NOT NULL, session_count INTEGER NOT NULL DEFAULT 0,
      play_seconds INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE avatars(account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
      avatar BLOB NOT NULL);
    CREATE TABLE homes(account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
      home_json TEXT NOT NULL, saved_at INTEGER NOT NULL, turns INTEGER NOT NULL DEFAULT 0,
      sub_tick INTEGER NOT NULL DEFAULT 0, checksum INTEGER NOT NULL DEFAULT 0);
    BEGIN;
  )sql",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "INSERT INTO accounts(id, pass_token, created_at) VALUES(?1, 't', 1);",
                         -1, &insert, nullptr),
      SQLITE_OK);
  sqlite3_stmt* home = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO homes(account_id, home_json, saved_at) "
                               "VALUES(?1, '{}', 1)",
                               -1, &home, nullptr),
            SQLITE_OK);
  sqlite3_stmt* avatar = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO avatars(account_id, avatar) VALUES(?1, ?2)", -1,
                               &avatar, nullptr),
            SQLITE_OK);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto id = static_cast<int64_t>(i + 1);
    for (sqlite3_stmt* statement : {insert, home}) {
      sqlite3_bind_int64(statement, 1, id);
      ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_reset(statement);
    }
    sqlite3_bind_int64(avatar, 1, id);
    sqlite3_bind_blob(avatar, 2, blocks[i].data(), static_cast<int>(blocks[i].size()),
                      SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(avatar), SQLITE_DONE);
    sqlite3_reset(avatar);
  }
  for (sqlite3_stmt* statement : {insert, home, avatar}) sqlite3_finalize(statement);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(ServerStorage, ADatabaseMadeBeforeTheMatchIndexGetsItWithTheNewbieFlags) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string path = dir.str("old.sqlite");
  // 1 and 3 new players, 2 and 4 grown; 5's avatar does not decode.
  std::vector<Bytes> blocks;
  for (int64_t id = 1; id <= 5; ++id) {
    blocks.push_back(id == 5 ? Bytes{1, 2, 3}
                             : avatarAtTownHall(id, id % 2 == 0 ? grownTownHall() : 0));
  }
  ASSERT_NO_FATAL_FAILURE(makeFirstServersDatabase(path, blocks));
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
  ASSERT_TRUE(storage);
  const GameStorage::MatchWindow window = matchIndex(*storage, 1000);
  EXPECT_EQ(window.rows, 2);
  EXPECT_EQ(window.open, (std::vector<int64_t>{2, 4}));
  // The stored homes still load, their protection none.
  for (int64_t id = 1; id <= 5; ++id) {
    std::optional<PlayerRecord> player = storage->loadPlayer(id);
    ASSERT_TRUE(player) << id;
    EXPECT_FALSE(player->isProtectedAt(1000));
  }
}

TEST(ServerStorage, TheMatchIndexFollowsEveryWriteOfAHomeOrAnAvatar) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(dir.str("game.sqlite"));
  ASSERT_TRUE(storage);
  // 1 a new player, 2 and 3 grown.
  for (int64_t id = 1; id <= 3; ++id) {
    const int32_t townHall = id == 1 ? 0 : grownTownHall();
    ASSERT_EQ(storage->createAccount(
                  "t", 1, "{}", [&](int64_t made) { return avatarAtTownHall(made, townHall); }),
              id);
  }
  auto player = [&](int64_t id) { return *storage->loadPlayer(id); };
  struct Case {
    const char* name;
    std::function<void(StorageBatch&)> write;
    std::vector<int64_t> past;  // past newbie protection, in id order
    std::vector<int64_t> open;  // of those, neither shielded nor guarded at 1000
  };
  const Case cases[] = {
      {"accounts made", [](StorageBatch&) {}, {2, 3}, {2, 3}},
      {"a home stored with a grown avatar",
       [&](StorageBatch& b) {
         PlayerRecord p = player(1);
         p.avatar = avatarAtTownHall(1, grownTownHall());
         b.players.push_back(p);
       },
       {1, 2, 3},
       {1, 2, 3}},
      {"a shield and a guard",
       [&](StorageBatch& b) {
         PlayerRecord shielded = player(2);
         shielded.shieldEnd = 2000;
         PlayerRecord guarded = player(3);
         guarded.guardEnd = 1001;
         b.players = {shielded, guarded};
       },
       {1, 2, 3},
       {1}},
      {"an avatar alone, a new player's again",
       [&](StorageBatch& b) { b.avatars.emplace_back(1, avatarAtTownHall(1, 0)); },
       {2, 3},
       {}},
      {"the writer's own flag",
       [&](StorageBatch& b) {
         PlayerRecord p = player(1);
         p.avatar = avatarAtTownHall(1, grownTownHall());
         p.newbieProtected = true;
         PlayerRecord q = player(2);
         q.shieldEnd = 0;
         q.newbieProtected = false;
         b.players = {p, q};
       },
       {2, 3},
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageBatch batch;
    c.write(batch);
    ASSERT_TRUE(storage->apply(batch));
    std::vector<int64_t> past;
    for (int64_t after = 0;;) {
      // One home a stretch: each stretch's last id is the next home past newbie protection.
      const GameStorage::MatchWindow one = storage->matchWindow(after, INT64_MAX, 1, 1000, 1);
      if (one.rows == 0) break;
      past.push_back(one.last);
      after = one.last;
    }
    EXPECT_EQ(past, c.past);
    EXPECT_EQ(matchIndex(*storage, 1000).open, c.open);
  }
}

// A default avatar's block with that name ("": none chosen), level and trophies.
Bytes rankedAvatar(int64_t id, const std::string& name, int32_t score, int32_t level = 1) {
  AvatarPtr avatar(ostrel::LogicClientAvatar::getDefaultAvatar());
  avatar->setAvatarId(new ostrel::LogicLong(0, static_cast<int32_t>(id)));
  avatar->setName(new ostrel::String(name.c_str()));
  avatar->setScore(score);
  avatar->setExpLevel(level);
  return encodeAvatar(avatar.get());
}

// The ranking's rows as the storage reads them: "<account> <name> <level> <trophies>".
std::vector<std::string> ranking(SqliteStorage& storage, int32_t limit = 1000) {
  std::vector<std::string> rows;
  for (const GameStorage::RankedAvatar& row : storage.bestNamedPlayers(limit)) {
    rows.push_back(std::to_string(row.accountId) + " " + row.name + " " +
                   std::to_string(row.expLevel) + " " + std::to_string(row.score));
  }
  return rows;
}

// The ranking's columns follow every write of an avatar block: a new account's, a stored
// home's and an avatar's alone; a name chosen lists the player, a block that does not decode
// takes it out; equal trophies go by id, and the list stops at its limit.
TEST(ServerStorage, TheRankingFollowsEveryWriteOfAnAvatar) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(dir.str("game.sqlite"));
  ASSERT_TRUE(storage);
  const std::pair<const char*, int32_t> made[] = {
      {"Ann", 300}, {"", 900}, {"Cid", 300}, {"Dee", 100}};
  for (const auto& entry : made) {
    const char* name = entry.first;
    const int32_t score = entry.second;
    ASSERT_TRUE(storage->createAccount("t", 1, "{}",
                                       [&](int64_t id) { return rankedAvatar(id, name, score); }));
  }
  auto home = [&](int64_t id, Bytes avatar) {
    PlayerRecord p = *storage->loadPlayer(id);
    p.avatar = std::move(avatar);
    return p;
  };
  struct Case {
    const char* name;
    std::function<void(StorageBatch&)> write;
    std::vector<std::string> ranked;
  };
  const Case cases[] = {
      {"accounts made", [](StorageBatch&) {}, {"1 Ann 1 300", "3 Cid 1 300", "4 Dee 1 100"}},
      {"a home stored with more trophies and a level",
       [&](StorageBatch& b) { b.players.push_back(home(4, rankedAvatar(4, "Dee", 500, 7))); },
       {"4 Dee 7 500", "1 Ann 1 300", "3 Cid 1 300"}},
      {"a name chosen in a stored home",
       [&](StorageBatch& b) { b.putPlayer(home(2, rankedAvatar(2, "Bo", 900))); },
       {"2 Bo 1 900", "4 Dee 7 500", "1 Ann 1 300", "3 Cid 1 300"}},
      {"an avatar alone",
       [&](StorageBatch& b) { b.avatars.emplace_back(1, rankedAvatar(1, "Ann", 1000)); },
       {"1 Ann 1 1000", "2 Bo 1 900", "4 Dee 7 500", "3 Cid 1 300"}},
      {"a block that does not decode, and a name given up",
       [&](StorageBatch& b) {
         b.players.push_back(home(3, Bytes{1, 2, 3}));
         b.avatars.emplace_back(2, rankedAvatar(2, "", 900));
       },
       {"1 Ann 1 1000", "4 Dee 7 500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageBatch batch;
    c.write(batch);
    ASSERT_TRUE(storage->apply(batch));
    EXPECT_EQ(ranking(*storage), c.ranked);
  }
  EXPECT_EQ(ranking(*storage, 1), std::vector<std::string>{"1 Ann 1 1000"});
  EXPECT_TRUE(ranking(*storage, 0).empty());
}

// A database made before the ranking's columns gets them when it is opened, read from every
// avatar block that decodes (past a whole thousand that do not), so the ranking of its players
// is the same as if they had been stored with them; opened again it reads nothing.
TEST(ServerStorage, ADatabaseMadeBeforeTheRankingGetsItsColumnsFromTheBlocks) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string path = dir.str("old.sqlite");
  // 1 to 1,000 do not decode; then every third account has no name, and the trophies repeat.
  constexpr int64_t kUnreadable = 1000;
  constexpr int64_t kAccounts = 2500;
  std::vector<Bytes> blocks;
  std::vector<std::tuple<int32_t, int64_t, std::string>> named;  // (-trophies, id, name)
  for (int64_t id = 1; id <= kAccounts; ++id) {
    if (id <= kUnreadable) {
      blocks.push_back(Bytes{1, 2, 3});
      continue;
    }
    const auto score = static_cast<int32_t>((id * 7919) % 1000);
    const std::string name = id % 3 == 0 ? "" : "P" + std::to_string(id);
    blocks.push_back(rankedAvatar(id, name, score));
    if (!name.empty()) named.emplace_back(-score, id, name);
  }
  ASSERT_NO_FATAL_FAILURE(makeFirstServersDatabase(path, blocks));
  std::sort(named.begin(), named.end());
  std::vector<std::string> expected;
  for (size_t i = 0; i < 100; ++i) {
    const auto& [negated, id, name] = named[i];
    expected.push_back(std::to_string(id) + " " + name + " 1 " + std::to_string(-negated));
  }

  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "opened again" : "opened");
    ::testing::internal::CaptureStderr();
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(storage);
    const std::string filled = "ranking's name, level and trophies of " +
                               std::to_string(kAccounts - kUnreadable) + " stored avatars";
    EXPECT_EQ(countOccurrences(log, filled), again ? 0 : 1) << log;
    EXPECT_EQ(ranking(*storage, 100), expected);
  }
}

// The answer to a join request keeps whether it was accepted; a database made before it kept
// that gets the column, and its stored answers load (as declined).
TEST(ServerStorage, JoinAnswersKeepTheirOutcomeAndOldStoredOnesStillLoad) {
  test_support::TempDir dir;
  const std::string path = dir.str("stream.sqlite");
  auto answer = [](int64_t alliance, bool accepted) {
    StreamEntryRecord record;
    record.accountId = 7;
    record.type = 3;
    record.senderId = 8;
    record.senderName = "Leader";
    record.senderLevel = 4;
    record.battleId = alliance;
    record.createdAt = 1000 + alliance;
    record.accepted = accepted;
    return record;
  };
  auto outcomes = [](SqliteStorage& storage) {
    std::vector<std::pair<int64_t, bool>> seen;  // alliance, accepted; oldest first
    for (const StreamEntryRecord& record : storage.streamOf(7, 10)) {
      seen.insert(seen.begin(), {record.battleId, record.accepted});
    }
    return seen;
  };
  {
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage);
    StorageBatch batch;
    batch.streamEntries = {answer(1, true), answer(2, false)};
    ASSERT_TRUE(storage->apply(batch));
    EXPECT_EQ(outcomes(*storage), (std::vector<std::pair<int64_t, bool>>{{1, true}, {2, false}}));
  }
  // The table as it was before: no accepted column, a row written in that form.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE avatar_stream DROP COLUMN accepted", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO avatar_stream(account_id, entry_type, sender_id, "
                         "sender_name, sender_level, battle_id, body, created_at) "
                         "VALUES(7, 3, 8, 'Leader', 4, 3, '', 1003)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(path);
  ASSERT_TRUE(storage);
  StorageBatch batch;
  batch.streamEntries = {answer(4, true)};
  ASSERT_TRUE(storage->apply(batch));
  EXPECT_EQ(outcomes(*storage),
            (std::vector<std::pair<int64_t, bool>>{{1, false}, {2, false}, {3, false}, {4, true}}));
}

}  // namespace
}  // namespace varko::server::test

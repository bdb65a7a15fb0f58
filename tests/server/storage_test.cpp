// The game server's SQLite storage: a transaction that fails.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "server/sqlite_storage.h"
#include "tests/common/ostrel/debugger_test_support.h"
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

}  // namespace
}  // namespace varko::server::test

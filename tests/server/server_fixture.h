// The server tests' fixture: the project's content loaded once per test program, a game server
// on 127.0.0.1 (ephemeral port) over a fresh database in a temporary folder, scripted clients,
// and a second storage connection that reads what the server committed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logic/message/home_messages.h"
#include "server/game_server.h"
#include "server/load/scripted_client.h"
#include "server/server_context.h"
#include "server/session.h"
#include "server/sqlite_storage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {

// The content folder of the source tree, loaded once (the data tables are process-wide); null
// when it could not be loaded.
inline const GameContent* loadedProjectContent() {
  static std::unique_ptr<GameContent> content =
      GameContent::load(test_support::projectSourceDir() + "/content");
  return content.get();
}
inline const GameContent& projectContent() { return *loadedProjectContent(); }

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(loadedProjectContent(), nullptr); }
  void TearDown() override { stopServer(); }

  // Starts the server (options adjusted by the test first); unless the test set them, turns
  // may run far ahead of real time, so that scripted clients need not wait for it.
  void startServer() {
    options.port = 0;
    options.database = dir.str("game.sqlite");
    if (!optionsSet) {
      options.turnSpeed = 1000.0;
      options.turnMarginSeconds = 24 * 3600;
    }
    server = std::make_unique<GameServer>(options, projectContent());
    ASSERT_TRUE(server->start());
  }
  void stopServer() {
    if (server) server->stop();
    server.reset();
  }
  std::unique_ptr<ScriptedClient> connect() {
    auto client = std::make_unique<ScriptedClient>();
    EXPECT_TRUE(client->connect(server->port()));
    return client;
  }
  std::unique_ptr<ScriptedClient> newPlayer() {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login());
    return client;
  }
  // Reads what the server committed, through a connection of its own.
  SqliteStorage& stored() {
    if (!reader) reader = SqliteStorage::open(options.database);
    return *reader;
  }

  test_support::TempDir dir;
  ServerOptions options;
  bool optionsSet = false;
  std::unique_ptr<GameServer> server;
  std::unique_ptr<SqliteStorage> reader;
};

// Game object ids of the starting village's buildings, in its load order.
inline constexpr int32_t kTownHall = 500000000;
inline constexpr int32_t kGoldMine = 500000002;
inline constexpr int32_t kElixirPump = 500000003;
inline constexpr int32_t kBarracks = 500000007;
// Rows of the data set.
inline constexpr int32_t kBrawler = 4000000;
inline constexpr int32_t kMossyFord = 17000001;

}  // namespace varko::server::test

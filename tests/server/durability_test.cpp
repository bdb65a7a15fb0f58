// Durability: the built game-server is killed with SIGKILL in the middle of 1,000 turns from a
// scripted client. After a restart on the same database every acknowledged turn is stored, the
// stored home is the client's home after the last stored turn, and the account plays on from
// it with equal checksums.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logic/command/logic_resource_commands.h"
#include "logic/message/home_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

struct TurnState {
  int32_t subTick;
  int32_t checksum;
  std::string json;
};

TEST(ServerDurability, KilledServerKeepsEveryAcknowledgedTurn) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  const std::string database = dir.str("game.sqlite");
  auto server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);

  ScriptedClient client;
  ASSERT_TRUE(client.connect(server->port()));
  ASSERT_TRUE(client.login());
  const int64_t id = client.accountId();
  const std::string token = client.passToken();
  // The client's state after each turn (index = turns sent so far).
  std::vector<TurnState> states = {{0, 0, ""}};
  int64_t acknowledged = 0;
  const int kTurns = 1000;
  const int kKillAt = 613;
  for (int turn = 1; turn <= kTurns; ++turn) {
    if (turn % 7 == 0) client.addCommand(new LogicCollectResourcesCommand(kGoldMine));
    client.advance(60);
    if (!client.sendTurn()) break;
    states.push_back({client.subTick(), client.checksum(), client.homeJson()});
    if (turn % 10 == 0) {
      if (!client.sync(5000)) break;
      acknowledged = turn;
    }
    if (turn == kKillAt) server->kill(SIGKILL);
  }
  ASSERT_GE(acknowledged, 600);
  ASSERT_LT(acknowledged, kTurns);
  client.disconnect();

  server = std::make_unique<ServerProcess>(database);
  ASSERT_GT(server->port(), 0);
  std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(database);
  std::optional<PlayerRecord> player = storage->loadPlayer(id);
  ASSERT_TRUE(player);
  EXPECT_GE(player->turns, acknowledged);
  ASSERT_LT(player->turns, static_cast<int64_t>(states.size()));
  const TurnState& state = states[static_cast<size_t>(player->turns)];
  EXPECT_EQ(player->subTick, state.subTick);
  EXPECT_EQ(player->checksum, state.checksum);
  EXPECT_EQ(player->homeJson, state.json);

  // The account plays on from the stored home: its turns re-run to the same checksums.
  ScriptedClient again;
  ASSERT_TRUE(again.connect(server->port()));
  ASSERT_TRUE(again.login(id, token));
  for (int turn = 0; turn < 10; ++turn) {
    again.advance(60);
    ASSERT_TRUE(again.sendTurn());
  }
  ASSERT_TRUE(again.sync());
  EXPECT_FALSE(again.receive(200)) << "no out-of-sync";
  EXPECT_EQ(storage->loadPlayer(id)->turns, player->turns + 10);
}

}  // namespace
}  // namespace varko::server::test

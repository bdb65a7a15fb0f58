// The alliance castle of a new player: every new home holds its ruin (the data set's locked
// castle, on ground of its own), and the player rebuilds it for its price with the unlock
// command, which the server re-runs with the turn and stores. The player here plays there from
// a fresh account: the town hall is raised to hold the price and the missing gold is bought,
// both with the starting diamonds, as the game's "buy the missing resources" and "finish now"
// answers do; nothing is written into the database first.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/message/home_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

class CastleTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    startServer();
  }

  LogicClientAvatar* avatarOf(ScriptedClient& client) {
    return static_cast<LogicClientAvatar*>(client.game()->getLevel()->getHomeOwnerAvatar());
  }
  int32_t gold(ScriptedClient& client) {
    return avatarOf(client)->getResourceCount(LogicDataTables::getGoldData());
  }
  // Runs the command (taken) paying its gold price: what the player lacks is bought with
  // diamonds first, as the game's answer to a missing resource does. One turn is sent.
  void payAndRun(ScriptedClient& client, int32_t price, LogicCommand* command) {
    const int32_t missing = price - gold(client);
    if (missing > 0) {
      command = new LogicBuyResourcesCommand(LogicDataTables::getGoldData(), missing, command);
    }
    client.addCommand(command);
    client.advance(60);
    ASSERT_TRUE(client.sendTurn());
  }
  // Raises the town hall one level, finished at once for diamonds.
  void raiseTownHall(ScriptedClient& client) {
    LogicLevel* level = client.game()->getLevel();
    LogicBuilding* townHall = level->getGameObjectManager()->getTownHall();
    const int32_t next = townHall->getUpgradeLevel() + 1;
    ASSERT_NO_FATAL_FAILURE(payAndRun(client,
                                      townHall->getBuildingData()->getBuildCost(next, level),
                                      new LogicUpgradeBuildingCommand(kTownHall)));
    ASSERT_TRUE(townHall->isConstructing()) << "the upgrade was refused";
    client.addCommand(new LogicSpeedUpConstructionCommand(kTownHall));
    client.advance(60);
    ASSERT_TRUE(client.sendTurn());
    ASSERT_EQ(townHall->getUpgradeLevel(), next) << "the speed-up was refused";
  }
};

TEST_F(CastleTest, ANewHomeHasTheRuinAndThePlayerRebuildsItInAnAcceptedTurn) {
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  LogicLevel* level = client->game()->getLevel();
  LogicBuilding* castle = level->getGameObjectManager()->getAllianceCastle();
  ASSERT_NE(castle, nullptr) << "the new home has no alliance castle";
  EXPECT_TRUE(castle->isLocked());
  EXPECT_EQ(castle->getUpgradeLevel(), 0);
  EXPECT_TRUE(level->isValidPlaceForBuilding(castle->getTileX(), castle->getTileY(),
                                             castle->getWidthInTiles(),
                                             castle->getHeightInTiles(), castle))
      << "the ruin shares its ground with another object";
  EXPECT_EQ(avatarOf(*client)->getAllianceCastleLevel(), -1) << "a ruin is no castle yet";

  // The price is more gold than a new village stores: the town hall is raised twice first.
  const int32_t price = castle->getBuildingData()->getBuildCost(0, level);
  ASSERT_NO_FATAL_FAILURE(raiseTownHall(*client));
  ASSERT_NO_FATAL_FAILURE(raiseTownHall(*client));
  const int32_t goldBefore = gold(*client);
  const int32_t diamondsBefore = avatarOf(*client)->getDiamonds();
  const int32_t missing = price - goldBefore;
  ASSERT_GT(missing, 0);
  ASSERT_NO_FATAL_FAILURE(
      payAndRun(*client, price, new LogicUnlockBuildingCommand(castle->getGlobalID())));
  EXPECT_FALSE(castle->isLocked()) << "the repair was refused";
  EXPECT_FALSE(castle->isConstructing());
  EXPECT_EQ(gold(*client), goldBefore + missing - price) << "the price in gold";
  EXPECT_EQ(avatarOf(*client)->getDiamonds(),
            diamondsBefore - LogicGameRules::getResourceDiamondCost(missing));
  EXPECT_EQ(avatarOf(*client)->getAllianceCastleLevel(), 0);
  // A second press finds the castle rebuilt: refused, and nothing is paid.
  const int32_t goldAfter = gold(*client);
  client->addCommand(new LogicUnlockBuildingCommand(castle->getGlobalID()));
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  EXPECT_EQ(gold(*client), goldAfter);

  // The server took every turn and stored the castle as the client has it.
  ASSERT_TRUE(client->sync());
  ReceivedMessage stray = client->receive(100);
  EXPECT_FALSE(stray && stray->getMessageType() == OutOfSyncMessage::kMessageType)
      << "a turn was refused";
  std::optional<PlayerRecord> player = stored().loadPlayer(id);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->turns, 6);
  EXPECT_EQ(player->checksum, client->checksum());
  EXPECT_EQ(player->homeJson, client->homeJson());
  EXPECT_EQ(storedAvatar(stored(), id)->getAllianceCastleLevel(), 0);

  // The next login loads the castle rebuilt.
  const std::string token = client->passToken();
  client.reset();
  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(id, token));
  LogicBuilding* loaded = again->game()->getLevel()->getGameObjectManager()->getAllianceCastle();
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->isLocked());
}

}  // namespace
}  // namespace varko::server::test

// Turns: the server re-runs every turn on its own copy of the game and stores the home after
// it; a turn changed by one byte, one whose sub-tick runs backwards or ahead of real time, or
// one with a command that would not run before the turn's end, is answered with out-of-sync
// and changes nothing stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/command/logic_mission_progress_command.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

int32_t elixirOf(const Bytes& avatarBytes) {
  ByteStream stream;
  auto* copy = new uint8_t[avatarBytes.size()];
  std::copy(avatarBytes.begin(), avatarBytes.end(), copy);
  stream.setByteArray(copy, static_cast<int32_t>(avatarBytes.size()));
  LogicClientAvatar avatar;
  avatar.decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  return avatar.getResourceCount(LogicDataTables::getElixirData());
}

TEST_F(ServerTest, AcceptedTurnsStoreTheHomeAndTheNextLoginSeesIt) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  client->advance(600);  // ten seconds: the gold mine fills a little
  client->addCommand(new LogicCollectResourcesCommand(kGoldMine));
  client->addCommand(new LogicUpgradeBuildingCommand(kGoldMine));
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  const std::string json = client->homeJson();
  EXPECT_NE(json.find("\"const_t\""), std::string::npos) << "the upgrade runs: " << json;

  std::optional<PlayerRecord> player = stored().loadPlayer(id);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->turns, 2);
  EXPECT_EQ(player->subTick, client->subTick());
  EXPECT_EQ(player->checksum, client->checksum());
  EXPECT_EQ(player->homeJson, json);

  // A second run of the same account starts from the stored home.
  const std::string token = client->passToken();
  client.reset();
  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(id, token));
  EXPECT_NE(again->homeJson().find("\"const_t\""), std::string::npos);
}

// Builds a turn the way the client does, then changes one byte of its body before sending.
struct Tamper {
  const char* name;
  size_t offsetFromEnd;  // the byte changed, counted from the end of the body
};

TEST_F(ServerTest, TurnChangedByOneByteIsOutOfSyncAndNothingIsStored) {
  startServer();
  const Tamper cases[] = {
      // Body: sub-tick, checksum, count, then the command: type, game object id, sub-tick.
      {"checksum", 4 + 4 + 4 + 4 + 1},
      {"command's object id", 4 + 1},
  };
  for (const Tamper& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const int64_t id = client->accountId();
    const PlayerRecord before = *stored().loadPlayer(id);
    client->advance(300);
    client->addCommand(new LogicUpgradeBuildingCommand(kGoldMine));
    client->advance(60);

    // The turn the client would send (its command ran at sub-tick 300), encoded by hand.
    ByteStream body;
    body.writeInt(client->subTick());
    body.writeInt(client->checksum());
    body.writeInt(1);
    LogicUpgradeBuildingCommand command(kGoldMine);
    command.setExecuteSubTick(300);
    LogicCommandManager::encodeCommand(body, &command);
    std::vector<uint8_t> bytes(body.getByteArray(), body.getByteArray() + body.getOffset());
    bytes[bytes.size() - c.offsetFromEnd] ^= 0x10;
    ASSERT_TRUE(client->sendFrame(EndClientTurnMessage::kMessageType, 0, bytes));
    ReceivedMessage answer = client->receiveType(OutOfSyncMessage::kMessageType);
    ASSERT_TRUE(answer) << "no out-of-sync";
    ASSERT_TRUE(client->sync());
    const PlayerRecord after = *stored().loadPlayer(id);
    EXPECT_EQ(after.turns, before.turns);
    EXPECT_EQ(after.homeJson, before.homeJson);
    EXPECT_EQ(after.avatar, before.avatar);
  }
}

TEST_F(ServerTest, TurnSubTickOutsideRealTimeIsRefusedAtOnce) {
  options.turnSpeed = 1.0;  // real time, with the default margin of 5 s
  optionsSet = true;
  startServer();
  struct Case {
    const char* name;
    int32_t subTick;
    int32_t commandSubTick;  // -1: no command
  };
  const Case cases[] = {
      {"backwards", -60, -1},
      {"beyond real time", 60 * 60 * 10, -1},
      {"two billion", 2000000000, -1},
      {"command after the turn", 60, 2000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const auto start = std::chrono::steady_clock::now();
    ByteStream body;
    body.writeInt(c.subTick);
    body.writeInt(0);
    if (c.commandSubTick < 0) {
      body.writeInt(0);
    } else {
      body.writeInt(1);
      LogicCollectResourcesCommand command(kGoldMine);
      command.setExecuteSubTick(c.commandSubTick);
      LogicCommandManager::encodeCommand(body, &command);
    }
    std::vector<uint8_t> bytes(body.getByteArray(), body.getByteArray() + body.getOffset());
    ASSERT_TRUE(client->sendFrame(EndClientTurnMessage::kMessageType, 0, bytes));
    EXPECT_TRUE(client->receiveType(OutOfSyncMessage::kMessageType));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(stored().loadPlayer(client->accountId())->turns, 0);
  }
  // Within the margin a turn is taken.
  std::unique_ptr<ScriptedClient> client = newPlayer();
  client->advance(120);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  EXPECT_EQ(stored().loadPlayer(client->accountId())->turns, 1);
}

// A home game loads at its first turn, as it was at the login: the seconds that passed since
// (real ones, the turns' clock starting at the login) are not fast-forwarded again, so the
// turn of a client that loaded its home at the login is taken. A new player's home (the
// starting village) and a returning player's stored one.
TEST_F(ServerTest, AHomesFirstTurnLongAfterTheLoginIsTaken) {
  startServer();
  for (const bool returning : {false, true}) {
    SCOPED_TRACE(returning ? "a returning player" : "a new player");
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const int64_t id = client->accountId();
    int32_t turns = 0;
    if (returning) {
      // A stored home that is no longer the starting village, left a while ago.
      client->advance(60);
      client->addCommand(new LogicCollectResourcesCommand(kGoldMine));
      client->advance(60);
      ASSERT_TRUE(client->sendTurn());
      ASSERT_TRUE(client->sync());
      ASSERT_NE(stored().loadPlayer(id)->homeJson, projectContent().startingHomeJson());
      turns = 1;
      const std::string token = client->passToken();
      client.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      client = connect();
      ASSERT_TRUE(client->login(id, token));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    client->advance(120);
    client->addCommand(new LogicCollectResourcesCommand(kGoldMine));
    client->advance(60);
    ASSERT_TRUE(client->sendTurn());
    ASSERT_TRUE(client->sync());
    EXPECT_EQ(stored().loadPlayer(id)->turns, turns + 1);
  }
}

// A stored home that no longer loads (damaged, or content that changed under it) is sent at
// the login as it is stored; the first request that needs its game ends that session only, and
// the server plays on.
TEST_F(ServerTest, AStoredHomeThatDoesNotLoadEndsItsSessionAtItsFirstTurn) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  const std::string token = client->passToken();
  client.reset();
  PlayerRecord broken = *stored().loadPlayer(id);
  broken.homeJson = "{\"buildings\":[";
  StorageBatch batch;
  batch.putPlayer(broken);
  ASSERT_TRUE(stored().apply(batch));

  client = connect();
  EXPECT_FALSE(client->login(id, token)) << "the client's own load refuses it too";
  ByteStream body;
  body.writeInt(60);
  body.writeInt(0);
  body.writeInt(0);
  std::vector<uint8_t> bytes(body.getByteArray(), body.getByteArray() + body.getOffset());
  ASSERT_TRUE(client->sendFrame(EndClientTurnMessage::kMessageType, 0, bytes));
  EXPECT_TRUE(client->waitForClose());
  EXPECT_EQ(stored().loadPlayer(id)->homeJson, broken.homeJson);

  std::unique_ptr<ScriptedClient> other = newPlayer();
  other->advance(60);
  ASSERT_TRUE(other->sendTurn());
  EXPECT_TRUE(other->sync());
}

// Every command of a turn runs before the turn's end: a command at the turn's own sub-tick (in
// a turn that does not move the game on, or at the end of one that does) would be queued and
// not run, the checksum would still match, and the client's next honest turn would go out of
// sync. Such a turn is refused at once and nothing is stored.
TEST_F(ServerTest, ATurnWhoseCommandDoesNotRunBeforeItsEndIsRefused) {
  startServer();
  struct Case {
    const char* name;
    int32_t advance;  // sub-ticks the turn moves the game on
  };
  const Case cases[] = {{"a turn that does not advance", 0}, {"a command at the turn's end", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const int64_t id = client->accountId();
    client->advance(60);
    ASSERT_TRUE(client->sendTurn());
    ASSERT_TRUE(client->sync());
    const PlayerRecord before = *stored().loadPlayer(id);
    ASSERT_EQ(before.turns, 1);

    client->advance(c.advance);
    ByteStream body;
    body.writeInt(client->subTick());
    body.writeInt(client->checksum());
    body.writeInt(1);
    LogicUpgradeBuildingCommand command(kGoldMine);
    command.setExecuteSubTick(client->subTick());
    LogicCommandManager::encodeCommand(body, &command);
    std::vector<uint8_t> bytes(body.getByteArray(), body.getByteArray() + body.getOffset());
    ASSERT_TRUE(client->sendFrame(EndClientTurnMessage::kMessageType, 0, bytes));
    ReceivedMessage answer = client->receiveType(OutOfSyncMessage::kMessageType, 2000);
    ASSERT_TRUE(answer) << "taken with its command queued and not run";
    ASSERT_TRUE(client->sync());
    const PlayerRecord after = *stored().loadPlayer(id);
    EXPECT_EQ(after.turns, before.turns);
    EXPECT_EQ(after.homeJson, before.homeJson);
  }

  // Without commands a turn that does not advance changes nothing and is taken, as before.
  std::unique_ptr<ScriptedClient> idle = newPlayer();
  idle->advance(60);
  ASSERT_TRUE(idle->sendTurn());
  ASSERT_TRUE(idle->sendTurn());
  ASSERT_TRUE(idle->sync());
  ReceivedMessage none = idle->receive(200);
  EXPECT_FALSE(none) << "unexpected message " << none->getMessageType();
  EXPECT_EQ(stored().loadPlayer(idle->accountId())->turns, 2);
}

// A turn replayed, or a command stamped before the game's current sub-tick: the command ran in
// an update an earlier turn covered, so the server would queue it to run in its next update,
// where the client never ran it (the checksum still matches, since a queued command changes
// nothing yet, and the client's next honest turn goes out of sync). Refused at once.
TEST_F(ServerTest, HostileTurnReplayedOrStampedBeforeTheGameIsRefused) {
  startServer();
  struct Case {
    const char* name;
    // Plays the client's honest turns, then answers the hostile turn's body.
    std::function<std::vector<uint8_t>(ScriptedClient&)> hostileTurn;
  };
  const Case cases[] = {
      {"the same turn sent twice",
       [](ScriptedClient& client) {
         client.addCommand(new LogicUpgradeBuildingCommand(kGoldMine));
         client.advance(60);
         std::vector<uint8_t> turn = client.encodeTurn();
         EXPECT_TRUE(client.sendFrame(EndClientTurnMessage::kMessageType, 0, turn));
         return turn;
       }},
      // The command ran at the game's current sub-tick (300), as the server would run it; its
      // stamp says -1,000,000.
      {"a command stamped -1,000,000",
       [](ScriptedClient& client) {
         client.advance(300);
         EXPECT_TRUE(client.sendTurn());
         client.addCommand(new LogicUpgradeBuildingCommand(kGoldMine));
         client.advance(60);
         ByteStream body;
         body.writeInt(client.subTick());
         body.writeInt(client.checksum());
         body.writeInt(1);
         LogicUpgradeBuildingCommand command(kGoldMine);
         command.setExecuteSubTick(-1000000);
         LogicCommandManager::encodeCommand(body, &command);
         return std::vector<uint8_t>(body.getByteArray(), body.getByteArray() + body.getOffset());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const int64_t id = client->accountId();
    const std::vector<uint8_t> hostile = c.hostileTurn(*client);
    ASSERT_TRUE(client->sync());
    const PlayerRecord before = *stored().loadPlayer(id);
    ASSERT_EQ(before.turns, 1);
    ASSERT_TRUE(client->sendFrame(EndClientTurnMessage::kMessageType, 0, hostile));
    ReceivedMessage answer = client->receiveType(OutOfSyncMessage::kMessageType, 2000);
    ASSERT_TRUE(answer) << "taken, its command queued to run where the client did not run it";
    ASSERT_TRUE(client->sync());
    const PlayerRecord after = *stored().loadPlayer(id);
    EXPECT_EQ(after.turns, before.turns);
    EXPECT_EQ(after.homeJson, before.homeJson);
    EXPECT_EQ(after.avatar, before.avatar);
  }
}

TEST_F(ServerTest, CancellingUnitsNeverQueuedRefundsNothing) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  const int32_t elixir = elixirOf(stored().loadPlayer(id)->avatar);
  client->advance(60);
  client->addCommand(new LogicCancelUnitProductionCommand(kBarracks, brawler(), 5));
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  // One queued, three cancelled: only the one queued comes back.
  client->addCommand(new LogicTrainUnitCommand(kBarracks, brawler(), 1));
  client->advance(1);
  client->addCommand(new LogicCancelUnitProductionCommand(kBarracks, brawler(), 3));
  client->advance(59);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  EXPECT_FALSE(client->receive(100)) << "no out-of-sync";
  std::optional<PlayerRecord> player = stored().loadPlayer(id);
  EXPECT_EQ(player->turns, 2);
  EXPECT_EQ(elixirOf(player->avatar), elixir);
}

// The tutorial's raid on a new player's village (a defence) is stored only once it is over: a
// player who goes away during it finds the village as it was before it and the raid offered
// again; the turn that ends the raid stores its whole outcome, the mission done with it.
TEST_F(ServerTest, ARaidOnTheHomeIsStoredOnlyOnceItIsOver) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  const std::string token = client->passToken();
  const auto* defend = static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)
          ->getDataByName(String("Defend Village"), nullptr));
  ASSERT_NE(defend, nullptr);
  ASSERT_EQ(client->game()->getLevel()->getMissionManager()->getCurrentMissionData(), defend);
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  const std::optional<PlayerRecord> before = stored().loadPlayer(id);
  ASSERT_TRUE(before);

  // "Ready", then the raid until it has done damage (a second a turn).
  client->addCommand(new LogicMissionProgressCommand(defend));
  for (int32_t turn = 0; turn < 60 && client->homeJson().find("\"hp\"") == std::string::npos;
       ++turn) {
    client->advance(60);
    ASSERT_TRUE(client->sendTurn());
  }
  ASSERT_TRUE(client->sync());
  ASSERT_EQ(client->game()->getState(), LogicGameMode::kStateDefend);
  EXPECT_NE(client->homeJson().find("\"hp\""), std::string::npos) << "the raid did damage";
  std::optional<PlayerRecord> during = stored().loadPlayer(id);
  ASSERT_TRUE(during);
  EXPECT_EQ(during->homeJson, before->homeJson);
  EXPECT_EQ(during->avatar, before->avatar);

  // Gone and back: the village as before the raid, the raid offered again.
  client.reset();
  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(id, token));
  EXPECT_EQ(again->homeJson().find("\"hp\""), std::string::npos) << again->homeJson();
  const LogicMission* mission = again->game()->getLevel()->getMissionManager()->getCurrentMission();
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->getMissionData(), defend);
  EXPECT_EQ(mission->getProgress(), 0);

  // The raid to its end: its outcome and the mission done are stored.
  again->addCommand(new LogicMissionProgressCommand(defend));
  int32_t turns = 0;
  for (; turns < 600 && (again->game()->getState() != LogicGameMode::kStateHome || turns < 2 ||
                         again->game()->getLevel()->getMissionManager()->getCurrentMissionData() ==
                             defend);
       ++turns) {
    again->advance(60);
    ASSERT_TRUE(again->sendTurn());
  }
  ASSERT_LT(turns, 600) << "the raid never ended";
  ASSERT_TRUE(again->sync());
  std::optional<PlayerRecord> after = stored().loadPlayer(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->homeJson, again->homeJson());
  ByteStream stream;
  auto* copy = new uint8_t[after->avatar.size()];
  std::copy(after->avatar.begin(), after->avatar.end(), copy);
  stream.setByteArray(copy, static_cast<int32_t>(after->avatar.size()));
  LogicClientAvatar avatar;
  avatar.decode(stream);
  EXPECT_TRUE(avatar.isMissionCompleted(defend));
}


}  // namespace
}  // namespace varko::server::test

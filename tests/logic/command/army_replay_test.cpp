// Every command of the army at home through the wire: singly and as one list each encodes,
// decodes and encodes to the same bytes; and a home game that trains, researches, requests
// troops and receives every server command replays turn by turn with the same checksums.
#include <gtest/gtest.h>

#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/command/logic_game_mode.h"
#include "logic/command/logic_replay.h"
#include "tests/logic/component/army_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::ArmyTest;
using test::decoded;

// Game object ids of the village below, in load order.
constexpr int32_t kBarracks = 500000002;
constexpr int32_t kLaboratory = 500000003;

// Six buildings and no obstacles, traps or decorations; the second has an empty units list, the
// third an empty unit_prod, and the last is level 0. Respawn values are fixed so both games load
// from the same input.
const char kArmyVillage[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":1,\"x\":20,\"y\":20},"
    "{\"data\":1000004,\"lvl\":1,\"x\":5,\"y\":5,\"units\":[]},"
    "{\"data\":1000005,\"lvl\":2,\"x\":10,\"y\":5,\"unit_prod\":{}},"
    "{\"data\":1000006,\"lvl\":1,\"x\":15,\"y\":5},"
    "{\"data\":1000007,\"lvl\":1,\"x\":25,\"y\":5},"
    "{\"data\":1000008,\"lvl\":0,\"x\":30,\"y\":5}],"
    "\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
    "\"respawnSeed\":1,\"obstacleClearCounter\":0}}";

// One of every command of this issue, with fields set (server commands through their decode).
std::vector<LogicCommand*> everyCommand(const LogicCharacterData* archer,
                                        const LogicCharacterData* giant) {
  // The order matters for the replay. The lab upgrade is started, cancelled, started again and
  // sped up, so archers end at upgrade level 1. Both trainings are queued before the training
  // speed-up, so they finish together.
  std::vector<LogicCommand*> commands = {
      new LogicTrainUnitCommand(kBarracks, archer, 5),
      new LogicTrainUnitCommand(kBarracks, giant, 2),
      new LogicCancelUnitProductionCommand(kBarracks, archer, 1),
      new LogicRequestAllianceUnitsCommand(),
      new LogicUpgradeUnitCommand(kLaboratory, archer),
      new LogicCancelUpgradeUnitCommand(kLaboratory),
      new LogicUpgradeUnitCommand(kLaboratory, archer),
      new LogicSpeedUpUpgradeUnitCommand(kLaboratory),
      new LogicSpeedUpTrainingCommand(kBarracks),
  };
  // Commands built this way have their body written as bytes and then decoded. Each write must
  // follow that command's decode layout exactly, or decoded fails. release hands ownership to the
  // vector.
  commands.push_back(decoded<LogicJoinAllianceCommand>([](ByteStream& s) {
                       s.writeLong(LogicLong(3, 4));
                       String name("Oaks");
                       s.writeString(&name);
                       s.writeInt(13000000);
                       s.writeBoolean(true);
                     }).release());
  commands.push_back(decoded<LogicAllianceSettingsChangedCommand>([](ByteStream& s) {
                       s.writeLong(LogicLong(3, 4));
                       s.writeInt(13000001);
                     }).release());
  auto* role = new LogicChangeAllianceRoleCommand();
  // The alliance id is passed on the heap, and role 3 is the role the replay test later expects.
  role->setData(new LogicLong(3, 4), 3);
  commands.push_back(role);
  auto* donate = new LogicDonateAllianceUnitCommand();
  donate->setData(2, archer);
  commands.push_back(donate);
  auto* received = new LogicAllianceUnitReceivedCommand();
  // One received giant is what the replay test expects as the alliance giant count.
  received->setData(new String("Bo"), giant);
  commands.push_back(received);
  auto* rename = new LogicChangeAvatarNameCommand();
  rename->setName(new String("Ada"));
  commands.push_back(rename);
  commands.push_back(decoded<LogicDiamondsAddedCommand>([](ByteStream& s) {
                       s.writeBoolean(true);
                       s.writeInt(25);
                       String text("gift");
                       s.writeString(&text);
                     }).release());
  // Leave comes last, so the owner ends outside the alliance despite the earlier join.
  commands.push_back(decoded<LogicLeaveAllianceCommand>([](ByteStream& s) {
                       s.writeLong(LogicLong(3, 4));
                     }).release());
  // The caller owns every pointer, through releaseAll or by handing them to a command manager.
  return commands;
}

// Copies the written bytes up to getLength whatever the read offset, so two streams compare by
// content.
std::vector<uint8_t> bytesOf(const ByteStream& stream) {
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getLength());
}

TEST_F(ArmyTest, EveryCommandRoundTripsSinglyAndAsAList) {
  std::vector<LogicCommand*> commands = everyCommand(archer, giant);
  LogicArrayList<LogicCommand*> list;
  int32_t subTick = 11;
  for (LogicCommand* command : commands) {
    // Each command gets its own sub-tick, so a decode that lost or mixed up the sub-tick would
    // change the bytes.
    command->setExecuteSubTick(subTick++);
    ByteStream first;
    LogicCommandManager::encodeCommand(first, command);
    first.resetOffset();
    std::unique_ptr<LogicCommand> copy(LogicCommandManager::decodeCommand(first));
    ASSERT_NE(copy, nullptr) << command->getCommandType();
    // Decode must consume exactly the encoded body; a short or long read would misalign the next
    // command in a list.
    EXPECT_EQ(first.getOffset(), first.getLength()) << command->getCommandType();
    ByteStream second;
    LogicCommandManager::encodeCommand(second, copy.get());
    EXPECT_EQ(bytesOf(second), bytesOf(first)) << command->getCommandType();
    // The list holds the originals, released once at the end, while each copy is freed by its
    // unique_ptr.
    list.add(command);
  }
  ByteStream encoded;
  LogicCommandManager::encodeCommandList(encoded, list);
  encoded.resetOffset();
  LogicArrayList<LogicCommand*> decodedList;
  ASSERT_TRUE(LogicCommandManager::decodeCommandList(encoded, &decodedList));
  ASSERT_EQ(decodedList.size(), list.size());
  ByteStream again;
  LogicCommandManager::encodeCommandList(again, decodedList);
  EXPECT_EQ(bytesOf(again), bytesOf(encoded));
  // Each list owns its own commands, so each command is released exactly once.
  LogicCommandManager::releaseAll(&decodedList);
  LogicCommandManager::releaseAll(&list);
}

TEST_F(ArmyTest, HomeGameWithEveryCommandReplays) {
  // Elixir and gold are kept within their caps, diamonds pay for the speed-ups, and the owned and
  // castle archers give the donation and request something to use.
  auto* avatar = new LogicClientAvatar();
  avatar->setResourceCap(elixir, 100000);
  avatar->setResourceCount(elixir, 20000);
  avatar->setResourceCap(LogicDataTables::getGoldData(), 5000);
  avatar->setResourceCount(LogicDataTables::getGoldData(), 3000);
  avatar->setDiamonds(500);
  avatar->setUnitCount(archer, 2);
  avatar->setAllianceCastleLevel(1);
  avatar->setAllianceUnitCount(archer, 3);

  LogicClientHome* home = test::makeHome(kArmyVillage);
  LogicGameMode original;
  LogicGameMode replay;
  // Loads the same home into both games and returns the recorder of turns; null means loading
  // failed.
  CommandStorage* recorder = test::loadReplayedHome(original, replay, home, avatar);
  ASSERT_NE(recorder, nullptr);

  std::vector<LogicCommand*> commands = everyCommand(archer, giant);
  for (int32_t i = 0; i < 60 * 30; ++i) {
    // One command every ten updates from update 30 on, then the training runs on.
    const int32_t next = (i - 30) / 10;
    if (i >= 30 && (i - 30) % 10 == 0 && next < static_cast<int32_t>(commands.size())) {
      original.getCommandManager()->addCommand(commands[static_cast<size_t>(next)]);
    }
    original.update();
    // A turn is replayed only on each 60th sub-tick, applying the recorded commands to the replay
    // game and comparing checksums.
    if (test::subTickOf(original) % 60 != 0) continue;
    ASSERT_TRUE(test::replayTurn(original, recorder, replay));
  }
  // The commands were carried out, not refused alike in both games.
  const LogicLevel* game = original.getLevel();
  const auto* owner = static_cast<const LogicClientAvatar*>(game->getHomeOwnerAvatar());
  // Level 1 means the second upgrade finished, not the cancelled one.
  EXPECT_EQ(owner->getUnitUpgradeLevel(archer), 1);
  EXPECT_STREQ(owner->getName()->c_str(), "Ada");
  EXPECT_FALSE(owner->isInAlliance());
  EXPECT_EQ(owner->getAllianceRole(), 3);
  EXPECT_EQ(owner->getAllianceUnitCount(giant), 1);
  // 2 owned + 4 archers and 2 giants trained at once, minus one archer donated.
  EXPECT_EQ(owner->getUnitCount(archer), 5);
  EXPECT_EQ(owner->getUnitCount(giant), 2);
  auto* castle = game->getGameObjectManager()->getAllianceCastle();
  // The alliance unit request left the castle bunker on a cooldown that is still running after
  // 1800 updates.
  EXPECT_GT(castle->getBunkerComponent()->getUnitRequestCooldownSeconds(), 0);
  // A final check after the last update, which may fall between replayed turns.
  EXPECT_EQ(replay.calculateChecksum(), original.calculateChecksum());
  // No warnings means no command was refused in the original game.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ostrel

// The economy's commands on the wire and in the replay check: each one round-trips through
// encode and decode, alone and in a command list, and a home game that executes all of them
// replays turn by turn in a second game with the same checksum.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_small_data.h"
#include "logic/command/logic_replay.h"
#include "tests/logic/command/economy_test_support.h"

namespace ostrel {
namespace {

using test::EconomyTest;

// Row 0 of a table, for commands where any row of that table will serve.
const LogicData* firstRow(int32_t table) { return LogicDataTables::getTable(table)->getItemAt(0); }

// One command of every economy type, with every field set; a carrier holds another.
std::vector<LogicCommand*> everyCommand() {
  const LogicData* mine = LogicDataTables::getBuildingByName("Gold Mine", nullptr);
  // Both carriers appear twice, once holding a command and once with none, so each branch of the
  // flag is encoded.
  std::vector<LogicCommand*> commands = {
      new LogicBuyBuildingCommand(mine, 10, 11),
      new LogicMoveBuildingCommand(500000001, 12, 13),
      new LogicUpgradeBuildingCommand(500000002),
      new LogicSellBuildingCommand(500000003),
      new LogicSpeedUpConstructionCommand(500000004),
      new LogicCancelConstructionCommand(500000005),
      new LogicCollectResourcesCommand(500000006),
      new LogicClearObstacleCommand(503000000),
      new LogicBuyTrapCommand(firstRow(LogicDataType::kTrap), 14, 15),
      new LogicBuyDecoCommand(firstRow(LogicDataType::kDeco), 16, 17),
      new LogicSpeedUpClearingCommand(503000001),
      new LogicBuyResourcesCommand(LogicDataTables::getGoldData(), 1234,
                                   new LogicBuyBuildingCommand(mine, 1, 2)),
      new LogicBuyResourcesCommand(LogicDataTables::getElixirData(), 99, nullptr),
      new LogicUnlockBuildingCommand(500000007),
      new LogicFreeWorkerCommand(new LogicUpgradeBuildingCommand(500000008)),
      new LogicFreeWorkerCommand(nullptr),
      new LogicBuyShieldCommand(firstRow(LogicDataType::kShield)),
      new LogicPlaceAlliancePortalCommand(firstRow(LogicDataType::kAlliancePortal), 5000, 6000),
  };
  // Sub-ticks are 100 plus the index, so each command differs; the eighteenth, the portal, gets
  // 117.
  for (size_t i = 0; i < commands.size(); ++i) {
    commands[i]->setExecuteSubTick(static_cast<int32_t>(100 + i));
  }
  return commands;
}

std::vector<uint8_t> bytesOf(LogicCommand* command) {
  ByteStream stream;
  LogicCommandManager::encodeCommand(stream, command);
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getLength());
}

TEST_F(EconomyTest, EveryCommandRoundTripsAloneAndInAList) {
  std::vector<LogicCommand*> commands = everyCommand();
  // The list takes the originals after their own checks, for the list round-trip below, and
  // releaseAll gives them back at the end.
  LogicArrayList<LogicCommand*> list;
  for (LogicCommand* command : commands) {
    SCOPED_TRACE(command->getCommandType());
    const std::vector<uint8_t> bytes = bytesOf(command);
    ByteStream stream;
    LogicCommandManager::encodeCommand(stream, command);
    // encodeCommand adds no length in front, so reading starts at offset 0, unlike the writeBytes
    // streams in the wire test.
    stream.resetOffset();
    LogicCommand* copy = LogicCommandManager::decodeCommand(stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stream.hasReadError());
    EXPECT_EQ(copy->getCommandType(), command->getCommandType());
    // The sub-tick is checked apart from the bytes, so a decode that reads it into the wrong field
    // fails even when the encode is symmetric.
    EXPECT_EQ(copy->getExecuteSubTick(), command->getExecuteSubTick());
    EXPECT_EQ(bytesOf(copy), bytes);
    LogicCommand::release(copy);
    // Every cut of the body fails cleanly.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      ByteStream shortStream;
      shortStream.writeBytes(bytes.data(), static_cast<int32_t>(cut));
      shortStream.resetOffset();
      EXPECT_EQ(LogicCommandManager::decodeCommand(shortStream), nullptr) << cut;
    }
    list.add(command);
  }
  // The whole list is encoded as one command list and decoded back; each entry's bytes must match
  // its original.
  ByteStream stream;
  LogicCommandManager::encodeCommandList(stream, list);
  stream.resetOffset();
  LogicArrayList<LogicCommand*> decoded;
  ASSERT_TRUE(LogicCommandManager::decodeCommandList(stream, &decoded));
  ASSERT_EQ(decoded.size(), list.size());
  for (int32_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(bytesOf(decoded.get(i)), bytesOf(list.get(i)));
  // Both the decoded copies and the originals are released here.
  LogicCommandManager::releaseAll(&decoded);
  LogicCommandManager::releaseAll(&list);
  // The cut bodies were refused with the decoder's warnings.
  EXPECT_FALSE(takeWarnings().empty());
}

TEST_F(EconomyTest, CarriersWriteTheirOwnOrderAndNestOnlySoDeep) {
  // The free-worker command writes its sub-tick before the flag.
  LogicCommand* bare = new LogicFreeWorkerCommand(nullptr);
  // Encoded by the command itself, not the manager, so no type id comes first: the stream starts
  // with the sub-tick 77 and then the flag false.
  bare->setExecuteSubTick(77);
  ByteStream stream;
  bare->encode(stream);
  stream.resetOffset();
  EXPECT_EQ(stream.readInt(), 77);
  EXPECT_FALSE(stream.readBoolean());
  LogicCommand::release(bare);

  // A row of another table, or none, decodes as no row.
  auto* wrong = new LogicBuyResourcesCommand(firstRow(LogicDataType::kShield), 5, nullptr);
  // A shield row is passed as the resource; it is encoded by its id, but read back against the
  // resource table it names no row.
  ByteStream wire;
  LogicCommandManager::encodeCommand(wire, wrong);
  LogicCommand::release(wrong);
  wire.resetOffset();
  LogicCommand* decoded = LogicCommandManager::decodeCommand(wire);
  ASSERT_NE(decoded, nullptr);
  ByteStream again;
  // Encoded directly again, so the first int read back is the resource id rather than the type.
  decoded->encode(again);
  again.resetOffset();
  EXPECT_EQ(again.readInt(), 0);  // the resource id written back
  EXPECT_EQ(again.readInt(), 5);
  LogicCommand::release(decoded);

  // Carriers inside carriers: the manager's nesting limit holds for held commands too.
  auto nest = [](int32_t depth) {
    // Depth 0 is a bare free worker; each level wraps the last in a buy resources on even steps
    // and a free worker on odd ones, so depth 2 gives FreeWorker(BuyResources(FreeWorker(none))).
    LogicCommand* command = new LogicFreeWorkerCommand(nullptr);
    for (int32_t i = 0; i < depth; ++i) {
      command = i % 2 ? static_cast<LogicCommand*>(new LogicFreeWorkerCommand(command))
                      : new LogicBuyResourcesCommand(LogicDataTables::getGoldData(), 1, command);
    }
    return command;
  };
  // Decoding succeeds up to kMaxNesting and fails beyond it; the loop goes two past the limit, so
  // exactly two refusals happen.
  for (int32_t depth = 0; depth <= LogicCommandManager::kMaxNesting + 2; ++depth) {
    SCOPED_TRACE(depth);
    LogicCommand* outer = nest(depth);
    ByteStream nested;
    LogicCommandManager::encodeCommand(nested, outer);
    LogicCommand::release(outer);
    nested.resetOffset();
    LogicCommand* copy = LogicCommandManager::decodeCommand(nested);
    EXPECT_EQ(copy != nullptr, depth <= LogicCommandManager::kMaxNesting);
    EXPECT_EQ(nested.hasReadError(), depth > LogicCommandManager::kMaxNesting);
    LogicCommand::release(copy);
  }
  // One warning for each refused depth, kMaxNesting + 1 and kMaxNesting + 2, and no other warnings
  // from the rest of this test.
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>(
                2, "LogicCommandManager::decodeCommand() - commands nested too deep"));
}

// A home game runs every economy command through its command manager; a second game fed the
// encoded turns reaches the same checksum every second.
TEST_F(EconomyTest, AHomeGameWithEveryEconomyCommandReplays) {
  // Two obstacles written as JSON objects by their data's global id, one at (34, 34) and one at
  // (34, 10), which the clearing commands later remove.
  const std::string pine =
      "{\"data\":" +
      std::to_string(LogicDataTables::getObstacleByName("Pine Tree", nullptr)->getGlobalID()) +
      ",\"x\":34,\"y\":34}";
  const std::string boulder =
      "{\"data\":" +
      std::to_string(LogicDataTables::getObstacleByName("Boulder", nullptr)->getGlobalID()) +
      ",\"x\":34,\"y\":10}";
  // The home holds a level-0 Clan Keep that starts locked, for the unlock command, and a level-0
  // Gold Mine, for the collect commands.
  const std::string json =
      village(element(id("Clan Keep"), 8, 30, "\"lvl\":0,\"locked\":true").insert(0, ",") +
                  element(id("Gold Mine"), 10, 24, "\"lvl\":0").insert(0, ","),
              pine + "," + boulder);
  auto* avatar = makeAvatar(40000, 2500, 2000);
  avatar->setExpLevel(2);
  LogicClientHome* home = test::makeHome(json.c_str(), 300);
  LogicGameMode original;
  LogicGameMode replay;
  // Loads the same home into both games and returns the recorder that holds the original's
  // commands for the replay; null means the load failed.
  CommandStorage* recorder = test::loadReplayedHome(original, replay, home, avatar);
  ASSERT_NE(recorder, nullptr);
  LogicLevel* level = original.getLevel();
  // Scans the buildings from the last backwards and returns the global id of the first match from
  // that end, or 0 when no building has that name, which is what the vault check expects once it
  // is sold.
  auto find = [level](const char* name) -> int32_t {
    const auto& list =
        level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = list.size() - 1; i >= 0; --i) {
      if (list.get(i)->getData()->getName() == String(name)) return list.get(i)->getGlobalID();
    }
    return 0;
  };
  // The global id of the obstacle at an index in the game's obstacle list.
  auto obstacleId = [level](int32_t index) {
    return level->getGameObjectManager()
        ->getGameObjects(LogicGameObject::kTypeObstacle)
        .get(index)
        ->getGlobalID();
  };
  const LogicData* snare = LogicDataTables::getTable(LogicDataType::kTrap)->getItemAt(0);
  const LogicData* banner = LogicDataTables::getTable(LogicDataType::kDeco)->getItemAt(0);
  // Keyed by update index; each maker runs at its own step, so find and obstacleId see the objects
  // as they are at that moment, such as the pump bought at step 10.
  const std::map<int32_t, std::function<LogicCommand*()>> schedule = {
      {10, [] { return new LogicBuyBuildingCommand(row("Elixir Pump"), 10, 10); }},
      {70, [&] { return new LogicCollectResourcesCommand(find("Gold Mine")); }},
      {130, [&] { return new LogicSpeedUpConstructionCommand(find("Elixir Pump")); }},
      {190, [&] { return new LogicUpgradeBuildingCommand(find("Gold Vault")); }},
      {250, [&] { return new LogicCancelConstructionCommand(find("Gold Vault")); }},
      {310, [&] { return new LogicMoveBuildingCommand(find("Elixir Pump"), 14, 14); }},
      {370, [&] { return new LogicBuyTrapCommand(snare, 12, 30); }},
      {430, [&] { return new LogicBuyDecoCommand(banner, 13, 30); }},
      {490, [&] { return new LogicSellBuildingCommand(find("Gold Vault")); }},
      {550, [&] { return new LogicUnlockBuildingCommand(find("Clan Keep")); }},
      {610, [&] { return new LogicClearObstacleCommand(obstacleId(0)); }},
      {620,
       [&] { return new LogicFreeWorkerCommand(new LogicClearObstacleCommand(obstacleId(1))); }},
      {680, [&] { return new LogicSpeedUpClearingCommand(obstacleId(1)); }},
      {740,
       [&] {
         return new LogicBuyResourcesCommand(LogicDataTables::getElixirData(), 50,
                                             new LogicCollectResourcesCommand(find("Gold Mine")));
       }},
      {800, [&] { return new LogicBuyShieldCommand(firstRow(LogicDataType::kShield)); }},
  };
  // 60 * 20 = 1200 updates; a turn is replayed each time the sub-tick is a multiple of 60, and
  // exactly 20 turns are expected.
  int32_t turns = 0;
  for (int32_t i = 0; i < 60 * 20; ++i) {
    auto entry = schedule.find(i);
    // The command is added before the update of its step, so it is part of the turn that update
    // belongs to.
    if (entry != schedule.end()) original.getCommandManager()->addCommand(entry->second());
    original.update();
    if (test::subTickOf(original) % 60 != 0) continue;
    // Replays the recorded turn in the second game; false fails the test at the first turn that
    // does not match.
    ASSERT_TRUE(test::replayTurn(original, recorder, replay));
    ++turns;
  }
  EXPECT_EQ(turns, 20);
  // The commands did their work: the pump was bought, finished and moved, the vault sold, the
  // keep unlocked, the trap and banner bought, both obstacles cleared, the shield extended.
  auto* pump = static_cast<LogicBuilding*>(
      level->getGameObjectManager()->getGameObjectByID(find("Elixir Pump")));
  ASSERT_NE(pump, nullptr);
  EXPECT_FALSE(pump->isConstructing());
  EXPECT_EQ(pump->getTileX(), 14);
  // find gives 0 because no Gold Vault remains after the sale.
  EXPECT_EQ(find("Gold Vault"), 0);
  EXPECT_FALSE(static_cast<LogicBuilding*>(
                   level->getGameObjectManager()->getGameObjectByID(find("Clan Keep")))
                   ->isLocked());
  EXPECT_EQ(level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeTrap).size(), 1);
  EXPECT_EQ(level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeDeco).size(), 1);
  EXPECT_EQ(level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeObstacle).size(),
            0);
  // 86400 seconds is one day, so the state time must end up past a full day.
  EXPECT_GT(original.getRemainingStateSeconds(), 86400);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// A command read off the wire before any data set is loaded names no row (found by the
// command fuzzer: the lookup reached the missing tables).
TEST(EconomyCommandWireTest, ARowReferenceWithoutDataTablesIsNoRow) {
  // A plain TEST without the data fixture, so no data set may have been loaded before this runs.
  ASSERT_FALSE(LogicDataTables::isInitialized());
  ByteStream stream;
  // The bytes of a buy building command: type, x 10, y 11, a row id, and sub-tick 5.
  stream.writeInt(LogicBuyBuildingCommand::kType);
  stream.writeInt(10);
  stream.writeInt(11);
  stream.writeInt(1000002);
  stream.writeInt(5);
  stream.resetOffset();
  // Decoding must still return a command, with no data row, rather than failing or reaching the
  // tables that were never loaded.
  LogicCommand* command = LogicCommandManager::decodeCommand(stream);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(static_cast<LogicBuyBuildingCommand*>(command)->getData(), nullptr);
  LogicCommand::release(command);
}

}  // namespace
}  // namespace ostrel

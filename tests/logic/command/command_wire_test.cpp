// The wire form of every command type, byte for byte: each one, made with its fields set,
// encodes (type id first, as in a command list) to the bytes written out by hand below; those
// bytes decode to a command that encodes to them again; and every shorter cut of them is
// refused cleanly. The rows of data references are the project data set's, so a field read
// back in the wrong table would come back as 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Wire;

// Deleter for WireCommandPtr, so each command a case makes or the decoder returns goes back
// through LogicCommand::release rather than delete, including when an ASSERT leaves the test
// early.
struct WireCommandRelease {
  void operator()(LogicCommand* command) const { LogicCommand::release(command); }
};
using WireCommandPtr = std::unique_ptr<LogicCommand, WireCommandRelease>;

// One row of the table: name labels failures through SCOPED_TRACE, make builds a new command each
// time it is called (the test calls it twice per row), and wire holds the expected bytes with the
// type id first.
struct WireCase {
  std::string name;
  std::function<LogicCommand*()> make;
  Bytes wire;
};

// Encodes through the manager rather than the command's own encode, so the type id comes before
// the body exactly as in a command list; only the first getLength bytes of the stream's array are
// copied out.
Bytes encodedCommand(LogicCommand* command) {
  ByteStream stream;
  LogicCommandManager::encodeCommand(stream, command);
  return Bytes(stream.getByteArray(), stream.getByteArray() + stream.getLength());
}

// A server command of type T read from its own fields followed by the server's id and the
// sub-tick.
template <class T>
LogicCommand* serverCommand(const Bytes& fields, int32_t id, int32_t subTick) {
  // The command is built by decoding rather than by setters, so its id and sub-tick come off the
  // wire in the same order the expected bytes list them: the fields, then id, then sub-tick.
  ByteStream body;
  const Bytes all = Wire().raw(fields).i(id).i(subTick);
  auto* copy = new uint8_t[all.size()];
  std::copy(all.begin(), all.end(), copy);
  // The stream is given a heap copy of the bytes; its length is exactly all.size(), so any
  // over-read shows as a read error.
  body.setByteArray(copy, static_cast<int32_t>(all.size()));
  auto* command = new T();
  command->decode(body);
  // A read error here means the hand-written fields do not match what the command reads, which
  // would fail the row before its encode is compared.
  EXPECT_FALSE(body.hasReadError());
  return command;
}

// ProjectDataTest loads the project data set, which every table lookup in cases() needs; without
// it the rows would name no data and encode as 0.
class CommandWireTest : public test::ProjectDataTest {
 protected:
  // Row 0 of a table, used where any row of the right table serves; a field decoded against the
  // wrong table would come back as 0 and the re-encoded bytes would differ.
  static const LogicData* first(int32_t table) {
    return LogicDataTables::getTable(table)->getItemAt(0);
  }
  // The global ID is the number a data reference is written as on the wire.
  static int32_t idOf(const LogicData* row) { return row->getGlobalID(); }

  template <class T>
  static LogicCommand* stamped(T* command, int32_t subTick) {
    command->setExecuteSubTick(subTick);
    return command;
  }

  // Builds the rows fresh on each call; the makers capture the data pointers by value, so they
  // stay valid after this returns.
  std::vector<WireCase> cases() const {
    const LogicData* mine = LogicDataTables::getBuildingByName("Gold Mine", nullptr);
    const LogicData* trap = first(LogicDataType::kTrap);
    const LogicData* deco = first(LogicDataType::kDeco);
    const LogicData* portal = first(LogicDataType::kAlliancePortal);
    const LogicData* shield = first(LogicDataType::kShield);
    const LogicData* gold = LogicDataTables::getGoldData();
    const LogicData* elixir = LogicDataTables::getElixirData();
    const auto* archer = static_cast<const LogicCharacterData*>(first(LogicDataType::kCharacter));
    const auto* mission = static_cast<const LogicMissionData*>(first(LogicDataType::kMission));
    const LogicData* badge = first(LogicDataType::kAllianceBadge);
    // Client commands write their fields and then the execute sub-tick; for example buy building
    // is 500, x 10, y 11, the mine's id, then 100.
    std::vector<WireCase> rows = {
        {"buy building", [=] { return stamped(new LogicBuyBuildingCommand(mine, 10, 11), 100); },
         Wire().i(500).i(10).i(11).i(idOf(mine)).i(100)},
        {"move building",
         [=] { return stamped(new LogicMoveBuildingCommand(500000001, 12, 13), 101); },
         Wire().i(501).i(12).i(13).i(500000001).i(101)},
        {"buy trap", [=] { return stamped(new LogicBuyTrapCommand(trap, 14, 15), 102); },
         Wire().i(510).i(14).i(15).i(idOf(trap)).i(102)},
        {"buy deco", [=] { return stamped(new LogicBuyDecoCommand(deco, 16, 17), 103); },
         Wire().i(512).i(16).i(17).i(idOf(deco)).i(103)},
        {"alliance portal",
         [=] { return stamped(new LogicPlaceAlliancePortalCommand(portal, 5000, 6000), 104); },
         Wire().i(601).i(5000).i(6000).i(idOf(portal)).i(104)},
        {"buy resources with a held command",
         [=] {
           // Buy resources writes the resource id and amount, a flag byte 1, the held command with
           // its own type id and sub-tick (500 … 5), and only then its own sub-tick 105; with no
           // held command the flag is 0 and nothing follows it but the sub-tick.
           return stamped(new LogicBuyResourcesCommand(
                              gold, 1234, stamped(new LogicBuyBuildingCommand(mine, 1, 2), 5)),
                          105);
         },
         Wire().i(518).i(idOf(gold)).i(1234).raw({1}).i(500).i(1).i(2).i(idOf(mine)).i(5).i(105)},
        {"buy resources alone",
         [=] { return stamped(new LogicBuyResourcesCommand(elixir, 99, nullptr), 106); },
         Wire().i(518).i(idOf(elixir)).i(99).raw({0}).i(106)},
        {"free worker with a held command",
         [=] {
           // Free worker writes its own sub-tick 107 before the flag, the reverse of buy
           // resources, then the held upgrade command as 502, its id, and its sub-tick 6.
           return stamped(
               new LogicFreeWorkerCommand(stamped(new LogicUpgradeBuildingCommand(500000008), 6)),
               107);
         },
         Wire().i(521).i(107).raw({1}).i(502).i(500000008).i(6)},
        {"free worker alone", [=] { return stamped(new LogicFreeWorkerCommand(nullptr), 108); },
         Wire().i(521).i(108).raw({0})},
        {"buy shield", [=] { return stamped(new LogicBuyShieldCommand(shield), 109); },
         Wire().i(522).i(idOf(shield)).i(109)},
        {"train unit",
         [=] { return stamped(new LogicTrainUnitCommand(500000002, archer, 5), 110); },
         Wire().i(508).i(500000002).i(idOf(archer)).i(5).i(110)},
        {"cancel unit production",
         [=] { return stamped(new LogicCancelUnitProductionCommand(500000002, archer, 1), 111); },
         Wire().i(509).i(500000002).i(idOf(archer)).i(1).i(111)},
        {"upgrade unit",
         [=] { return stamped(new LogicUpgradeUnitCommand(500000003, archer), 112); },
         Wire().i(516).i(500000003).i(idOf(archer)).i(112)},
        {"mission progress",
         [=] { return stamped(new LogicMissionProgressCommand(mission), 113); },
         Wire().i(519).i(idOf(mission)).i(113)},
        {"place attacker",
         [=] { return stamped(new LogicPlaceAttackerCommand(archer, 7000, 8000), 114); },
         Wire().i(600).i(7000).i(8000).i(idOf(archer)).i(114)},
        {"request alliance units",
         [=] { return stamped(new LogicRequestAllianceUnitsCommand(), 115); },
         Wire().i(511).i(115)},
        {"end attack preparation",
         [=] { return stamped(new LogicEndAttackPreparationCommand(), 116); },
         Wire().i(602).i(116)},
        {"end combat", [=] { return stamped(new LogicEndCombatCommand(), 117); },
         Wire().i(603).i(117)},
        // Server commands: their fields, the server's id, the sub-tick.
        {"join alliance",
         [=] {
           // A LogicLong is written as two ints (0 and 5 here), the name as a string, the badge as
           // its global id and the flag as one byte; serverCommand appends id 21 and sub-tick 200.
           return serverCommand<LogicJoinAllianceCommand>(
               Wire().i(0).i(5).s("Oaks").i(idOf(badge)).raw({1}), 21, 200);
         },
         Wire().i(1).i(0).i(5).s("Oaks").i(idOf(badge)).raw({1}).i(21).i(200)},
        {"join alliance made with its setter",
         [=] {
           // The setter-built command must encode to exactly the bytes of the decoded row above,
           // so setters and decode fill the same fields.
           auto* command = new LogicJoinAllianceCommand();
           command->setData(new LogicLong(0, 5), new String("Oaks"),
                            static_cast<const LogicAllianceBadgeData*>(badge), true);
           command->setId(21);
           return stamped(command, 200);
         },
         Wire().i(1).i(0).i(5).s("Oaks").i(idOf(badge)).raw({1}).i(21).i(200)},
        {"leave alliance",
         [=] { return serverCommand<LogicLeaveAllianceCommand>(Wire().i(0).i(5), 22, 201); },
         Wire().i(2).i(0).i(5).i(22).i(201)},
        {"leave alliance made with its setter",
         [=] {
           // Neither setId nor stamped is called, so the id and sub-tick go out at their initial
           // values, written here as -1 and -1.
           auto* command = new LogicLeaveAllianceCommand();
           command->setAllianceId(new LogicLong(0, 5));
           return command;
         },
         Wire().i(2).i(0).i(5).i(-1).i(-1)},
        {"change avatar name",
         [=] {
           // The name is written as a string, followed by the id and the sub-tick.
           auto* command = new LogicChangeAvatarNameCommand();
           command->setName(new String("Chief"));
           command->setId(23);
           return stamped(command, 202);
         },
         Wire().i(3).s("Chief").i(23).i(202)},
        {"donate alliance unit",
         [=] {
           // The count 3 is written before the character's global id.
           auto* command = new LogicDonateAllianceUnitCommand();
           command->setData(3, archer);
           command->setId(24);
           return stamped(command, 203);
         },
         Wire().i(4).i(3).i(idOf(archer)).i(24).i(203)},
        {"alliance unit received",
         [=] {
           // The name string comes first and the character's id after it.
           auto* command = new LogicAllianceUnitReceivedCommand();
           command->setData(new String("Ann"), archer);
           command->setId(25);
           return stamped(command, 204);
         },
         Wire().i(5).s("Ann").i(idOf(archer)).i(25).i(204)},
        {"alliance settings changed",
         [=] {
           // Settings changed carries the alliance id as two ints and then the badge id.
           return serverCommand<LogicAllianceSettingsChangedCommand>(
               Wire().i(0).i(5).i(idOf(badge)), 26, 205);
         },
         Wire().i(6).i(0).i(5).i(idOf(badge)).i(26).i(205)},
        {"alliance settings changed made with its setter",
         [=] {
           // LogicLong(1, 2) is written as 1 then 2, the same order as its arguments, which the
           // row's bytes check.
           auto* command = new LogicAllianceSettingsChangedCommand();
           command->setData(new LogicLong(1, 2), static_cast<const LogicAllianceBadgeData*>(badge));
           command->setId(26);
           return stamped(command, 205);
         },
         Wire().i(6).i(1).i(2).i(idOf(badge)).i(26).i(205)},
        {"diamonds added",
         [=] {
           // The flag is written as one byte, then the amount and then the text.
           auto* command = new LogicDiamondsAddedCommand();
           command->setData(true, 250, new String("gift"));
           command->setId(27);
           return stamped(command, 206);
         },
         Wire().i(7).raw({1}).i(250).s("gift").i(27).i(206)},
        {"diamonds added without a text",
         [=] {
           // A null text is written in Wire's null form, the amount -4 goes out as it is, and with
           // no id or stamp the last two ints are -1.
           auto* command = new LogicDiamondsAddedCommand();
           command->setData(false, -4, nullptr);
           return command;
         },
         Wire().i(7).raw({0}).i(-4).null().i(-1).i(-1)},
        {"change alliance role",
         [=] {
           // The alliance id is written as two ints, followed by the role 2.
           auto* command = new LogicChangeAllianceRoleCommand();
           command->setData(new LogicLong(0, 5), 2);
           command->setId(28);
           return stamped(command, 207);
         },
         Wire().i(8).i(0).i(5).i(2).i(28).i(207)},
    };
    // The commands that carry one game object id.
    const std::vector<std::pair<int32_t, std::function<LogicCommand*(int32_t)>>> idCommands = {
        {502, [](int32_t id) { return new LogicUpgradeBuildingCommand(id); }},
        {503, [](int32_t id) { return new LogicSellBuildingCommand(id); }},
        {504, [](int32_t id) { return new LogicSpeedUpConstructionCommand(id); }},
        {505, [](int32_t id) { return new LogicCancelConstructionCommand(id); }},
        {506, [](int32_t id) { return new LogicCollectResourcesCommand(id); }},
        {507, [](int32_t id) { return new LogicClearObstacleCommand(id); }},
        {513, [](int32_t id) { return new LogicSpeedUpTrainingCommand(id); }},
        {514, [](int32_t id) { return new LogicSpeedUpClearingCommand(id); }},
        {515, [](int32_t id) { return new LogicCancelUpgradeUnitCommand(id); }},
        {517, [](int32_t id) { return new LogicSpeedUpUpgradeUnitCommand(id); }},
        {520, [](int32_t id) { return new LogicUnlockBuildingCommand(id); }},
    };
    // Each id-only command gets id 500000000 plus its type and sub-tick type plus 1; for example
    // type 502 gives the bytes 502, 500000502, 503.
    for (const auto& idCommand : idCommands) {
      const int32_t type = idCommand.first;
      // make is copied by value into the row's lambda, so the lambda keeps its own std::function
      // after this loop ends.
      const auto make = idCommand.second;
      const int32_t id = 500000000 + type;
      rows.push_back({"game object id " + std::to_string(type),
                      [=] { return stamped(make(id), type + 1); },
                      Wire().i(type).i(id).i(type + 1)});
    }
    return rows;
  }
};

TEST_F(CommandWireTest, EveryCommandTypeEncodesToItsBytesAndBack) {
  const std::vector<WireCase> rows = cases();
  for (const WireCase& c : rows) {
    SCOPED_TRACE(c.name);
    // Owned at once, so an ASSERT failure below still releases the command.
    WireCommandPtr command(c.make());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(encodedCommand(command.get()), c.wire);

    // The bytes read back into a command of the same type that writes them again.
    ByteStream stream;
    // writeBytes puts an int length in front of the bytes, so reading starts at offset 4, and the
    // end offset must be size + 4, which shows the decoder read exactly the row's bytes and no
    // more.
    stream.writeBytes(c.wire.data(), static_cast<int32_t>(c.wire.size()));
    stream.setOffset(4);  // writeBytes put the length first
    WireCommandPtr copy(LogicCommandManager::decodeCommand(stream));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stream.hasReadError());
    EXPECT_EQ(stream.getOffset(), static_cast<int32_t>(c.wire.size()) + 4);
    // decodeCommand picks the class from the leading type id, so a wrong factory entry would show
    // here as a different type.
    EXPECT_EQ(copy->getCommandType(), command->getCommandType());
    // Encoding the decoded copy again must give back the row's exact bytes, which checks decode
    // and encode against each other field by field.
    EXPECT_EQ(encodedCommand(copy.get()), c.wire);

    // Every shorter body is refused, with nothing returned.
    for (size_t cut = 0; cut < c.wire.size(); ++cut) {
      // Every prefix from empty up to one byte short must give nothing and set the read error; a
      // 20-byte row such as buy building checks cuts 0 through 19.
      ByteStream shortStream;
      // The array gets cut + 1 bytes, so cut 0 still allocates one, while the stream is told its
      // length is only cut.
      auto* body = new uint8_t[cut + 1];
      std::copy(c.wire.begin(), c.wire.begin() + static_cast<std::ptrdiff_t>(cut), body);
      shortStream.setByteArray(body, static_cast<int32_t>(cut));
      // Wrapping the result means that a command wrongly returned is still released after the
      // check fails.
      EXPECT_EQ(WireCommandPtr(LogicCommandManager::decodeCommand(shortStream)), nullptr) << cut;
      EXPECT_TRUE(shortStream.hasReadError()) << cut;
    }
  }
  // Every type of the factory has a row.
  std::vector<int32_t> covered;
  // Each maker is called once more just to read its type; the temporary is released at the end of
  // the statement.
  for (const WireCase& c : rows) covered.push_back(WireCommandPtr(c.make())->getCommandType());
  // Every type id from -2 to 1099 that the factory knows must appear among the rows' types, so a
  // new command type without a row fails here.
  for (int32_t type = -2; type < 1100; ++type) {
    if (LogicCommandFactory::findKind(type) == nullptr) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), type), covered.end()) << type;
  }
  // Drains the warnings that the refused cuts logged.
  takeWarnings();  // the cut bodies' refusals
}

}  // namespace
}  // namespace ostrel

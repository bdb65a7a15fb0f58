// The server commands: their wire form (the encoded bytes of a role change), the decode
// refusals, and what each does to the player's avatar, its army camps and the castle.
#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

using test::ArmyTest;

using test::decoded;

// Builds the join command through a real decode, so the wire order is alliance id (high 0, low
// given), name, badge global id and the created flag; decoded then appends id 1 and sub-tick 0.
std::unique_ptr<LogicJoinAllianceCommand> join(int32_t low, const char* name, int32_t badge,
                                               bool created) {
  return decoded<LogicJoinAllianceCommand>([&](ByteStream& s) {
    s.writeLong(LogicLong(0, low));
    String text(name);
    s.writeString(&text);
    s.writeInt(badge);
    s.writeBoolean(created);
  });
}

// Writes the alliance id (high 0, low given) that leave, settings and role commands all start
// with, then lets the caller append the rest of that command's body.
template <typename T>
std::unique_ptr<T> withAlliance(int32_t low, const std::function<void(ByteStream&)>& rest) {
  return decoded<T>([&](ByteStream& s) {
    s.writeLong(LogicLong(0, low));
    rest(s);
  });
}

// Gives the owner 10 diamonds and a gold cap of 2000 so that founding can pay its cost, then drops
// the setup events so each test's log holds only its own events.
class ServerCommandsTest : public ArmyTest {
 protected:
  void SetUp() override {
    ArmyTest::SetUp();
    owner = setOwner(10);
    gold = LogicDataTables::getGoldData();
    owner->setResourceCap(gold, 2000);
    takeLog();
  }
  // Returns the command's own result, so tests can tell a refusal (false) from a success that
  // changed nothing (true).
  bool run(LogicCommand& command) { return command.execute(level.get()); }

  LogicClientAvatar* owner = nullptr;
  const LogicResourceData* gold = nullptr;
};

// Two ints for the id (high 0, low 5), then role 2, then id 7 and sub-tick 120: 5 × 4 = 20 bytes.
// The read-back loop checks that order.
TEST(ServerCommandWireTest, RoleChangeEncodesAsFiveInts) {
  LogicChangeAllianceRoleCommand command;
  command.setData(new LogicLong(0, 5), 2);
  command.setId(7);
  command.setExecuteSubTick(120);
  ByteStream stream;
  command.encode(stream);
  ASSERT_EQ(stream.getLength(), 20);
  stream.resetOffset();
  for (int32_t expected : {0, 5, 2, 7, 120}) EXPECT_EQ(stream.readInt(), expected);
  command.destruct();
  // destruct also resets the command id, to -1.
  EXPECT_EQ(command.getId(), -1);
}

// Checks every type from -1 to 10: each of 1..8 is a server type, creates a command reporting that
// same type, and that command is neither a home nor an attack command; all the others, and 508,
// create nothing.
TEST(ServerCommandWireTest, OnlyTypesOneToEightAreServerCommands) {
  for (int32_t type = -1; type <= 10; ++type) {
    const bool server = type >= 1 && type <= 8;
    EXPECT_EQ(LogicCommandFactory::isServerCommandType(type), server) << type;
    std::unique_ptr<LogicCommand> command(LogicCommandFactory::createCommand(type));
    EXPECT_EQ(command != nullptr, server) << type;
    if (command) {
      EXPECT_EQ(command->getCommandType(), type);
      EXPECT_FALSE(command->isHomeCommand());
      EXPECT_FALSE(command->isAttackCommand());
    }
  }
  EXPECT_FALSE(LogicCommandFactory::isServerCommandType(508));
}

// Only the name is left null; every other field, including the trailing id 1 and sub-tick 0, is
// present. So the refusal comes from the null name alone: decodeCommand returns null and flags a
// read error, and each of the two types adds one warning.
TEST_F(ServerCommandsTest, NullNamesFailTheDecode) {
  for (int32_t type : {LogicJoinAllianceCommand::kType, LogicChangeAvatarNameCommand::kType}) {
    ByteStream stream;
    stream.writeInt(type);
    if (type == LogicJoinAllianceCommand::kType) stream.writeLong(LogicLong(0, 1));
    stream.writeString(nullptr);
    if (type == LogicJoinAllianceCommand::kType) {
      stream.writeInt(0);
      stream.writeBoolean(false);
    }
    stream.writeInt(1);
    stream.writeInt(0);
    stream.resetOffset();
    EXPECT_EQ(LogicCommandManager::decodeCommand(stream), nullptr) << type;
    EXPECT_TRUE(stream.hasReadError());
  }
  EXPECT_EQ(takeWarnings().size(), 2u);
}

TEST_F(ServerCommandsTest, JoinAndLeave) {
  // Founding pays the creation cost (1000 gold) down to 0.
  owner->setResourceCount(gold, 300);
  // The created flag makes the owner the founder (role 2). The log shows the change listener
  // hearing the join before the game listener hears the creation.
  EXPECT_TRUE(run(*join(5, "Oaks", 13000000, true)));
  EXPECT_EQ(owner->getResourceCount(gold), 0);
  EXPECT_EQ(owner->getAllianceRole(), 2);
  EXPECT_STREQ(owner->getAllianceName()->c_str(), "Oaks");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"changeAllianceJoined Oaks", "allianceCreated"}));
  // With a cap below the cost only the cap is taken; joining replaces without leaving.
  owner->setResourceCap(gold, 500);
  owner->setResourceCount(gold, 800);
  EXPECT_TRUE(run(*join(6, "Pines", 13000001, true)));
  // 800 - min(1000, cap 500) = 300.
  EXPECT_EQ(owner->getResourceCount(gold), 300);
  // Not created: role 1, and badge id 0 leaves no badge. The id moves straight from 6 to 7, with
  // no leave event.
  EXPECT_TRUE(run(*join(7, "Elms", 0, false)));
  EXPECT_EQ(owner->getAllianceRole(), 1);
  EXPECT_EQ(owner->getAllianceBadge(), nullptr);
  EXPECT_EQ(owner->getAllianceId()->getLowerInt(), 7);
  takeLog();

  // Another alliance's leave, settings or role change nothing (the leave still tells).
  auto leaveOther = withAlliance<LogicLeaveAllianceCommand>(8, [](ByteStream&) {});
  EXPECT_TRUE(run(*leaveOther));
  EXPECT_TRUE(owner->isInAlliance());
  EXPECT_EQ(takeLog(), std::vector<std::string>{"allianceStreamChanged"});
  auto roleOther = withAlliance<LogicChangeAllianceRoleCommand>(8, [](ByteStream& s) { s.writeInt(4); });
  EXPECT_TRUE(run(*roleOther));
  EXPECT_EQ(owner->getAllianceRole(), 1);

  // Badge 13000001 is the Pine row; this command is reused after leaving.
  auto settings = withAlliance<LogicAllianceSettingsChangedCommand>(
      7, [](ByteStream& s) { s.writeInt(13000001); });
  EXPECT_TRUE(run(*settings));
  EXPECT_EQ(owner->getAllianceBadge()->getGlobalID(), 13000001);
  auto role = withAlliance<LogicChangeAllianceRoleCommand>(7, [](ByteStream& s) { s.writeInt(4); });
  EXPECT_TRUE(run(*role));
  EXPECT_EQ(owner->getAllianceRole(), 4);

  auto leave = withAlliance<LogicLeaveAllianceCommand>(7, [](ByteStream&) {});
  takeLog();
  EXPECT_TRUE(run(*leave));
  EXPECT_FALSE(owner->isInAlliance());
  EXPECT_EQ(owner->getAllianceName(), nullptr);
  // Leaving clears the membership and the name but keeps the role value set before.
  EXPECT_EQ(owner->getAllianceRole(), 4);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"changeAllianceLeft", "allianceStreamChanged"}));
  // Outside an alliance, settings change nothing and succeed.
  EXPECT_TRUE(run(*settings));
  EXPECT_EQ(owner->getAllianceBadge(), nullptr);
}

TEST_F(ServerCommandsTest, NameAndDiamonds) {
  // Rename also marks the name as user-set.
  auto rename = decoded<LogicChangeAvatarNameCommand>([](ByteStream& s) {
    String name("Ada");
    s.writeString(&name);
  });
  EXPECT_TRUE(run(*rename));
  EXPECT_STREQ(owner->getName()->c_str(), "Ada");
  EXPECT_TRUE(owner->getNameSetByUser());

  owner->setFreeDiamonds(3);
  // Not free, 50 diamonds, no message: 10 + 50 = 60 total, and the free count stays 3. Nothing is
  // logged.
  auto bought = decoded<LogicDiamondsAddedCommand>([](ByteStream& s) {
    s.writeBoolean(false);
    s.writeInt(50);
    s.writeString(nullptr);
  });
  takeLog();
  EXPECT_TRUE(run(*bought));
  EXPECT_EQ(owner->getDiamonds(), 60);
  EXPECT_EQ(owner->getFreeDiamonds(), 3);
  EXPECT_TRUE(takeLog().empty());
  // Free, -5, with a message: 60 - 5 = 55 total and 3 - 5 = -2 free. Neither count is clamped at
  // zero, and only this variant logs the confirmation.
  auto gift = decoded<LogicDiamondsAddedCommand>([](ByteStream& s) {
    s.writeBoolean(true);
    s.writeInt(-5);
    String text("sorry");
    s.writeString(&text);
  });
  EXPECT_TRUE(run(*gift));
  EXPECT_EQ(owner->getDiamonds(), 55);
  EXPECT_EQ(owner->getFreeDiamonds(), -2);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"gemBuyConfirmation"});
}

// The first camp holds one giant; the second holds an archer and a giant. Only the first camp has
// an object listener, so its single unitDonated event shows where the giant came from.
TEST_F(ServerCommandsTest, DonatingTakesFromTheFirstCampHoldingTheKind) {
  LogicUnitStorageComponent* first = build(test::kArmyCampId, 5, 5)->getUnitStorageComponent();
  LogicUnitStorageComponent* second = build(test::kArmyCampId, 10, 5)->getUnitStorageComponent();
  std::vector<std::string> events;
  first->getParent()->setListener(new test::ArmyObjectListener(&events));
  first->addUnit(giant);
  second->addUnit(archer);
  second->addUnit(giant);
  owner->setUnitCount(giant, 2);
  owner->setUnitCount(archer, 1);
  LogicDonateAllianceUnitCommand donate;
  // 9 is the value both listeners report back.
  donate.setData(9, giant);
  EXPECT_TRUE(run(donate));
  EXPECT_EQ(owner->getUnitCount(giant), 1);
  // Donating also raises the owner's experience, here to 5.
  EXPECT_EQ(owner->getExpPoints(), 5);
  EXPECT_EQ(first->getUnitCountByData(giant), 0);
  EXPECT_EQ(second->getUnitCountByData(giant), 1);
  EXPECT_EQ(events, std::vector<std::string>{"unitDonated"});
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"changeUnitDonated 9", "allianceUnitDonated 9"}));

  // In an attack the count falls but no camp gives a unit up.
  level->setState(LogicLevelMode::kStateAttack);
  level->setVisitorAvatar(nullptr);
  LogicDonateAllianceUnitCommand inAttack;
  inAttack.setData(1, archer);
  EXPECT_TRUE(run(inAttack));  // no player avatar in attack without visitor: nothing, true
  EXPECT_EQ(owner->getUnitCount(archer), 1);
  level->setState(LogicLevelMode::kStateHome);
  // Back home the archer count drops from 1 to 0.
  EXPECT_TRUE(run(inAttack));
  EXPECT_EQ(owner->getUnitCount(archer), 0);
  takeLog();
  // With no archer left the change listener hears a failed donation with the same value 1, and the
  // command still returns true.
  EXPECT_TRUE(run(inAttack));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"changeUnitDonateFailed 1"});
}

TEST_F(ServerCommandsTest, ReceivedTroopsNeedOneFreePlace) {
  // The castle stands at level 0, so its bunker holds 10. Nine archers leave one free place.
  LogicBuilding* castle = build(test::kCastleId, 5, 5);
  std::vector<std::string> events;
  castle->setListener(new test::ArmyObjectListener(&events));
  owner->setAllianceCastleLevel(0);
  for (int32_t i = 0; i < 9; ++i) owner->addAllianceUnit(archer);
  LogicAllianceUnitReceivedCommand received;
  received.setData(new String("Bo"), giant);
  // One free place takes a giant of five; the castle's bunker (10) holds what fits of it.
  EXPECT_TRUE(run(received));
  EXPECT_EQ(owner->getAllianceUnitCount(giant), 1);
  // 10 - 9 - 5 (the giant's housing) = -4. The giant is counted even though it overflows.
  EXPECT_EQ(owner->getAllianceCastleFreeCapacity(), -4);
  EXPECT_EQ(castle->getBunkerComponent()->getUnitCountByData(archer), 9);
  EXPECT_EQ(events, std::vector<std::string>{"unitAdded"});
  EXPECT_EQ(takeLog(), std::vector<std::string>{"allianceUnitReceived Bo"});
  // With no free place the same command is refused.
  EXPECT_FALSE(run(received));
  // A sender without a name is an empty name; a missing unit is refused.
  owner->setAllianceCastleLevel(1);
  LogicAllianceUnitReceivedCommand anonymous;
  anonymous.setData(nullptr, archer);
  EXPECT_TRUE(run(anonymous));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"allianceUnitReceived "});
  anonymous.setData(nullptr, nullptr);
  EXPECT_FALSE(run(anonymous));
}

// No setOwner call, so the level has no home owner. The diamonds and join commands fail, but the
// donation still returns true.
TEST_F(ArmyTest, ServerCommandsWithoutAPlayer) {
  LogicDiamondsAddedCommand diamonds;
  EXPECT_FALSE(diamonds.execute(level.get()));
  LogicDonateAllianceUnitCommand donate;
  donate.setData(1, archer);
  EXPECT_TRUE(donate.execute(level.get()));
  std::unique_ptr<LogicJoinAllianceCommand> command = join(1, "X", 0, false);
  EXPECT_FALSE(command->execute(level.get()));
}

}  // namespace
}  // namespace ostrel

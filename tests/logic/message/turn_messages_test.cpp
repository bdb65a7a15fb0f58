// The messages that carry commands (a client turn, a server command, the alliance join and
// leave answers) and the command storage that collects executed commands for the next turn:
// what a decoded turn holds, who owns the commands on the way from the storage to the wire,
// and which command types are the server's. The golden bytes of the turn messages are in
// home_messages_test.cpp's table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_factory.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/command_storage.h"
#include "logic/message/home_messages.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::MessagePtr;
using test::Wire;

// A command whose release is counted, so that a test sees who released it and how often.
class CountedCommand : public LogicEndCombatCommand {
 public:
  explicit CountedCommand(int32_t* released, int32_t subTick = 0) : m_released(released) {
    setExecuteSubTick(subTick);
  }
  void destruct() override {
    ++*m_released;
    LogicEndCombatCommand::destruct();
  }

 private:
  int32_t* m_released;
};

class TurnMessageTest : public test::DataTest {};

// A count of 0 or -1 gives an empty list, never a null one; the commands come back in order
// with their sub-ticks.
TEST_F(TurnMessageTest, DecodedTurnAlwaysHasAList) {
  for (int32_t count : {0, -1}) {
    SCOPED_TRACE(count);
    MessagePtr m = test::decodeAs(EndClientTurnMessage::kMessageType, Wire().i(120).i(5).i(count));
    for (auto& w : takeWarnings()) ADD_FAILURE() << w;
    ASSERT_TRUE(m);
    auto* turn = test::as<EndClientTurnMessage>(m);
    EXPECT_EQ(turn->getSubTick(), 120);
    EXPECT_EQ(turn->getChecksum(), 5);
    ASSERT_NE(turn->getCommands(), nullptr);
    EXPECT_EQ(turn->getCommands()->size(), 0);
  }

  MessagePtr m = test::decodeAs(EndClientTurnMessage::kMessageType,
                                Wire().i(60).i(9).i(2).i(602).i(3).i(603).i(59));
  ASSERT_TRUE(m);
  const LogicArrayList<LogicCommand*>* commands = test::as<EndClientTurnMessage>(m)->getCommands();
  ASSERT_EQ(commands->size(), 2);
  EXPECT_EQ(commands->get(0)->getCommandType(), LogicEndAttackPreparationCommand::kType);
  EXPECT_EQ(commands->get(0)->getExecuteSubTick(), 3);
  EXPECT_EQ(commands->get(1)->getCommandType(), LogicEndCombatCommand::kType);
  EXPECT_EQ(commands->get(1)->getExecuteSubTick(), 59);
}

// The road of a turn: the storage hands its list to the message, which releases every command
// once; the storage's next list holds only the commands executed afterwards.
TEST_F(TurnMessageTest, TurnFromTheStorageOwnsItsCommands) {
  int32_t released = 0;
  CommandStorage storage;
  storage.commandExecuted(new CountedCommand(&released, 10));
  storage.commandExecuted(new CountedCommand(&released, 20));

  MessagePtr turn(new EndClientTurnMessage());
  auto* message = static_cast<EndClientTurnMessage*>(turn.get());
  message->setCommands(storage.takeCommands());
  message->setSubTick(60);
  storage.commandExecuted(new CountedCommand(&released, 70));
  EXPECT_EQ(test::encodeBody(*message), Bytes(Wire().i(60).i(0).i(2).i(603).i(10).i(603).i(20)));
  turn.reset();
  EXPECT_EQ(released, 2);

  std::unique_ptr<LogicArrayList<LogicCommand*>> next(storage.takeCommands());
  ASSERT_EQ(next->size(), 1);
  EXPECT_EQ(next->get(0)->getExecuteSubTick(), 70);
  LogicCommandManager::releaseAll(next.get());
  EXPECT_EQ(released, 3);
}

TEST_F(TurnMessageTest, StorageKeepsExecutionOrderAndReleasesOnce) {
  int32_t released = 0;
  {
    CommandStorage storage;
    for (int32_t n = 1; n <= 3; ++n) storage.commandExecuted(new CountedCommand(&released, n));
    storage.commandExecuted(nullptr);
    std::unique_ptr<LogicArrayList<LogicCommand*>> first(storage.takeCommands());
    ASSERT_EQ(first->size(), 3);
    for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(first->get(n)->getExecuteSubTick(), n + 1);
    std::unique_ptr<LogicArrayList<LogicCommand*>> second(storage.takeCommands());
    EXPECT_EQ(second->size(), 0);
    LogicCommandManager::releaseAll(first.get());
    EXPECT_EQ(released, 3);

    // destruct releases the five stored commands and leaves no list; the delete frees
    // nothing more, and a late command is released, not stored.
    for (int32_t n = 0; n < 5; ++n) storage.commandExecuted(new CountedCommand(&released));
    storage.destruct();
    EXPECT_EQ(released, 8);
    EXPECT_EQ(storage.getCommandCount(), 0);
    storage.commandExecuted(new CountedCommand(&released));
    EXPECT_EQ(released, 9);
    std::unique_ptr<LogicArrayList<LogicCommand*>> late(storage.takeCommands());
    EXPECT_EQ(late->size(), 0);
    storage.destruct();
  }
  EXPECT_EQ(released, 9);
}

// Command lists are kept for the next turn: a kept list comes back empty (its commands
// released once, null ones skipped) with room for the count asked, a turn decoded after a
// released one holds only its own commands, and no list larger than the kept size comes back.
TEST_F(TurnMessageTest, ReleasedCommandListsComeBackEmpty) {
  int32_t released = 0;
  LogicArrayList<LogicCommand*>* list = LogicCommandManager::newCommandList(3);
  list->add(new CountedCommand(&released, 1));
  list->add(nullptr);
  list->add(new CountedCommand(&released, 2));
  LogicCommandManager::releaseCommandList(list);
  LogicCommandManager::releaseCommandList(nullptr);
  EXPECT_EQ(released, 2);
  std::unique_ptr<LogicArrayList<LogicCommand*>> again(LogicCommandManager::newCommandList(40));
  EXPECT_EQ(again->size(), 0);
  EXPECT_GE(again->getCapacity(), 40);
  again.reset();

  const std::vector<std::vector<int32_t>> turns = {
      {60, 9, 3, 602, 1, 603, 2, 603, 3}, {120, 9, 1, 603, 4}, {180, 9, 0}};
  for (const std::vector<int32_t>& ints : turns) {
    Wire wire;
    for (int32_t value : ints) wire.i(value);
    MessagePtr m = test::decodeAs(EndClientTurnMessage::kMessageType, wire);
    ASSERT_TRUE(m);
    const LogicArrayList<LogicCommand*>* commands =
        test::as<EndClientTurnMessage>(m)->getCommands();
    ASSERT_EQ(commands->size(), ints[2]);
    for (int32_t i = 0; i < commands->size(); ++i) {
      EXPECT_EQ(commands->get(i)->getCommandType(), ints[3 + 2 * i]);
      EXPECT_EQ(commands->get(i)->getExecuteSubTick(), ints[4 + 2 * i]);
    }
  }

  LogicCommandManager::releaseCommandList(
      LogicCommandManager::newCommandList(LogicCommandManager::kMaxSpareCapacity + 1));
  std::vector<LogicArrayList<LogicCommand*>*> lists;
  for (int n = 0; n <= LogicCommandManager::kSpareCommandLists; ++n) {
    lists.push_back(LogicCommandManager::newCommandList(0));
    EXPECT_EQ(lists.back()->size(), 0);
    EXPECT_LE(lists.back()->getCapacity(), LogicCommandManager::kMaxSpareCapacity);
  }
  for (LogicArrayList<LogicCommand*>* kept : lists) LogicCommandManager::releaseCommandList(kept);
}

// Offline, nothing is sent: each executed command is released at once.
TEST_F(TurnMessageTest, OfflineStorageReleasesEachCommand) {
  int32_t released = 0;
  CommandStorage storage(true);
  storage.commandExecuted(new CountedCommand(&released));
  storage.commandExecuted(new CountedCommand(&released));
  EXPECT_EQ(released, 2);
  std::unique_ptr<LogicArrayList<LogicCommand*>> taken(storage.takeCommands());
  EXPECT_EQ(taken->size(), 0);
}

// The command manager owns its listener: installing a storage and destroying the manager
// releases the stored commands with it.
TEST_F(TurnMessageTest, CommandManagerReleasesItsStorage) {
  int32_t released = 0;
  auto* storage = new CommandStorage();
  {
    LogicCommandManager manager(nullptr);
    manager.setListener(storage);
    storage->commandExecuted(new CountedCommand(&released));
  }
  EXPECT_EQ(released, 1);
}

// A second decode releases the command of the first; a removed command belongs to the caller
// and the message's destruct leaves it alone (AddressSanitizer watches both).
TEST_F(TurnMessageTest, ServerCommandDecodeAndRemove) {
  MessagePtr m =
      test::decodeAs(AvailableServerCommandMessage::kMessageType, Wire().i(603).i(7).i(602).i(8));
  ASSERT_TRUE(m);
  auto* message = test::as<AvailableServerCommandMessage>(m);
  EXPECT_EQ(message->getCommand()->getCommandType(), 603);
  message->decode();
  ASSERT_FALSE(message->hasDecodeFailed());
  EXPECT_EQ(message->getCommand()->getCommandType(), 602);
  EXPECT_EQ(message->getCommand()->getExecuteSubTick(), 8);

  LogicCommand* taken = message->removeCommand();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(message->removeCommand(), nullptr);
  message->destruct();
  message->destruct();
  EXPECT_EQ(taken->getExecuteSubTick(), 8);
  LogicCommand::release(taken);
}

TEST(CommandFactoryTest, ServerCommandTypesAreOneToEight) {
  const struct {
    int32_t type;
    bool server;
  } cases[] = {{0, false},  {1, true},    {2, true},    {8, true},    {9, false},
               {-1, false}, {500, false}, {603, false}, {1000, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(LogicCommandFactory::isServerCommandType(c.type), c.server) << c.type;
  }
}

// The join and leave answers carry their server command in the command's own form, with no
// type id in front.
TEST_F(TurnMessageTest, AllianceAnswersWriteTheCommandWithoutItsType) {
  AllianceJoinOkMessage join;
  LogicCommand* command = new LogicEndCombatCommand();
  command->setExecuteSubTick(33);
  join.setCommand(command);
  EXPECT_EQ(test::encodeBody(join), Bytes(Wire().i(33)));
  join.destruct();
  join.destruct();

  AllianceLeaveOkMessage leave;
  takeWarnings();
  EXPECT_EQ(test::encodeBody(leave), Bytes{});
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"AllianceLeaveOkMessage without a command: nothing written"});
  leave.destruct();
}

// Decoding makes the command of the message's own type: join 1, leave 2. The bodies of their
// wire form decode (id, name, badge, founder flag, command id, sub-tick for the join; id,
// command id, sub-tick for the leave) and encode back to the same bytes.
TEST_F(TurnMessageTest, AllianceAnswersDecodeTheirOwnCommandType) {
  const struct {
    int32_t messageType;
    int32_t commandType;
    Bytes body;
  } cases[] = {
      {AllianceJoinOkMessage::kMessageType, AllianceJoinOkMessage::kCommandType,
       Wire().i(0).i(7).s("Ally").i(0).raw({1}).i(3).i(9)},
      {AllianceLeaveOkMessage::kMessageType, AllianceLeaveOkMessage::kCommandType,
       Wire().i(0).i(7).i(3).i(9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messageType);
    ASSERT_TRUE(LogicCommandFactory::isServerCommandType(c.commandType));
    MessagePtr m = test::decodeAs(c.messageType, c.body);
    ASSERT_TRUE(m);
    EXPECT_EQ(test::reencodeBody(*m), c.body);
    // Cut short, the body is dropped.
    EXPECT_FALSE(test::decodeAs(c.messageType, Bytes(c.body.begin(), c.body.end() - 1)));
  }
  EXPECT_EQ(AllianceJoinOkMessage().getServiceGroup(), 10);
  EXPECT_EQ(AllianceLeaveOkMessage().getServiceGroup(), 10);
}

}  // namespace
}  // namespace ostrel

// The command queue: which kinds run in which state, execution order and stamping, the
// listener hand-over, and command lists on the wire, including hostile bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

// A command of any type id whose execution the test decides; it logs execution and release.
class ScriptedCommand : public LogicCommand {
 public:
  ScriptedCommand(int32_t type, bool accept, std::vector<std::string>* log, std::string name)
      : m_type(type), m_accept(accept), m_log(log), m_name(std::move(name)) {}
  bool execute(LogicLevel*) override {
    m_log->push_back("execute " + m_name);
    return m_accept;
  }
  int32_t getCommandType() const override { return m_type; }
  void destruct() override {
    m_log->push_back("destroy " + m_name);
    LogicCommand::destruct();
  }

 private:
  int32_t m_type;
  bool m_accept;
  std::vector<std::string>* m_log;
  std::string m_name;
};

class RecordingListener : public LogicCommandManagerListener {
 public:
  explicit RecordingListener(std::vector<std::string>* log) : m_log(log) {}
  void commandExecuted(LogicCommand* command) override {
    m_log->push_back("executed " + std::to_string(command->getCommandType()) + " at " +
                     std::to_string(command->getExecuteSubTick()));
    LogicCommandManagerListener::commandExecuted(command);
  }

 private:
  std::vector<std::string>* m_log;
};

class CommandManagerTest : public test::WarningLogTest {
 protected:
  LogicLevel level;
  LogicCommandManager manager{&level};
  std::vector<std::string> log;
};

TEST_F(CommandManagerTest, StateMatrix) {
  // Home commands only at home, attack commands only in attack, server commands anywhere but
  // a visit. A refusal is a warning (never the end of the game) and destroys the command.
  const struct {
    int32_t state;
    bool home, attack, server;
    const char* warning;  // for the refused kinds
  } cases[] = {
      {LogicLevelMode::kStateHome, true, false, true, nullptr},
      {LogicLevelMode::kStateAttack, false, true, true, nullptr},
      {LogicLevelMode::kStateDefend, false, false, true, nullptr},
      {LogicLevelMode::kStateVisit, false, false, false, nullptr},
  };
  const int32_t kinds[] = {500, 599, 600, 699, 1, 8};
  for (const auto& c : cases) {
    level.setState(c.state);
    for (int32_t type : kinds) {
      SCOPED_TRACE(std::to_string(c.state) + " / " + std::to_string(type));
      ScriptedCommand command(type, true, &log, "c");
      const bool expected = type >= 600 ? c.attack : type >= 500 ? c.home : c.server;
      EXPECT_EQ(manager.isCommandAllowedInCurrentState(&command), expected);
      std::vector<std::string> warnings = takeWarnings();
      if (expected) {
        EXPECT_TRUE(warnings.empty());
      } else {
        ASSERT_EQ(warnings.size(), 1u);
        const char* text = type >= 600 && c.state != LogicLevelMode::kStateAttack
                               ? "Execute command failed! Command is only allowed in attack state."
                           : type >= 500 && type < 600
                               ? "Execute command failed! Command is only allowed in home state."
                               : "Execute command failed! Commands are not allowed in visit state.";
        EXPECT_EQ(warnings[0], text);
      }
    }
  }
}

TEST_F(CommandManagerTest, ExecutesInQueueOrderAtTheNextUpdateAndStampsItsSubTick) {
  level.setState(LogicLevelMode::kStateHome);
  manager.setListener(new RecordingListener(&log));
  for (int32_t i = 0; i < 5; ++i) level.getTime()->increaseSubTick();
  auto* first = new ScriptedCommand(500, true, &log, "a");
  first->setExecuteSubTick(1234);  // whatever it carries, it runs now
  manager.addCommand(first);
  manager.addCommand(new ScriptedCommand(501, false, &log, "b"));
  manager.addCommand(new ScriptedCommand(3, true, &log, "c"));
  manager.addCommand(new ScriptedCommand(600, true, &log, "d"));  // attack command at home
  manager.addCommand(nullptr);
  EXPECT_EQ(manager.getCommandCount(), 4);
  manager.executeCommands();
  EXPECT_EQ(manager.getCommandCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"execute a", "executed 500 at 5", "destroy a",
                                           "execute b", "destroy b", "execute c",
                                           "executed 3 at 5", "destroy c", "destroy d"}));
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "Execute command failed! Command is only allowed in attack state."});
}

TEST_F(CommandManagerTest, VisitStateDestroysOnAddAndDestructReleasesTheQueue) {
  level.setState(LogicLevelMode::kStateVisit);
  manager.addCommand(new ScriptedCommand(1, true, &log, "v"));
  EXPECT_EQ(manager.getCommandCount(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"destroy v"});
  log.clear();
  level.setState(LogicLevelMode::kStateHome);
  manager.addCommand(new ScriptedCommand(1, true, &log, "x"));
  manager.addCommand(new ScriptedCommand(2, true, &log, "y"));
  manager.destruct();
  EXPECT_EQ(log, (std::vector<std::string>{"destroy x", "destroy y"}));
}

TEST(CommandFactoryTest, CreatesTheKnownTypesOnly) {
  for (int32_t type : {LogicEndAttackPreparationCommand::kType, LogicEndCombatCommand::kType}) {
    std::unique_ptr<LogicCommand> command(LogicCommandFactory::createCommand(type));
    ASSERT_NE(command, nullptr) << type;
    EXPECT_EQ(command->getCommandType(), type);
    EXPECT_EQ(command->getExecuteSubTick(), -1);
    EXPECT_TRUE(command->isAttackCommand());
    EXPECT_FALSE(command->isHomeCommand());
  }
  for (int32_t type : {0, 9, 499, 523, 599, 604, 1000, -1}) {
    EXPECT_EQ(LogicCommandFactory::createCommand(type), nullptr) << type;
  }
}

// The factory's table: every row makes a command of its own type id, and a row marked as
// sub-tick only really has that wire form (the list decode reads such a command without its
// virtual decode, so a wrong mark would misread every later command of a turn).
TEST(CommandFactoryTest, EveryRowMakesItsTypeAndItsShortFormIsTheCommandsOwn) {
  int32_t rows = 0;
  for (int32_t type = -2; type < 1100; ++type) {
    const LogicCommandFactory::Kind* kind = LogicCommandFactory::findKind(type);
    LogicCommand* command = LogicCommandFactory::createCommand(type);
    ASSERT_EQ(command != nullptr, kind != nullptr) << type;
    if (command == nullptr) continue;
    ++rows;
    EXPECT_EQ(command->getCommandType(), type);
    EXPECT_EQ(command->getExecuteSubTick(), -1) << type;
    if (kind->subTickOnly) {
      command->setExecuteSubTick(4321);
      ByteStream stream;
      LogicCommandManager::encodeCommand(stream, command);
      EXPECT_EQ(stream.getLength(), 8) << type;
      stream.writeInt(77);  // what follows the command must stay unread
      stream.resetOffset();
      LogicCommand* copy = LogicCommandManager::decodeCommand(stream);
      ASSERT_NE(copy, nullptr) << type;
      EXPECT_EQ(copy->getCommandType(), type);
      EXPECT_EQ(copy->getExecuteSubTick(), 4321);
      EXPECT_EQ(stream.readInt(), 77) << type;
      LogicCommand::release(copy);
    }
    LogicCommand::release(command);
  }
  EXPECT_EQ(rows, 35);
  EXPECT_TRUE(LogicCommandFactory::findKind(LogicEndCombatCommand::kType)->subTickOnly);
  EXPECT_FALSE(LogicCommandFactory::findKind(LogicPlaceAttackerCommand::kType)->subTickOnly);
}

// Every command type that exists, with a sub-tick, round-trips singly and as one list.
TEST_F(CommandManagerTest, EveryCommandTypeRoundTripsSinglyAndAsAList) {
  const int32_t types[] = {LogicEndAttackPreparationCommand::kType, LogicEndCombatCommand::kType};
  LogicArrayList<LogicCommand*> list;
  int32_t subTick = 7;
  for (int32_t type : types) {
    LogicCommand* command = LogicCommandFactory::createCommand(type);
    command->setExecuteSubTick(subTick++);
    ByteStream stream;
    LogicCommandManager::encodeCommand(stream, command);
    EXPECT_EQ(stream.getLength(), 8);
    stream.resetOffset();
    std::unique_ptr<LogicCommand> copy(LogicCommandManager::decodeCommand(stream));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCommandType(), type);
    EXPECT_EQ(copy->getExecuteSubTick(), command->getExecuteSubTick());
    list.add(command);
  }
  level.setState(LogicLevelMode::kStateAttack);
  for (int32_t i = 0; i < list.size(); ++i) manager.addCommand(list.get(i));
  ByteStream stream;
  stream.writeInt(99);  // an encoder's checksum is left as it was by the list
  const int32_t before = stream.getCheckSum();
  manager.encode(stream);
  EXPECT_EQ(stream.getCheckSum(), before);
  stream.setOffset(4);
  LogicCommandManager other(&level);
  other.addCommand(new ScriptedCommand(1, true, &log, "replaced"));
  ASSERT_TRUE(other.decode(stream));
  EXPECT_EQ(log, std::vector<std::string>{"destroy replaced"});
  ASSERT_EQ(other.getCommandCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(other.getCommand(i)->getCommandType(), types[i]);
    EXPECT_EQ(other.getCommand(i)->getExecuteSubTick(), 7 + i);
  }
  // An empty queue is the single int 0, and decoding it empties the queue.
  LogicCommandManager empty(&level);
  ByteStream zero;
  empty.encode(zero);
  EXPECT_EQ(zero.getLength(), 4);
  zero.resetOffset();
  EXPECT_TRUE(other.decode(zero));
  EXPECT_EQ(other.getCommandCount(), 0);
}

// Server bytes: every malformed list fails cleanly, queues nothing and leaks nothing.
TEST_F(CommandManagerTest, MalformedCommandListsFailCleanly) {
  const struct {
    const char* name;
    std::vector<int32_t> ints;
    const char* warning;
  } cases[] = {
      {"unknown type", {1, 4242, 0}, "LogicCommandManager::decodeCommand() - Unknown command type: 4242"},
      {"debug type", {1, 1000, 0}, "Decode command failed - Debug command is not allowed when debug is off."},
      {"negative count", {-1, 603, 0}, "LogicCommandManager::decode() - invalid command count -1"},
      {"count beyond the bytes", {3, 603, 0, 602, 0}, "LogicCommandManager::decode() - invalid command count 3"},
      {"huge count", {2147483647}, "LogicCommandManager::decode() - invalid command count 2147483647"},
      {"second command unknown", {2, 603, 5, 77, 0}, "LogicCommandManager::decodeCommand() - Unknown command type: 77"},
  };
  level.setState(LogicLevelMode::kStateAttack);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream stream;
    for (int32_t value : c.ints) stream.writeInt(value);
    stream.resetOffset();
    EXPECT_FALSE(manager.decode(stream));
    EXPECT_TRUE(stream.hasReadError());
    EXPECT_EQ(manager.getCommandCount(), 0);
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{c.warning});
  }
  // A body cut short: no warning of its own, the stream's read error, nothing returned.
  ByteStream cut;
  cut.writeInt(603);
  cut.writeShort(0);
  cut.resetOffset();
  EXPECT_EQ(LogicCommandManager::decodeCommand(cut), nullptr);
  EXPECT_TRUE(cut.hasReadError());
  // Fewer than eight bytes: a type id alone is still read and named when unknown, and a type
  // id cut short fails without a warning.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> warnings;
  } shortCases[] = {
      {"unknown type alone", {0, 0, 0x10, 0x92}, {"LogicCommandManager::decodeCommand() - Unknown command type: 4242"}},
      {"known type, three bytes of sub-tick", {0, 0, 2, 0x5B, 0, 0, 0}, {}},
      {"two bytes", {0, 0}, {}},
      {"nothing", {}, {}},
  };
  for (const auto& c : shortCases) {
    SCOPED_TRACE(c.name);
    ByteStream stream;
    auto* body = new uint8_t[c.bytes.size() + 1];
    std::copy(c.bytes.begin(), c.bytes.end(), body);
    stream.setByteArray(body, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(LogicCommandManager::decodeCommand(stream), nullptr);
    EXPECT_TRUE(stream.hasReadError());
    EXPECT_EQ(takeWarnings(), c.warnings);
  }
  // A command nested deeper than the limit is refused before anything is read.
  ByteStream deep;
  deep.writeInt(603);
  deep.writeInt(0);
  deep.resetOffset();
  EXPECT_EQ(LogicCommandManager::decodeCommand(deep, LogicCommandManager::kMaxNesting + 1),
            nullptr);
  EXPECT_EQ(deep.getOffset(), 0);
  EXPECT_TRUE(deep.hasReadError());
  ByteStream limit;
  limit.writeInt(603);
  limit.writeInt(0);
  limit.resetOffset();
  std::unique_ptr<LogicCommand> ok(
      LogicCommandManager::decodeCommand(limit, LogicCommandManager::kMaxNesting));
  EXPECT_NE(ok, nullptr);
  takeWarnings();
}

}  // namespace
}  // namespace ostrel

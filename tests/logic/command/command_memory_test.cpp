// Command objects' recycled memory: a block taken back from a released command serves a new
// command of any class of its size without the two overlapping, commands larger than the
// recycled sizes still work, and blocks released on another thread (whose free list is given
// back when the thread ends) are neither lost nor freed twice. Messages recycle theirs the same
// way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command.h"
#include "logic/message/home_messages.h"

namespace ostrel {
namespace {

// A command with a payload of Bytes bytes, filled with its own pattern, so that two commands
// sharing memory, or one written past its block, shows as a changed pattern.
template <size_t Bytes>
class PayloadCommand : public LogicCommand {
 public:
  explicit PayloadCommand(uint8_t pattern) : m_pattern(pattern) {
    std::memset(m_payload, pattern, Bytes);
  }
  bool execute(LogicLevel*) override { return true; }
  int32_t getCommandType() const override { return 602; }
  bool intact() const {
    return std::all_of(m_payload, m_payload + Bytes, [&](uint8_t b) { return b == m_pattern; });
  }

 private:
  uint8_t m_pattern;
  uint8_t m_payload[Bytes];
};

struct Made {
  LogicCommand* command;
  bool (*intact)(const LogicCommand*);
};

template <size_t Bytes>
Made make(uint8_t pattern) {
  return {new PayloadCommand<Bytes>(pattern), [](const LogicCommand* c) {
            return static_cast<const PayloadCommand<Bytes>*>(c)->intact();
          }};
}

// Commands of several sizes (one past the largest recycled size), made and released in
// rounds, the releases interleaved, so that each size's blocks come back to other commands.
std::vector<Made> makeRound(int round) {
  std::vector<Made> made;
  for (int i = 0; i < 40; ++i) {
    const auto pattern = static_cast<uint8_t>(round * 40 + i + 1);
    switch (i % 5) {
      case 0: made.push_back(make<1>(pattern)); break;
      case 1: made.push_back(make<24>(pattern)); break;
      case 2: made.push_back(make<100>(pattern)); break;
      case 3: made.push_back(make<230>(pattern)); break;
      default: made.push_back(make<400>(pattern)); break;
    }
  }
  return made;
}

TEST(CommandMemory, RecycledBlocksServeNewCommandsOfEverySizeWithoutOverlap) {
  std::vector<Made> live;
  for (int round = 0; round < 6; ++round) {
    for (Made& m : makeRound(round)) live.push_back(m);
    // Release every other command, oldest first, so the free lists get blocks back while
    // neighbours stay alive; every survivor must still hold its own pattern.
    std::vector<Made> kept;
    for (size_t i = 0; i < live.size(); ++i) {
      if (i % 2 == 0) {
        LogicCommand::release(live[i].command);
      } else {
        kept.push_back(live[i]);
      }
    }
    live = kept;
    for (const Made& m : live) ASSERT_TRUE(m.intact(m.command)) << "round " << round;
  }
  // A recycled block is a fresh command: the base fields are back at their initial values.
  LogicCommand::release(new LogicEndCombatCommand());
  LogicCommand* fresh = new LogicEndCombatCommand();
  EXPECT_EQ(fresh->getExecuteSubTick(), -1);
  EXPECT_EQ(fresh->getDecodeNesting(), 0);
  LogicCommand::release(fresh);
  for (const Made& m : live) LogicCommand::release(m.command);
}

TEST(CommandMemory, CommandsReleasedOnAnotherThreadAreReusedAndGivenBack) {
  // Made here, released on a worker that then makes commands of its own from the blocks it
  // took back; those come back here for release, and the worker ends with a full free list.
  std::vector<Made> here = makeRound(0);
  std::vector<Made> there;
  std::thread worker([&] {
    for (Made& m : here) LogicCommand::release(m.command);
    for (int round = 1; round < 4; ++round) {
      std::vector<Made> made = makeRound(round);
      for (size_t i = 0; i < made.size(); ++i) {
        if (round == 3) {
          there.push_back(made[i]);
        } else {
          LogicCommand::release(made[i].command);
        }
      }
    }
  });
  worker.join();
  for (const Made& m : there) {
    EXPECT_TRUE(m.intact(m.command));
    LogicCommand::release(m.command);
  }
}

// A message made in a released message's block starts empty, and messages made on one
// thread and released on another keep their own fields throughout.
TEST(CommandMemory, MessagesAreFreshInRecycledBlocksOnAnyThread) {
  auto* used = new EndClientTurnMessage();
  used->setSubTick(77);
  used->setChecksum(5);
  used->encode();
  used->destruct();
  delete used;
  auto* fresh = new EndClientTurnMessage();
  EXPECT_EQ(fresh->getSubTick(), 0);
  EXPECT_EQ(fresh->getChecksum(), 0);
  EXPECT_EQ(fresh->getCommands(), nullptr);
  ASSERT_NE(fresh->getByteStream(), nullptr);
  EXPECT_EQ(fresh->getEncodingLength(), 0);
  delete fresh;

  const auto makeTurns = [](int32_t first) {
    std::vector<EndClientTurnMessage*> turns;
    for (int32_t n = 0; n < 80; ++n) {
      turns.push_back(new EndClientTurnMessage());
      turns.back()->setSubTick(first + n);
    }
    return turns;
  };
  std::vector<EndClientTurnMessage*> here = makeTurns(0);
  std::vector<EndClientTurnMessage*> there;
  std::thread worker([&] {
    for (EndClientTurnMessage* turn : here) delete turn;
    for (int32_t round = 1; round <= 3; ++round) {
      for (EndClientTurnMessage* turn : makeTurns(round * 100)) {
        EXPECT_EQ(turn->getChecksum(), 0);
        if (round == 3) {
          there.push_back(turn);
        } else {
          delete turn;
        }
      }
    }
  });
  worker.join();
  for (size_t n = 0; n < there.size(); ++n) {
    EXPECT_EQ(there[n]->getSubTick(), 300 + static_cast<int32_t>(n));
    delete there[n];
  }
}

}  // namespace
}  // namespace ostrel

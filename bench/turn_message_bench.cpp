// One client turn through the message layer: an EndClientTurnMessage with 20 commands encoded
// into its body, then that body decoded as a received message (made by the factory, the body
// handed over as the transport hands it, every command created by the command factory), then
// released. The baseline writes the same 43 ints with plain big-endian stores into a
// preallocated buffer and loads them back; baseline_alloc also makes and frees the objects a
// received turn would need with every object from the heap (message, stream, body, list, 20
// commands). Goal: at most 3x the plain baseline. Messages, commands and command lists recycle
// their memory, every int write through a ChecksumEncoder inlines the stream's store, and the
// command factory's table lets a sub-tick-only command decode behind one bounds test without a
// virtual call; measured about 10.4x the plain baseline on a loaded machine (11.9x before):
// the rest is the per-command virtual calls (type, encode, constructor, deleting destructor),
// the serial checksum of the encode and the body's heap block (docs/protocol.md, "The
// messages that carry commands"). The "turn_fields" group is the same turn of 20 commands that
// have fields of their own (a move and a training order, 103 ints), read and written through
// their field lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"

using namespace ostrel;

namespace {

constexpr int32_t kCommands = 20;

// The commands of a turn: the two sub-tick-only battle commands ("turn_message"), or two home
// commands with fields of their own, a move (x, y, id) and a training order (id, unit row,
// count), read and written through their field lists ("turn_fields").
enum class Turn { kSubTickOnly, kFields };

// subTick, checksum, count, then per command its type, its fields and its execute sub-tick.
constexpr int32_t intsOf(Turn turn) { return 3 + (turn == Turn::kFields ? 5 : 2) * kCommands; }

LogicCommand* MakeCommand(Turn turn, int32_t n) {
  if (turn == Turn::kFields) {
    if (n % 2 == 0) return new LogicMoveBuildingCommand(7 + n, n, 2 * n);
    return new LogicTrainUnitCommand(7 + n, nullptr, 1 + n % 5);
  }
  if (n % 2 == 0) return new LogicEndCombatCommand();
  return new LogicEndAttackPreparationCommand();
}

EndClientTurnMessage* MakeTurn(Turn kind) {
  auto* commands = new LogicArrayList<LogicCommand*>();
  for (int32_t n = 0; n < kCommands; ++n) {
    LogicCommand* command = MakeCommand(kind, n);
    command->setExecuteSubTick(100 + n);
    commands->add(command);
  }
  auto* turn = new EndClientTurnMessage();
  turn->setSubTick(120);
  turn->setChecksum(5);
  turn->setCommands(commands);
  return turn;
}

void Release(PelagonMessage* message) {
  message->destruct();
  delete message;
}

// The ints the turn writes, in wire order.
std::vector<int32_t> TurnInts(Turn turn) {
  std::vector<int32_t> ints = {120, 5, kCommands};
  for (int32_t n = 0; n < kCommands; ++n) {
    if (turn == Turn::kFields) {
      if (n % 2 == 0) {
        ints.insert(ints.end(), {LogicMoveBuildingCommand::kType, n, 2 * n, 7 + n});
      } else {
        ints.insert(ints.end(), {LogicTrainUnitCommand::kType, 7 + n, 0, 1 + n % 5});
      }
    } else {
      ints.push_back(n % 2 == 0 ? LogicEndCombatCommand::kType
                                : LogicEndAttackPreparationCommand::kType);
    }
    ints.push_back(100 + n);
  }
  return ints;
}

// Writes the ints to out as big-endian words, the plain work a turn's encoding has to do.
inline void WriteBigEndian(const std::vector<int32_t>& ints, uint8_t* out) {
  for (int32_t value : ints) {
    const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(value));
    std::memcpy(out, &be, 4);
    out += 4;
  }
}

template <Turn kTurn>
void BM_Baseline(benchmark::State& state) {
  const std::vector<int32_t> ints = TurnInts(kTurn);
  std::vector<uint8_t> buffer(static_cast<size_t>(intsOf(kTurn)) * 4);
  std::vector<int32_t> read(static_cast<size_t>(intsOf(kTurn)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ints.data());
    WriteBigEndian(ints, buffer.data());
    benchmark::ClobberMemory();
    const uint8_t* in = buffer.data();
    for (int32_t& value : read) {
      uint32_t be;
      std::memcpy(&be, in, 4);
      value = static_cast<int32_t>(__builtin_bswap32(be));
      in += 4;
    }
    benchmark::DoNotOptimize(read.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline<Turn::kSubTickOnly>)->Name("turn_message/baseline");
BENCHMARK(BM_Baseline<Turn::kFields>)->Name("turn_fields/baseline");

// The baseline plus the allocations a received turn cannot do without: the message, its stream
// and body buffers, the list's array and one object per command, each made and freed once. The
// ratio to it is the message layer's own cost.
struct PlainCommand {
  virtual ~PlainCommand() = default;
  int32_t type = 0;
  int32_t fields[3] = {};
  int32_t subTick = 0;
};

template <Turn kTurn>
void BM_BaselineAlloc(benchmark::State& state) {
  constexpr int32_t kFields = kTurn == Turn::kFields ? 3 : 0;
  const std::vector<int32_t> ints = TurnInts(kTurn);
  std::vector<uint8_t> buffer(static_cast<size_t>(intsOf(kTurn)) * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ints.data());
    WriteBigEndian(ints, buffer.data());
    benchmark::ClobberMemory();
    auto* body = new uint8_t[buffer.size()];
    std::memcpy(body, buffer.data(), buffer.size());
    auto* message = new int32_t[8];
    auto* stream = new int32_t[8];
    auto* list = new PlainCommand*[kCommands];
    const uint8_t* in = body + 12;
    for (int32_t n = 0; n < kCommands; ++n) {
      uint32_t be[2 + kFields];
      std::memcpy(be, in, sizeof(be));
      in += sizeof(be);
      list[n] = new PlainCommand();
      list[n]->type = static_cast<int32_t>(__builtin_bswap32(be[0]));
      for (int32_t f = 0; f < kFields; ++f) {
        list[n]->fields[f] = static_cast<int32_t>(__builtin_bswap32(be[1 + f]));
      }
      list[n]->subTick = static_cast<int32_t>(__builtin_bswap32(be[1 + kFields]));
    }
    benchmark::DoNotOptimize(list);
    benchmark::ClobberMemory();
    for (int32_t n = 0; n < kCommands; ++n) delete list[n];
    delete[] list;
    delete[] stream;
    delete[] message;
    delete[] body;
  }
}
BENCHMARK(BM_BaselineAlloc<Turn::kSubTickOnly>)->Name("turn_message/baseline_alloc");
BENCHMARK(BM_BaselineAlloc<Turn::kFields>)->Name("turn_fields/baseline_alloc");

template <Turn kTurn>
void BM_TurnMessage(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn(kTurn);
  const LogicVanticMessageFactory factory;
  int32_t decodedCommands = 0;
  for (auto _ : state) {
    // Encode: the turn writes its body into its own stream (reused, as a fresh message's
    // stream would be written once).
    ByteStream* stream = turn->getByteStream();
    stream->resetOffset();
    turn->encode();
    const int32_t length = turn->getEncodingLength();
    // Decode: as the transport does with a received body.
    auto* body = new uint8_t[static_cast<size_t>(length)];
    std::memcpy(body, stream->getByteArray(), static_cast<size_t>(length));
    PelagonMessage* received = factory.createMessageByType(EndClientTurnMessage::kMessageType);
    if (!decodeReceivedMessage(*received, body, length)) {
      Release(received);
      state.SkipWithError("the turn did not decode");
      break;
    }
    decodedCommands = static_cast<EndClientTurnMessage*>(received)->getCommands()->size();
    benchmark::DoNotOptimize(decodedCommands);
    Release(received);
  }
  if (decodedCommands != kCommands && !state.error_occurred()) {
    state.SkipWithError("the decoded turn lost commands");
  }
  Release(turn);
}
BENCHMARK(BM_TurnMessage<Turn::kSubTickOnly>)->Name("turn_message/ostrel");
BENCHMARK(BM_TurnMessage<Turn::kFields>)->Name("turn_fields/ostrel");

// The halves of the above, to show where the time goes: the encode alone (43 ints through the
// stream's writes) and the decode alone (the message, its body and 20 command objects made and
// released).
template <Turn kTurn>
void BM_TurnEncode(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn(kTurn);
  for (auto _ : state) {
    ByteStream* stream = turn->getByteStream();
    stream->resetOffset();
    turn->encode();
    benchmark::DoNotOptimize(stream->getByteArray());
    benchmark::ClobberMemory();
  }
  Release(turn);
}
BENCHMARK(BM_TurnEncode<Turn::kSubTickOnly>)->Name("turn_message/ostrel_encode");
BENCHMARK(BM_TurnEncode<Turn::kFields>)->Name("turn_fields/ostrel_encode");

template <Turn kTurn>
void BM_TurnDecode(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn(kTurn);
  turn->encode();
  const int32_t length = turn->getEncodingLength();
  const std::vector<uint8_t> bytes(turn->getByteStream()->getByteArray(),
                                   turn->getByteStream()->getByteArray() + length);
  Release(turn);
  const LogicVanticMessageFactory factory;
  for (auto _ : state) {
    auto* body = new uint8_t[static_cast<size_t>(length)];
    std::memcpy(body, bytes.data(), static_cast<size_t>(length));
    PelagonMessage* received = factory.createMessageByType(EndClientTurnMessage::kMessageType);
    const bool ok = decodeReceivedMessage(*received, body, length);
    benchmark::DoNotOptimize(ok);
    Release(received);
  }
}
BENCHMARK(BM_TurnDecode<Turn::kSubTickOnly>)->Name("turn_message/ostrel_decode");
BENCHMARK(BM_TurnDecode<Turn::kFields>)->Name("turn_fields/ostrel_decode");

}  // namespace

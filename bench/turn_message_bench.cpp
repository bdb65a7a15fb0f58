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
// messages that carry commands").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"

using namespace ostrel;

namespace {

constexpr int32_t kCommands = 20;
// subTick, checksum, count, then per command its type and its execute sub-tick.
constexpr int32_t kInts = 3 + 2 * kCommands;

EndClientTurnMessage* MakeTurn() {
  auto* commands = new LogicArrayList<LogicCommand*>();
  for (int32_t n = 0; n < kCommands; ++n) {
    LogicCommand* command = n % 2 == 0 ? static_cast<LogicCommand*>(new LogicEndCombatCommand())
                                       : new LogicEndAttackPreparationCommand();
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
std::vector<int32_t> TurnInts() {
  std::vector<int32_t> ints = {120, 5, kCommands};
  for (int32_t n = 0; n < kCommands; ++n) {
    ints.push_back(n % 2 == 0 ? LogicEndCombatCommand::kType
                              : LogicEndAttackPreparationCommand::kType);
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

void BM_Baseline(benchmark::State& state) {
  const std::vector<int32_t> ints = TurnInts();
  std::vector<uint8_t> buffer(static_cast<size_t>(kInts) * 4);
  std::vector<int32_t> read(static_cast<size_t>(kInts));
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
BENCHMARK(BM_Baseline)->Name("turn_message/baseline");

// The baseline plus the allocations a received turn cannot do without: the message, its stream
// and body buffers, the list's array and one object per command, each made and freed once. The
// ratio to it is the message layer's own cost.
struct PlainCommand {
  virtual ~PlainCommand() = default;
  int32_t type = 0;
  int32_t subTick = 0;
};

void BM_BaselineAlloc(benchmark::State& state) {
  const std::vector<int32_t> ints = TurnInts();
  std::vector<uint8_t> buffer(static_cast<size_t>(kInts) * 4);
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
      uint32_t be[2];
      std::memcpy(be, in, 8);
      in += 8;
      list[n] = new PlainCommand();
      list[n]->type = static_cast<int32_t>(__builtin_bswap32(be[0]));
      list[n]->subTick = static_cast<int32_t>(__builtin_bswap32(be[1]));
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
BENCHMARK(BM_BaselineAlloc)->Name("turn_message/baseline_alloc");

void BM_TurnMessage(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn();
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
BENCHMARK(BM_TurnMessage)->Name("turn_message/ostrel");

// The halves of the above, to show where the time goes: the encode alone (43 ints through the
// stream's writes) and the decode alone (the message, its body and 20 command objects made and
// released).
void BM_TurnEncode(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn();
  for (auto _ : state) {
    ByteStream* stream = turn->getByteStream();
    stream->resetOffset();
    turn->encode();
    benchmark::DoNotOptimize(stream->getByteArray());
    benchmark::ClobberMemory();
  }
  Release(turn);
}
BENCHMARK(BM_TurnEncode)->Name("turn_message/ostrel_encode");

void BM_TurnDecode(benchmark::State& state) {
  EndClientTurnMessage* turn = MakeTurn();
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
BENCHMARK(BM_TurnDecode)->Name("turn_message/ostrel_decode");

}  // namespace

#include "logic/message/home_messages.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/wire/byte_stream_helper.h"

namespace ostrel {

// --- Client to server ------------------------------------------------------------------------

// The turn's encode and decode are flattened: the stream's int reads and writes,
// encodeCommand and decodeCommand are inlined into them whatever else the translation unit
// holds (a unit full of encode routines can use up the compiler's inlining budget before this
// hot path).
[[gnu::flatten]] void EndClientTurnMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_subTick);
  stream.writeInt(m_checksum);
  const LogicArrayList<LogicCommand*>* commands = m_commands.get();
  int32_t present = 0;
  if (commands != nullptr) {
    for (int32_t i = 0; i < commands->size(); ++i) present += commands->get(i) != nullptr ? 1 : 0;
  }
  // A null element (one a holder took out) is left out, so the count stays true.
  stream.writeInt(present);
  if (commands == nullptr) return;
  for (int32_t i = 0; i < commands->size(); ++i) {
    LogicCommand* command = commands->get(i);
    if (command != nullptr) LogicCommandManager::encodeCommand(stream, command);
  }
}

[[gnu::flatten]] void EndClientTurnMessage::decodeBody(ByteStream& stream) {
  m_subTick = stream.readInt();
  m_checksum = stream.readInt();
  // Any negative count gives an empty list, never a null one.
  const int32_t count = readListCount(stream, LogicCommandManager::kMinEncodedCommandSize,
                                      NegativeCount::kNoList);
  if (stream.hasReadError()) return;
  m_commands.reset(LogicCommandManager::newCommandList(count));
  for (int32_t i = 0; i < count; ++i) {
    LogicCommand* command = LogicCommandManager::decodeCommand(stream);
    if (command == nullptr) return;  // the stream has failed; the message is dropped
    m_commands->add(command);
  }
}

void EndClientTurnMessage::destruct() {
  PelagonMessage::destruct();
  m_commands.reset();
  m_subTick = 0;
  m_checksum = 0;
}

// --- Server to client ------------------------------------------------------------------------

void AvailableServerCommandMessage::encodeBody(ByteStream& stream) {
  if (m_command == nullptr) {
    Debugger::warning("AvailableServerCommandMessage without a command: nothing written");
    return;
  }
  LogicCommandManager::encodeCommand(stream, m_command.get());
}

void AvailableServerCommandMessage::decodeBody(ByteStream& stream) {
  m_command.reset();
  m_command.reset(LogicCommandManager::decodeCommand(stream));
}

void AvailableServerCommandMessage::destruct() {
  PelagonMessage::destruct();
  m_command.reset();
}

}  // namespace ostrel

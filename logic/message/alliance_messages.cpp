/*
 * Holds the out-of-line parts of the alliance records and command-carrying messages: a member's
 * management rule, a deep copy of a full alliance entry made by encoding and then decoding it, and
 * the helpers that decode or encode a message body as a single command of a fixed type.
 */
#include "logic/message/alliance_messages.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/command/logic_command_factory.h"
#include "logic/data/logic_data_type.h"
#include "logic/wire/byte_stream_helper.h"

namespace ostrel {

bool AllianceMemberEntry::canBeManagedBy(int32_t actorRole) const {
  // For example, an admin (3) acting on another admin gets false, while a leader (2) acting on an
  // admin gets true.
  if (actorRole == AllianceRole::kLeader) return m_role != AllianceRole::kLeader;
  if (actorRole == AllianceRole::kAdmin) return m_role == AllianceRole::kMember;
  return false;
}

// --- AllianceFullEntry -----------------------------------------------------------------------

AllianceFullEntry* AllianceFullEntry::clone() const {
  ByteStream stream;
  encode(stream);
  // The offset must go back to the start, or decode would read past what encode just wrote.
  stream.resetOffset();
  auto* copy = new AllianceFullEntry();
  copy->decode(stream);
  return copy;
}

LogicCommand* decodeCommandOfType(ByteStream& stream, int32_t commandType,
                                  const char* messageName) {
  // A stream that has already failed yields null without creating a command.
  if (stream.hasReadError()) return nullptr;
  OwnedRecord<LogicCommand> command(LogicCommandFactory::createCommand(commandType));
  if (command == nullptr) {
    Debugger::warning(
        String::format("%s: no command of type %d to decode", messageName, commandType));
    stream.setReadError();
    return nullptr;
  }
  command->decode(stream);
  // On a short body the record still holds the command when it goes out of scope; only a clean
  // decode hands ownership to the caller.
  return stream.hasReadError() ? nullptr : command.release();
}

void encodeHeldCommand(ByteStream& stream, LogicCommand* command, const char* messageName) {
  if (command == nullptr) {
    Debugger::warning(String::format("%s without a command: nothing written", messageName));
    return;
  }
  command->encode(stream);
}

}  // namespace ostrel

#include "logic/command/logic_command.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"

namespace ostrel {

void LogicCommand::encode(ChecksumEncoder& encoder) { encoder.writeInt(m_executeSubTick); }

void LogicCommand::decode(ByteStream& stream) { m_executeSubTick = stream.readInt(); }

void LogicCommand::release(LogicCommand* command) {
  if (!command) return;
  command->destruct();
  delete command;
}

}  // namespace ostrel

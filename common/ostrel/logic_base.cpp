#include "common/ostrel/logic_base.h"

#include "common/ostrel/byte_stream.h"

namespace ostrel {

LogicBase::~LogicBase() { m_value = 0; }

void LogicBase::encode(ChecksumEncoder&) {}

void LogicBase::decode(ByteStream&) {}

void LogicBase::destruct() { m_value = 0; }

void LogicBase::copyTo(LogicBase& target) {
  // Destructing the target first would wipe the source when both are the same record.
  if (&target == this) return;
  target.destruct();
  ByteStream stream;
  encode(stream);
  stream.resetOffset();
  target.decode(stream);
}

}  // namespace ostrel

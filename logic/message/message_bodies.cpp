#include "logic/message/message_bodies.h"

#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"
#include "logic/message/logic_vantic_message_factory.h"

namespace ostrel {

const LogicData* readDataReferenceIn(ByteStream& stream, int32_t tableIndex) {
  if (!LogicDataTables::isInitialized()) {
    stream.readInt();
    return nullptr;
  }
  return ByteStreamHelper::readDataReference(stream, tableIndex);
}

void writeOptionalAlliance(ChecksumEncoder& stream, const LogicLong* id, const String* name,
                           const LogicData* badge) {
  stream.writeBoolean(id != nullptr);
  if (id == nullptr) return;
  stream.writeLong(*id);
  stream.writeString(name);
  ByteStreamHelper::writeDataReference(stream, badge);
}

void readOptionalAlliance(ByteStream& stream, std::unique_ptr<LogicLong>& id, OwnedString& name,
                          const LogicData*& badge) {
  id.reset();
  name.reset();
  badge = nullptr;
  if (!stream.readBoolean()) return;
  id.reset(stream.readLong());
  name.reset(stream.readString());
  badge = readDataReferenceIn(stream, LogicDataType::kAllianceBadge);
}

void warnUnknownEntryType(const char* what, int32_t type) {
  Debugger::warning(String::format("Unknown %s type %d", what, type));
}

const char* messageClassName(int32_t type) {
  const LogicVanticMessageFactory::MessageType* row = LogicVanticMessageFactory::findMessageType(type);
  return row != nullptr ? row->className : "Message";
}

}  // namespace ostrel

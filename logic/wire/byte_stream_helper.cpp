/*
 * Data rows cross the wire as one int each: a write sends the row's global id, 0 for none, and a
 * read looks that id up in the data tables.
 */
#include "logic/wire/byte_stream_helper.h"

#include "common/ostrel/byte_stream.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

void ByteStreamHelper::writeDataReference(ChecksumEncoder& encoder, const LogicData* data) {
  encoder.writeInt(data ? data->getGlobalID() : 0);
}

const LogicData* ByteStreamHelper::readDataReference(ByteStream& stream) {
  const int32_t id = stream.readInt();
  // A failed read answers null here, without asking the tables about the id.
  if (stream.hasReadError()) return nullptr;
  return LogicDataTables::getDataById(id);
}

const LogicData* ByteStreamHelper::readDataReference(ByteStream& stream, int32_t tableIndex) {
  const int32_t id = stream.readInt();
  if (stream.hasReadError()) return nullptr;
  return LogicDataTables::getDataByIdInTable(id, tableIndex);
}

}  // namespace ostrel

/*
 * Stores a data row reference together with a count. encode writes the reference and then the int,
 * and decode reads them in that same order. The checksum records the row's global ID, or 0 when
 * there is no row.
 */
#include "logic/home/logic_data_slot.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "logic/data/logic_data.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

void LogicDataSlot::destruct() {
  // Clears the reference without freeing it, since the slot only points at a row.
  m_data = nullptr;
  m_count = 0;
}

void LogicDataSlot::encode(ChecksumEncoder& encoder) const {
  ByteStreamHelper::writeDataReference(encoder, m_data);
  encoder.writeInt(m_count);
}

void LogicDataSlot::decode(ByteStream& stream) {
  m_data = ByteStreamHelper::readDataReference(stream);
  m_count = stream.readInt();
}

void LogicDataSlot::writeChecksum(ChecksumHelper& checksum) const {
  checksum.startObject("LogicDataSlot");
  checksum.writeValue("data", m_data ? m_data->getGlobalID() : 0);
  checksum.writeValue("count", m_count);
  checksum.endObject();
}

}  // namespace ostrel

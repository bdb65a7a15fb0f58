/*
 * A slot, a row of any table plus a count, is encoded, decoded and released by walking its two
 * fields; its checksum names both, the row by global id or 0.
 */
#include "logic/data/logic_data_slot.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "logic/data/logic_data.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

template <class F>
void LogicDataSlot::fields(F& f) {
  // Wire order: the row's id first, then the count.
  f(m_data, kAnyTable);
  f(m_count);
}

void LogicDataSlot::destruct() { releaseFields(*this); }

void LogicDataSlot::encode(ChecksumEncoder& encoder) const { writeFields(*this, encoder); }

void LogicDataSlot::decode(ByteStream& stream) { readFields(*this, stream); }

void LogicDataSlot::writeChecksum(ChecksumHelper& checksum) const {
  checksum.startObject("LogicDataSlot");
  checksum.writeValue("data", m_data ? m_data->getGlobalID() : 0);
  checksum.writeValue("count", m_count);
  checksum.endObject();
}

}  // namespace ostrel

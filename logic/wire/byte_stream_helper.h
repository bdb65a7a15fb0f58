// ByteStreamHelper: how a data row travels in a stream: as one int, its global id
// ((table index + 1) * 1,000,000 + row index), or 0 for no row.
#pragma once

#include <cstdint>

namespace ostrel {

class ByteStream;
class ChecksumEncoder;
class LogicData;

class ByteStreamHelper {
 public:
  ByteStreamHelper() = delete;

  // Through the encoder's writeInt, so the id also enters checksums.
  static void writeDataReference(ChecksumEncoder& encoder, const LogicData* data);
  // The row of the id read, or null: for 0, for an id of no table (silently) and for a row
  // index past its table's end (with the tables' warning). Null also after a read failure.
  static const LogicData* readDataReference(ByteStream& stream);
  // The same, and null when the row belongs to another table.
  static const LogicData* readDataReference(ByteStream& stream, int32_t tableIndex);
};

}  // namespace ostrel

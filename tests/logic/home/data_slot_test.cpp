// Data references and {row, count} slots on the wire and in the checksum dump.
#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/logic_json_node.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

using DataSlotTest = test::RecordDataTest;

// Moves the offset to a byte position and reads one int there, so single fields of an encoded slot
// can be checked.
int32_t readIntAt(ByteStream& stream, int32_t offset) {
  stream.setOffset(offset);
  return stream.readInt();
}

TEST_F(DataSlotTest, SlotEncodesReferenceThenCount) {
  // The third resource row has index 2 in table 2: (2 + 1) * 1,000,000 + 2.
  LogicDataSlot slot(diamonds(), 1500);
  ByteStream stream;
  slot.encode(stream);
  // The reference and the count are one four-byte int each.
  ASSERT_EQ(stream.getOffset(), 8);
  EXPECT_EQ(readIntAt(stream, 0), 3000002);
  EXPECT_EQ(readIntAt(stream, 4), 1500);

  stream.resetOffset();
  LogicDataSlot decoded;
  decoded.decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  EXPECT_EQ(decoded.getData(), diamonds());
  EXPECT_EQ(decoded.getCount(), 1500);

  // The clone holds the same row and count; destruct then empties only the clone, leaving the row
  // null and the count 0.
  std::unique_ptr<LogicDataSlot> copy(slot.clone());
  EXPECT_EQ(copy->getData(), diamonds());
  EXPECT_EQ(copy->getCount(), 1500);
  copy->destruct();
  EXPECT_EQ(copy->getData(), nullptr);
  EXPECT_EQ(copy->getCount(), 0);
}

// Every reference here names no row, and decode still reads the count that follows. Only 3000003
// and 3999999 warn: they fall in the resource table but past its rows. The other ids name no table
// at all, or are negative, and are dropped silently.
TEST_F(DataSlotTest, ReferencesThatNameNoRow) {
  struct Case {
    int32_t id;
    bool warns;
  } cases[] = {
      {0, false},         {999999, false},   {-3000000, false}, {23000000, false},
      {2147483647, false}, {3000003, true},   {3999999, true},   {-3000001, false},
  };
  for (const Case& c : cases) {
    test::Body body;
    body.i(c.id).i(7);
    LogicDataSlot slot(gold(), 1);
    slot.decode(body.stream());
    EXPECT_EQ(slot.getData(), nullptr) << c.id;
    EXPECT_EQ(slot.getCount(), 7) << c.id;
    // takeWarnings also clears the list, so each case counts only its own warnings.
    EXPECT_EQ(takeWarnings().size(), c.warns ? 1u : 0u) << c.id;
  }
}

TEST_F(DataSlotTest, ReferenceInTable) {
  ByteStream stream;
  ByteStreamHelper::writeDataReference(stream, archer());
  ByteStreamHelper::writeDataReference(stream, archer());
  ByteStreamHelper::writeDataReference(stream, nullptr);
  stream.resetOffset();
  EXPECT_EQ(ByteStreamHelper::readDataReference(stream, LogicDataType::kCharacter), archer());
  // The second archer reference, read as a resource, gives no row because the table does not
  // match.
  EXPECT_EQ(ByteStreamHelper::readDataReference(stream, LogicDataType::kResource), nullptr);
  // The written null reference reads back as null without a read error.
  EXPECT_EQ(ByteStreamHelper::readDataReference(stream), nullptr);
  EXPECT_FALSE(stream.hasReadError());
  // Past the end: no row and the stream's read error.
  EXPECT_EQ(ByteStreamHelper::readDataReference(stream), nullptr);
  EXPECT_TRUE(stream.hasReadError());
}

TEST_F(DataSlotTest, NullSlotRoundTripsAndFoldsIntoChecksums) {
  LogicDataSlot empty;
  ByteStream stream;
  empty.encode(stream);
  EXPECT_EQ(readIntAt(stream, 0), 0);
  stream.resetOffset();
  LogicDataSlot decoded(gold(), 5);
  decoded.decode(stream);
  EXPECT_EQ(decoded.getData(), nullptr);
  // The empty slot overwrites both the gold row and the count 5.
  EXPECT_EQ(decoded.getCount(), 0);

  // A checksum-only encoder sees the same ints as the stream.
  ChecksumEncoder sum;
  LogicDataSlot slot(gold(), 40);
  slot.encode(sum);
  ByteStream written;
  slot.encode(written);
  // Both encoders must fold the two ints in the same way, or the checksums would differ.
  EXPECT_EQ(sum.getCheckSum(), written.getCheckSum());
  EXPECT_NE(sum.getCheckSum(), 0);
}

TEST_F(DataSlotTest, ChecksumDump) {
  LogicJSONObject root;
  ChecksumHelper checksum(&root);
  checksum.startArray("slots");
  LogicDataSlot(gold(), 40).writeChecksum(checksum);
  LogicDataSlot().writeChecksum(checksum);
  checksum.endArray();
  // The gold row's id 3000000 plus the count 40 gives 3000040; the empty slot adds 0 and 0.
  EXPECT_EQ(checksum.getChecksum(), 3000000 + 40);
  EXPECT_EQ(test::jsonText(root),
            "{\"slots\":[{\"name\":\"LogicDataSlot\",\"data\":3000000,\"count\":40},"
            "{\"name\":\"LogicDataSlot\",\"data\":0,\"count\":0}]}");
}

}  // namespace
}  // namespace ostrel

/*
 * Checks LogicBase::copyTo, which here rebuilds a target from the source's encoding after
 * destructing the target. It also checks that the base class's own encode writes nothing and its
 * destruct clears the value. TestRecord encodes an int, a nullable String, a bool and a LogicLong,
 * and its decode reads them back in the same order. EmptyRecord encodes nothing. Both count
 * destruct calls, so the tests can see copyTo clearing the target before it is filled.
 */
#include "common/ostrel/logic_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {
namespace {

// A record that owns heap data, as avatars and homes do.
class TestRecord : public LogicBase {
 public:
  TestRecord() : LogicBase(77) {}
  // The qualified call runs TestRecord's own destruct directly, which frees name and then runs
  // LogicBase::destruct.
  ~TestRecord() override { TestRecord::destruct(); }

  void encode(ChecksumEncoder& encoder) override {
    encoder.writeInt(score);
    encoder.writeString(name.get());
    encoder.writeBoolean(flag);
    encoder.writeLong(id);
  }
  // Reads fields in exactly the order encode writes them. Changing one order without the other
  // would misread every field after the change.
  void decode(ByteStream& stream) override {
    score = stream.readInt();
    // name takes ownership of the String that readString returns. A null name written by encode
    // comes back null, as the copy test checks.
    name.reset(stream.readString());
    flag = stream.readBoolean();
    stream.readLong(&id);
  }
  void destruct() override {
    ++destruct_calls;
    name.reset();
    score = 0;
    flag = false;
    id = LogicLong();
    LogicBase::destruct();
  }

  // Encodes into a fresh stream and keeps only the bytes up to getOffset, so two records can be
  // compared byte for byte.
  std::vector<uint8_t> encoded() {
    ByteStream stream;
    encode(stream);
    return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
  }

  int32_t score = 0;
  std::unique_ptr<String> name;
  bool flag = false;
  LogicLong id;
  int destruct_calls = 0;
};

// A record whose subclass encodes nothing.
class EmptyRecord : public LogicBase {
 public:
  explicit EmptyRecord(int32_t value) : LogicBase(value) {}
  void destruct() override {
    ++destruct_calls;
    LogicBase::destruct();
  }
  int destruct_calls = 0;
};

TEST(LogicBaseTest, CopyToMakesADeepCopyThroughTheEncoding) {
  TestRecord source;
  source.score = -12345;
  source.name = std::make_unique<String>("Barbarian King");
  source.flag = true;
  source.id = LogicLong(2, 99);

  TestRecord target;
  target.name = std::make_unique<String>("old");
  target.score = 5;
  source.copyTo(target);

  // copyTo destructs the target exactly once before decoding into it, which frees the target's old
  // "old" name.
  EXPECT_EQ(target.destruct_calls, 1);
  EXPECT_EQ(target.encoded(), source.encoded());
  ASSERT_NE(target.name, nullptr);
  // The copy holds its own String object with equal text, not the source's pointer.
  EXPECT_NE(target.name.get(), source.name.get());  // deep: its own String
  EXPECT_STREQ(target.name->c_str(), "Barbarian King");
  EXPECT_TRUE(target.id.equals(&source.id));

  // A null string survives the copy as null.
  source.name.reset();
  source.copyTo(target);
  EXPECT_EQ(target.name, nullptr);
  EXPECT_EQ(target.encoded(), source.encoded());
}

TEST(LogicBaseTest, EmptyEncodingCopiesNothingButStillDestructsTheTarget) {
  EmptyRecord source(1);
  EmptyRecord target(42);
  EXPECT_EQ(target.getValue(), 42);
  source.copyTo(target);
  EXPECT_EQ(target.destruct_calls, 1);
  // The source's value 1 is not carried over because the empty encoding writes nothing.
  EXPECT_EQ(target.getValue(), 0);  // cleared by destruct, not restored by the empty decode
  EXPECT_EQ(source.getValue(), 1);
}

TEST(LogicBaseTest, CopyOntoItselfKeepsTheRecord) {
  TestRecord record;
  record.score = 9;
  record.name = std::make_unique<String>("keep");
  // Copying a record onto itself does nothing. destruct is never called, so the fields are not
  // cleared before being read.
  record.copyTo(record);
  EXPECT_EQ(record.destruct_calls, 0);
  EXPECT_EQ(record.score, 9);
  ASSERT_NE(record.name, nullptr);
  EXPECT_STREQ(record.name->c_str(), "keep");
}

TEST(LogicBaseTest, BaseClassEncodesNothing) {
  // A plain LogicBase writes no bytes, leaving the stream's offset and checksum at 0. Its destruct
  // clears the value 3 to 0.
  LogicBase base(3);
  ByteStream stream;
  base.encode(stream);
  EXPECT_EQ(stream.getOffset(), 0);
  EXPECT_EQ(stream.getCheckSum(), 0);
  base.destruct();
  EXPECT_EQ(base.getValue(), 0);
}

}  // namespace
}  // namespace ostrel

/*
 * Checks the binary encoding used for message bodies. ChecksumEncoder keeps a running 32-bit
 * checksum of typed writes. ByteStream is passed wherever a ChecksumEncoder reference is taken,
 * and adds a growable big-endian buffer, a read offset and a sticky read-failure flag. The cases
 * run identical writes on both types and compare sums, pin the exact bytes for each value kind,
 * and round-trip a record encoded through the base interface and decoded from a copy of its bytes.
 * They also feed truncated bodies or out-of-range lengths to check that reads give zeros or nulls
 * with the listed warnings.
 */
#include "common/ostrel/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies only the bytes up to the current offset, so spare capacity (10 inline bytes before any
// growth) never enters a comparison.
Bytes written(const ByteStream& stream) {
  return Bytes(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
}

// A stream positioned at the start of a received body.
std::unique_ptr<ByteStream> received(const Bytes& body) {
  // The buffer comes from new[] even for an empty body, because setByteArray takes ownership of
  // it; the offset starts at 0, so reads begin at the first body byte.
  auto stream = std::make_unique<ByteStream>();
  uint8_t* buffer = new uint8_t[body.size()];
  if (!body.empty()) std::memcpy(buffer, body.data(), body.size());
  stream->setByteArray(buffer, static_cast<int32_t>(body.size()));
  return stream;
}

// --- Checksum rule ---------------------------------------------------------------------------

// Runs the same writes on a checksum-only encoder and on a stream: both must sum alike.
void expectChecksum(const std::function<void(ChecksumEncoder&)>& write, int32_t want,
                    const char* what) {
  // The plain encoder only sums, while the stream sums and also stores bytes, so every write
  // sequence must give the same checksum on both.
  ChecksumEncoder sum_only;
  ByteStream stream;
  write(sum_only);
  write(stream);
  EXPECT_EQ(sum_only.getCheckSum(), want) << what;
  EXPECT_EQ(stream.getCheckSum(), want) << what;
}

// From a zero sum the shift before each term changes nothing, so each case shows its kind's term:
// int v + 9, false 7, true 13, byte masked to 8 bits + 11, short masked to 16 bits + 19, and null
// string or null bytes 27 (the passed length 5 is ignored). A string or byte block of n gives n +
// 28. For int 1 then true, 10 doubles to 20 and true's 13 makes 33.
TEST(ChecksumEncoderTest, TermPerValueKind) {
  // Three two-byte UTF-8 characters: the byte layout writes 6 bytes, but the checksum term counts
  // 3, giving 3 + 28 = 31.
  const String three_chars_six_bytes("\xC3\xA9\xC3\xA9\xC3\xA9");
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    std::function<void(ChecksumEncoder&)> write;
    int32_t want;
  } cases[] = {
      {"int 1", [](ChecksumEncoder& e) { e.writeInt(1); }, 10},
      {"int 1, true",
       [](ChecksumEncoder& e) {
         e.writeInt(1);
         e.writeBoolean(true);
       },
       33},
      {"false", [](ChecksumEncoder& e) { e.writeBoolean(false); }, 7},
      {"byte 0x1FF", [](ChecksumEncoder& e) { e.writeByte(0x1FF); }, 0xFF + 11},
      {"byte -1", [](ChecksumEncoder& e) { e.writeByte(-1); }, 0xFF + 11},
      {"short -1", [](ChecksumEncoder& e) { e.writeShort(-1); }, 0xFFFF + 19},
      {"string null", [](ChecksumEncoder& e) { e.writeString(nullptr); }, 27},
      {"string 3 chars", [&](ChecksumEncoder& e) { e.writeString(&three_chars_six_bytes); }, 31},
      {"bytes null", [](ChecksumEncoder& e) { e.writeBytes(nullptr, 5); }, 27},
      {"bytes 5", [&](ChecksumEncoder& e) { e.writeBytes(data, 5); }, 33},
      {"long (1, 2)", [](ChecksumEncoder& e) { e.writeLong(LogicLong(1, 2)); }, 10 * 2 + 11},
      {"int max wraps", [](ChecksumEncoder& e) { e.writeInt(INT32_MAX); }, INT32_MIN + 8},
  };
  // A long sums as two int writes: high 1 gives 10, which doubles to 20 before low 2 adds 2 + 9,
  // so 31. INT32_MAX + 9 wraps to INT32_MIN + 8.
  for (const Case& c : cases) expectChecksum(c.write, c.want, c.what);
}

// Term -9 adds nothing, so each result shows only how the previous sum is shifted. A positive sum
// moves left one bit (0x40000000 becomes INT32_MIN), while a negative one brings in one bits at
// the bottom: -5 becomes -1 and 0xBFFFFFFF becomes 0x7FFFFFFF.
TEST(ChecksumEncoderTest, NegativeChecksumShiftsInOnes) {
  struct Case {
    int32_t first;  // writeInt(first) on a fresh encoder gives the checksum first + 9
    int32_t want;   // the checksum after a further writeInt(-9), whose term is 0
  } cases[] = {
      {-14, -1},                    // -5 shifts to 0xFFFFFFFF
      {-1073741834, 0x7FFFFFFF},    // 0xBFFFFFFF shifts to 0x7FFFFFFF
      {0x40000000 - 9, INT32_MIN},  // positive: plain shift into the sign bit
      {-9, 0},
  };
  for (const Case& c : cases) {
    expectChecksum(
        [&](ChecksumEncoder& e) {
          e.writeInt(c.first);
          e.writeInt(-9);
        },
        c.want, std::to_string(c.first).c_str());
  }
}

// Switching the checksum off only stops the summing: both writes made while off still advance the
// offset, and the sum resumes from 10. The boolean written while off and the one written after
// re-enabling share one byte, because no other kind of write came between them.
TEST(ChecksumEncoderTest, SwitchedOffWritesLeaveNoTrace) {
  ByteStream stream;
  stream.writeInt(1);
  stream.enableCheckSum(false);
  EXPECT_EQ(stream.getCheckSum(), 10);
  stream.writeInt(12345);
  stream.writeBoolean(true);
  EXPECT_EQ(stream.getCheckSum(), 10);
  stream.enableCheckSum(true);
  EXPECT_EQ(stream.getCheckSum(), 10);
  stream.writeBoolean(true);
  EXPECT_EQ(stream.getCheckSum(), 33);
  EXPECT_EQ(stream.getOffset(),
            4 + 4 + 1);  // the values were still written; both booleans share a byte
}

// equals compares running checksums, so a plain encoder and a stream with the same writes are
// equal across the two types, and one extra write breaks it.
TEST(ChecksumEncoderTest, EqualsAndReset) {
  ChecksumEncoder a;
  ByteStream b;
  a.writeInt(5);
  b.writeInt(5);
  EXPECT_TRUE(a.equals(&b));
  EXPECT_FALSE(a.equals(nullptr));
  b.writeInt(5);
  EXPECT_FALSE(a.equals(&b));
  EXPECT_TRUE(a.isChecksumOnly());
  EXPECT_FALSE(b.isChecksumOnly());

  // reset zeroes the sum and switches checksumming back on, even when it was off before.
  a.enableCheckSum(false);
  a.reset();
  EXPECT_TRUE(a.isCheckSumEnabled());
  EXPECT_EQ(a.getCheckSum(), 0);
}

// --- Byte layout -----------------------------------------------------------------------------

TEST(ByteStreamTest, LayoutPerValueKind) {
  const String three_chars_six_bytes("\xC3\xA9\xC3\xA9\xC3\xA9");
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  // Ints, shorts and both halves of a long are big-endian, and a byte keeps its low 8 bits.
  // Strings and byte blocks carry a 4-byte length and then the raw bytes, with length -1 (FF FF FF
  // FF) meaning null. Booleans fill one byte from its lowest bit until another kind of write ends
  // the run or eight bits are used.
  struct Case {
    const char* what;
    std::function<void(ByteStream&)> write;
    Bytes want;
  } cases[] = {
      {"int", [](ByteStream& s) { s.writeInt(0x01020304); }, {1, 2, 3, 4}},
      {"negative int", [](ByteStream& s) { s.writeInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"short", [](ByteStream& s) { s.writeShort(-2); }, {0xFF, 0xFE}},
      {"byte", [](ByteStream& s) { s.writeByte(0x1AB); }, {0xAB}},
      {"long",
       [](ByteStream& s) { s.writeLong(LogicLong(1, -1)); },
       {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"string",
       [&](ByteStream& s) { s.writeString(&three_chars_six_bytes); },
       {0, 0, 0, 6, 0xC3, 0xA9, 0xC3, 0xA9, 0xC3, 0xA9}},
      {"empty string",
       [](ByteStream& s) {
         String empty;
         s.writeString(&empty);
       },
       {0, 0, 0, 0}},
      {"null string", [](ByteStream& s) { s.writeString(nullptr); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"bytes", [&](ByteStream& s) { s.writeBytes(data, 3); }, {0, 0, 0, 3, 0xAA, 0xBB, 0xCC}},
      {"null bytes", [](ByteStream& s) { s.writeBytes(nullptr, 3); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"true false true, int 7",
       [](ByteStream& s) {
         s.writeBoolean(true);
         s.writeBoolean(false);
         s.writeBoolean(true);
         s.writeInt(7);
       },
       {0x05, 0, 0, 0, 7}},
      {"nine booleans share two bytes",
       [](ByteStream& s) {
         // Bits 0 and 2 to 7 are set and bit 1 is clear, giving 0xFD; the ninth boolean starts a
         // second byte at bit 0.
         for (int i = 0; i < 9; ++i) s.writeBoolean(i != 1);
       },
       {0xFD, 0x01}},
      {"a byte between booleans starts a new boolean byte",
       [](ByteStream& s) {
         s.writeBoolean(true);
         s.writeByte(0x7F);
         s.writeBoolean(true);
       },
       {0x01, 0x7F, 0x01}},
  };
  for (const Case& c : cases) {
    ByteStream stream;
    c.write(stream);
    EXPECT_EQ(written(stream), c.want) << c.what;
    // The length of an outgoing body is the number of bytes written.
    EXPECT_EQ(stream.getLength(), static_cast<int32_t>(c.want.size())) << c.what;
  }
}

// A new boolean byte is cleared before its first bit is set, so the 0xFF left by the earlier ints
// does not show: false then true gives 0x02.
TEST(ByteStreamTest, UnwrittenBitsOfABooleanByteAreZero) {
  ByteStream stream;
  for (int i = 0; i < 4; ++i) stream.writeInt(-1);
  stream.resetOffset();
  stream.writeBoolean(false);
  stream.writeBoolean(true);
  EXPECT_EQ(stream.getByteArray()[0], 0x02);
}

// Record encode routines write through a ChecksumEncoder reference; on a stream the int must
// still be stored (inline buffer, growth, after a reset), end a boolean run and sum alike.
TEST(ByteStreamTest, IntsWrittenThroughTheEncoderInterfaceAreStored) {
  // The ints end the first boolean run, so the second boolean takes its own byte: 1 + 6 * 4 + 1 +
  // 8 = 34 bytes.
  auto write = [](ChecksumEncoder& e) {
    e.writeBoolean(true);
    for (int32_t v = 0; v < 6; ++v) e.writeInt(0x01020304 * v - 7);  // past the 10 inline bytes
    e.writeBoolean(true);  // a new byte: the ints ended the first run
    e.writeLong(LogicLong(-2, 3));
  };
  // Reference bytes and sum are built by calling the concrete stream directly.
  ByteStream direct;
  direct.writeBoolean(true);
  for (int32_t v = 0; v < 6; ++v) direct.writeInt(0x01020304 * v - 7);
  direct.writeBoolean(true);
  direct.writeLong(LogicLong(-2, 3));
  const uint8_t* bytes = direct.getByteArray();
  const std::vector<uint8_t> want(bytes, bytes + direct.getLength());
  ASSERT_EQ(want.size(), 1u + 24 + 1 + 8);
  EXPECT_EQ(want[1], 0xFF);  // -7, big-endian
  EXPECT_EQ(want[4], 0xF9);

  // One pass uses the 10-byte inline buffer of a fresh stream; the other runs after reset has
  // dropped the buffer entirely, so the first write must allocate.
  for (bool afterReset : {false, true}) {
    ByteStream stream;
    if (afterReset) {
      stream.writeInt(99);
      stream.reset();  // no buffer at all: the next int allocates one
    }
    write(stream);
    const uint8_t* written = stream.getByteArray();
    const std::vector<uint8_t> got(written, written + stream.getLength());
    EXPECT_EQ(got, want) << "after reset: " << afterReset;
    EXPECT_EQ(stream.getCheckSum(), direct.getCheckSum()) << "after reset: " << afterReset;
  }
}

// Capacity starts at 10. When a write needs more, the buffer is regrown to the needed size plus
// 100 and the old bytes are carried over: the 11th byte needs 11, giving 111.
TEST(ByteStreamTest, GrowsByTheRequestPlus100) {
  ByteStream stream;
  EXPECT_EQ(stream.getCapacity(), 10);
  for (int i = 0; i < 10; ++i) stream.writeByte(i);
  EXPECT_EQ(stream.getCapacity(), 10);
  stream.writeByte(10);
  EXPECT_EQ(stream.getCapacity(), 111);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(stream.getByteArray()[i], i);

  // Far past the end (after setOffset) it grows to at least what the write needs.
  stream.setOffset(1000);
  // Offset 1000 needs 1004 bytes; the gap below the write reads as zero.
  stream.writeInt(0x01020304);
  EXPECT_GE(stream.getCapacity(), 1004);
  EXPECT_EQ(stream.getByteArray()[1003], 4);
  EXPECT_EQ(stream.getByteArray()[500], 0);
}

// 900001 bytes is one over kMaxStringLength, the length the warning names, so the string goes out
// as the null marker. Its checksum term still counts the full length, 900001 + 28, not the null
// string's 27.
TEST(ByteStreamTest, OversizedStringIsWrittenAsNullWithAWarning) {
  test::ScopedLogDirectory log;
  const std::string text(ByteStream::kMaxStringLength + 1, 'a');
  const String big(text.c_str());
  ByteStream stream;
  stream.writeString(&big);
  EXPECT_EQ(written(stream), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(stream.getCheckSum(), ByteStream::kMaxStringLength + 1 + 28);
  EXPECT_NE(log.readLog().find("[warning] ByteStream::writeString invalid string length 900001\n"),
            std::string::npos);

  // The largest allowed length is written whole.
  const String limit(std::string(ByteStream::kMaxStringLength, 'b').c_str());
  // Exactly kMaxStringLength is accepted by writeString and readString alike.
  ByteStream ok;
  ok.writeString(&limit);
  EXPECT_EQ(ok.getOffset(), 4 + ByteStream::kMaxStringLength);
  ok.resetOffset();
  std::unique_ptr<String> back(ok.readString());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getByteLength(), ByteStream::kMaxStringLength);
}

// --- Round trips -----------------------------------------------------------------------------

// A record written once against ChecksumEncoder, as the engine's records are.
struct Record {
  // missing is left null so that the null-string marker is encoded in every case.
  int32_t a = 0, b = 0;
  int32_t small = 0, tiny = 0;
  bool f1 = false, f2 = false, f3 = false;
  std::unique_ptr<String> name, empty, missing;
  LogicLong id;
  Bytes blob;
  bool has_blob = false;

  // decode must read in exactly this order. The three booleans share one byte because nothing else
  // comes between them.
  void encode(ChecksumEncoder& e) const {
    e.writeInt(a);
    e.writeBoolean(f1);
    e.writeBoolean(f2);
    e.writeBoolean(f3);
    e.writeString(name.get());
    e.writeShort(small);
    e.writeString(empty.get());
    e.writeByte(tiny);
    e.writeString(missing.get());
    e.writeLong(id);
    static const uint8_t kNoBytes = 0;  // a non-null pointer for an empty block
    // Null and empty blocks stay distinct: a null pointer writes FF FF FF FF, while the non-null
    // kNoBytes with size 0 writes length 0.
    const uint8_t* data = has_blob ? (blob.empty() ? &kNoBytes : blob.data()) : nullptr;
    e.writeBytes(data, static_cast<int32_t>(blob.size()));
    e.writeInt(b);
  }
  void decode(ByteStream& s) {
    a = s.readInt();
    f1 = s.readBoolean();
    f2 = s.readBoolean();
    f3 = s.readBoolean();
    name.reset(s.readString());
    small = s.readShort();
    empty.reset(s.readString());
    tiny = s.readByte();
    missing.reset(s.readString());
    s.readLong(&id);
    // readBytes returns null for the null marker, which is how has_blob is recovered; n is used
    // only when data is non-null.
    const int32_t n = s.readBytesLength();
    std::unique_ptr<uint8_t[]> data(s.readBytes(n));
    has_blob = data != nullptr;
    blob.assign(data.get(), data.get() + (has_blob ? n : 0));
    b = s.readInt();
  }
};

// The cases cover all zeros with a null blob; the int, short and byte limits with a one-byte blob;
// a multibyte name with the widest long halves; and an empty but present blob.
TEST(ByteStreamTest, EveryValueKindRoundTrips) {
  struct Case {
    int32_t a, b, small, tiny;
    bool f1, f2, f3;
    const char* name;
    LogicLong id;
    Bytes blob;
    bool has_blob;
  } cases[] = {
      {0, 0, 0, 0, false, false, false, "", LogicLong(), {}, false},
      {INT32_MIN, INT32_MAX, -32768, -128, true, false, true, "Chief", LogicLong(7, -7), {0}, true},
      {-1,
       1,
       32767,
       127,
       true,
       true,
       true,
       "\xE4\xB8\xAD\xE6\x96\x87 text",
       LogicLong(INT32_MIN, INT32_MAX),
       {1, 2, 3, 255},
       true},
      {42, -42, -1, -1, false, true, false, "exactly7", LogicLong(0, 1), {}, true},
  };
  for (const Case& c : cases) {
    Record in;
    in.a = c.a;
    in.b = c.b;
    in.small = c.small;
    in.tiny = c.tiny;
    in.f1 = c.f1;
    in.f2 = c.f2;
    in.f3 = c.f3;
    in.name = std::make_unique<String>(c.name);
    in.empty = std::make_unique<String>();
    in.id = c.id;
    in.blob = c.blob;
    in.has_blob = c.has_blob;

    ByteStream stream;
    in.encode(stream);
    ChecksumEncoder sum_only;
    in.encode(sum_only);
    EXPECT_EQ(stream.getCheckSum(), sum_only.getCheckSum()) << c.name;

    // Decode from a copy of the bytes, as a received body.
    auto body = received(written(stream));
    Record out;
    out.decode(*body);
    EXPECT_FALSE(body->hasReadError()) << c.name;
    // Matching offsets and zero remaining show the decoder consumed exactly the bytes written.
    EXPECT_EQ(body->getOffset(), stream.getOffset()) << c.name;
    EXPECT_EQ(body->getRemaining(), 0) << c.name;
    EXPECT_EQ(out.a, c.a);
    EXPECT_EQ(out.b, c.b);
    EXPECT_EQ(out.small, c.small);
    EXPECT_EQ(out.tiny, c.tiny);
    EXPECT_EQ(out.f1, c.f1);
    EXPECT_EQ(out.f2, c.f2);
    EXPECT_EQ(out.f3, c.f3);
    ASSERT_NE(out.name, nullptr);
    EXPECT_STREQ(out.name->c_str(), c.name);
    ASSERT_NE(out.empty, nullptr);
    EXPECT_EQ(out.empty->getByteLength(), 0);
    EXPECT_EQ(out.missing, nullptr);
    EXPECT_TRUE(out.id == c.id);
    EXPECT_EQ(out.has_blob, c.has_blob);
    EXPECT_EQ(out.blob, c.blob);

    // The same stream reads its own writes back after resetOffset.
    stream.resetOffset();
    Record again;
    again.decode(stream);
    EXPECT_FALSE(stream.hasReadError());
    EXPECT_EQ(again.b, c.b);
  }
}

// readShort and readByte sign-extend, so FF FE gives -2 and 80 gives -128. A string of length 3
// holding 'a', NUL, 'b' reads as "a", yet the offset still moves past all three bytes: 2 + 1 + 4 +
// 3 = 10.
TEST(ByteStreamTest, ReadsSignExtendAndStopStringsAtNul) {
  auto s = received(
      {0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00, 0x03, 'a', 0x00, 'b', 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  EXPECT_EQ(s->readShort(), -2);
  EXPECT_EQ(s->readByte(), -128);
  std::unique_ptr<String> text(s->readString());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->c_str(), "a");
  EXPECT_EQ(s->getOffset(), 10);        // all three bytes consumed
  EXPECT_EQ(s->readString(), nullptr);  // FF FF FF FF is the null string
  EXPECT_EQ(s->getOffset(), 14);
  EXPECT_FALSE(s->hasReadError());
  EXPECT_TRUE(s->readBoolean());
  EXPECT_FALSE(s->hasReadError());
}

// Without an argument, readLong returns a new LogicLong that the caller owns; given a target, it
// overwrites that object and returns the same pointer.
TEST(ByteStreamTest, ReadLongFillsTheTargetOrANewOne) {
  auto s = received({0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  std::unique_ptr<LogicLong> fresh(s->readLong());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getHigherInt(), 1);
  EXPECT_EQ(fresh->getLowerInt(), 2);
  LogicLong target(5, 5);
  EXPECT_EQ(s->readLong(&target), &target);
  EXPECT_EQ(target.getHigherInt(), -1);
  EXPECT_EQ(target.getLowerInt(), 0);
}

// --- Malformed input -------------------------------------------------------------------------

enum class Read { kInt, kShort, kByte, kBoolean, kString, kBytes, kLong };

// Each body is too short or carries a bad length. The read returns 0, false or null, sets the
// error flag and never moves the offset past the body. Only negative string or byte lengths and
// over-long strings warn; a byte length of INT32_MAX simply runs past the body. After a failure,
// every later read fails without logging until the stream is repositioned.
TEST(ByteStreamTest, MalformedInputFailsTheDecodeCleanly) {
  struct Case {
    const char* what;
    Bytes body;
    Read read;
    const char* log_line;  // nullptr: no warning expected
  } cases[] = {
      {"int from 3 bytes", {1, 2, 3}, Read::kInt, nullptr},
      {"short from 1 byte", {1}, Read::kShort, nullptr},
      {"byte from nothing", {}, Read::kByte, nullptr},
      {"boolean from nothing", {}, Read::kBoolean, nullptr},
      {"long from 7 bytes", {0, 0, 0, 1, 0, 0, 0}, Read::kLong, nullptr},
      {"string length -2",
       {0xFF, 0xFF, 0xFF, 0xFE, 'a', 'b'},
       Read::kString,
       "[warning] Negative String length encountered.\n"},
      {"string length INT32_MIN",
       {0x80, 0, 0, 0},
       Read::kString,
       "[warning] Negative String length encountered.\n"},
      {"string length 900001",
       {0x00, 0x0D, 0xBB, 0xA1, 'a'},
       Read::kString,
       "[warning] Too long String encountered.\n"},
      {"string longer than the body", {0, 0, 0, 4, 'a', 'b', 'c'}, Read::kString, nullptr},
      {"string length from 2 bytes", {0, 0}, Read::kString, nullptr},
      {"bytes length -5",
       {0xFF, 0xFF, 0xFF, 0xFB, 1, 2, 3},
       Read::kBytes,
       "[warning] Negative readBytes length encountered.\n"},
      {"bytes longer than the body", {0, 0, 0, 3, 1, 2}, Read::kBytes, nullptr},
      {"bytes length INT32_MAX", {0x7F, 0xFF, 0xFF, 0xFF, 1}, Read::kBytes, nullptr},
  };
  for (const Case& c : cases) {
    test::ScopedLogDirectory log;
    const int32_t warnings_before = Debugger::getWarningCount();
    auto s = received(c.body);
    switch (c.read) {
      case Read::kInt:
        EXPECT_EQ(s->readInt(), 0) << c.what;
        break;
      case Read::kShort:
        EXPECT_EQ(s->readShort(), 0) << c.what;
        break;
      case Read::kByte:
        EXPECT_EQ(s->readByte(), 0) << c.what;
        break;
      case Read::kBoolean:
        EXPECT_FALSE(s->readBoolean()) << c.what;
        break;
      case Read::kString:
        EXPECT_EQ(s->readString(), nullptr) << c.what;
        break;
      case Read::kBytes:
        EXPECT_EQ(s->readBytes(s->readBytesLength()), nullptr) << c.what;
        break;
      case Read::kLong: {
        std::unique_ptr<LogicLong> id(s->readLong());
        // The high int can be read before the low one fails, so the result is either zero or has
        // high 1.
        EXPECT_TRUE(id->isZero() || id->getHigherInt() == 1) << c.what;
        break;
      }
    }
    EXPECT_TRUE(s->hasReadError()) << c.what;
    EXPECT_LE(s->getOffset(), static_cast<int32_t>(c.body.size())) << c.what;
    if (c.log_line != nullptr) {
      EXPECT_EQ(Debugger::getWarningCount(), warnings_before + 1) << c.what;
      EXPECT_NE(log.readLog().find(c.log_line), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(Debugger::getWarningCount(), warnings_before) << c.what;
    }

    // Every later read fails too, without further log lines.
    EXPECT_EQ(s->readInt(), 0) << c.what;
    EXPECT_EQ(s->readString(), nullptr) << c.what;
    EXPECT_TRUE(s->hasReadError()) << c.what;
    EXPECT_EQ(Debugger::getWarningCount(), warnings_before + (c.log_line ? 1 : 0)) << c.what;
  }
}

// resetOffset and setOffset both clear the sticky error flag, and setOffset clamps a negative
// offset to 0.
TEST(ByteStreamTest, RepositioningClearsAReadFailure) {
  auto s = received({0, 0, 0, 9});
  EXPECT_EQ(s->readInt(), 9);
  EXPECT_EQ(s->readInt(), 0);
  EXPECT_TRUE(s->hasReadError());
  s->resetOffset();
  EXPECT_FALSE(s->hasReadError());
  EXPECT_EQ(s->readInt(), 9);
  s->setOffset(-3);  // a negative offset is taken as 0
  EXPECT_EQ(s->getOffset(), 0);
  EXPECT_EQ(s->readInt(), 9);
}

// Reads are bounded by the 4 bytes written, not by the 10-byte capacity.
TEST(ByteStreamTest, ReadsStopAtWhatWasWritten) {
  ByteStream stream;  // a 10-byte buffer of which 4 bytes are written
  stream.writeInt(3);
  stream.resetOffset();
  EXPECT_EQ(stream.readInt(), 3);
  EXPECT_EQ(stream.readShort(), 0);
  EXPECT_TRUE(stream.hasReadError());
}

// --- Buffer ownership ------------------------------------------------------------------------

TEST(ByteStreamTest, ResetReleasesTheBufferAndWritingStartsAgain) {
  // After reset there is no buffer, so reads fail. The next write allocates what it needs plus
  // 100, here 1 + 100 = 101.
  ByteStream stream;
  stream.writeInt(1);
  stream.reset();
  EXPECT_EQ(stream.getByteArray(), nullptr);
  EXPECT_EQ(stream.getCapacity(), 0);
  EXPECT_EQ(stream.getOffset(), 0);
  EXPECT_EQ(stream.getCheckSum(), 0);
  EXPECT_EQ(stream.readInt(), 0);
  EXPECT_TRUE(stream.hasReadError());
  stream.writeBoolean(true);
  EXPECT_EQ(stream.getCapacity(), 101);
  EXPECT_EQ(written(stream), (Bytes{0x01}));
}

// setByteArray frees the previous buffer, owns the new one and rewinds to 0. A null buffer gives
// length 0, whatever length is passed.
TEST(ByteStreamTest, SetByteArrayReplacesTheBuffer) {
  ByteStream stream;
  stream.writeInt(1);
  uint8_t* body = new uint8_t[2]{0x12, 0x34};
  stream.setByteArray(body, 2);  // the old buffer is released, the new one owned
  EXPECT_EQ(stream.getByteArray(), body);
  EXPECT_EQ(stream.getLength(), 2);
  EXPECT_EQ(stream.getOffset(), 0);
  EXPECT_EQ(stream.readShort(), 0x1234);
  stream.setByteArray(nullptr, 5);  // no buffer: nothing to read
  EXPECT_EQ(stream.getLength(), 0);
  EXPECT_EQ(stream.readByte(), 0);
  EXPECT_TRUE(stream.hasReadError());
}

// The message layer takes an outgoing body's length from getLength: the bytes written, however
// the stream was positioned; for a received body at least the body's length.
TEST(ByteStreamTest, LengthIsTheLargerOfOffsetAndBodyLength) {
  // Length is the larger of the offset and the length of a buffer given to setByteArray. Bytes
  // written are not remembered separately, so after rewinding and reading one int the length drops
  // from 10 (4 + 4 for the null string + 2) to 4.
  ByteStream written;
  EXPECT_EQ(written.getLength(), 0);
  written.writeInt(1);
  written.writeString(nullptr);
  written.writeShort(2);
  EXPECT_EQ(written.getLength(), 10);
  written.resetOffset();  // reading back from the start
  EXPECT_EQ(written.readInt(), 1);
  EXPECT_EQ(written.getLength(), 4);

  ByteStream received;
  received.setByteArray(new uint8_t[6]{0, 0, 0, 7, 0, 8}, 6);
  EXPECT_EQ(received.getLength(), 6);
  EXPECT_EQ(received.readInt(), 7);
  EXPECT_EQ(received.getLength(), 6);
  received.writeInt(9);  // past the body: 4 + 4 bytes
  EXPECT_EQ(received.getLength(), 8);
}

// A LogicLong encodes as two big-endian ints, high first; clone returns a separate object that the
// caller owns.
TEST(LogicLongTest, ValueOperations) {
  LogicLong zero;
  LogicLong id(3, -4);
  LogicLong same(3, -4);
  EXPECT_TRUE(zero.isZero());
  EXPECT_FALSE(id.isZero());
  EXPECT_FALSE(LogicLong(0, 1).isZero());
  EXPECT_TRUE(id.equals(&same));
  EXPECT_FALSE(id.equals(&zero));
  EXPECT_FALSE(id.equals(nullptr));
  std::unique_ptr<LogicLong> copy(id.clone());
  EXPECT_NE(copy.get(), &id);
  EXPECT_TRUE(copy->equals(&id));

  ByteStream stream;
  id.encode(stream);
  EXPECT_EQ(written(stream), (Bytes{0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFC}));
  stream.resetOffset();
  LogicLong back;
  back.decode(stream);
  EXPECT_TRUE(back.equals(&id));
}

}  // namespace
}  // namespace ostrel

#include "common/ostrel/lzma_file_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"
#include "tools/contentkit/lzma_container.h"

namespace ostrel {
namespace {

// Bytes that differ from chunk to chunk and compress somewhat.
std::vector<uint8_t> body(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>((i % 7 == 0) ? (x >> 24) : (i * 31 + (i >> 16)));
  }
  return bytes;
}

class LzmaFileReaderTest : public test::WarningLogTest {
 protected:
  std::string container(const std::vector<uint8_t>& bytes, bool knownSize,
                        const char* name = "file.lzma") {
    contentkit::LzmaContainerOptions options;
    options.knownSize = knownSize;
    const auto packed = contentkit::compressLzmaContainer(bytes.data(), bytes.size(), options);
    const std::string path = dir_.str(name);
    test::writeFile(path, packed);
    return path;
  }

  test::ScopedTempDir dir_;
};

TEST_F(LzmaFileReaderTest, DeliversEveryByteWithKnownAndUnknownSizes) {
  struct Case {
    size_t size;
    bool knownSize;
  };
  const Case cases[] = {{0, true},  {1, true},      {70000, true},  {65536, true},  {131072, true},
                        {0, false}, {70000, false}, {65536, false}, {200003, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.knownSize ? " known" : " unknown"));
    const auto bytes = body(c.size);
    LzmaFileReader reader(container(bytes, c.knownSize).c_str());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getDeclaredSize(), c.knownSize ? static_cast<int64_t>(c.size) : -1);
    std::vector<uint8_t> read;
    while (!reader.atEnd()) read.push_back(reader.readByte());
    EXPECT_FALSE(reader.hasFailed()) << reader.getFailure();
    EXPECT_TRUE(read == bytes);
  }
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(LzmaFileReaderTest, ValuesSplitAcrossTheChunkBoundaryReadCorrectly) {
  // A 70,000-byte body: the first chunk holds 65,536 bytes, the second 4,464.
  const auto bytes = body(70000);
  const std::string path = container(bytes, true);
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
    return v;
  };
  // A 16-bit value split 1+1, 32-bit values split 1+3, 2+2 and 3+1.
  for (size_t at : {65535u, 65533u, 65534u}) {
    SCOPED_TRACE(at);
    LzmaFileReader reader(path.c_str());
    std::unique_ptr<int32_t[]> skipped(reader.readIntArray(static_cast<int32_t>(at / 4)));
    for (size_t i = at / 4 * 4; i < at; ++i) reader.readByte();
    if (at == 65535) {
      EXPECT_EQ(reader.readShort(), static_cast<int16_t>(le(at, 2)));
      LzmaFileReader again(path.c_str());
      std::unique_ptr<int32_t[]> skip(again.readIntArray(16383));
      for (int i = 0; i < 3; ++i) again.readByte();
      EXPECT_EQ(again.readInt(), static_cast<int32_t>(le(at, 4)));
    } else {
      EXPECT_EQ(reader.readInt(), static_cast<int32_t>(le(at, 4)));
    }
    EXPECT_FALSE(reader.hasFailed());
  }
  // An array read across the boundary is the bytes as they are.
  LzmaFileReader reader(path.c_str());
  for (int i = 0; i < 3; ++i) reader.readByte();
  std::unique_ptr<int16_t[]> shorts(reader.readShortArray(34000));
  ASSERT_NE(shorts, nullptr);
  EXPECT_EQ(std::memcmp(shorts.get(), bytes.data() + 3, 68000), 0);
  std::unique_ptr<int32_t[]> ints(reader.readIntArray(499));
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(std::memcmp(ints.get(), bytes.data() + 68003, 1996), 0);
  reader.readByte();
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.hasFailed());
}

TEST_F(LzmaFileReaderTest, IntegerAndBooleanReadsFollowTheirByteRules) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 2, 1, 0x78, 0x56, 0x34, 0x12};
  LzmaFileReader reader(container(bytes, true).c_str());
  EXPECT_EQ(reader.readShort(), -1);
  EXPECT_FALSE(reader.readBoolean());  // byte 2
  EXPECT_TRUE(reader.readBoolean());   // byte 1
  std::unique_ptr<int16_t[]> empty(reader.readShortArray(0));
  EXPECT_NE(empty, nullptr);  // an empty array, nothing consumed
  EXPECT_EQ(reader.readInt(), 0x12345678);
  EXPECT_TRUE(reader.atEnd());
}

TEST_F(LzmaFileReaderTest, ReadsPastTheEndAnswerZeroInsteadOfStaleBytes) {
  for (bool knownSize : {true, false}) {
    SCOPED_TRACE(knownSize);
    // The last chunk is short: stale bytes of the first chunk stay behind it in the buffer.
    const auto bytes = body(70000);
    LzmaFileReader reader(container(bytes, knownSize).c_str());
    std::unique_ptr<uint8_t[]> all(reinterpret_cast<uint8_t*>(reader.readShortArray(35000)));
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(reader.hasFailed());
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.readShort(), 0);
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_EQ(reader.getFailure(), "read past the end of the content");
  }
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);  // one per reader
  EXPECT_NE(warnings[0].find("Error reading lzma file"), std::string::npos);
}

TEST_F(LzmaFileReaderTest, ATruncatedFileServesItsGoodBytesThenReportsTheTruncation) {
  const auto bytes = body(200000);
  for (bool knownSize : {true, false}) {
    SCOPED_TRACE(knownSize);
    const std::string path = container(bytes, knownSize);
    std::string packed = test::readFile(path);
    packed.resize(packed.size() / 2);
    test::writeFile(path, packed);

    LzmaFileReader reader(path.c_str());
    ASSERT_TRUE(reader.isOpen());
    size_t good = 0;
    while (!reader.hasFailed()) {
      const uint8_t b = reader.readByte();
      if (reader.hasFailed()) break;
      ASSERT_EQ(b, bytes[good]) << "at " << good;
      ++good;
    }
    EXPECT_GT(good, 0u);
    EXPECT_LT(good, bytes.size());
    EXPECT_EQ(reader.getFailure(), "the file is truncated");
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_TRUE(reader.atEnd());
  }
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("truncated"), std::string::npos);
}

// Corruption in the last bytes of a stream is reported in the same chunk as the content's last
// bytes: the reader fails as soon as the decoder says so, so a caller that reads exactly the
// content (and never asks for more) still sees the failure.
TEST_F(LzmaFileReaderTest, CorruptionAtTheEndFailsTheReadOfTheLastBytes) {
  for (bool knownSize : {true, false}) {
    SCOPED_TRACE(knownSize);
    const auto bytes = body(1000);
    const std::string path = container(bytes, knownSize);
    std::string packed = test::readFile(path);
    packed.back() = static_cast<char>(packed.back() ^ 0x01);
    test::writeFile(path, packed);

    LzmaFileReader reader(path.c_str());
    std::vector<uint8_t> read(bytes.size());
    reader.readBytes(read.data(), read.size());
    EXPECT_TRUE(reader.hasFailed()) << "the corrupt stream read as good";
    // The decoder tells a damaged end as corrupt or as cut short, depending on the byte.
    EXPECT_TRUE(reader.getFailure() == "the stream is corrupt" ||
                reader.getFailure() == "the file is truncated")
        << reader.getFailure();
    EXPECT_TRUE(reader.atEnd());
  }
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Error reading lzma file"), std::string::npos);
}

TEST_F(LzmaFileReaderTest, FilesThatCannotBeReadFailWithoutCrashing) {
  struct Case {
    const char* label;
    std::string bytes;  // nullopt-like: "<missing>" for no file
    const char* failure;
  };
  std::string badProperties = test::readFile(container(body(100), true, "good.lzma"));
  badProperties[0] = static_cast<char>(0xFF);  // lc/lp/pb out of range
  std::string hugeDictionary = test::readFile(container(body(100), false, "good.lzma"));
  for (int i = 1; i <= 4; ++i) hugeDictionary[static_cast<size_t>(i)] = static_cast<char>(0xFF);
  const Case cases[] = {
      {"missing", "<missing>", "cannot open the file"},
      {"short header", std::string("\x5d\x00\x00", 3), "the header is truncated"},
      {"bad properties", badProperties, "the header is invalid"},
      {"huge dictionary", hugeDictionary, "the dictionary is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.str("bad.lzma");
    std::filesystem::remove(path);
    if (c.bytes != "<missing>") test::writeFile(path, c.bytes);
    LzmaFileReader reader(path.c_str());
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_EQ(reader.getFailure(), c.failure);
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_EQ(reader.readShortArray(4), nullptr);
    EXPECT_TRUE(reader.atEnd());
    reader.close();  // closing a reader that never opened is harmless
  }
  EXPECT_EQ(takeWarnings().size(), 4u);

  // With a known size the dictionary need not exceed the content: the same claim decodes.
  const auto bytes = body(100);
  std::string claims = test::readFile(container(bytes, true, "known.lzma"));
  for (int i = 1; i <= 4; ++i) claims[static_cast<size_t>(i)] = static_cast<char>(0xFF);
  test::writeFile(dir_.path() / "known.lzma", claims);
  LzmaFileReader reader(dir_.str("known.lzma").c_str());
  std::unique_ptr<int32_t[]> values(reader.readIntArray(25));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(std::memcmp(values.get(), bytes.data(), 100), 0);
  EXPECT_FALSE(reader.hasFailed());
}

TEST_F(LzmaFileReaderTest, ArrayCountsAreCheckedBeforeAllocating) {
  struct Case {
    bool knownSize;
    int32_t count;
    bool ints;
  };
  // Counts a file could hold: negative, more than the known content, above the cap.
  const Case cases[] = {{true, -1, true},         {true, 1001, false}, {true, 501, true},
                        {false, INT32_MAX, true}, {false, -5, false},  {true, INT32_MAX, false},
                        {false, 40000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    LzmaFileReader reader(container(body(2000), c.knownSize).c_str());
    if (c.ints) {
      EXPECT_EQ(reader.readIntArray(c.count), nullptr);
    } else {
      EXPECT_EQ(reader.readShortArray(c.count), nullptr);
    }
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_NE(reader.getFailure().find("refused"), std::string::npos);
  }
  // An unknown size allows counts under the cap; the stream's end then fails the read.
  LzmaFileReader reader(container(body(2000), false).c_str());
  EXPECT_EQ(reader.readIntArray(600), nullptr);
  EXPECT_EQ(reader.getFailure(), "read past the end of the content");
  takeWarnings();
}

}  // namespace
}  // namespace ostrel

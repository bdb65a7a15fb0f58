// The shared frame codec: frames written by one side read back by the other whatever the
// splits of the byte stream, and a header announcing more than the cap refused before its body.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/message/frame_codec.h"
#include "logic/message/logic_vantic_message_factory.h"

namespace ostrel {
namespace {

RC4Cipher protocolCipher() {
  return RC4Cipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
}

TEST(FrameCodecTest, FramesReadBackAcrossAnySplit) {
  RC4Cipher send = protocolCipher();
  std::vector<uint8_t> stream;
  const std::vector<uint8_t> bodies[] = {{}, {1, 2, 3}, std::vector<uint8_t>(5000, 0x7e)};
  for (size_t i = 0; i < 3; ++i) {
    appendFrame(14102 + static_cast<int32_t>(i), static_cast<int32_t>(i), bodies[i].data(),
                static_cast<int32_t>(bodies[i].size()), &send, &stream);
  }
  for (size_t split : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}, stream.size()}) {
    SCOPED_TRACE(split);
    RC4Cipher receive = protocolCipher();
    FrameReader reader(&receive, 1 << 16);
    std::vector<FrameReader::Frame> frames;
    for (size_t at = 0; at < stream.size(); at += split) {
      ASSERT_TRUE(reader.feed(stream.data() + at, std::min(split, stream.size() - at)));
      FrameReader::Frame frame;
      while (reader.next(&frame)) frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(frames[i].header.type, 14102 + static_cast<int32_t>(i));
      EXPECT_EQ(frames[i].header.version, static_cast<int32_t>(i));
      EXPECT_EQ(frames[i].body, bodies[i]);
    }
    EXPECT_EQ(reader.pendingBytes(), 0u);
  }
}

TEST(FrameCodecTest, HeaderAboveTheCapIsRefusedBeforeItsBody) {
  FrameReader reader(nullptr, 1024);
  uint8_t header[FrameHeader::kBytes];
  FrameHeader{14102, 1025, 0}.write(header);
  EXPECT_FALSE(reader.feed(header, sizeof header));
  EXPECT_TRUE(reader.isRefused());
  FrameReader::Frame frame;
  EXPECT_FALSE(reader.next(&frame));
  // The 24-bit maximum reads back as such.
  FrameHeader{1, FrameHeader::kMaxBodyBytes, 0xffff}.write(header);
  const FrameHeader read = FrameHeader::read(header);
  EXPECT_EQ(read.length, FrameHeader::kMaxBodyBytes);
  EXPECT_EQ(read.version, 0xffff);
}

}  // namespace
}  // namespace ostrel

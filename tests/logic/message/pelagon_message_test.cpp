// The message base's helpers for untrusted bodies: list counts checked before anything is
// allocated, and a received body handed to a message that can no longer hold it.
#include "logic/message/pelagon_message.h"

#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "logic/message/login_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::Wire;

class ListCountTest : public test::WarningLogTest {};

TEST_F(ListCountTest, CountsAreCheckedAgainstTheBytesThatRemain) {
  struct Case {
    const char* name;
    Bytes body;
    int32_t minElementBytes;
    int32_t count;  // -1 for a null list or a failure
    bool fails;
    NegativeCount negative = NegativeCount::kMalformed;
  } cases[] = {
      {"null list", Wire().i(-1), 4, -1, false},
      {"empty list", Wire().i(0), 4, 0, false},
      {"three ints", Wire().i(3).i(1).i(2).i(3), 4, 3, false},
      {"three ints, one byte short", Wire().i(3).i(1).i(2).raw({0, 0, 0}), 4, -1, true},
      {"minus seven", Wire().i(-7).i(0), 4, -1, true},
      {"smallest int", Wire().i(INT32_MIN), 1, -1, true},
      // Where a negative count means no list, it reads as -1 and the stream stays sound.
      {"minus seven as no list", Wire().i(-7).i(0), 4, -1, false, NegativeCount::kNoList},
      {"smallest int as no list", Wire().i(INT32_MIN), 1, -1, false, NegativeCount::kNoList},
      {"too long as no list", Wire().i(3).i(1), 4, -1, true, NegativeCount::kNoList},
      {"largest int", Wire().i(0x7fffffff).raw(Bytes(64, 0)), 1, -1, true},
      {"elements of no size count as one byte", Wire().i(5).raw({1, 2, 3, 4}), 0, -1, true},
      {"count cut short", Bytes{0, 0}, 4, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream stream;
    uint8_t* buffer = new uint8_t[c.body.size()];
    std::copy(c.body.begin(), c.body.end(), buffer);
    stream.setByteArray(buffer, static_cast<int32_t>(c.body.size()));
    takeWarnings();
    EXPECT_EQ(readListCount(stream, c.minElementBytes, c.negative), c.count);
    EXPECT_EQ(stream.hasReadError(), c.fails);
    if (c.fails) {
      EXPECT_EQ(stream.readInt(), 0);  // the stream stays failed
    }
    // A count is read whole: a failure past the count itself names it once.
    const auto warnings = takeWarnings();
    if (c.fails && c.body.size() >= 4) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with("Malformed list count ")) << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST_F(ListCountTest, ABodyForADestructedMessageIsDropped) {
  ShutdownStartedMessage message;
  message.destruct();
  EXPECT_FALSE(decodeReceivedMessage(message, new uint8_t[4]{0, 0, 0, 1}, 4));
  EXPECT_EQ(message.getShutdownValue(), 0);
  message.encode();  // nothing to write into: does nothing
  EXPECT_EQ(message.getEncodingLength(), 0);
}

}  // namespace
}  // namespace ostrel

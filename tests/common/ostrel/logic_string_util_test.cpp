/*
 * Tests the static string helpers: digit grouping in intToString, splitting on a separator of any
 * length, and decimal parsing that clamps to the int32 limits. It also covers the byte-level
 * helpers that build, read, assign and copy strings. Most tests run a table of cases in a loop and
 * print the failing case.
 */
#include "common/ostrel/logic_string_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

// Converts to std::string so whole lists compare with EXPECT_EQ and print readably on failure.
std::vector<std::string> parts(const LogicArrayList<String>& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.size(); ++i) out.emplace_back(list.get(i).c_str());
  return out;
}

TEST(LogicStringUtilTest, IntToStringGroupsDigitsByThree) {
  struct Case {
    int32_t value;
    bool grouped;
    const char* text;
  };
  // The sign goes before the first group, so -1234 gives "-1 234". INT32_MIN, whose magnitude has
  // no positive int32, still comes out whole.
  const Case cases[] = {
      {0, true, "0"},
      {999, true, "999"},
      {1000, true, "1 000"},
      {1000, false, "1000"},
      {1234567, true, "1 234 567"},
      {123456, true, "123 456"},
      {-123, true, "-123"},
      {-1234, true, "-1 234"},
      {-123456, true, "-123 456"},
      {INT32_MAX, true, "2 147 483 647"},
      {INT32_MIN, true, "-2 147 483 648"},
      {INT32_MIN, false, "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogicStringUtil::intToString(c.value, c.grouped), String(c.text))
        << c.value << (c.grouped ? " grouped" : "");
  }
}

TEST(LogicStringUtilTest, SplitKeepsEmptyPartsAndAlwaysEnds) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> parts;
  };
  // Matches are found left to right without overlap. In "a--b---c" the first "--" after b is
  // taken, which leaves "-c". In "x\r\r\ny" only the second \r starts a match, so the first stays
  // in "x\r". A separator at the very end adds an empty last part.
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"abc", ",", {"abc"}},
      {"", ",", {""}},
      {",", ",", {"", ""}},
      {"a\n", "\n", {"a", ""}},
      {"l1\r\nl2\r\n\r\nl4", "\r\n", {"l1", "l2", "", "l4"}},
      {"x\r\r\ny", "\r\n", {"x\r", "y"}},
      {"aab", "ab", {"a", ""}},
      {"a--b---c", "--", {"a", "b", "-c"}},
      // An empty separator never matches: the whole text is the one part.
      {"abc", "", {"abc"}},
      {"", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at \"" << c.separator << '"');
    std::unique_ptr<LogicArrayList<String>> list(
        LogicStringUtil::split(String(c.text), String(c.separator)));
    EXPECT_EQ(parts(*list), c.parts);
    // The returned list has no spare capacity: it is sized to exactly its parts.
    EXPECT_EQ(list->getCapacity(), list->size());
  }
}

TEST(LogicStringUtilTest, DecimalConversionsFollowTheCLibraryAndSaturate) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading whitespace and one sign are skipped and reading stops at the first non-digit; no
  // digits gives 0. Out-of-range values clamp to the nearest limit, and leading zeros don't push a
  // value toward overflow.
  const Case cases[] = {
      {"42", 42},
      {"  -17x", -17},
      {"\t\n+8", 8},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"000000000000000000000000012", 12},
      {"99999999999999999999999999", INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogicStringUtil::toInt(String(c.text)), c.value) << '"' << c.text << '"';
  }
  // parseInt reads from start up to end. In "id=1234;", 3 to 7 is "1234" and 3 to 5 is "12". From
  // 5, the ';' ends the digits even though the end is past the text. A negative start or an end
  // before the start gives 0.
  String text("id=1234;");
  EXPECT_EQ(LogicStringUtil::parseInt(text, 3, 7), 1234);
  EXPECT_EQ(LogicStringUtil::parseInt(text, 3, 5), 12);
  EXPECT_EQ(LogicStringUtil::parseInt(text, 5, 100), 34);
  EXPECT_EQ(LogicStringUtil::parseInt(text, -4, 3), 0);
  EXPECT_EQ(LogicStringUtil::parseInt(text, 6, 2), 0);
}

TEST(LogicStringUtilTest, ByteHelpers) {
  const char bytes[] = {'h', 'e', 'l', 'l', 'o', '\0', 'x'};
  // Takes length bytes from the offset but stops at a NUL. A negative length or null bytes give an
  // empty string.
  std::unique_ptr<String> s(LogicStringUtil::createString(bytes, 1, 3));
  EXPECT_EQ(*s, String("ell"));
  s.reset(LogicStringUtil::createString(bytes, 2, 10));  // stops at the NUL
  EXPECT_EQ(*s, String("llo"));
  s.reset(LogicStringUtil::createString(bytes, 0, -1));
  EXPECT_EQ(*s, String(""));
  s.reset(LogicStringUtil::createString(nullptr, 0, 4));
  EXPECT_EQ(*s, String(""));

  String text("a\xC3\xA9");
  int32_t length = -1;
  // Returns the String's own buffer, not a copy, and sets the byte count: "a" plus a two-byte
  // UTF-8 character is 3.
  EXPECT_EQ(LogicStringUtil::getBytes(text, &length), text.c_str());
  EXPECT_EQ(length, 3);
  EXPECT_EQ(LogicStringUtil::getByteLength(text), 3);
  EXPECT_EQ(LogicStringUtil::getByte(text, 0), 'a');
  EXPECT_EQ(LogicStringUtil::getByte(text, 1), -61);  // 0xC3 as a signed byte
  // Any index outside 0 to length-1 reads as 0.
  EXPECT_EQ(LogicStringUtil::getByte(text, 3), 0);
  EXPECT_EQ(LogicStringUtil::getByte(text, -1), 0);

  String target("old");
  String source("new text here");
  // Copies the source when it is non-null, otherwise the fallback, and an empty string when both
  // are null.
  LogicStringUtil::safeAssign(target, &source, "fallback");
  EXPECT_EQ(target, source);
  LogicStringUtil::safeAssign(target, nullptr, "fallback");
  EXPECT_EQ(target, String("fallback"));
  LogicStringUtil::safeAssign(target, nullptr, nullptr);
  EXPECT_EQ(target, String(""));

  char buffer[8] = "abcdefg";
  // Arguments run destination, destination offset, source, source offset, count. Overlap is
  // handled as memmove does: a forward byte-by-byte copy would give "abababg".
  LogicStringUtil::arrayCopy(buffer, 2, buffer, 0, 4);  // overlapping ranges
  EXPECT_STREQ(buffer, "ababcdg");
  // A zero count leaves the buffer untouched.
  LogicStringUtil::arrayCopy(buffer, 0, "zz", 0, 0);
  EXPECT_STREQ(buffer, "ababcdg");
}

}  // namespace
}  // namespace ostrel

// Texts from outside made well-formed UTF-8 and cut to a bound: the ill-formed forms each
// become U+FFFD (one per maximal ill-formed subpart), a cut never splits a character, and the
// byte bound holds whatever the characters take.
#include "common/ostrel/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Utf8Text, IllFormedSequencesAreRepairedAndWellFormedOnesKept) {
  const std::string r = kFffd;
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII", "plain text, longer than a word", "plain text, longer than a word"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82"},
      {"the highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"continuation bytes alone", "\x80\x80\xBF", r + r + r},
      {"a sequence cut short at the end", "a\xE2\x82", "a" + r},
      {"a sequence cut short by ASCII", "\xE2\x82z", r + "z"},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that start nothing", "\xF8\xFF\xFE", r + r + r},
      {"a NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool wellFormed = c.in == c.out;
    EXPECT_EQ(isWellFormedUtf8(c.in), wellFormed);
    const std::string repaired = boundedUtf8(c.in, 1000, 4000);
    EXPECT_EQ(repaired, c.out);
    EXPECT_TRUE(isWellFormedUtf8(repaired));
    EXPECT_EQ(utf8Characters(c.in), utf8Characters(repaired));
  }
}

TEST(Utf8Text, ACutKeepsWholeCharactersWithinBothBounds) {
  // Four characters of 1, 2, 3 and 4 bytes.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82";
  EXPECT_EQ(boundedUtf8(text, 2, 100), "a\xC3\xA9");
  EXPECT_EQ(boundedUtf8(text, 100, 5), "a\xC3\xA9") << "the euro sign would pass 5 bytes";
  EXPECT_EQ(boundedUtf8(text, 100, 6), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(boundedUtf8(text, 0, 100), "");
  // A quarter megabyte of continuation bytes: 128 replacement characters, 384 bytes.
  const std::string flood(250000, '\x80');
  const std::string cut = boundedUtf8(flood, 128);
  EXPECT_EQ(utf8Characters(cut), 128u);
  EXPECT_EQ(cut.size(), 384u);
  EXPECT_EQ(boundedUtf8(flood, 128, 100).size(), 99u) << "33 replacement characters";
}

}  // namespace
}  // namespace ostrel

/*
 * Tests String and StringBuilder: where a text is stored, how UTF-8 bytes are counted and decoded,
 * searches and comparisons, building new texts, and the builder's growth rules. A text of up to
 * seven bytes is kept inside the String object and a longer one on the heap; storedInline tells
 * these apart by address. Length and indices count characters, while getByteLength counts bytes,
 * and a malformed sequence decodes as U+FFFD. Fatal assertions are turned into FatalError
 * exceptions by ScopedFatalThrow so a test can go on after one. Warnings are checked through a
 * recording tracking sink and a log directory in StringWarningTest.
 */
#include "common/ostrel/string.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using test::FatalError;
using test::RecordingTracking;
using test::ScopedFatalThrow;
using test::ScopedLogDirectory;
using test::ScopedTracking;

// The text counts as inline when c_str points inside the String object's own bytes; a heap buffer
// lies outside them.
bool storedInline(const String& s) {
  const char* text = s.c_str();
  const char* self = reinterpret_cast<const char*>(&s);
  return text >= self && text < self + sizeof(String);
}

// Uses the byte length rather than strlen, so every stored byte is compared, including any
// embedded NUL.
std::string bytesOf(const String& s) { return std::string(s.c_str(), s.getByteLength()); }

// Captures stdout and the Debugger log of warnings, and records their tracking events.
class StringWarningTest : public ::testing::Test {
 protected:
  // Warnings also print to stdout, which is captured here and thrown away in TearDown to keep the
  // test output quiet.
  void SetUp() override { ::testing::internal::CaptureStdout(); }
  void TearDown() override { ::testing::internal::GetCapturedStdout(); }

  ScopedLogDirectory logDir_;
  RecordingTracking tracking_;
  // Declared after tracking_, so it is built with a live sink and uninstalled before that sink is
  // destroyed.
  ScopedTracking installed_{&tracking_};
};

// --- Storage ------------------------------------------------------------------------------

TEST(StringStorageTest, ShortTextsInlineLongTextsOnTheHeapWithReuse) {
  // Seven bytes plus the terminator fit inside the object; eight bytes go to the heap.
  String seven("1234567");
  EXPECT_TRUE(storedInline(seven));
  String eight("12345678");
  EXPECT_FALSE(storedInline(eight));
  EXPECT_EQ(eight.getByteLength(), 8);
  EXPECT_EQ(eight.c_str()[8], '\0');

  eight = "abc";  // back to inline storage: the heap buffer is released
  EXPECT_TRUE(storedInline(eight));
  EXPECT_EQ(bytesOf(eight), "abc");

  String twenty("01234567890123456789");
  const char* buffer = twenty.c_str();
  // The buffer of a 20-byte text holds 21 bytes with its terminator, so a 10-byte text fits and
  // the same pointer is kept.
  twenty = "0123456789";  // fits the 21-byte buffer: reused
  EXPECT_EQ(twenty.c_str(), buffer);
  EXPECT_EQ(bytesOf(twenty), "0123456789");
  twenty = String("abcdefghijklmnopqrstuvwxyz");  // longer than the current text: new buffer
  EXPECT_EQ(bytesOf(twenty), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(twenty.length(), 26);
}

TEST(StringStorageTest, CopiesAreDeepAndMovesLeaveAnEmptyString) {
  String original("a heap-sized original text");
  String copy(original);
  String assigned;
  assigned = original;
  EXPECT_NE(copy.c_str(), original.c_str());
  EXPECT_NE(assigned.c_str(), original.c_str());
  original = "x";
  EXPECT_EQ(copy, "a heap-sized original text");
  EXPECT_EQ(assigned, "a heap-sized original text");

  // A move leaves the source empty but still valid, with c_str giving "".
  String moved(std::move(copy));
  EXPECT_EQ(moved, "a heap-sized original text");
  EXPECT_EQ(copy.getByteLength(), 0);
  EXPECT_STREQ(copy.c_str(), "");
  String shortText("abc");
  moved = std::move(shortText);
  EXPECT_EQ(moved, "abc");
  EXPECT_TRUE(storedInline(moved));

  // Assigning through a reference to itself must keep the heap text intact.
  String self("self assigned text on the heap");
  const String& alias = self;
  self = alias;
  EXPECT_EQ(self, "self assigned text on the heap");
}

TEST(StringStorageTest, AssigningOrAppendingItsOwnTextIsSafe) {
  String s("0123456789abcdef");
  s = s.c_str() + 10;  // points into the buffer that the assignment replaces
  EXPECT_EQ(s, "abcdef");
  String t("0123456789abcdef");
  t = t.c_str() + 2;  // same storage class and shorter: the buffer is reused
  EXPECT_EQ(t, "23456789abcdef");
  String u("abcd");
  // Appending its own text doubles it each time: 4, then 8, then 16 bytes.
  u += u;
  u += u;
  EXPECT_EQ(u, "abcdabcdabcdabcd");
  EXPECT_EQ(u.length(), 16);
}

// The copy stops at maxBytes or at the first NUL, whichever comes first; 0 gives an empty text,
// and -1 copies the whole text.
TEST(StringStorageTest, ConstructionFromBoundedCString) {
  struct Case {
    const char* text;
    int32_t maxBytes;
    const char* expected;
  } const cases[] = {
      {"abcdef", 3, "abc"}, {"abcdef", 0, ""},        {"ab\0cd", 5, "ab"},
      {"abc", 10, "abc"},   {"abcdef", -1, "abcdef"},
  };
  for (const Case& c : cases) {
    String s(c.text, c.maxBytes);
    EXPECT_EQ(bytesOf(s), c.expected) << c.text << " max " << c.maxBytes;
  }
}

TEST(StringStorageTest, NullCStringIsAFatalAssertion) {
  // Makes the fatal assertion throw a FatalError. Its message carries the failed expression and
  // the function and file it came from.
  ScopedFatalThrow fatal;
  ::testing::internal::CaptureStderr();
  const char* null = nullptr;
  try {
    String s(null);
    ADD_FAILURE() << "constructed from NULL";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("str && \"constructing NULL c-string to String\""),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("function String, file src/String"), std::string::npos);
  }
  EXPECT_THROW(String(null, 4), FatalError);
  String target("kept");
  try {
    target = null;
    ADD_FAILURE() << "assigned NULL";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("\"assigning NULL c-string to String\""),
              std::string::npos);
    EXPECT_NE(std::string(e.what()).find("function operator="), std::string::npos);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed: (str && \"constructing NULL c-string to String\")"),
            std::string::npos);
  // The failed assignment threw before changing the target.
  EXPECT_EQ(target, "kept");
}

// A C string of 2 GiB or more has no int32 length: it is refused rather than stored with a
// negative one. The text is 33 mappings of one 64 MiB page-cache file, so it costs 64 MiB.
TEST(StringStorageTest, CStringOf2GiBIsAFatalAssertion) {
  // Builds a readable 2 GiB + 64 MiB text of 'a' without allocating it. One 64 MiB memory file is
  // filled once and then mapped 33 times, back to back, over a reserved address range.
  constexpr size_t kPiece = size_t{64} << 20;
  constexpr size_t kPieces = 33;  // 2 GiB + 64 MiB
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int fd = memfd_create("long_text", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kPiece)), 0);
  char* piece =
      static_cast<char*>(mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(piece, MAP_FAILED);
  std::memset(piece, 'a', kPiece);
  // The bytes stay in the shared memory file after this writable mapping is removed.
  munmap(piece, kPiece);
  // The extra page is left as anonymous, untouched memory, so it reads as zeros and ends the C
  // string.
  const size_t total = kPiece * kPieces + page;  // a last page of zeros ends the text
  char* text = static_cast<char*>(
      mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(text, MAP_FAILED);
  for (size_t i = 0; i < kPieces; ++i) {
    ASSERT_NE(mmap(text + i * kPiece, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0),
              MAP_FAILED);
  }
  close(fd);

  ScopedFatalThrow fatal;
  ::testing::internal::CaptureStderr();
  // Construction, the -1 bounded form, assignment and concatenation each measure the C string and
  // throw instead of storing a length that cannot fit.
  EXPECT_THROW(String{text}, FatalError);
  EXPECT_THROW(String(text, -1), FatalError);
  String target("kept");
  EXPECT_THROW(target = text, FatalError);
  EXPECT_THROW(target + text, FatalError);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("c-string too long for String"), std::string::npos) << err.substr(0, 200);
  EXPECT_EQ(target, "kept");
  // A bounded copy of the first bytes is fine.
  EXPECT_EQ(String(text, 3), "aaa");
  munmap(text, total);
}

// --- UTF-8 decoding and counting -------------------------------------------------------------

TEST(StringUtf8Test, CountsAndDecodesWellFormedAndMalformedText) {
  struct Case {
    const char* name;
    const char* bytes;
    int32_t count;
    std::vector<int32_t> seen;  // what charAt gives for 0, 1, ... count - 1
  } const cases[] = {
      {"empty", "", 0, {}},
      {"ascii", "abc", 3, {'a', 'b', 'c'}},
      {"two-byte", "\xC3\xA9!", 2, {0xE9, '!'}},
      {"three-byte", "\xE2\x82\xAC", 1, {0x20AC}},
      {"four-byte", "\xF0\x9F\x98\x80x", 2, {0x1F600, 'x'}},
      {"rejected pair then A", "\xC3\x28\x41", 2, {0xFFFD, 'A'}},
      // The count stays in the reject state; the walk restarts and sees U+00E9.
      {"rejected pair then e-acute", "\xC3\x28\xC3\xA9", 3, {0xFFFD, 0xE9, 0}},
      {"overlong", "\xC0\x80", 2, {0xFFFD, 0xFFFD}},
      {"surrogate", "\xED\xA0\x80", 2, {0xFFFD, 0xFFFD}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 3, {0xFFFD, 0xFFFD, 0xFFFD}},
      {"lone continuation", "a\x80z", 3, {'a', 0xFFFD, 'z'}},
      // A sequence cut by the end of the text is not counted.
      {"truncated at end", "ab\xE2\x82", 2, {'a', 'b'}},
      // Long ASCII runs are counted eight bytes at a time: a sequence inside the second word,
      // at the last byte of the first, and cut at the end after whole words.
      {"two words then two-byte", "01234567abc\xC3\xA9", 12, {'0', '1', '2'}},
      {"lead byte ends a word", "0123456\xC3\xA9xyz", 11, {'0', '1', '2', '3', '4', '5', '6', 0xE9}},
      {"cut after two words", "0123456789abcdef\xF0\x9F", 16, {'0'}},
  };
  // For each case: the character count, each decoded character, 0 for the indices count and -1
  // which are out of range, and the byte offset of the end.
  for (const Case& c : cases) {
    String s(c.bytes);
    EXPECT_EQ(s.length(), c.count) << c.name;
    for (size_t i = 0; i < c.seen.size(); ++i) {
      EXPECT_EQ(s.charAt(static_cast<int32_t>(i)), c.seen[i]) << c.name << " index " << i;
    }
    EXPECT_EQ(s.charAt(c.count), 0) << c.name;
    EXPECT_EQ(s.charAt(-1), 0) << c.name;
    EXPECT_EQ(s.getByteOffset(c.count), s.getByteLength()) << c.name;
  }
}

// Runs every scalar value, skipping the surrogates U+D800 to U+DFFF, which have no encoding. The
// width limits are 0x80, 0x800 and 0x10000; for example U+20AC is at least 0x800 and below
// 0x10000, so it takes 3 bytes.
TEST(StringUtf8Test, EveryScalarValueRoundTripsThroughAppendCharAndDecode) {
  for (int32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    StringBuilder builder(16);
    builder.appendChar(cp);
    int32_t expectedBytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(builder.getByteLength(), expectedBytes) << std::hex << cp;
    int32_t decoded = -1;
    const char* end = String::decodeUtf8Char(builder.c_str(), &decoded);
    ASSERT_EQ(decoded, cp) << std::hex << cp;
    ASSERT_EQ(end, builder.c_str() + expectedBytes) << std::hex << cp;
    // Only one value in each block of 4096 also goes through String, which keeps this million-step
    // loop cheap.
    if ((cp & 0xFFF) == 0x123) {  // a sample through String as well
      String s(builder.c_str());
      ASSERT_EQ(s.length(), 1);
      ASSERT_EQ(s.charAt(0), cp);
    }
  }
}

// consumed is the number of bytes decodeUtf8Char advanced over. A broken sequence stops at the
// terminator without consuming it, while an empty text decodes as 0 and still advances one byte.
TEST(StringUtf8Test, DecodeCharStopsAtTheTerminatorOfABrokenSequence) {
  struct Case {
    const char* bytes;
    int32_t codePoint;
    int32_t consumed;
  } const cases[] = {
      {"\xE2\x82", 0xFFFD, 2},  // the NUL is not consumed
      {"\xF0", 0xFFFD, 1},
      {"\xC3\x28", 0xFFFD, 2},  // the byte that broke the sequence goes with it
      {"\xFF"
       "a",
       0xFFFD, 1},
      {"", 0, 1},  // the terminator itself decodes as 0
  };
  for (const Case& c : cases) {
    int32_t cp = -1;
    const char* end = String::decodeUtf8Char(c.bytes, &cp);
    EXPECT_EQ(cp, c.codePoint) << c.bytes;
    EXPECT_EQ(end - c.bytes, c.consumed) << c.bytes;
  }
}

// The order jumps backward and forward and repeats indices, so a cached walk position must give
// the same answers as a fresh walk from the start.
TEST(StringUtf8Test, CursorGivesTheSameAnswersInAnyAccessOrder) {
  // One character of every width, and a malformed one.
  const char* text =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b\xC3\x28z\xC3\xA9";
  // The malformed pair \xC3\x28 decodes as one U+FFFD that spans both bytes, so 'z' is at byte 13.
  const std::vector<int32_t> chars = {'a', 0xE9, 0x20AC, 0x1F600, 'b', 0xFFFD, 'z', 0xE9};
  const std::vector<int32_t> offsets = {0, 1, 3, 6, 10, 11, 13, 14};
  String s(text);
  const int32_t order[] = {3, 1, 4, 1, 5, 7, 2, 6, 0, 7, 7, 6, 3};
  for (int32_t i : order) {
    EXPECT_EQ(s.charAt(i), chars[i]) << "charAt " << i;
    EXPECT_EQ(s.getByteOffset(i), offsets[i]) << "getByteOffset " << i;
  }
  // Searching from index 2 skips the U+00E9 at index 1 and finds the one at index 7.
  EXPECT_EQ(s.indexOf(0xE9, 2), 7);
  EXPECT_EQ(s.charAt(1), 0xE9);
}

// --- Queries -------------------------------------------------------------------------------

TEST(StringQueryTest, IndexOfCodePoint) {
  // A negative start searches from 0, and a start equal to the length finds nothing.
  struct Case {
    const char* text;
    int32_t codePoint;
    int32_t from;
    int32_t expected;
  } const cases[] = {
      {"abcabc", 'c', 0, 2},
      {"abcabc", 'c', 3, 5},
      {"abcabc", 'c', 6, -1},
      {"abcabc", 'z', 0, -1},
      {"abcabc", 'a', -4, 0},
      {"\xC3\xA9"
       "a\xC3\xA9",
       0xE9, 1, 2},
      {"", 'a', 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.text).indexOf(c.codePoint, c.from), c.expected)
        << c.text << " " << c.codePoint << " from " << c.from;
  }
}

// An empty needle matches at the start index whenever that index is at most the length, and gives
// -1 beyond it.
TEST(StringQueryTest, IndexOfStringFindsOccurrencesAfterPartialMatches) {
  struct Case {
    const char* text;
    const char* other;
    int32_t from;
    int32_t expected;
  } const cases[] = {
      {"aab", "ab", 0, 1},  // a partial match at 0 does not hide the match at 1
      {"xab", "ab", 0, 1},
      {"aaab", "aab", 0, 1},
      {"abcabc", "abc", 1, 3},
      {"abcabc", "abc", 0, 0},
      {"abc", "", 2, 2},
      {"abc", "", 3, 3},
      {"abc", "", 4, -1},
      {"abc", "a", 4, -1},
      {"abc", "abcd", 0, -1},
      {"abc", "bd", 0, -1},
      {"h\xC3\xA9llo", "llo", 0, 2},
      {"h\xC3\xA9llo", "\xC3\xA9l", 0, 1},
      {"ab<<number>", "<number>", 0, 3},
  };
  for (const Case& c : cases) {
    String text(c.text);
    EXPECT_EQ(text.indexOf(String(c.other), c.from), c.expected)
        << "\"" << c.other << "\" in \"" << c.text << "\" from " << c.from;
    // contains must agree with a search from index 0.
    EXPECT_EQ(text.contains(String(c.other)), String(c.text).indexOf(String(c.other), 0) != -1);
  }
}

// The second argument is the highest index examined, inclusive: searching for 'a' from 3 finds it
// at 3, and searching for 'c' from 1 finds nothing.
TEST(StringQueryTest, LastIndexOf) {
  String s("abcabc");
  EXPECT_EQ(s.lastIndexOf('a', 6), 3);
  EXPECT_EQ(s.lastIndexOf('a', 3), 3);
  EXPECT_EQ(s.lastIndexOf('a', 2), 0);
  EXPECT_EQ(s.lastIndexOf('a', 0), 0);
  EXPECT_EQ(s.lastIndexOf('c', 1), -1);
  EXPECT_EQ(s.lastIndexOf('z'), -1);
  EXPECT_EQ(s.lastIndexOf('c'), 5);
}

// A sequence cut off by the end of the text is not counted, so no search may find a character
// there either: every index a search gives is below length().
TEST(StringQueryTest, SearchesStopAtTheCountOfATextEndingInACutOffSequence) {
  // Each text ends in a sequence cut off by the end of the text.
  const char* const texts[] = {"ab\xE2\x82", "\xC3", "\xC3\xA9\xF0\x9F\x98", "a\xEF\xBF"};
  for (const char* bytes : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    const String text(bytes);
    const int32_t count = text.length();
    EXPECT_EQ(text.indexOf(0xFFFD), -1);
    EXPECT_EQ(text.indexOf(0xFFFD, count), -1);
    EXPECT_EQ(text.lastIndexOf(0xFFFD), -1);
    EXPECT_EQ(text.indexOf(String("\xEF\xBF\xBD")), -1);
    EXPECT_EQ(text.contains(String("\xEF\xBF\xBD")), false);
    EXPECT_EQ(text.indexOf(String(""), count), count);
    EXPECT_EQ(text.charAt(count), 0);
    // Characters before the cut-off sequence are still found.
    if (count > 0) {
      const int32_t first = text.charAt(0);
      EXPECT_EQ(text.indexOf(first), 0);
      EXPECT_EQ(text.lastIndexOf(first), 0);
    }
  }
  // A match may not run into the cut-off sequence.
  const String cut("xa\xE2\x82");
  EXPECT_EQ(cut.indexOf(String("a")), 1);
  EXPECT_EQ(cut.indexOf(String("a\xEF\xBF\xBD")), -1);
  // The replacement walk ends with the count too: nothing is replaced past it.
  EXPECT_EQ(bytesOf(cut.replace(String("\xEF\xBF\xBD"), String("!"))), "xa\xE2\x82");
}

// The position given to startsWith counts characters: "llo" starts at 2 in "héllo" even though it
// starts at byte 3.
TEST(StringQueryTest, StartsWithAndEndsWith) {
  struct Case {
    const char* text;
    const char* other;
    int32_t at;
    bool startsAt;
    bool ends;
  } const cases[] = {
      {"filename.csv", "file", 0, true, false}, {"filename.csv", ".csv", 8, true, true},
      {"filename.csv", "name", 4, true, false}, {"filename.csv", "name", 3, false, false},
      {"abc", "abcd", 0, false, false},         {"abc", "", 3, true, true},
      {"h\xC3\xA9llo", "llo", 2, true, true},   {"bc", "abc", 0, false, false},
  };
  for (const Case& c : cases) {
    String text(c.text);
    EXPECT_EQ(text.startsWith(String(c.other), c.at), c.startsAt) << c.text << " " << c.other;
    EXPECT_EQ(text.endsWith(String(c.other)), c.ends) << c.text << " " << c.other;
  }
  EXPECT_TRUE(String("filename").startsWith(String("file")));
}

TEST(StringQueryTest, EqualityAndOrdering) {
  EXPECT_TRUE(String("abc").equals("abc"));
  EXPECT_FALSE(String("abc").equals("abcd"));
  EXPECT_FALSE(String("abc").equals(String("ab")));
  EXPECT_TRUE(String("a longer heap text").equals(String("a longer heap text")));

  struct Case {
    const char* a;
    const char* b;
    bool equalIgnoringCase;
  } const cases[] = {
      {"Hello", "hELLO", true},
      {"ABC-xyz_09", "abc-XYZ_09", true},
      {"@[", "`{", false},              // the bytes next to the letters are not folded
      {"\xC3\x89", "\xC3\xA9", false},  // only ASCII letters fold
      {"abc", "abcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.a).equalsIgnoreCase(String(c.b)), c.equalIgnoringCase) << c.a << " " << c.b;
  }

  // Ordering compares bytes as unsigned values, so 'B' (0x42) sorts before 'a' (0x61), and the
  // lead byte 0xC3 sorts after 'z'.
  EXPECT_TRUE(String("ab") < String("abc"));
  EXPECT_TRUE(String("abc") < String("abd"));
  EXPECT_FALSE(String("abc") < String("abc"));
  EXPECT_TRUE(String("z") < String("\xC3\xA9"));  // bytes compare unsigned
  EXPECT_TRUE(String("B") < String("a"));
}

// --- New texts -----------------------------------------------------------------------------

TEST_F(StringWarningTest, SubstringRangesAndTheInvalidBeginWarning) {
  // Indices count characters. An end past the length, or below begin, takes the rest of the text;
  // a begin outside 0 to length gives an empty text and a warning that shows begin and the length.
  struct Case {
    const char* text;
    int32_t begin;
    int32_t end;
    const char* expected;
  } const cases[] = {
      {"abc", 0, 2, "ab"},
      {"abc", 1, 3, "bc"},
      {"abc", 3, 3, ""},
      {"abc", 1, 10, "bc"},  // end past the end: the rest
      {"abcd", 2, 1, "cd"},  // end below begin: the rest
      {"abc", 1, 1, ""},
      {"h\xC3\xA9llo \xE2\x82\xAC!", 1, 3, "\xC3\xA9l"},
      {"h\xC3\xA9llo \xE2\x82\xAC!", 6, 8, "\xE2\x82\xAC!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(String(c.text).substring(c.begin, c.end)), c.expected)
        << c.text << " [" << c.begin << ", " << c.end << ")";
  }
  EXPECT_EQ(String("abcdef").substring(2), "cdef");
  // Even begin equal to the length, 3 in "abc", is valid and warns nothing.
  EXPECT_TRUE(tracking_.events.empty());

  EXPECT_EQ(String("abc").substring(4, 5).getByteLength(), 0);
  EXPECT_EQ(String("abc").substring(-1, 2).getByteLength(), 0);
  EXPECT_EQ(tracking_.events, (std::vector<std::string>{
                                  "Debugger.Warning.String::substring invalid beginIndex 4/3",
                                  "Debugger.Warning.String::substring invalid beginIndex -1/3"}));
  EXPECT_NE(logDir_.readLog().find("[warning] String::substring invalid beginIndex 4/3\n"),
            std::string::npos);
}

// An empty target puts the replacement before each character and once at the end. Matches are
// taken left to right without overlap ("aaaa" with "aa" gives "bb"), and replaced text is not
// searched again.
TEST(StringNewTextTest, Replace) {
  struct Case {
    const char* text;
    const char* target;
    const char* replacement;
    const char* expected;
  } const cases[] = {
      {"abc", "", "-", "-a-b-c-"},
      {"", "", "-", "-"},
      {"abcb", "b", "xy", "axycxy"},
      {"abc", "z", "y", "abc"},
      {"aab", "ab", "X", "aX"},
      {"<number> of <number>", "<number>", "12", "12 of 12"},
      {"level <<number>>", "<number>", "5", "level <5>"},
      {"aaaa", "aa", "b", "bb"},
      {"caf\xC3\xA9 caf\xC3\xA9", "\xC3\xA9", "e", "cafe cafe"},
      {"\\nline\\n", "\\n", "\n", "\nline\n"},
      {"abc", "abc", "", ""},
  };
  for (const Case& c : cases) {
    String result = String(c.text).replace(String(c.target), String(c.replacement));
    EXPECT_EQ(bytesOf(result), c.expected) << c.text << " / " << c.target << " / " << c.replacement;
    EXPECT_EQ(result.length(), String(c.expected).length());
  }
}

// A target whose character count is 0 (a cut sequence) still advances the replacement.
TEST(StringNewTextTest, ReplaceWithMalformedTargetTerminates) {
  // The malformed pair \xC3\x28 is one character, and the result "?xy" shows that whole character
  // replaced, not only its lead byte.
  String result = String("\xC3\x28xy").replace(String("\xC3"), String("?"));
  EXPECT_EQ(bytesOf(result), "?xy");
}

TEST(StringNewTextTest, ConcatenationAndLowerCase) {
  String a("abc");
  String heap("0123456789");
  EXPECT_EQ(a + heap, "abc0123456789");
  EXPECT_EQ(a + "def", "abcdef");
  EXPECT_EQ("xyz" + a, "xyzabc");
  // INT32_MIN is printed in full, including its sign.
  EXPECT_EQ(a + -42, "abc-42");
  EXPECT_EQ(a + INT32_MIN, "abc-2147483648");
  EXPECT_EQ((String("\xC3\xA9") + String("\xC3\xA9")).length(), 2);
  String grown("start");
  grown += String(" and more text");
  EXPECT_EQ(grown, "start and more text");
  EXPECT_EQ(grown.length(), 19);

  // Only ASCII letters are lowered; É stays as it is and still counts as one of the 7 characters.
  String lower = String("AbC-\xC3\x89-Z").toLowerCase();
  EXPECT_EQ(bytesOf(lower), "abc-\xC3\x89-z");
  EXPECT_EQ(lower.length(), 7);
}

TEST(StringNewTextTest, FormatIsCutAt1023Bytes) {
  EXPECT_EQ(String::format("%d/%s/%05.1f", -3, "x", 2.25), "-3/x/002.2");
  std::string big(2000, 'q');
  // 2000 bytes of output are cut to their first 1023.
  String cut = String::format("%s", big.c_str());
  EXPECT_EQ(cut.getByteLength(), 1023);
  EXPECT_EQ(cut.length(), 1023);
  EXPECT_EQ(bytesOf(cut), big.substr(0, 1023));
}

TEST(StringNewTextTest, FormatCutBacksUpToACharacterBoundary) {
  // {bytes of 'a' before the character, the character, bytes expected}: 1023 bytes fit; a
  // character that the cut at 1023 would split is left out whole.
  struct Case {
    size_t prefix;
    const char* character;
    size_t expected;
  } const cases[] = {
      {1021, "\xC3\xA9", 1023},          // ends exactly at the limit: kept
      {1022, "\xC3\xA9", 1022},          // two-byte character split after its lead byte
      {1021, "\xE2\x82\xAC", 1021},      // three-byte character, one byte over
      {1022, "\xE2\x82\xAC", 1022},      // three-byte character, two bytes over
      {1020, "\xF0\x9F\x98\x80", 1020},  // four-byte character, one byte over
      {1019, "\xF0\x9F\x98\x80", 1023},  // four-byte character that fits
      {1023, "\xC3\xA9", 1023},          // the cut falls between characters
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.prefix, 'a') + c.character + "tail";
    const String cut = String::format("%s", text.c_str());
    // The expected length is compared with the bytes kept, and the next line checks that those
    // bytes are the text's own first bytes.
    EXPECT_EQ(static_cast<size_t>(cut.getByteLength()), std::min(c.expected, text.size()))
        << c.prefix << " + " << c.character;
    EXPECT_EQ(bytesOf(cut), text.substr(0, cut.getByteLength()));
  }
  EXPECT_EQ(String::format("%d/%d", 7, 50), "7/50");
  EXPECT_EQ(String::format("%i.", 12), "12.");
  EXPECT_EQ(String::format("%s", "").getByteLength(), 0);
}

TEST(StringNewTextTest, IntegerAndFloatText) {
  struct Case {
    int32_t value;
    const char* text;
  } const cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {1234567890, "1234567890"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN + 1, "-2147483647"},
  };
  for (const Case& c : cases) {
    char buffer[String::kIntCharsBufferSize];
    // Filling the buffer with 'x' shows that intToChars writes its own terminator.
    std::memset(buffer, 'x', sizeof buffer);
    char* text = String::intToChars(c.value, buffer);
    EXPECT_STREQ(text, c.text);
    // The digits are right-aligned, so the terminator sits at index 31 and the returned pointer
    // marks where the digits begin.
    EXPECT_EQ(text + std::strlen(c.text), buffer + 31) << "right-aligned";
    EXPECT_EQ(String::valueOf(c.value), c.text);
  }
  char buffer[String::kIntCharsBufferSize];
  // INT32_MIN is the one value written from the start of the buffer, so the returned pointer is
  // the buffer itself.
  char* text = String::intToChars(INT32_MIN, buffer);
  EXPECT_EQ(text, buffer);
  EXPECT_STREQ(text, "-2147483648");

  // Floats are written with six decimals.
  EXPECT_EQ(String::valueOf(1.5f), "1.500000");
  EXPECT_EQ(String::valueOf(-0.25f), "-0.250000");
  // Far longer than 32 bytes: the whole text, nothing cut.
  EXPECT_EQ(String::valueOf(-FLT_MAX), "-340282346638528859811704183484516925440.000000");
}

TEST(StringNewTextTest, ParentPath) {
  struct Case {
    const char* path;
    const char* parent;
  } const cases[] = {
      {"a/b/c.csv", "a/b"}, {"dir\\file", "dir"}, {"a\\b/c", "a\\b"}, {"a/b\\c", "a"},
      {"file", ""},         {"/root", ""},        {"", ""},
  };
  // The parent is everything before the last '/' or '\', whichever comes later; a name with no
  // separator, or with only a leading one, has an empty parent.
  for (const Case& c : cases) EXPECT_EQ(String(c.path).getParentPath(), c.parent) << c.path;
}

// --- StringBuilder -------------------------------------------------------------------------

TEST(StringBuilderTest, CapacityRules) {
  // The default capacity is 128; a request below 16 becomes 16, and a larger one is kept as it is.
  EXPECT_EQ(StringBuilder().getCapacity(), 128);
  EXPECT_EQ(StringBuilder(4).getCapacity(), 16);
  EXPECT_EQ(StringBuilder(40).getCapacity(), 40);

  StringBuilder strings(16);
  strings.append(String("0123456789"));  // 15 free >= 11
  EXPECT_EQ(strings.getCapacity(), 16);
  strings.append(String("abcde"));  // 5 free < 6: (16 + 5 + 1) * 2
  EXPECT_EQ(strings.getCapacity(), 44);
  EXPECT_STREQ(strings.c_str(), "0123456789abcde");

  StringBuilder ints(16);
  ints.append(int32_t{-12});  // 15 free < 32: 16 * 2 + 64
  EXPECT_EQ(ints.getCapacity(), 96);
  ints.append(INT32_MIN);
  EXPECT_STREQ(ints.c_str(), "-12-2147483648");

  StringBuilder shrink(64);
  shrink.append("keep me");
  // ensureCapacity never shrinks the buffer or changes its text.
  shrink.ensureCapacity(8);
  EXPECT_EQ(shrink.getCapacity(), 64);
  EXPECT_STREQ(shrink.c_str(), "keep me");
}

TEST(StringUtf8Test, EncodeWritesOneToFourBytesAndNothingOutsideTheCodeSpace) {
  struct Case {
    int32_t codePoint;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    char out[4] = {'x', 'x', 'x', 'x'};
    // n is the number of bytes written. Values outside 0 to 0x10FFFF write nothing, which the
    // check on out[0] below confirms.
    int32_t n = String::encodeUtf8Char(c.codePoint, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << std::hex << c.codePoint;
    if (n == 0) {
      EXPECT_EQ(out[0], 'x') << std::hex << c.codePoint;
    }
  }
}

TEST(StringBuilderTest, AppendsCharactersRangesAndMakesAString) {
  StringBuilder builder;
  builder.appendChar('A');
  builder.appendChar(0xE9);
  builder.appendChar(0x20AC);
  builder.appendChar(0x1F600);
  // appendChar skips values outside the code space.
  builder.appendChar(0x110000);  // not a code point: nothing
  builder.appendChar(-1);
  EXPECT_EQ(std::string(builder.c_str()), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(builder.getByteLength(), 10);

  String source("h\xC3\xA9llo");
  // The range is in characters, with the end excluded: [1, 3) of "héllo" appends "él". An end
  // below the start appends nothing, unlike substring, which takes the rest; an end past the text
  // is clamped.
  builder.append(source, 1, 3);
  builder.append(source, 3, 2);  // empty range
  builder.append(source, 4, 99);

  // The test owns the String that toString returns, so the unique_ptr frees it.
  std::unique_ptr<String> made(builder.toString());
  EXPECT_EQ(bytesOf(*made), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9lo");
  EXPECT_EQ(made->length(), 7);

  // Starting at 16, 500 appends make the builder grow many times, and the full text must survive
  // every regrowth.
  StringBuilder large(16);
  std::string expected;
  for (int32_t i = 0; i < 500; ++i) {
    large.append(String("chunk "));
    large.append(i);
    expected += "chunk " + std::to_string(i);
  }
  EXPECT_EQ(std::string(large.c_str()), expected);
}

}  // namespace
}  // namespace ostrel

/*
 * Exercises the emulated NSString and NSMutableString through guest messages, checking both the
 * answers and the object layout in guest memory: the class at word 0, a flags word at 4 and a text
 * pointer at 8. Strings here are byte strings, so lengths, indexes, ranges and comparisons all
 * count UTF-8 bytes rather than characters. Most cases are tables run in a loop under
 * SCOPED_TRACE, with strings built by Str and read back with TextOf. Several tests plant
 * receivers, texts and buffers at the top of the 32-bit guest address space, where the expected
 * answers are 0, nil or text cut short at the end of memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/runtime/core/abi/foundation/value_test_support.h"

namespace value_test {
namespace {

using NSStringTest = ValueTest;

// The largest signed 32-bit value; rangeOfString: answers it as the location, with length 0, when
// there is no match.
constexpr u32 kNotFound = 0x7FFFFFFF;

// Every creator keeps the bytes as they came, up to the first NUL: lengths count bytes, also
// for multi-byte and malformed UTF-8.
TEST_F(NSStringTest, CreatorsKeepTheBytesAndCountThem) {
  struct Case {
    std::string bytes;
    u32 length;
  };
  // Lengths are byte counts: "héllo" has five characters but six bytes, and malformed sequences
  // count each byte too.
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"h\xC3\xA9llo", 6},              // "héllo": one two-byte character
      {"\xE6\x97\xA5\xE6\x9C\xAC", 6},  // two three-byte characters
      {"\xF0\x9F\x98\x80!", 5},         // a four-byte character
      {"\xFF\xFE\x80", 3},              // malformed: bytes that start no character
      {"ab\xE6\x97", 4},                // malformed: a character cut short
  };
  const u32 ns_string = Cls("NSString");
  for (const Case& c : cases) {
    for (const char* selector :
         {"stringWithUTF8String:", "stringWithCString:encoding:", "stringWithCharacters:length:"}) {
      SCOPED_TRACE(std::string(selector) + " \"" + c.bytes + "\"");
      // Every creator gets 99 as its second argument, which is more than any text here, so in each
      // case the copy ends at the NUL.
      const u32 s = Send(ns_string, selector, Bytes(c.bytes), 99);
      ASSERT_NE(s, 0u);
      EXPECT_EQ(Word(s), ns_string);
      // The flags word holds the immutable value, distinct from the mutable flags checked further
      // down.
      EXPECT_EQ(Word(s + 4), emu2::kImmutableStringFlags);
      EXPECT_EQ(Send(s, "length"), c.length);
      EXPECT_EQ(Send(s, "lengthOfBytesUsingEncoding:", 4), c.length);
      // UTF8String answers the text pointer stored at word 8 itself, and cStringUsingEncoding:
      // answers the same pointer.
      const u32 text = Send(s, "UTF8String");
      EXPECT_EQ(text, Word(s + 8));
      EXPECT_EQ(Send(s, "cStringUsingEncoding:", 4), text);
      EXPECT_EQ(std::string(emu2::GuestCString(mem(), text)), c.bytes);
    }
    // initWithUTF8String: turns an allocated object into the same string.
    const u32 allocated = Send(ns_string, "alloc");
    // The init answers its receiver, so the allocated object becomes the string in place.
    EXPECT_EQ(Send(allocated, "initWithUTF8String:", Bytes(c.bytes)), allocated);
    EXPECT_EQ(TextOf(allocated), c.bytes);
  }
  // The characters of a multi-byte text are its bytes, and none past the end.
  const u32 accented = Send(ns_string, "stringWithUTF8String:", Bytes("h\xC3\xA9"));
  // Indexes 1 and 2 are the two bytes of é; index 3 is the NUL and 0xFFFFFFFF is out of range, and
  // both answer 0.
  EXPECT_EQ(Send(accented, "characterAtIndex:", 1), 0xC3u);
  EXPECT_EQ(Send(accented, "characterAtIndex:", 2), 0xA9u);
  EXPECT_EQ(Send(accented, "characterAtIndex:", 3), 0u);
  EXPECT_EQ(Send(accented, "characterAtIndex:", 0xFFFFFFFF), 0u);
}

// string makes a new instance, not the class. stringWithString: copies into a new object, and nil
// gives nil. copy and description answer the immutable receiver itself.
TEST_F(NSStringTest, EmptyAndCopiedStringsAreNewStrings) {
  const u32 ns_string = Cls("NSString");
  const u32 empty = Send(ns_string, "string");
  EXPECT_NE(empty, ns_string);
  EXPECT_EQ(Word(empty), ns_string);
  EXPECT_EQ(Send(empty, "length"), 0u);
  EXPECT_EQ(mem()[Word(empty + 8)], 0u);  // a text pointer to a single NUL

  const u32 original = Str("abc");
  const u32 copy = Send(ns_string, "stringWithString:", original);
  EXPECT_NE(copy, original);
  EXPECT_EQ(TextOf(copy), "abc");
  EXPECT_EQ(Send(ns_string, "stringWithString:", 0), 0u);
  EXPECT_EQ(Send(original, "copy"), original);
  EXPECT_EQ(Send(original, "description"), original);
}

// A receiver or argument at the very end of guest memory, a null text pointer, nil: answers
// of 0 or "no text", never a fault.
TEST_F(NSStringTest, BadReceiversAndArgumentsAnswerNothing) {
  // At 0xFFFFFFF8 only 8 bytes remain, so the text pointer at offset 8 would lie past the end of
  // memory. At 0xFFFFFFFF a single byte remains. textless is a whole string object whose text
  // pointer is 0.
  const u32 ns_string = Cls("NSString");
  EXPECT_EQ(Send(ns_string, "stringWithUTF8String:", 0), 0u);
  const u32 textless = g_.NewObject(ns_string);  // text pointer 0
  const u32 hello = Str("hello");
  for (u32 bad : {0xFFFFFFF8u, 0xFFFFFFFFu, textless}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Send(hello, "isEqualToString:", bad), 0u);
    EXPECT_EQ(Send(hello, "hasPrefix:", bad), 0u);
    EXPECT_EQ(Send(hello, "compare:", bad), 0u);
    // SendRange reads both words of the returned range.
    EXPECT_EQ(SendRange(hello, "rangeOfString:", bad), std::make_pair(kNotFound, 0u));
    // Appending a bad argument still gives a new string holding the receiver's text.
    EXPECT_EQ(TextOf(Send(hello, "stringByAppendingString:", bad)), "hello");
  }
  // Sent to a textless string.
  EXPECT_EQ(Send(textless, "intValue"), 0u);
  EXPECT_EQ(Send(textless, "characterAtIndex:", 0), 0u);
  EXPECT_EQ(Send(textless, "lowercaseString"), textless);
  EXPECT_EQ(Send(textless, "isEqualToString:", textless), 1u);  // itself
  EXPECT_EQ(TextOf(Send(textless, "substringFromIndex:", 0)), "");
  // Receivers of each family whose object would run past the end of guest memory.
  const u32 edge = 0xFFFFFFF8;
  // Storing a class word at edge makes the receiver look like an object of that family, while the
  // rest of the object would lie past the end of memory.
  for (const char* cls : {"NSString", "NSMutableString", "NSNumber", "NSDate"}) {
    SCOPED_TRACE(cls);
    emu2::StoreU32(mem(), edge, Cls(cls));
    const u32 edited = std::string(cls) == "NSMutableString" ? edge : 0u;  // its edits only
    EXPECT_EQ(Send(edge, "length"), 0u);
    EXPECT_EQ(Send(edge, "UTF8String"), 0u);
    EXPECT_EQ(Send(edge, "appendString:", hello), edited);
    EXPECT_EQ(Send(edge, "deleteCharactersInRange:", 0, 1), edited);
    // The encoding goes on the stack because r2 and r3 already hold the buffer and maxLength.
    EXPECT_EQ(Send(edge, "getCString:maxLength:encoding:", test_support::kScratch, 8, {4}), 0u);
    EXPECT_EQ(Send(edge, "intValue"), 0u);
    EXPECT_EQ(Send(edge, "boolValue"), 0u);
    EXPECT_EQ(static_cast<int32_t>(Send(edge, "compare:", edge)), 0);
  }
  // Clears the class word planted at edge.
  emu2::StoreU32(mem(), edge, 0);
  // Bytes that run into the end of guest memory end there.
  mem()[0xFFFFFFFE] = 'x';
  mem()[0xFFFFFFFF] = 'y';
  EXPECT_EQ(TextOf(Send(ns_string, "stringWithUTF8String:", 0xFFFFFFFE)), "xy");
  mem()[0xFFFFFFFE] = 0;
  mem()[0xFFFFFFFF] = 0;
}

TEST_F(NSStringTest, ComparisonsAreByteWise) {
  enum Op { kEqual, kCompare, kPrefix, kSuffix };
  struct Case {
    Op op;
    const char* a;
    const char* b;  // nullptr: nil
    int32_t answer;
  };
  // As unsigned bytes, 0xC3 is greater than 'z', so é sorts after z. A shorter prefix sorts first,
  // an empty prefix or suffix answers 1, and a nil argument answers 0 for every operation.
  const Case cases[] = {
      {kEqual, "abc", "abc", 1},    {kEqual, "abc", "abd", 0},
      {kEqual, "abc", nullptr, 0},  {kEqual, "h\xC3\xA9", "h\xC3\xA9", 1},
      {kCompare, "abc", "abd", -1}, {kCompare, "b", "a", 1},
      {kCompare, "abc", "abc", 0},  {kCompare, "abc", nullptr, 0},
      {kCompare, "ab", "abc", -1},  {kCompare, "\xC3\xA9", "z", 1},  // bytes, unsigned
      {kPrefix, "hello", "he", 1},  {kPrefix, "hello", "", 1},
      {kPrefix, "he", "hello", 0},  {kPrefix, "hello", nullptr, 0},
      {kSuffix, "hello", "llo", 1}, {kSuffix, "hello", "", 1},
      {kSuffix, "lo", "hello", 0},  {kSuffix, "hello", "hel", 0},
  };
  // Indexed by Op, so the order of this array must follow the enum.
  const char* const selectors[] = {"isEqualToString:", "compare:", "hasPrefix:", "hasSuffix:"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(selectors[c.op]) + " " + c.a + " " + (c.b ? c.b : "nil"));
    const u32 b = c.b ? Str(c.b) : 0;
    EXPECT_EQ(static_cast<int32_t>(Send(Str(c.a), selectors[c.op], b)), c.answer);
    // The mutable kind answers the same.
    const u32 m = Send(Cls("NSMutableString"), "stringWithString:", Str(c.a));
    EXPECT_EQ(static_cast<int32_t>(Send(m, selectors[c.op], b)), c.answer);
  }
  const u32 abc = Str("abc");
  // With options 1 the order stays byte-wise: "abc" before "abd". With the range {0, 3} passed on
  // the stack, "abc" comes after "abb".
  EXPECT_EQ(static_cast<int32_t>(Send(abc, "compare:options:", Str("abd"), 1)), -1);
  EXPECT_EQ(static_cast<int32_t>(Send(abc, "compare:options:range:", Str("abb"), 1, {0, 3})), 1);
  // The numeric search (64) compares runs of digits by value, as version checks need.
  struct Numeric {
    const char* a;
    const char* b;
    int32_t answer;
  };
  // "3.10" is greater than "3.9" because 10 > 9, even though '1' < '9' as bytes. A leading zero
  // does not change a value, and "4.0.1" is greater than "4.0" because it has an extra component.
  const Numeric numeric[] = {
      {"3.1", "4.0", -1}, {"4.0", "8.0", -1},  {"10.1", "4.0", 1}, {"8.0", "8.0", 0},
      {"3.10", "3.9", 1}, {"4.0.1", "4.0", 1}, {"04.0", "4.0", 0}, {"4.a", "4.b", -1},
  };
  for (const Numeric& n : numeric) {
    EXPECT_EQ(static_cast<int32_t>(Send(Str(n.a), "compare:options:", Str(n.b), 64)), n.answer)
        << n.a << " " << n.b;
  }
  // Without option 64 the comparison is byte-wise, and '1' < '4' puts "10.1" first.
  EXPECT_EQ(static_cast<int32_t>(Send(Str("10.1"), "compare:options:", Str("4.0"), 0)), -1);
}

// The guest's own constant strings work as arguments like emulated strings; sent a message
// themselves they reach only NSObject.
TEST_F(NSStringTest, ConstantStringsAsArguments) {
  const u32 hello = Str("hello");
  EXPECT_EQ(Send(hello, "isEqualToString:", Constant("hello")), 1u);
  // "lo" starts at byte 3 of "hello" and spans 2 bytes.
  EXPECT_EQ(SendRange(hello, "rangeOfString:", Constant("lo")), std::make_pair(3u, 2u));
  // A constant string receiver does not reach the string handlers.
  EXPECT_EQ(Send(Constant("dir"), "stringByAppendingPathComponent:", Str("f")), 0u);
  EXPECT_EQ(TextOf(Send(Str("dir"), "stringByAppendingPathComponent:", Constant("key"))),
            "dir/key");
  EXPECT_EQ(Send(Constant("hello"), "length"), 0u);
}

TEST_F(NSStringTest, RangesOfSubstrings) {
  struct Case {
    const char* hay;
    const char* needle;
    std::pair<u32, u32> range;
  };
  // An empty needle is never found. In "héllo" the é takes bytes 1 and 2, so "llo" starts at byte
  // 3. In "abab" the first match wins.
  const Case cases[] = {
      {"hello", "lo", {3, 2}},          {"hello", "", {kNotFound, 0}},
      {"hello", "xyz", {kNotFound, 0}}, {"h\xC3\xA9llo", "llo", {3, 3}},  // byte offsets
      {"abab", "ab", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hay) + " / " + c.needle);
    EXPECT_EQ(SendRange(Str(c.hay), "rangeOfString:", Str(c.needle)), c.range);
  }
}

TEST_F(NSStringTest, SubstringsCutBytesAndRefuseRangesPastTheEnd) {
  struct Case {
    const char* selector;
    u32 r2, r3;
    const char* text;  // nullptr: refused (nil)
  };
  // The text "abcdef" has length 6, so index 6 is its end and gives "", while 7 is refused. The
  // range {5, 2} ends at 7 and is refused. For {2, 0xFFFFFFFF}, the sum wraps to 1 in 32 bits, yet
  // the range is still refused.
  const Case cases[] = {
      {"substringFromIndex:", 0, 0, "abcdef"},
      {"substringFromIndex:", 4, 0, "ef"},
      {"substringFromIndex:", 6, 0, ""},
      {"substringFromIndex:", 7, 0, nullptr},
      {"substringToIndex:", 2, 0, "ab"},
      {"substringToIndex:", 6, 0, "abcdef"},
      {"substringToIndex:", 0xFFFFFFFF, 0, nullptr},
      {"substringWithRange:", 1, 3, "bcd"},
      {"substringWithRange:", 6, 0, ""},
      {"substringWithRange:", 5, 2, nullptr},
      {"substringWithRange:", 2, 0xFFFFFFFF, nullptr},
  };
  const u32 s = Str("abcdef");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.r2) + "," + std::to_string(c.r3));
    const u32 sub = Send(s, c.selector, c.r2, c.r3);
    if (c.text == nullptr) {
      EXPECT_EQ(sub, 0u);
    } else {
      ASSERT_NE(sub, 0u);
      // A substring that is kept is always a new object, even when it covers the whole text.
      EXPECT_NE(sub, s);
      EXPECT_EQ(TextOf(sub), c.text);
    }
  }
  // Cutting substrings leaves the receiver's text untouched.
  EXPECT_EQ(TextOf(s), "abcdef");
}

TEST_F(NSStringTest, DerivedStrings) {
  struct Case {
    const char* selector;
    const char* receiver;
    const char* a;  // nullptr: nil
    const char* b;
    const char* text;
  };
  // Path joining adds a slash only when the receiver neither ends with one nor is empty, and it
  // keeps a leading slash on the component, giving "a//b". Case changes touch only ASCII letters,
  // so the bytes of É and é stay as they are. Replacement scans left to right without overlap, so
  // "aaa" gives "ba". An empty target leaves the text as it is, and a nil replacement deletes each
  // match.
  const Case cases[] = {
      {"stringByAppendingString:", "ab", "cd", nullptr, "abcd"},
      {"stringByAppendingString:", "ab", nullptr, nullptr, "ab"},
      {"stringByAppendingPathComponent:", "dir", "file", nullptr, "dir/file"},
      {"stringByAppendingPathComponent:", "dir/", "file", nullptr, "dir/file"},
      {"stringByAppendingPathComponent:", "", "file", nullptr, "file"},
      {"stringByAppendingPathComponent:", "a", "/b", nullptr, "a//b"},
      {"lowercaseString", "HeLLo \xC3\x89", nullptr, nullptr, "hello \xC3\x89"},
      {"uppercaseString", "HeLLo \xC3\xA9", nullptr, nullptr, "HELLO \xC3\xA9"},
      {"stringByReplacingOccurrencesOfString:withString:", "a-b-c", "-", "+", "a+b+c"},
      {"stringByReplacingOccurrencesOfString:withString:", "aaa", "aa", "b", "ba"},
      {"stringByReplacingOccurrencesOfString:withString:", "abc", "", "x", "abc"},
      {"stringByReplacingOccurrencesOfString:withString:", "abc", "b", nullptr, "ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " " + c.receiver);
    const u32 r = Send(Str(c.receiver), c.selector, c.a ? Str(c.a) : 0, c.b ? Str(c.b) : 0);
    EXPECT_EQ(TextOf(r), c.text);
  }
  const u32 trimmed = Str(" x ");
  // A nil set gives back the receiver itself, and dataUsingEncoding: answers nil.
  EXPECT_EQ(Send(trimmed, "stringByTrimmingCharactersInSet:", 0), trimmed);
  EXPECT_EQ(Send(trimmed, "dataUsingEncoding:", 4), 0u);
}

TEST_F(NSStringTest, ComponentsSeparatedByStringMakesAnArrayOfPieces) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  // Adjacent separators give an empty piece, an empty text gives one empty piece, and an empty
  // separator keeps the whole text as a single piece.
  const Case cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}}, {"abc", ",", {"abc"}}, {"", ",", {""}},
      {"a::b", "::", {"a", "b"}},           {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const u32 array = Send(Str(c.text), "componentsSeparatedByString:", Str(c.separator));
    EXPECT_EQ(Word(array), Cls("NSArray"));
    ASSERT_EQ(Send(array, "count"), c.pieces.size());
    for (u32 i = 0; i < c.pieces.size(); ++i)
      EXPECT_EQ(TextOf(Send(array, "objectAtIndex:", i)), c.pieces[i]);
  }
}

TEST_F(NSStringTest, NumericValuesOfTexts) {
  struct Case {
    const char* text;
    int32_t int_value;
    double double_value;
  };
  // Leading spaces are skipped and parsing stops at the first character that cannot continue the
  // number. intValue stops at '.' and 'e', so "  3.75" gives 3 and "-1e3" gives -1, while
  // doubleValue reads the fraction and exponent. Too large for 32 bits saturates at INT32_MAX.
  const Case cases[] = {
      {"42", 42, 42.0},      {"-17abc", -17, -17.0}, {"  3.75", 3, 3.75},
      {"abc", 0, 0.0},       {"", 0, 0.0},           {"99999999999", 2147483647, 99999999999.0},
      {"-1e3", -1, -1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const u32 s = Str(c.text);
    EXPECT_EQ(static_cast<int32_t>(Send(s, "intValue")), c.int_value);
    EXPECT_DOUBLE_EQ(SendDouble(s, "doubleValue"), c.double_value);
    EXPECT_FLOAT_EQ(SendFloat(s, "floatValue"), static_cast<float>(c.double_value));
  }
}

TEST_F(NSStringTest, FormatsReadTheirArguments) {
  const auto [lo, hi] = DoubleWords(2.5);
  const auto [nlo, nhi] = DoubleWords(-0.125);
  struct Case {
    const char* format;
    u32 r3;
    std::vector<u32> stack;
    std::string text;
  };
  // The first variadic word comes in r3 and the rest on the stack. In "%f %.2f", 2.5 straddles r3
  // and the first stack word. In "%u %lld", the %u takes r3 and the -1 takes two stack words. A
  // nil %@ prints "(null)".
  const Case cases[] = {
      {"plain", 0, {}, "plain"},
      {"%@ has %d", Str("Ann"), {static_cast<u32>(-3)}, "Ann has -3"},
      {"%s|%x|%X|%%", Bytes("c-text"), {255, 0xABCu}, "c-text|ff|ABC|%"},
      {"%f %.2f", lo, {hi, nlo, nhi}, "2.500000 -0.12"},
      {"[%5d][%s][%03x]", 42, {Bytes("ab"), 10}, "[   42][ab][00a]"},
      {"%@ and %@", 0, {Str("x")}, "(null) and x"},
      {"%u %lld", 0xFFFFFFFFu, {0xFFFFFFFFu, 0xFFFFFFFFu}, "4294967295 -1"},
      {"%lld %@ %g", 5, {0, Str("mid"), lo, hi}, "5 mid 2.5"},  // two-word values keep the order
      {"100%", 0, {}, "100%"},
      {"%k and 100%", 0, {}, "%k and 100%"},  // not conversions: copied as written
      {"caf\xC3\xA9 %d", 1, {}, "caf\xC3\xA9 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const u32 s = Send(Cls("NSString"), "stringWithFormat:", Str(c.format), c.r3, c.stack);
    EXPECT_EQ(TextOf(s), c.text);
  }
  // With a locale the arguments start after it.
  const u32 s = Send(Cls("NSString"), "stringWithFormat:locale:", Str("%d-%@"), 0, {7, Str("z")});
  EXPECT_EQ(TextOf(s), "7-z");
  // A format without text gives an empty string, not nil.
  EXPECT_EQ(TextOf(Send(Cls("NSString"), "stringWithFormat:", 0)), "");
}

// The bytes go into the caller's buffer, bounded by maxLength and NUL-terminated; the answer
// says whether the whole text fit.
TEST_F(NSStringTest, GetCStringCopiesIntoTheCallersBuffer) {
  struct Case {
    const char* text;
    u32 max_length;
    bool fits;
    std::string buffer;  // what the buffer then holds up to its NUL
  };
  // maxLength counts the NUL: "hello" needs 6 bytes, so a limit of 5 leaves "hell" and answers 0,
  // while the two-byte é plus h and a NUL fit in 4.
  const Case cases[] = {
      {"hello", 16, true, "hello"},        {"hello", 6, true, "hello"}, {"hello", 5, false, "hell"},
      {"h\xC3\xA9", 4, true, "h\xC3\xA9"}, {"", 1, true, ""},
  };
  const u32 buffer = test_support::kScratch + 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.max_length));
    // Pre-filling with 'Z' lets the check at buffer + max_length catch any byte written past the
    // limit.
    std::memset(mem() + buffer, 'Z', 32);
    EXPECT_EQ(Send(Str(c.text), "getCString:maxLength:encoding:", buffer, c.max_length, {4}),
              c.fits ? 1u : 0u);
    EXPECT_EQ(std::string(emu2::GuestCString(mem(), buffer)), c.buffer);
    EXPECT_EQ(mem()[buffer + c.max_length], 'Z');  // nothing past maxLength
  }
  // No room, no buffer, a buffer running past the end of guest memory: nothing is written.
  std::memset(mem() + buffer, 'Z', 4);
  EXPECT_EQ(Send(Str("abc"), "getCString:maxLength:encoding:", buffer, 0, {4}), 0u);
  EXPECT_EQ(mem()[buffer], 'Z');
  EXPECT_EQ(Send(Str("abc"), "getCString:maxLength:encoding:", 0, 8, {4}), 0u);
  // 0xFFFFFFF0 plus 64 runs past the end of memory, so the call answers 0.
  EXPECT_EQ(Send(Str("abc"), "getCString:maxLength:encoding:", 0xFFFFFFF0u, 64, {4}), 0u);
}

TEST_F(NSStringTest, MutableStringsEditIntoNewBuffers) {
  const u32 mutable_class = Cls("NSMutableString");
  // 64 is the capacity for stringWithCapacity: and the zone for allocWithZone:; in every case the
  // result is empty and carries the mutable flags.
  for (const char* creator : {"alloc", "allocWithZone:", "new", "string", "stringWithCapacity:"}) {
    SCOPED_TRACE(creator);
    const u32 m = Send(mutable_class, creator, 64);
    EXPECT_EQ(Word(m), mutable_class);
    EXPECT_EQ(Word(m + 4), emu2::kMutableStringFlags);
    EXPECT_EQ(TextOf(m), "");
  }
  const u32 m = Send(Send(mutable_class, "alloc"), "init");
  // Each append stores a new text pointer rather than growing the buffer in place, so the old
  // buffer and any pointer UTF8String answered earlier still read their old bytes.
  const u32 before = Word(m + 8);
  EXPECT_EQ(Send(m, "appendString:", Str("abc")), m);
  EXPECT_NE(Word(m + 8), before);
  EXPECT_EQ(mem()[before], 0u);  // the old text is as it was
  const u32 abc_text = Send(m, "UTF8String");
  Send(m, "appendString:", Str("d\xC3\xA9"));
  EXPECT_EQ(TextOf(m), "abcd\xC3\xA9");
  // Six bytes: "abcd" plus the two bytes of é.
  EXPECT_EQ(Send(m, "length"), 6u);
  EXPECT_EQ(std::string(emu2::GuestCString(mem(), abc_text)), "abc");
  // A nil append leaves the text as it was, and a nil setString: empties it.
  Send(m, "appendString:", 0);
  EXPECT_EQ(TextOf(m), "abcd\xC3\xA9");
  Send(m, "setString:", Str("xyz"));
  EXPECT_EQ(TextOf(m), "xyz");
  Send(m, "setString:", 0);
  EXPECT_EQ(TextOf(m), "");

  // mutableCopy of either kind is a new mutable string with a copy of the text.
  for (u32 source : {Str("copy me"), Send(mutable_class, "stringWithString:", Str("copy me"))}) {
    const u32 copy = Send(source, "mutableCopy");
    EXPECT_NE(copy, source);
    EXPECT_EQ(Word(copy), mutable_class);
    EXPECT_EQ(TextOf(copy), "copy me");
    Send(copy, "appendString:", Str("!"));
    EXPECT_EQ(TextOf(source), "copy me");
  }
}

TEST_F(NSStringTest, DeleteCharactersInRange) {
  struct Case {
    u32 location, length;
    const char* text;
  };
  // Each case starts from "abcdef". A length past the end is clipped, so {1, 100} leaves "a" and
  // {5, 0xFFFFFFFF} removes only the last byte. A location at or beyond the end deletes nothing,
  // and the receiver is answered in every case.
  const Case cases[] = {
      {1, 100, "a"}, {6, 1, "abcdef"},         {0, 0, "abcdef"},          {2, 2, "abef"},
      {0, 6, ""},    {5, 0xFFFFFFFF, "abcde"}, {0xFFFFFFFF, 1, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.location) + "," + std::to_string(c.length));
    const u32 m = Send(Cls("NSMutableString"), "stringWithString:", Str("abcdef"));
    EXPECT_EQ(Send(m, "deleteCharactersInRange:", c.location, c.length), m);
    EXPECT_EQ(TextOf(m), c.text);
  }
}

}  // namespace
}  // namespace value_test

/*
 * Checks the emulated NSNumber, NSValue and NSDate classes by sending guest messages through the
 * ValueTest fixture and reading the objects they make straight from guest memory. Each NSNumber
 * creator is paired with its raw argument registers and with the answer every accessor must give,
 * and the kind tag at word 4 of the object is checked alongside. Equality cases cross kinds, so
 * they show how values are widened before they are compared. Date cases are checked against
 * std::time with a two-second tolerance, because the emulated dates read the host clock too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "tests/runtime/core/abi/foundation/value_test_support.h"

namespace value_test {
namespace {

using NSNumberTest = ValueTest;

// Gives a float's IEEE-754 bit pattern as one word, which is how a float creator's argument
// travels in a single register; memcpy copies the bytes without the aliasing that a pointer cast
// would bring.
u32 FloatBits(float f) {
  u32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every creator read back with every accessor. The signed creators sign-extend, so -1 reads
// back as -1 through every accessor; the narrow ones narrow as their C type does.
TEST_F(NSNumberTest, EveryCreatorReadBackWithEveryAccessor) {
  // DoubleWords turns each double into the word pair passed as r2 and r3; the pairs are bound here
  // because a structured binding cannot appear inside the table below.
  const auto [d275lo, d275hi] = DoubleWords(2.75);
  const auto [dm275lo, dm275hi] = DoubleWords(-2.75);
  const auto [dbiglo, dbighi] = DoubleWords(1e20);
  const auto [dnanlo, dnanhi] = DoubleWords(std::nan(""));
  const auto [dnzlo, dnzhi] = DoubleWords(-0.0);
  // r2 and r3 are the raw argument words, with r3 nonzero only for the two-word creators; kind is
  // the tag expected at word 4, which in this table is 1 for bool, 2 for creators of 32 bits or
  // less, 3 for long long, 4 for float and 5 for double.
  struct Case {
    const char* creator;
    u32 r2, r3;
    u32 kind;
    int32_t int_value;
    int64_t long_long_value;
    double double_value;
    bool bool_value;
    int32_t char_value;   // charValue, sign-extended to the word
    int32_t short_value;  // shortValue, sign-extended to the word
  };
  // Worked narrowing: numberWithShort: with 0x12345 keeps 0x2345 (9029), and charValue then keeps
  // only 0x45. numberWithUnsignedChar: 0xFF reads 255, yet its charValue is -1. Real values
  // saturate: 3e9f gives INT32_MAX from intValue but 3000000000 from longLongValue, and 127 and
  // 32767 for the narrow accessors.
  const Case cases[] = {
      {"numberWithBool:", 7, 0, 1, 1, 1, 1.0, true, 1, 1},
      {"numberWithBool:", 0, 0, 1, 0, 0, 0.0, false, 0, 0},
      {"numberWithInt:", 7, 0, 2, 7, 7, 7.0, true, 7, 7},
      {"numberWithInt:", 0xFFFFFFFF, 0, 2, -1, -1, -1.0, true, -1, -1},
      {"numberWithInt:", 0x80000000, 0, 2, INT32_MIN, INT32_MIN, -2147483648.0, true, 0, 0},
      {"numberWithLong:", 0xFFFFFFFE, 0, 2, -2, -2, -2.0, true, -2, -2},
      {"numberWithInteger:", 0xFFFFFFFD, 0, 2, -3, -3, -3.0, true, -3, -3},
      {"numberWithChar:", 0xFF, 0, 2, -1, -1, -1.0, true, -1, -1},
      {"numberWithChar:", 0x1234, 0, 2, 0x34, 0x34, 52.0, true, 0x34, 0x34},
      {"numberWithShort:", 0xFFFF, 0, 2, -1, -1, -1.0, true, -1, -1},
      {"numberWithShort:", 0x12345, 0, 2, 0x2345, 0x2345, 9029.0, true, 0x45, 0x2345},
      {"numberWithUnsignedChar:", 0xFF, 0, 2, 255, 255, 255.0, true, -1, 255},
      {"numberWithUnsignedShort:", 0xFFFF, 0, 2, 65535, 65535, 65535.0, true, -1, -1},
      {"numberWithUnsignedInt:", 0xFFFFFFFF, 0, 2, -1, 4294967295, 4294967295.0, true, -1, -1},
      {"numberWithUnsignedLong:", 0x80000000, 0, 2, INT32_MIN, 2147483648, 2147483648.0, true, 0,
       0},
      {"numberWithUnsignedInteger:", 5, 0, 2, 5, 5, 5.0, true, 5, 5},
      {"numberWithLongLong:", 0xFFFFFFFF, 0xFFFFFFFF, 3, -1, -1, -1.0, true, -1, -1},
      {"numberWithLongLong:", 0, 1, 3, 0, 4294967296, 4294967296.0, true, 0, 0},
      {"numberWithUnsignedLongLong:", 2, 0, 3, 2, 2, 2.0, true, 2, 2},
      {"numberWithFloat:", FloatBits(1.5f), 0, 4, 1, 1, 1.5, true, 1, 1},
      {"numberWithFloat:", FloatBits(-0.0f), 0, 4, 0, 0, 0.0, false, 0, 0},
      {"numberWithFloat:", FloatBits(3e9f), 0, 4, INT32_MAX, 3000000000, 3e9, true, 127, 32767},
      {"numberWithDouble:", d275lo, d275hi, 5, 2, 2, 2.75, true, 2, 2},
      {"numberWithDouble:", dm275lo, dm275hi, 5, -2, -2, -2.75, true, -2, -2},
      {"numberWithDouble:", dbiglo, dbighi, 5, INT32_MAX, INT64_MAX, 1e20, true, 127, 32767},
      {"numberWithDouble:", dnzlo, dnzhi, 5, 0, 0, -0.0, false, 0, 0},
  };
  const u32 ns_number = Cls("NSNumber");
  for (const Case& c : cases) {
    // The same creator appears several times in the table, so the trace names both argument words
    // as well.
    SCOPED_TRACE(std::string(c.creator) + " " + std::to_string(c.r2) + "," + std::to_string(c.r3));
    const u32 n = Send(ns_number, c.creator, c.r2, c.r3);
    ASSERT_NE(n, 0u);
    // Word 0 of a number is its class and word 4 its kind tag.
    EXPECT_EQ(Word(n), ns_number);
    EXPECT_EQ(Word(n + 4), c.kind);
    EXPECT_EQ(static_cast<int32_t>(Send(n, "intValue")), c.int_value);
    EXPECT_EQ(static_cast<int32_t>(Send(n, "integerValue")), c.int_value);
    // longLongValue answers in two words, which Send64 reads together.
    EXPECT_EQ(static_cast<int64_t>(Send64(n, "longLongValue")), c.long_long_value);
    // The comparison is exact, and -0.0 equals 0.0, so the sign of negative zero goes unchecked
    // here.
    EXPECT_EQ(SendDouble(n, "doubleValue"), c.double_value);
    // EXPECT_FLOAT_EQ allows a few ULPs, so the float accessor only has to match the double
    // narrowed to float.
    EXPECT_FLOAT_EQ(SendFloat(n, "floatValue"), static_cast<float>(c.double_value));
    EXPECT_EQ(Send(n, "boolValue"), c.bool_value ? 1u : 0u);
    EXPECT_EQ(static_cast<int32_t>(Send(n, "charValue")), c.char_value);
    EXPECT_EQ(static_cast<int32_t>(Send(n, "shortValue")), c.short_value);
  }
  // The unsigned accessors give the same word for integers and saturate real values at 0 and
  // at 2^32 - 1.
  const auto [dm1lo, dm1hi] = DoubleWords(-1.0);
  struct Unsigned {
    u32 n;
    u32 value;
  };
  // The int -1 and the unsigned 0xFFFFFFFF give the same word. Among the reals, -1.0 saturates to
  // 0 and 1e20 to 0xFFFFFFFF, while 3e9f fits in 32 unsigned bits and comes back exact.
  const Unsigned unsigned_cases[] = {
      {Send(ns_number, "numberWithInt:", 0xFFFFFFFF), 0xFFFFFFFF},
      {Send(ns_number, "numberWithUnsignedInt:", 0xFFFFFFFF), 0xFFFFFFFF},
      {Send(ns_number, "numberWithDouble:", dm1lo, dm1hi), 0},
      {Send(ns_number, "numberWithDouble:", dbiglo, dbighi), 0xFFFFFFFF},
      {Send(ns_number, "numberWithFloat:", FloatBits(3e9f)), 3000000000u},
  };
  for (const Unsigned& c : unsigned_cases) {
    EXPECT_EQ(Send(c.n, "unsignedIntValue"), c.value);
    EXPECT_EQ(Send(c.n, "unsignedIntegerValue"), c.value);
  }
  // NaN converts to 0 and answers YES.
  const u32 nan = Send(ns_number, "numberWithDouble:", dnanlo, dnanhi);
  EXPECT_EQ(Send(nan, "intValue"), 0u);
  EXPECT_EQ(Send64(nan, "longLongValue"), 0u);
  // NaN never compares equal to itself, so only isnan can check it.
  EXPECT_TRUE(std::isnan(SendDouble(nan, "doubleValue")));
  EXPECT_EQ(Send(nan, "boolValue"), 1u);
  // Each creator makes a new object.
  EXPECT_NE(Send(ns_number, "numberWithInt:", 1), Send(ns_number, "numberWithInt:", 1));
}

// isEqualToNumber: compares values across kinds. Int 1 equals float 1.0 and bool YES, and int -1
// equals long long -1. Int -1 differs from unsigned 0xFFFFFFFF, so the unsigned creator is read as
// 4294967295 rather than as its raw word. A nil argument counts as 0.
TEST_F(NSNumberTest, EqualityComparesValues) {
  const u32 ns_number = Cls("NSNumber");
  const u32 int1 = Send(ns_number, "numberWithInt:", 1);
  const u32 float1 = Send(ns_number, "numberWithFloat:", FloatBits(1.0f));
  const u32 float15 = Send(ns_number, "numberWithFloat:", FloatBits(1.5f));
  const u32 int0 = Send(ns_number, "numberWithInt:", 0);
  const u32 minus1 = Send(ns_number, "numberWithInt:", 0xFFFFFFFF);
  const u32 ll_minus1 = Send(ns_number, "numberWithLongLong:", 0xFFFFFFFF, 0xFFFFFFFF);
  const u32 uint_max = Send(ns_number, "numberWithUnsignedInt:", 0xFFFFFFFF);
  const u32 yes = Send(ns_number, "numberWithBool:", 1);
  struct Case {
    u32 a, b;
    bool equal;
  };
  const Case cases[] = {
      {int1, float1, true},      {int1, float15, false}, {int1, yes, true},
      {int0, 0, true},           {int1, 0, false},       {minus1, ll_minus1, true},
      {minus1, uint_max, false}, {float1, float1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    EXPECT_EQ(Send(c.a, "isEqualToNumber:", c.b), c.equal ? 1u : 0u);
  }
}

// valueWithBytes:objCType: makes an NSValue whose word 4 is 0, so it carries none of NSNumber's
// kind tags, which start at 1.
TEST_F(NSNumberTest, ValuesArePlainObjects) {
  const u32 value = Send(Cls("NSValue"), "valueWithBytes:objCType:", Bytes("abcd"), Bytes("i"));
  ASSERT_NE(value, 0u);
  EXPECT_EQ(Word(value), Cls("NSValue"));
  EXPECT_EQ(Word(value + 4), 0u);
}

using NSDateTest = ValueTest;

// Dates keep their moment; questions about it are answered against the host clock.
TEST_F(NSDateTest, DatesKeepTheirMoment) {
  const u32 ns_date = Cls("NSDate");
  // Read once, before any date is made; each later check allows 2 seconds for the clock to move
  // between reads.
  const double now = static_cast<double>(std::time(nullptr));
  const auto [t1000lo, t1000hi] = DoubleWords(1000.5);
  const auto [t60lo, t60hi] = DoubleWords(60.0);

  const u32 date = Send(ns_date, "date");
  EXPECT_EQ(Word(date), ns_date);
  EXPECT_NEAR(SendDouble(date, "timeIntervalSince1970"), now, 2.0);
  // The reference-date interval is the 1970 interval less 978307200 seconds, both here and for the
  // fixed date below.
  EXPECT_NEAR(SendDouble(date, "timeIntervalSinceReferenceDate"), now - 978307200.0, 2.0);
  EXPECT_NEAR(SendDouble(date, "timeIntervalSinceNow"), 0.0, 2.0);

  const u32 fixed = Send(ns_date, "dateWithTimeIntervalSince1970:", t1000lo, t1000hi);
  // 1000.5 is exact in binary, so it must pass through the two words and back unchanged.
  EXPECT_EQ(SendDouble(fixed, "timeIntervalSince1970"), 1000.5);
  EXPECT_EQ(SendDouble(fixed, "timeIntervalSinceReferenceDate"), 1000.5 - 978307200.0);

  const u32 later = Send(ns_date, "dateWithTimeIntervalSinceNow:", t60lo, t60hi);
  EXPECT_NEAR(SendDouble(later, "timeIntervalSinceNow"), 60.0, 2.0);

  const u32 past = Send(ns_date, "distantPast");
  const u32 future = Send(ns_date, "distantFuture");
  struct Case {
    u32 a, b;
    int32_t order;
  };
  // compare: answers -1, 0 or 1 as a signed word. The chain past < fixed < date < later < future
  // covers each neighbouring pair, plus the far ends reversed and a date against itself.
  const Case cases[] = {
      {past, fixed, -1},   {fixed, date, -1}, {date, later, -1},
      {later, future, -1}, {future, past, 1}, {fixed, fixed, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<int32_t>(Send(c.a, "compare:", c.b)), c.order);

  // A date object that was only allocated stands for the moment it is asked about.
  const u32 bare = Send(ns_date, "alloc");
  EXPECT_NEAR(SendDouble(bare, "timeIntervalSince1970"), now, 2.0);
  // Both ends of this question read the clock at the same moment, so the answer is exactly 0.
  EXPECT_EQ(SendDouble(bare, "timeIntervalSinceNow"), 0.0);
  // So does nil, and a date at the end of guest memory.
  EXPECT_EQ(static_cast<int32_t>(Send(fixed, "compare:", 0xFFFFFFFC)), -1);
}

}  // namespace
}  // namespace value_test

/*
 * Checks LogicJSONParser. It covers texts that come back unchanged, lenient input normalised to
 * compact form, the single warning each malformed text produces, the nesting limit, parsing from a
 * String, parseObject, and a large object. parseBytes gives the parser a heap copy with no
 * terminating byte, so the length argument is the only end marker. Every result is compared
 * through writeJson, which makes the writer's compact form the reference. The WarningLogTest
 * fixture gathers the Debugger warnings that takeWarnings reads.
 */
#include "common/ostrel/logic_json_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/logic_json_test_support.h"

namespace ostrel {
namespace {

using test::writeJson;

// Parses from a heap copy of exactly the text's bytes, so that AddressSanitizer sees any read
// past the end.
std::unique_ptr<LogicJSONNode> parseBytes(const std::string& text) {
  std::unique_ptr<char[]> bytes(new char[text.size()]);
  text.copy(bytes.get(), text.size());
  return std::unique_ptr<LogicJSONNode>(
      LogicJSONParser::parse(bytes.get(), static_cast<int32_t>(text.size())));
}

// Debugger warnings go to a temporary log (and their stack traces to captured stdout).
using LogicJSONParserTest = test::WarningLogTest;

TEST_F(LogicJSONParserTest, CompactTextsRoundTripUnchanged) {
  // Texts already in compact form must come back byte for byte. This includes non-ASCII, control
  // and malformed bytes inside strings, an empty key, and non-object roots.
  const char* texts[] = {
      R"({"a":1,"b":[true,null,"x"]})",
      "{}",
      "[]",
      "[-7,0,-1,2147483647,-2147483648]",
      R"({"a":{"b":{"c":[[],[{}],[[[1]]]]}},"d":-42})",
      R"({"village":{"buildings":[{"data":1000001,"lvl":9,"x":20,"y":21}],"name":"Home"}})",
      R"("a string root")",
      "123",
      "false",
      "null",
      R"(["q\"s\/n\nb\\ \b\f\r\t"])",
      "[\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"\x01\x7F\"]",  // UTF-8 and control bytes stay raw
      "[\"\xC3\x28\xFF\"]",                               // so does malformed UTF-8
      R"({"":"","key with \"quote\"":[]})",
  };
  for (const char* text : texts) {
    // The const char* becomes a std::string whose length stops at its first NUL, so texts with
    // embedded NUL bytes are in the next test instead.
    std::unique_ptr<LogicJSONNode> root = parseBytes(text);
    ASSERT_NE(root, nullptr) << text;
    EXPECT_EQ(writeJson(root.get()), text);
  }
  // None of these texts logs any warning.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
}

TEST_F(LogicJSONParserTest, AcceptedTextsNormaliseToTheirCompactForm) {
  struct Case {
    const char* name;
    std::string text;
    std::string compact;
  };
  // Numbers keep only the leading integer: "12.5" gives 12, "1.2.3" gives 1, "6--" gives 6. Values
  // beyond int32 saturate to the nearest bound. A lone surrogate, an escaped zero code point and a
  // raw NUL in a string all become the same three-byte sequence, and an unknown escape becomes a
  // blank. The two-argument std::string constructor is what keeps the embedded NUL bytes.
  const Case cases[] = {
      {"white space", " {\n\t\"a\" : 1 ,\r\n \"b\" : [ 1 , 2 ] } ", R"({"a":1,"b":[1,2]})"},
      {"bytes from 0x80 up are white space",
       "\xEF\xBB\xBF[\xA0"
       "1]",
       "[1]"},
      {"NUL outside strings is white space",
       std::string("[1,\0"
                   "2]",
                   6),
       "[1,2]"},
      {"fraction dropped", "[12.5,-7.9]", "[12,-7]"},
      {"anything after the leading integer dropped", "[1.2.3,4-5,6--]", "[1,4,6]"},
      {"leading zeros and minus zero", "[007,-0]", "[7,0]"},
      {"positive overflow saturates", "[2147483648,99999999999,123456789012345678901234567890]",
       "[2147483647,2147483647,2147483647]"},
      {"negative overflow saturates", "[-2147483649,-99999999999999999999]",
       "[-2147483648,-2147483648]"},
      {"literals in either case", "[True,FALSE,Null,tRuE]", "[true,false,null,true]"},
      {"missing commas", R"([1 2 "x"{"a":1 "b":2}])", R"([1,2,"x",{"a":1,"b":2}])"},
      {"one trailing comma", R"([1,{"a":1,},])", R"([1,{"a":1}])"},
      {"text after the root ignored", "{}{]x", "{}"},
      {"unicode escapes", R"("\u0041\u00e9\u20AC")", "\"A\xC3\xA9\xE2\x82\xAC\""},
      {"surrogate pair", R"("\ud83d\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {"lone high surrogate", R"("\ud800x\uD800\u0041")",
       "\"\xEF\xBF\xBDx\xEF\xBF\xBD"
       "A\""},
      {"lone low surrogate", R"("\udc00")", "\"\xEF\xBF\xBD\""},
      {"U+0000", R"("a\u0000b")",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"raw NUL in a string", std::string("\"a\0b\"", 5),
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"unknown escape is a blank", R"("a\qb\'c")", R"("a b c")"},
      {"escaped slash", R"("a\/b/c")", R"("a\/b\/c")"},
      {"escapes in keys", R"({"k\n\u00e9":1})", "{\"k\\n\xC3\xA9\":1}"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<LogicJSONNode> root = parseBytes(c.text);
    ASSERT_NE(root, nullptr) << c.name;
    EXPECT_EQ(writeJson(root.get()), c.compact) << c.name;
  }
  // Lenient input is accepted silently, with no warning for any case.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
}

TEST_F(LogicJSONParserTest, MalformedTextsGiveNullAndOneWarning) {
  // kMaxDepth + 1 opening brackets exceed the limit by one level. The next test shows kMaxDepth
  // levels are still accepted.
  std::string deep(LogicJSONParser::kMaxDepth + 1, '[');
  // Forty distinct keys k0 to k39, then k17 again. The duplicate must be caught in an object of
  // this size as well.
  std::string bigDuplicate = "{";
  for (int32_t i = 0; i < 40; ++i)
    bigDuplicate += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  bigDuplicate += "\"k17\":0}";

  struct Case {
    std::string text;
    const char* warning;
  };
  // Offsets count bytes from the start of the text. In "[1,,2]" the second comma sits at offset 3.
  // A sign or point not followed by a digit is reported at its own offset, as is the "e" of an
  // exponent. A duplicate key is reported with put's message as a warning, and the parse returns
  // null.
  const Case cases[] = {
      // no value at all
      {"", "Error parsing JSON, unexpected end of text."},
      {" \n\t", "Error parsing JSON, unexpected end of text."},
      {R"({"a":)", "Error parsing JSON, unexpected end of text."},
      // stray bytes where a value starts
      {"[1,,2]", "Error parsing JSON, unexpected byte 0x2C at offset 3."},
      {"[x]", "Error parsing JSON, unexpected byte 0x78 at offset 1."},
      {R"({"a":})", "Error parsing JSON, unexpected byte 0x7D at offset 5."},
      {"[1e5]", "Error parsing JSON, unexpected byte 0x65 at offset 2."},
      {"-", "Error parsing JSON, unexpected byte 0x2D at offset 0."},
      {"[-x]", "Error parsing JSON, unexpected byte 0x2D at offset 1."},
      {".5", "Error parsing JSON, unexpected byte 0x2E at offset 0."},
      {"+1", "Error parsing JSON, unexpected byte 0x2B at offset 0."},
      {"]", "Error parsing JSON, unexpected byte 0x5D at offset 0."},
      // truncated or misspelt literals
      {"tru", "Error parsing JSON, invalid literal at offset 0."},
      {"[f", "Error parsing JSON, invalid literal at offset 1."},
      {"[nul]", "Error parsing JSON, invalid literal at offset 1."},
      {"[trux]", "Error parsing JSON, invalid literal at offset 1."},
      // unterminated strings and escapes
      {R"("abc)", "Error parsing JSON, unterminated string."},
      {R"(["ab\"])", "Error parsing JSON, unterminated string."},
      {R"("ab\)", "Error parsing JSON, unterminated string."},
      {R"({"key)", "Error parsing JSON, unterminated string."},
      {R"("\u12")", "Error parsing JSON, invalid \\u escape."},
      {R"("\u12)", "Error parsing JSON, invalid \\u escape."},
      {R"("\uZZZZ")", "Error parsing JSON, invalid \\u escape."},
      {R"("\ud800\u12")", "Error parsing JSON, invalid \\u escape."},
      // unterminated containers
      {"[1,2", "Error parsing JSON, unterminated array."},
      {"[1,", "Error parsing JSON, unterminated array."},
      {R"({"a":1)", "Error parsing JSON, unterminated object."},
      {R"({"a":[1,{"b":2}])", "Error parsing JSON, unterminated object."},
      // object structure
      {"{1:2}", "Error parsing JSON, object key is not a string."},
      {"{,}", "Error parsing JSON, object key is not a string."},
      {R"({"a" 1})", "Error parsing JSON, object key and value separator ':' not found."},
      {R"({"a")", "Error parsing JSON, object key and value separator ':' not found."},
      {R"({"a":1,"a":2})", "LogicJSONObject::put already contains key "},
      {R"([{"x":1,"y":{"x":1},"x":[]}])", "LogicJSONObject::put already contains key "},
      {bigDuplicate, "LogicJSONObject::put already contains key "},
      // nesting
      {deep, "Error parsing JSON, nesting deeper than 256 levels."},
  };
  for (const Case& c : cases) {
    // The count check and the collected lines must agree on exactly one warning per text, even
    // when the failure happens deep inside nested containers.
    int32_t warningsBefore = Debugger::getWarningCount();
    EXPECT_EQ(parseBytes(c.text), nullptr) << c.text;
    EXPECT_EQ(Debugger::getWarningCount(), warningsBefore + 1) << c.text;
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{c.warning}) << c.text;
  }
}

TEST_F(LogicJSONParserTest, NestingUpToTheLimitIsAccepted) {
  const int32_t depth = LogicJSONParser::kMaxDepth;
  // kMaxDepth - 1 arrays around one object make exactly kMaxDepth levels, the deepest accepted.
  // With a limit of 3, for instance, this would build [[{"k":1}]].
  std::string text = std::string(depth - 1, '[') + "{\"k\":1}" + std::string(depth - 1, ']');
  std::unique_ptr<LogicJSONNode> root = parseBytes(text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(writeJson(root.get()), text);
}

TEST_F(LogicJSONParserTest, ParseOfAStringStopsAtItsByteLength) {
  // The String's own terminator ends the text; a nested NUL cannot occur in a String.
  String text("{\"a\":[1,2]}");
  std::unique_ptr<LogicJSONNode> root(LogicJSONParser::parse(text));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(writeJson(root.get()), "{\"a\":[1,2]}");
  // An unterminated array read from a String also gives null. Its warning is drained but not
  // examined.
  EXPECT_EQ(std::unique_ptr<LogicJSONNode>(LogicJSONParser::parse(String("[1,2"))), nullptr);
  takeWarnings();
}

TEST_F(LogicJSONParserTest, ParseObjectReturnsOnlyObjectRoots) {
  std::unique_ptr<LogicJSONObject> object(LogicJSONParser::parseObject(String(R"({"n":5})")));
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->getJSONNumber("n"), nullptr);
  EXPECT_EQ(object->getJSONNumber("n")->getIntValue(), 5);

  // Other roots are destroyed without a log line (AddressSanitizer checks that nothing leaks).
  for (const char* text :
       {R"([{"a":[1,"x"]},"y"])", R"("text long enough for the heap")", "7", "null"}) {
    EXPECT_EQ(LogicJSONParser::parseObject(String(text)), nullptr) << text;
  }
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});

  // Unlike a valid root of another kind, a text that fails to parse does log, and logs once.
  EXPECT_EQ(LogicJSONParser::parseObject(String("{\"a\"")), nullptr);
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(LogicJSONParserTest, LargeDocumentParsesAndLooksUpKeys) {
  // Objects larger than the small-object duplicate check, with keys of inline and heap length.
  std::string text = "{";
  for (int32_t i = 0; i < 300; ++i) {
    if (i > 0) text += ",";
    // Key i is i % 12 copies of 'k' followed by i's digits, and its value is [-3i, "v" + i]. For
    // key 199 that is 7 'k's (199 % 12 = 7) then "199", holding [-597, "v199"].
    text += "\"" + std::string(static_cast<size_t>(i % 12), 'k') + std::to_string(i) + "\":[" +
            std::to_string(i * -3) + ",\"v" + std::to_string(i) + "\"]";
  }
  text += "}";
  std::unique_ptr<LogicJSONNode> root = parseBytes(text);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->getType(), LogicJSONNode::kTypeObject);
  auto* object = static_cast<LogicJSONObject*>(root.get());
  EXPECT_EQ(object->size(), 300);
  LogicJSONArray* entry = object->getJSONArray(String(std::string(7, 'k').append("199").c_str()));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getJSONNumber(0)->getIntValue(), -597);
  EXPECT_TRUE(entry->getJSONString(1)->getStringValue()->equals("v199"));
  // Writing the tree back reproduces the input, so all 300 keys keep their order.
  EXPECT_EQ(writeJson(root.get()), text);
}

}  // namespace
}  // namespace ostrel

/*
 * Checks ChecksumHelper, which walks nested objects and arrays of named int values and adds each
 * value into a wrapping 32-bit sum. Given a root LogicJSONObject, it also mirrors the walk into
 * that JSON tree. With a root, start and end calls must nest properly, and misuse is a fatal error
 * that test::ScopedFatalThrow turns into a catchable test::FatalError carrying the message.
 * Without a root, only the sum is kept and unbalanced ends pass.
 */
#include "common/ostrel/checksum_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

std::string Dump(const LogicJSONObject& root) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(&root, 64));
  return text->c_str();
}

// The checksum is a plain sum of the written values, 5 + -2 = 3; adding INT32_MAX wraps it to
// INT32_MIN + 2.
TEST(ChecksumHelperTest, WithoutRootOnlySums) {
  ChecksumHelper helper(nullptr);
  helper.startObject("hero");
  helper.writeValue("a", 5);
  helper.startArray("list");
  helper.writeValue("b", -2);
  helper.endArray();
  helper.endObject();
  helper.endObject();  // unbalanced calls are harmless without a dump
  EXPECT_EQ(helper.getChecksum(), 3);
  helper.writeValue("big", INT32_MAX);
  EXPECT_EQ(helper.getChecksum(), INT32_MIN + 2);  // wraps
}

// The expected sums are 10; 60 + 7 - 3 + 1 = 65; and 2. Each walk also runs without a root and
// must give the same sum, so building the dump never changes the checksum.
TEST(ChecksumHelperTest, DumpMirrorsTheWalk) {
  struct Case {
    const char* what;
    std::function<void(ChecksumHelper&)> walk;
    int32_t checksum;
    const char* json;
  } cases[] = {
      {"object",
       [](ChecksumHelper& h) {
         h.startObject("hero");
         h.writeValue("hp", 10);
         h.endObject();
       },
       10, R"({"hero":{"hp":10}})"},
      {"values in an array become texts, objects in it get a name",
       [](ChecksumHelper& h) {
         h.writeValue("tick", 60);
         h.startArray("units");
         h.writeValue("x", 7);
         h.startObject("archer");
         h.writeValue("lvl", -3);
         h.endObject();
         h.endArray();
         h.writeValue("after", 1);
       },
       65, R"({"tick":60,"units":["x 7",{"name":"archer","lvl":-3}],"after":1})"},
      {"nested objects",
       [](ChecksumHelper& h) {
         h.startObject("a");
         h.startObject("b");
         h.writeValue("c", 2);
         h.endObject();
         h.startArray("d");
         h.endArray();
         h.endObject();
       },
       2, R"({"a":{"b":{"c":2},"d":[]}})"},
  };
  for (const Case& c : cases) {
    LogicJSONObject root;
    ChecksumHelper helper(&root);
    c.walk(helper);
    EXPECT_EQ(helper.getChecksum(), c.checksum) << c.what;
    EXPECT_EQ(Dump(root), c.json) << c.what;

    ChecksumHelper sum_only(nullptr);
    c.walk(sum_only);
    EXPECT_EQ(sum_only.getChecksum(), c.checksum) << c.what;
  }
}

// Each walk must end in a fatal error before it returns; a walk that completes counts as a
// failure.
TEST(ChecksumHelperTest, MisuseIsFatal) {
  struct Case {
    std::function<void(ChecksumHelper&)> walk;
    const char* message;
  } cases[] = {
      {[](ChecksumHelper& h) { h.endObject(); }, "ChecksumHelper::endObject() - size is too small"},
      {[](ChecksumHelper& h) {
         h.startArray("a");
         h.endObject();
       },
       "ChecksumHelper::endObject() called but top is not an object"},
      {[](ChecksumHelper& h) {
         h.startObject("a");
         h.endArray();
       },
       "ChecksumHelper::endArray() called but top is not an array"},
      {[](ChecksumHelper& h) { h.endArray(); },
       "ChecksumHelper::endArray() called but top is not an array"},
      {[](ChecksumHelper& h) {
         h.startArray("a");
         h.startArray("b");
       },
       "ChecksumHelper::startArray can't handle the truth (array inside array)"},
  };
  test::ScopedLogDirectory log;
  test::ScopedFatalThrow fatal;
  for (const Case& c : cases) {
    LogicJSONObject root;
    ChecksumHelper helper(&root);
    try {
      c.walk(helper);
      ADD_FAILURE() << "no fatal error for " << c.message;
    } catch (const test::FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A name written twice in one object is a diagnosis problem, not a reason to end the game:
// the sum takes every value and the dump keeps each under a free name.
TEST(ChecksumHelperTest, DuplicateNamesAreKeptUnderFreeNames) {
  test::ScopedLogDirectory log;
  test::ScopedFatalThrow fatal;
  LogicJSONObject root;
  ChecksumHelper helper(&root);
  // Repeats of a name within one object get '#' plus their occurrence count, with values, objects
  // and arrays counted alike: hp, hp#2, hp#3, hp#4.
  helper.writeValue("hp", 1);
  helper.writeValue("hp", 2);
  helper.startObject("hp");
  helper.writeValue("x", 4);
  helper.endObject();
  helper.startArray("hp");
  helper.endArray();
  EXPECT_EQ(helper.getChecksum(), 7);
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(&root, 64));
  EXPECT_STREQ(text->c_str(), "{\"hp\":1,\"hp#2\":2,\"hp#3\":{\"x\":4},\"hp#4\":[]}");
}

}  // namespace
}  // namespace ostrel

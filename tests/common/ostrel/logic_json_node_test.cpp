/*
 * Checks the JSON node tree: the writer's escaping, a round trip through the parser, the typed
 * getters on objects and arrays, duplicate-key put, and how children are owned. The WarningLogTest
 * fixture collects Debugger warnings, so takeWarnings can check exactly which lines each call
 * logs. writeJson starts its writer at 16 bytes, so longer output also makes the writer grow.
 * Containers take ownership of the raw pointers passed to put and add. The tests therefore hand
 * them new nodes and delete only the roots.
 */
#include "common/ostrel/logic_json_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/logic_json_test_support.h"

namespace ostrel {
namespace {

using test::FatalError;
using test::ScopedFatalThrow;
using test::writeJson;

using LogicJSONNodeTest = test::WarningLogTest;

TEST_F(LogicJSONNodeTest, WriterEmitsCompactTextWithTheEscapes) {
  auto root = std::make_unique<LogicJSONObject>();
  root->put("a", new LogicJSONNumber(1));
  auto* list = new LogicJSONArray(1);  // grows past its initial capacity
  list->add(new LogicJSONBoolean(true));
  list->add(new LogicJSONNull());
  list->add(new LogicJSONString(String("x")));
  list->add(new LogicJSONBoolean(false));
  // INT32_MIN must be written out in full, with its minus sign.
  list->add(new LogicJSONNumber(INT32_MIN));
  list->add(new LogicJSONArray());
  list->add(new LogicJSONObject());
  root->put("b", list);
  // In the expected text, backspace, tab, newline, form feed, carriage return, quote, slash and
  // backslash are escaped. Other control bytes and bytes from 0x7F up pass through raw, and the
  // key is escaped the same way as the value.
  root->put("esc\"/\\",
            new LogicJSONString(new String("\b\t\n\f\r\"/\\ \x01\x1F\x7F\xC3\xA9 end")));
  root->put("n", new LogicJSONNumber(-42));

  EXPECT_EQ(
      writeJson(root.get()),
      "{\"a\":1,\"b\":[true,null,\"x\",false,-2147483648,[],{}],"
      "\"esc\\\"\\/\\\\\":\"\\b\\t\\n\\f\\r\\\"\\/\\\\ \x01\x1F\x7F\xC3\xA9 end\",\"n\":-42}");

  // writeString alone, on a text longer than the writer's chunk.
  std::string longText;
  // Every third piece is a slash that the writer turns into an escaped slash. The 700 pieces give
  // 234 slashes and 466 "ab" pairs. That is 1166 raw bytes and 1402 written bytes with the quotes,
  // far past the 16-byte builder.
  std::string longEscaped = "\"";
  for (int32_t i = 0; i < 700; ++i) {
    longText += (i % 3 == 0) ? "/" : "ab";
    longEscaped += (i % 3 == 0) ? "\\/" : "ab";
  }
  longEscaped += "\"";
  // writeString appends the quoted, escaped text to the builder it is given.
  StringBuilder builder(16);
  LogicJSONParser::writeString(String(longText.c_str()), builder);
  EXPECT_EQ(std::string(builder.c_str()), longEscaped);
}

TEST_F(LogicJSONNodeTest, BuiltTreeParsesBackToAnEqualTree) {
  LogicJSONObject root;
  root.put("a", new LogicJSONNumber(1));
  auto* list = new LogicJSONArray();
  list->add(new LogicJSONBoolean(true));
  list->add(new LogicJSONNull());
  list->add(new LogicJSONString(String("quote \" slash / newline \n")));
  root.put("b", list);
  std::string text = writeJson(&root);
  // The writer escapes the slash and the newline, and the parser turns both back into raw
  // characters. That is why writing the parsed tree again gives the same text.
  EXPECT_EQ(text, R"({"a":1,"b":[true,null,"quote \" slash \/ newline \n"]})");

  std::unique_ptr<LogicJSONObject> back(LogicJSONParser::parseObject(String(text.c_str())));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->size(), 2);
  // Keys are read back in the order they appear in the text.
  EXPECT_TRUE(back->getKeyAt(0).equals("a"));
  EXPECT_TRUE(back->getKeyAt(1).equals("b"));
  EXPECT_EQ(back->getJSONNumber("a")->getIntValue(), 1);
  LogicJSONArray* backList = back->getJSONArray("b");
  ASSERT_NE(backList, nullptr);
  ASSERT_EQ(backList->size(), 3);
  EXPECT_TRUE(backList->getJSONBoolean(0)->isTrue());
  EXPECT_EQ(backList->get(1)->getType(), LogicJSONNode::kTypeNull);
  EXPECT_TRUE(backList->getJSONString(2)->getStringValue()->equals("quote \" slash / newline \n"));
  EXPECT_EQ(writeJson(back.get()), text);
}

TEST_F(LogicJSONNodeTest, ObjectTypedGettersCheckTheKind) {
  LogicJSONObject object;
  object.put("n", new LogicJSONNumber(3));
  object.put("s", new LogicJSONString(String("text")));
  object.put("b", new LogicJSONBoolean(true));
  object.put("a", new LogicJSONArray());
  object.put("o", new LogicJSONObject());
  object.put("z", new LogicJSONNull());

  // Each getter is tried against every stored kind. A match returns the stored pointer itself with
  // no warning. A mismatch returns null and logs one warning naming the getter, the stored type
  // number and the key.
  struct Getter {
    const char* name;
    int32_t type;
    std::function<LogicJSONNode*(const String&)> call;
  };
  const Getter getters[] = {
      {"getJSONNumber", LogicJSONNode::kTypeNumber,
       [&](const String& k) { return object.getJSONNumber(k); }},
      {"getJSONBoolean", LogicJSONNode::kTypeBoolean,
       [&](const String& k) { return object.getJSONBoolean(k); }},
      {"getJSONArray", LogicJSONNode::kTypeArray,
       [&](const String& k) { return object.getJSONArray(k); }},
      {"getJSONObject", LogicJSONNode::kTypeObject,
       [&](const String& k) { return object.getJSONObject(k); }},
      {"getJSONString", LogicJSONNode::kTypeString,
       [&](const String& k) { return object.getJSONString(k); }},
  };
  for (const Getter& g : getters) {
    for (const char* key : {"n", "s", "b", "a", "o", "z"}) {
      LogicJSONNode* stored = object.get(key);
      ASSERT_NE(stored, nullptr) << key;
      LogicJSONNode* got = g.call(key);
      if (stored->getType() == g.type) {
        EXPECT_EQ(got, stored) << g.name << " " << key;
        EXPECT_EQ(takeWarnings(), std::vector<std::string>{}) << g.name << " " << key;
      } else {
        EXPECT_EQ(got, nullptr) << g.name << " " << key;
        // For example, getJSONNumber on "s" logs "LogicJSONObject::getJSONNumber type is "
        // followed by the string type's number, then ", key s".
        std::string message = std::string("LogicJSONObject::") + g.name + " type is " +
                              std::to_string(stored->getType()) + ", key " + key;
        EXPECT_EQ(takeWarnings(), std::vector<std::string>{message}) << g.name << " " << key;
      }
    }
    // An absent key (also one that differs only in case or length) is null without a log line.
    for (const char* key : {"missing", "N", "nn", ""}) {
      EXPECT_EQ(g.call(key), nullptr) << g.name << " " << key;
    }
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{}) << g.name;
  }
  // Plain get also gives null for a missing key.
  EXPECT_EQ(object.get("missing"), nullptr);
  EXPECT_EQ(object.getJSONNumber("n")->getIntValue(), 3);
  EXPECT_TRUE(object.getJSONString("s")->getStringValue()->equals("text"));
}

TEST_F(LogicJSONNodeTest, ArrayTypedGettersCheckTheKindAndTheIndex) {
  LogicJSONArray array;
  array.add(new LogicJSONNumber(3));
  array.add(new LogicJSONString(String("text")));
  array.add(new LogicJSONBoolean(false));
  array.add(new LogicJSONArray());
  array.add(new LogicJSONObject());
  array.add(new LogicJSONNull());

  // Same check for arrays. The warning wording here is "wrong type", and it reports the index
  // instead of a key.
  struct Getter {
    const char* name;
    int32_t type;
    std::function<LogicJSONNode*(int32_t)> call;
  };
  const Getter getters[] = {
      {"getJSONNumber", LogicJSONNode::kTypeNumber,
       [&](int32_t i) { return array.getJSONNumber(i); }},
      {"getJSONBoolean", LogicJSONNode::kTypeBoolean,
       [&](int32_t i) { return array.getJSONBoolean(i); }},
      {"getJSONArray", LogicJSONNode::kTypeArray, [&](int32_t i) { return array.getJSONArray(i); }},
      {"getJSONObject", LogicJSONNode::kTypeObject,
       [&](int32_t i) { return array.getJSONObject(i); }},
      {"getJSONString", LogicJSONNode::kTypeString,
       [&](int32_t i) { return array.getJSONString(i); }},
  };
  for (const Getter& g : getters) {
    for (int32_t i = 0; i < array.size(); ++i) {
      LogicJSONNode* stored = array.get(i);
      LogicJSONNode* got = g.call(i);
      if (stored->getType() == g.type) {
        EXPECT_EQ(got, stored) << g.name << " " << i;
        EXPECT_EQ(takeWarnings(), std::vector<std::string>{}) << g.name << " " << i;
      } else {
        EXPECT_EQ(got, nullptr) << g.name << " " << i;
        std::string message = std::string("LogicJSONArray::") + g.name + " wrong type " +
                              std::to_string(stored->getType()) + ", index " + std::to_string(i);
        EXPECT_EQ(takeWarnings(), std::vector<std::string>{message}) << g.name << " " << i;
      }
    }
  }

  // Out-of-range indices give no typed-getter warning. The lookup stops in the list's own fatal
  // error, which names the index and the count 6.
  ScopedFatalThrow fatal;
  for (int32_t index : {-1, 6}) {
    try {
      array.getJSONNumber(index);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "LogicArrayList.get out of bounds " + std::to_string(index) + "/6");
    }
  }
}

TEST_F(LogicJSONNodeTest, PutOfAPresentKeyIsFatalAndKeepsTheObject) {
  LogicJSONObject object;
  object.put("long key on the heap", new LogicJSONNumber(1));
  object.put("k", new LogicJSONNumber(2));
  ScopedFatalThrow fatal;
  // Whether the repeated key is short or heap-length, put ends in a fatal error. The message stops
  // after "key " and does not include the key.
  for (const char* key : {"k", "long key on the heap"}) {
    // The rejected node is freed by this unique_ptr, since put did not keep it.
    std::unique_ptr<LogicJSONNode> value(new LogicJSONNumber(3));
    try {
      object.put(key, value.get());
      ADD_FAILURE() << "no error for " << key;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "LogicJSONObject::put already contains key ");
    }
  }
  // The object still holds its two original values in their original order.
  EXPECT_EQ(writeJson(&object), R"({"long key on the heap":1,"k":2})");
}

// A node that records its own destruction.
class CountingNode : public LogicJSONNull {
 public:
  // Appends its id to the shared log when deleted, so the order in which a tree's nodes are freed
  // can be checked. The log must outlive the node.
  CountingNode(std::vector<int32_t>* log, int32_t id) : m_log(log), m_id(id) {}
  ~CountingNode() override { m_log->push_back(m_id); }

 private:
  std::vector<int32_t>* m_log;
  int32_t m_id;
};

TEST_F(LogicJSONNodeTest, ContainersOwnTheirChildren) {
  std::vector<int32_t> destroyed;
  auto build = [&] {
    auto* root = new LogicJSONObject();
    auto* inner = new LogicJSONArray();
    inner->add(new CountingNode(&destroyed, 1));
    inner->add(new CountingNode(&destroyed, 2));
    root->put("inner", inner);
    root->put("leaf", new CountingNode(&destroyed, 3));
    root->put("text", new LogicJSONString(String("a text that lives on the heap")));
    return root;
  };

  // Deleting the root frees the whole tree; values and elements go last first.
  delete build();
  // Here leaf (3) is freed before inner, and inner then frees element 2 before element 1.
  EXPECT_EQ(destroyed, (std::vector<int32_t>{3, 2, 1}));

  // destruct then delete frees everything once; destruct leaves an empty, usable node.
  destroyed.clear();
  LogicJSONObject* root = build();
  // destruct frees the same nodes in the same order and leaves an empty object, so a later delete
  // has only the new value left to free. The log ends with exactly three entries, which shows no
  // node was freed twice.
  root->destruct();
  EXPECT_EQ(destroyed, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(root->size(), 0);
  EXPECT_EQ(root->get("inner"), nullptr);
  root->put("inner", new LogicJSONNumber(5));
  EXPECT_EQ(writeJson(root), R"({"inner":5})");
  root->destruct();
  delete root;
  EXPECT_EQ(destroyed.size(), 3u);

  LogicJSONString text(String("copied"));
  // destruct on a string node nulls its value, and the writer then emits an empty string literal.
  text.destruct();
  EXPECT_EQ(text.getStringValue(), nullptr);
  EXPECT_EQ(writeJson(&text), R"("")");
}

}  // namespace
}  // namespace ostrel

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/runtime/core/abi/foundation/value_test_support.h"

namespace value_test {
namespace {

class NSDictionaryTest : public ValueTest {
 protected:
  u32 Obj() { return g_.NewObject(Cls("NSObject")); }
  std::vector<u32> ArrayElements(u32 array) {
    std::vector<u32> out;
    const u32 n = Send(array, "count");
    for (u32 i = 0; i < n; ++i) out.push_back(Send(array, "objectAtIndex:", i));
    return out;
  }
};

// The (value, key) pair walk: r2 and r3, then stack pairs, up to the first nil in a pair; a
// key given twice keeps the later value.
TEST_F(NSDictionaryTest, PairWalksStopAtNilAndKeepTheLaterValue) {
  const u32 v1 = Obj(), v2 = Obj(), v3 = Obj();
  const u32 ka = Str("a"), kb = Str("b");
  struct Case {
    const char* name;
    u32 r2, r3;
    std::vector<u32> stack;
    std::vector<std::pair<u32, u32>> entries;  // key, value
  };
  const Case cases[] = {
      {"key twice", v1, ka, {v2, ka, 0}, {{ka, v2}}},
      {"two keys", v1, ka, {v2, kb, 0, 0}, {{ka, v1}, {kb, v2}}},
      {"nil key ends", v1, ka, {v2, 0, v3, kb}, {{ka, v1}}},
      {"nil first", 0, ka, {v2, kb, 0}, {}},
  };
  const u32 ns_dictionary = Cls("NSDictionary");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 made = Send(ns_dictionary, "dictionaryWithObjectsAndKeys:", c.r2, c.r3, c.stack);
    // initWithObjectsAndKeys: on a plain allocated object equips it with a store.
    const u32 plain = Send(ns_dictionary, "alloc");
    const u32 inited = Send(plain, "initWithObjectsAndKeys:", c.r2, c.r3, c.stack);
    EXPECT_EQ(inited, plain);
    for (u32 d : {made, inited}) {
      EXPECT_EQ(Send(d, "count"), c.entries.size());
      for (const auto& [key, value] : c.entries) EXPECT_EQ(Send(d, "objectForKey:", key), value);
    }
  }
}

TEST_F(NSDictionaryTest, KeysCompareByAddress) {
  const u32 value = Obj();
  const u32 key = Str("key");
  const u32 d = Send(Cls("NSDictionary"), "dictionaryWithObject:forKey:", value, key);
  EXPECT_EQ(Send(d, "count"), 1u);
  EXPECT_EQ(Send(d, "objectForKey:", key), value);
  EXPECT_EQ(Send(d, "objectForKey:", Str("key")), 0u);  // same text, another object
  EXPECT_EQ(Send(d, "objectForKey:", 0), 0u);
  // The guest's constant string used twice is the same key.
  const u32 m = Send(Cls("NSMutableDictionary"), "dictionary");
  Send(m, "setObject:forKey:", value, Constant("key"));
  EXPECT_EQ(Send(m, "objectForKey:", Constant("key")), value);
}

TEST_F(NSDictionaryTest, MutationsAndNilRefusals) {
  const u32 v1 = Obj(), v2 = Obj();
  const u32 ka = Str("a"), kb = Str("b");
  const u32 mutable_class = Cls("NSMutableDictionary");
  for (const char* creator : {"dictionary", "dictionaryWithCapacity:", "alloc"}) {
    SCOPED_TRACE(creator);
    const u32 d = Send(Send(mutable_class, creator, 4), "init");
    ASSERT_EQ(Word(d), mutable_class);
    Send(d, "setObject:forKey:", v1, ka);
    Send(d, "setObject:forKey:", v2, ka);  // replaces
    Send(d, "setObject:forKey:", v1, kb);
    Send(d, "setObject:forKey:", 0, kb);  // nil object refused
    Send(d, "setObject:forKey:", v2, 0);  // nil key refused
    EXPECT_EQ(Send(d, "count"), 2u);
    EXPECT_EQ(Send(d, "objectForKey:", ka), v2);
    EXPECT_EQ(Send(d, "objectForKey:", kb), v1);
    EXPECT_EQ(Send(d, "objectForKey:", 0), 0u);
    Send(d, "removeObjectForKey:", ka);
    Send(d, "removeObjectForKey:", Str("b"));  // another object: nothing removed
    EXPECT_EQ(Send(d, "count"), 1u);
    Send(d, "removeAllObjects");
    EXPECT_EQ(Send(d, "count"), 0u);
  }
  // An object that never went through a creator, a receiver at the end of guest memory: no
  // store, nothing stored.
  const u32 plain = g_.NewObject(mutable_class);
  for (u32 receiver : {plain, 0xFFFFFFF4u}) {
    Send(receiver, "setObject:forKey:", v1, ka);
    EXPECT_EQ(Send(receiver, "count"), 0u);
    EXPECT_EQ(Send(receiver, "objectForKey:", ka), 0u);
  }
  // The immutable kind has no mutators.
  const u32 fixed = Send(Cls("NSDictionary"), "dictionaryWithObject:forKey:", v1, ka);
  Send(fixed, "setObject:forKey:", v2, kb);
  Send(fixed, "removeAllObjects");
  EXPECT_EQ(Send(fixed, "count"), 1u);
}

TEST_F(NSDictionaryTest, KeysValuesCopiesAndFiles) {
  const u32 d = Send(Cls("NSMutableDictionary"), "dictionary");
  std::vector<u32> values;
  for (u32 i = 0; i < 50; ++i) {
    values.push_back(Obj());
    Send(d, "setObject:forKey:", values.back(), 0x20000 + i);
  }
  const std::vector<u32> keys = ArrayElements(Send(d, "allKeys"));
  const std::vector<u32> vals = ArrayElements(Send(d, "allValues"));
  ASSERT_EQ(keys.size(), 50u);
  ASSERT_EQ(vals.size(), 50u);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(vals[i], values[keys[i] - 0x20000]);
  EXPECT_EQ(ArrayElements(Send(d, "keysSortedByValueUsingSelector:", g_.Sel("compare:"))), keys);
  EXPECT_EQ(ArrayElements(Send(d, "keysSortedByValueUsingComparator:", 0)), keys);

  // dictionaryWithDictionary: copies the entries into a new mutable dictionary.
  for (const char* cls : {"NSDictionary", "NSMutableDictionary"}) {
    const u32 copy = Send(Cls(cls), "dictionaryWithDictionary:", d);
    EXPECT_NE(copy, d);
    EXPECT_EQ(Word(copy), Cls("NSMutableDictionary"));
    EXPECT_EQ(ArrayElements(Send(copy, "allKeys")).size(), 50u);
    Send(copy, "removeAllObjects");
    EXPECT_EQ(Send(d, "count"), 50u);
    EXPECT_EQ(Send(Send(Cls(cls), "dictionaryWithDictionary:", 0), "count"), 0u);
    // Files are neither read nor written.
    const u32 from_file = Send(Cls(cls), "dictionaryWithContentsOfFile:", Str("/x.plist"));
    EXPECT_EQ(Word(from_file), Cls("NSDictionary"));
    EXPECT_EQ(Send(from_file, "count"), 0u);
  }
  EXPECT_EQ(Send(d, "writeToFile:atomically:", Str("/sandbox/x.plist"), 1), 0u);
  EXPECT_EQ(Send(d, "enumerateKeysAndObjectsUsingBlock:", 0x1234), 0u);
  EXPECT_TRUE(ArrayElements(Send(g_.NewObject(Cls("NSDictionary")), "allKeys")).empty());
}

// Enumerating a dictionary hands out its keys, each once, over several batches.
TEST_F(NSDictionaryTest, FastEnumerationHandsOutTheKeys) {
  const u32 d = Send(Cls("NSMutableDictionary"), "dictionary");
  std::set<u32> keys;
  for (u32 i = 0; i < 300; ++i) {
    keys.insert(0x30000 + 4 * i);
    Send(d, "setObject:forKey:", Obj(), 0x30000 + 4 * i);
  }
  const Enumerated seen = Enumerate(d, 16);
  EXPECT_EQ(seen.batches, 19u);
  EXPECT_EQ(std::set<u32>(seen.elements.begin(), seen.elements.end()), keys);
  EXPECT_EQ(seen.elements.size(), 300u);
  EXPECT_EQ(seen.elements, ArrayElements(Send(d, "allKeys")));
  EXPECT_TRUE(Enumerate(Send(Cls("NSDictionary"), "dictionary"), 16).elements.empty());
}

}  // namespace
}  // namespace value_test

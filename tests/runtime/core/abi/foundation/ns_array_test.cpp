/*
 * Checks the emulated NSArray and NSMutableArray through message sends: building arrays from
 * argument lists, reading past the end or from an object with no store, changing arrays with nil
 * and out-of-range indexes, joining elements into a string, and fast enumeration in batches. Each
 * test builds its own arrays and reads them back through count and objectAtIndex:, so every check
 * also depends on those two readers agreeing with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/core/abi/foundation/value_test_support.h"

namespace value_test {
namespace {

class NSArrayTest : public ValueTest {
 protected:
  // The elements of an array as count and objectAtIndex: give them.
  std::vector<u32> Elements(u32 array) {
    std::vector<u32> out;
    const u32 n = Send(array, "count");
    for (u32 i = 0; i < n; ++i) out.push_back(Send(array, "objectAtIndex:", i));
    return out;
  }
  u32 Obj() { return g_.NewObject(Cls("NSObject")); }
};

TEST_F(NSArrayTest, CreatorsFillInArgumentOrder) {
  const u32 a = Obj(), b = Obj(), c = Obj(), d = Obj();
  const u32 ns_array = Cls("NSArray");
  struct Case {
    const char* name;
    u32 array;
    std::vector<u32> elements;
  };
  // Arguments are taken from r2, then r3, then the braced stack list, and the walk stops at the
  // first nil. In "four on the stack", a and b are in registers and c, d, 0, a are on the stack,
  // so the a after the nil is never read and the result is {a, b, c, d}. A nil in r2 gives an
  // empty array.
  const Case cases[] = {
      {"three and nil", Send(ns_array, "arrayWithObjects:", a, b, {c, 0}), {a, b, c}},
      {"four on the stack", Send(ns_array, "arrayWithObjects:", a, b, {c, d, 0, a}), {a, b, c, d}},
      {"nil first", Send(ns_array, "arrayWithObjects:", 0, a, {b, 0}), {}},
      {"one", Send(ns_array, "arrayWithObject:", a), {a}},
      {"one nil", Send(ns_array, "arrayWithObject:", 0), {}},
      {"array", Send(ns_array, "array"), {}},
      {"alloc init", Send(Send(ns_array, "alloc"), "init"), {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every creator, even the ones that make no elements, must set the isa word to the NSArray
    // class itself.
    EXPECT_EQ(Word(k.array), ns_array);
    EXPECT_EQ(Elements(k.array), k.elements);
  }
  // Elements are held by address: retain and release change nothing, the array keeps them.
  const u32 array = cases[0].array;
  EXPECT_EQ(Send(a, "retain"), a);
  Send(a, "release");
  Send(array, "release");
  EXPECT_EQ(Elements(array), (std::vector<u32>{a, b, c}));
  EXPECT_EQ(Send(array, "containsObject:", b), 1u);
  EXPECT_EQ(Send(array, "containsObject:", d), 0u);
  EXPECT_EQ(Send(array, "firstObject"), a);
  EXPECT_EQ(Send(array, "lastObject"), c);
}

TEST_F(NSArrayTest, ReadersAnswerZeroPastTheEndAndWithoutAStore) {
  const u32 a = Obj();
  const u32 array = Send(Cls("NSArray"), "arrayWithObject:", a);
  EXPECT_EQ(Send(array, "objectAtIndex:", 1), 0u);
  EXPECT_EQ(Send(array, "objectAtIndex:", 0xFFFFFFFF), 0u);
  // An NSMutableArray object made without going through a creator has no element store. It must
  // read like the address 0xFFFFFFF0, whose words would run past the end of guest memory, and like
  // an empty array: every reader answers zero, and the addObject: below stores nothing.
  const u32 storeless = g_.NewObject(Cls("NSMutableArray"));
  for (u32 receiver : {storeless, 0xFFFFFFF0u, Send(Cls("NSArray"), "array")}) {
    SCOPED_TRACE(receiver);
    EXPECT_EQ(Send(receiver, "count"), 0u);
    EXPECT_EQ(Send(receiver, "objectAtIndex:", 0), 0u);
    EXPECT_EQ(Send(receiver, "firstObject"), 0u);
    EXPECT_EQ(Send(receiver, "lastObject"), 0u);
    EXPECT_EQ(Send(receiver, "containsObject:", 0), 0u);
  }
  Send(storeless, "addObject:", a);
  EXPECT_EQ(Send(storeless, "count"), 0u);
}

TEST_F(NSArrayTest, MutationsInsertRemoveAndRefuseNil) {
  const u32 a = Obj(), b = Obj(), c = Obj(), x = Obj();
  struct Case {
    const char* selector;
    u32 r2, r3;
    std::vector<u32> after;
  };
  // Each case starts from a fresh {a, b, c}, so insertion is valid up to index 3 (the count) and
  // removal up to index 2; removing at 3 or 0xFFFFFFFF changes nothing.
  const Case cases[] = {
      {"addObject:", x, 0, {a, b, c, x}},
      {"addObject:", 0, 0, {a, b, c}},  // nil refused
      {"insertObject:atIndex:", x, 0, {x, a, b, c}},
      {"insertObject:atIndex:", x, 2, {a, b, x, c}},
      {"insertObject:atIndex:", x, 3, {a, b, c, x}},  // at the count: appends
      {"insertObject:atIndex:", x, 4, {a, b, c}},     // one past: nothing
      {"insertObject:atIndex:", 0, 1, {a, b, c}},     // nil refused
      {"removeObjectAtIndex:", 1, 0, {a, c}},
      {"removeObjectAtIndex:", 3, 0, {a, b, c}},
      {"removeObjectAtIndex:", 0xFFFFFFFF, 0, {a, b, c}},
      {"removeAllObjects", 0, 0, {}},
  };
  const u32 mutable_array = Cls("NSMutableArray");
  for (const char* creator : {"array", "alloc", "arrayWithCapacity:"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(creator) + " " + k.selector + " " + std::to_string(k.r3));
      // The 8 is the capacity for arrayWithCapacity: and is also passed to the other two creators.
      // init is sent to every creator's result, and the ASSERT below requires that result to still
      // be an NSMutableArray.
      const u32 array = Send(Send(mutable_array, creator, 8), "init");
      ASSERT_EQ(Word(array), mutable_array);
      for (u32 e : {a, b, c}) EXPECT_EQ(Send(array, "addObject:", e), 0u);
      Send(array, k.selector, k.r2, k.r3);
      EXPECT_EQ(Elements(array), k.after);
    }
  }
  // The immutable kind has no mutators.
  const u32 fixed = Send(Cls("NSArray"), "arrayWithObject:", a);
  Send(fixed, "addObject:", b);
  EXPECT_EQ(Elements(fixed), std::vector<u32>{a});
}

TEST_F(NSArrayTest, ComponentsJoinedByString) {
  const u32 ns_array = Cls("NSArray");
  struct Case {
    u32 array;
    u32 separator;
    const char* text;
  };
  // The first case mixes new strings, a multibyte UTF-8 element and a guest constant string;
  // passing 0 as the separator joins with nothing in between, giving "ab".
  const Case cases[] = {
      {Send(ns_array, "arrayWithObjects:", Str("a"), Str("b\xC3\xA9"), {Constant("key"), 0}),
       Str(", "), "a, b\xC3\xA9, key"},
      {Send(ns_array, "arrayWithObjects:", Str("a"), Str("b"), {0}), 0, "ab"},
      {Send(ns_array, "arrayWithObject:", Str("only")), Str("-"), "only"},
      {Send(ns_array, "array"), Str("-"), ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(TextOf(Send(k.array, "componentsJoinedByString:", k.separator)), k.text);
}

// A loop over more elements than one batch sees each once, in order.
TEST_F(NSArrayTest, FastEnumerationRunsInBatches) {
  const u32 array = Send(Cls("NSMutableArray"), "array");
  std::vector<u32> expected;
  for (u32 i = 0; i < 1000; ++i) {
    expected.push_back(0x10000 + 16 * i);
    Send(array, "addObject:", expected.back());
  }
  struct Case {
    u32 batch;
    u32 batches;
  };
  // The expected batch count is the ceiling of 1000 / batch: a batch of 16 gives 62 full batches
  // plus one of 8, so 63; a batch of 999 gives 2.
  for (const Case& c : {Case{16, 63}, Case{1000, 1}, Case{1, 1000}, Case{999, 2}}) {
    SCOPED_TRACE(c.batch);
    const Enumerated seen = Enumerate(array, c.batch);
    EXPECT_EQ(seen.elements, expected);
    EXPECT_EQ(seen.batches, c.batches);
  }
  EXPECT_TRUE(Enumerate(Send(Cls("NSArray"), "array"), 16).elements.empty());
  // An NSArray object with no store enumerates like an empty array.
  EXPECT_TRUE(Enumerate(g_.NewObject(Cls("NSArray")), 16).elements.empty());
  // A state record or buffer outside guest memory ends the loop at once.
  EXPECT_EQ(Send(array, "countByEnumeratingWithState:objects:count:", 0xFFFFFFF0u,
                 test_support::kScratch, {4}),
            0u);
  EXPECT_EQ(Send(array, "countByEnumeratingWithState:objects:count:", test_support::kScratch,
                 0xFFFFFFF0u, {16}),
            0u);
  // A buffer count of 0 also answers 0, even though both addresses are inside guest memory.
  EXPECT_EQ(Send(array, "countByEnumeratingWithState:objects:count:", test_support::kScratch,
                 test_support::kScratch + 64, {0}),
            0u);
}

// NSSet and NSMutableSet objects made without a creator hand out no elements when enumerated.
TEST_F(NSArrayTest, SetsEnumerateNothing) {
  for (const char* cls : {"NSSet", "NSMutableSet"})
    EXPECT_TRUE(Enumerate(g_.NewObject(Cls(cls)), 16).elements.empty());
}

}  // namespace
}  // namespace value_test

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/core/abi/foundation/foundation_core.h"
#include "tests/runtime/core/abi/foundation/foundation_test_support.h"

namespace nso_test {
namespace {

using NSObjectTest = FoundationTest;

// The bytes [from, to) of an object are all zero.
bool ZeroFrom(const uint8_t* mem, u32 object, u32 from, u32 to) {
  for (u32 i = from; i < to; ++i)
    if (mem[object + i] != 0) return false;
  return true;
}

TEST_F(NSObjectTest, AllocatorsMakeDistinctZeroFilledObjectsOfTheReceiverClass) {
  struct Case {
    const char* cls;
    bool guest;
    u32 size;  // max(recorded instance size, 64)
  };
  const Case cases[] = {
      {"NSObject", false, 64},     // the root class itself
      {"NsoEmulated", false, 64},  // an emulated class: reaches NSObject's class side
      {"NsoPlain", true, 64},      // a guest class with 8-byte instances
      {"NsoLarge", true, 200},     // a guest class larger than the minimum
  };
  for (const Case& c : cases) {
    const u32 cls = c.guest ? GuestClass(c.cls) : Class(c.cls);
    for (const char* selector : {"alloc", "allocWithZone:", "new"}) {
      SCOPED_TRACE(std::string(c.cls) + " " + selector);
      const u32 a = Send(cls, selector);
      const u32 b = Send(cls, selector);
      ASSERT_NE(a, 0u);
      ASSERT_NE(b, 0u);
      EXPECT_NE(a, b);
      for (u32 object : {a, b}) {
        EXPECT_EQ(Word(object), cls);
        EXPECT_TRUE(ZeroFrom(mem(), object, 4, c.size));
        EXPECT_GE(emulator_.heap().granule_record(object).size, c.size);
      }
    }
  }
}

TEST_F(NSObjectTest, NewDoesNotSendInit) {
  const u32 cls = GuestClass("NsoInit");
  const u32 fresh = Send(cls, "new");
  EXPECT_EQ(Word(fresh + 4), 0u);
  // Sent on its own, the guest's `init` runs (it wins over NSObject's).
  const u32 allocated = Send(cls, "alloc");
  EXPECT_EQ(Word(allocated + 4), 0u);
  EXPECT_EQ(Send(allocated, "init"), allocated);
  EXPECT_EQ(Word(allocated + 4), kInitMark);
}

// Every root-object selector registered on both sides, with the answer it gives: the receiver,
// or 0. Arguments never change the answer.
TEST_F(NSObjectTest, RootSelectorsAnswerTheReceiverOrZeroOnBothSides) {
  enum Answer { kSelf, kZero };
  const std::pair<const char*, Answer> selectors[] = {
      {"init", kSelf},
      {"self", kSelf},
      {"retain", kSelf},
      {"autorelease", kSelf},
      {"release", kZero},
      {"hash", kSelf},
      {"retainCount", kSelf},
      {"isKindOfClass:", kSelf},
      {"isMemberOfClass:", kSelf},
      {"respondsToSelector:", kSelf},
      {"conformsToProtocol:", kSelf},
      {"performSelector:", kSelf},
      {"performSelector:withObject:", kSelf},
      {"performSelector:withObject:withObject:", kSelf},
      {"description", kSelf},
      {"debugDescription", kSelf},
      {"copy", kSelf},
      {"mutableCopy", kSelf},
      {"copyWithZone:", kSelf},
      {"mutableCopyWithZone:", kSelf},
      {"valueForKey:", kSelf},
      {"setValue:forKey:", kZero},
      {"valueForKeyPath:", kSelf},
      {"setValue:forKeyPath:", kZero},
  };
  const u32 guest_class = GuestClass("NsoPlain");
  const u32 receivers[] = {
      Send(Class("NSObject"), "alloc"),  // an emulated object
      Send(guest_class, "alloc"),        // a guest object without methods of its own
      guest_class,                       // a guest class: NSObject's class side
      Class("NSObject"),                 // the root class
      Class("NsoEmulated"),              // an emulated class
  };
  const u32 arguments[][2] = {{0, 0}, {Class("NSString"), Sel("count")}, {0xFFFFFFFF, 0x12345}};
  for (u32 receiver : receivers) {
    for (const auto& [selector, answer] : selectors) {
      for (const auto& args : arguments) {
        SCOPED_TRACE(std::string(selector) + " to " + std::to_string(receiver));
        EXPECT_EQ(Send(receiver, selector, args[0], args[1]), answer == kSelf ? receiver : 0u);
      }
    }
  }
}

TEST_F(NSObjectTest, ClassGivesTheClassWordOrTheClassItself) {
  const u32 guest_class = GuestClass("NsoPlain");
  const u32 guest_object = Send(guest_class, "alloc");
  const u32 emulated_object = Send(Class("NsoEmulated"), "new");
  struct Case {
    u32 receiver;
    u32 expected;
  };
  const Case cases[] = {
      {guest_object, guest_class},
      {emulated_object, Class("NsoEmulated")},
      {guest_class, guest_class},
      {Class("NSObject"), Class("NSObject")},
      {runtime().GetOrCreateMetaclass("NSObject"), runtime().GetOrCreateMetaclass("NSObject")},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.receiver, "class"), c.expected);
}

// superclass answers the superclass of the receiver's class (of the receiver itself for a
// class), so that a guest walking up the chain reaches the root and stops at 0.
TEST_F(NSObjectTest, SuperclassWalksUpTheChainToTheRoot) {
  const u32 nsobject = Class("NSObject");
  const u32 guest_class = GuestClass("NsoPlain");
  const u32 guest_lock = GuestClass("NsoGuestLock");
  struct Case {
    const char* what;
    u32 receiver;
    u32 expected;
  };
  const Case cases[] = {
      {"guest object", Send(guest_class, "alloc"), nsobject},
      {"guest class", guest_class, nsobject},
      {"guest class of an emulated class", guest_lock, Class("NSLock")},
      {"emulated object", Send(Class("NsoEmulated"), "new"), nsobject},
      {"emulated class", Class("NsoEmulated"), nsobject},
      {"the root class", nsobject, 0},
      {"an object of the root class", Send(nsobject, "new"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.receiver, "superclass"), c.expected) << c.what;

  // The walk a guest does: from an object's class up, until superclass answers 0.
  u32 cls = Send(Send(guest_lock, "alloc"), "class");
  std::vector<u32> chain;
  while (cls != 0 && chain.size() < 10) {
    chain.push_back(cls);
    cls = Send(cls, "superclass");
  }
  EXPECT_EQ(chain, (std::vector<u32>{guest_lock, Class("NSLock"), nsobject}));
}

// A receiver in the last bytes of the address space has no whole class word: its class reads
// as 0, and nothing past the end of guest memory is read.
TEST_F(NSObjectTest, ClassOfAReceiverAtTheTopOfMemoryIsZero) {
  for (const u32 receiver : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    EXPECT_EQ(Send(receiver, "class"), 0u) << std::hex << receiver;
    EXPECT_EQ(Send(receiver, "superclass"), 0u) << std::hex << receiver;
  }
}

TEST_F(NSObjectTest, AutoreleasePoolsNestAndReleaseNothing) {
  const u32 pool_class = Class("NSAutoreleasePool");
  const u32 outer = Send(pool_class, "new");
  const u32 object = Send(Send(Class("NsoEmulated"), "alloc"), "init");
  EXPECT_EQ(Send(object, "autorelease"), object);
  const u32 inner_alloc = Send(pool_class, "alloc");
  const u32 inner = Send(inner_alloc, "init");
  const u32 innermost = Send(Send(pool_class, "alloc"), "init");
  EXPECT_EQ(inner, inner_alloc);
  const std::set<u32> pools = {outer, inner, innermost};
  EXPECT_EQ(pools.size(), 3u);
  for (u32 pool : {outer, inner, innermost}) EXPECT_EQ(Word(pool), pool_class);

  EXPECT_EQ(Send(innermost, "drain"), 0u);
  EXPECT_EQ(Send(inner, "release"), 0u);
  EXPECT_EQ(Send(inner, "dealloc"), 0u);
  EXPECT_EQ(Send(outer, "drain"), 0u);
  // Nothing was freed: the pools and the object are intact and the heap still counts them.
  for (u32 live : {outer, inner, innermost}) EXPECT_EQ(Word(live), pool_class);
  EXPECT_EQ(Word(object), Class("NsoEmulated"));
  EXPECT_NE(emulator_.heap().granule_record(object).size, 0u);
  EXPECT_NE(emulator_.heap().granule_record(innermost).size, 0u);
}

// Which class answers what after group 1: a class's own selectors, the lock classes' 16-byte
// `alloc`, and no selector leaking to classes that do not register it.
TEST_F(NSObjectTest, GroupOneRegistersEachFamilyOnItsOwnClasses) {
  struct Case {
    const char* cls;
    bool class_side;
    const char* selector;
    bool answered;
  };
  const Case cases[] = {
      {"NSObject", true, "retain", true},
      {"NSObject", false, "retain", true},
      {"NSObject", false, "alloc", false},  // allocators are class methods only
      {"NSAutoreleasePool", false, "drain", true},
      {"NSThread", true, "currentThread", true},
      {"NSThread", false, "currentThread", false},
      {"NSThread", false, "isMainThread", true},
      {"NSThread", false, "detachNewThreadSelector:toTarget:withObject:", false},
      {"NSLock", false, "tryLock", true},
      {"NSLock", false, "wait", false},  // only NSCondition waits
      {"NSRecursiveLock", false, "signal", false},
      {"NSCondition", false, "broadcast", true},
      {"NSCondition", true, "wait", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + (c.class_side ? " +" : " -") + c.selector);
    const u32 cls = Class(c.cls);
    const u32 receiver = c.class_side ? cls : emu2::AllocInstanceOf(emulator_, cls);
    EXPECT_EQ(runtime().FindHostHandler(receiver, c.selector) != nullptr, c.answered);
  }
  // The lock classes allocate 16-byte lock objects, not NSObject's 64-byte ones.
  for (const char* cls : {"NSLock", "NSRecursiveLock", "NSCondition"}) {
    const u32 lock = Send(Class(cls), "alloc");
    EXPECT_EQ(emulator_.heap().granule_record(lock).size, 16u) << cls;
    EXPECT_EQ(Word(lock), Class(cls));
    EXPECT_EQ(Send(lock, "init"), lock);  // NSObject's
  }
}

}  // namespace
}  // namespace nso_test

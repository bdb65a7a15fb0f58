/*
 * Tests the guest object model. Strings made by NewGuestString and the constant-string layout
 * built by hand in GuestConstantString must read back alike through StringArgumentText. Arrays,
 * dictionaries and lock objects are 16-byte heap headers whose contents live in host-side stores
 * looked up by object address. Constant strings and class singletons are cached one per key, even
 * when several threads make the first request at once. ExhaustedHeapTest fills the small size
 * classes, so every creator must answer 0 and cache nothing until blocks are freed again.
 */
#include "runtime/core/abi/object_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/runtime/class_import_table.h"
#include "tests/runtime/core/abi/foundation/foundation_test_support.h"

namespace nso_test {
namespace {

using emu2::kImmutableStringFlags;

class ObjectModelTest : public FoundationTest {
 protected:
  // Reads n raw bytes, embedded NULs included, so a caller can ask for one byte past the text and
  // compare the terminator too.
  std::string TextAt(u32 address, u32 n) {
    return std::string(reinterpret_cast<const char*>(mem()) + address, n);
  }
  // A constant string as the guest's image lays it out, built by hand in the heap.
  u32 GuestConstantString(std::string_view text) {
    // One extra byte is allocated for the NUL written below, so even empty text gets a one-byte
    // buffer.
    const u32 bytes = emulator_.heap().Allocate(static_cast<u32>(text.size()) + 1);
    std::memcpy(mem() + bytes, text.data(), text.size());
    mem()[bytes + text.size()] = 0;
    // The four header words are the class import, the flags, the text address and the length, at
    // +0, +4, +8 and +12, the same offsets the string tests check on emulated strings.
    const u32 object = emulator_.heap().Allocate(16);
    emu2::StoreU32(mem(), object, armv7re::kConstantStringClassImport);
    emu2::StoreU32(mem(), object + 4, kImmutableStringFlags);
    emu2::StoreU32(mem(), object + 8, bytes);
    emu2::StoreU32(mem(), object + 12, static_cast<u32>(text.size()));
    return object;
  }
};

TEST_F(ObjectModelTest, StringsHaveTheConstantStringLayout) {
  // The cases cover empty text and an embedded NUL, whose length is 3 rather than 1, so the NUL is
  // not taken as a terminator. They also cover a 5000-byte text, far larger than the header, which
  // must live in a separate block.
  const std::string texts[] = {"", "abc", std::string("a\0b", 3), std::string(5000, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const u32 object = emu2::NewGuestString(emulator_, text);
    ASSERT_NE(object, 0u);
    // The header stays 16 bytes whatever the text length; for the 5000-byte case the text sits
    // only at the address stored at +8.
    EXPECT_EQ(emulator_.heap().granule_record(object).size, 16u);
    EXPECT_EQ(Word(object), runtime().FindClassByName("NSString").value_or(0));
    EXPECT_EQ(Word(object + 4), 0x7C8u);
    EXPECT_EQ(Word(object + 12), text.size());
    const u32 bytes = Word(object + 8);
    ASSERT_NE(bytes, 0u);
    // Reads size + 1 bytes so the trailing NUL is checked as well: for "abc" that compares the
    // four bytes "abc\0".
    EXPECT_EQ(TextAt(bytes, static_cast<u32>(text.size()) + 1), text + '\0');
  }
}

TEST_F(ObjectModelTest, AStringWhoseTextCannotBeAllocatedKeepsItsLengthAndNoText) {
  const char one = 'x';  // never read: the text buffer cannot be made
  // With a length of 0x40000000 the text buffer fails but the header is still made, keeping the
  // length at +12 and 0 at +8. StringArgumentText then refuses the string instead of reading from
  // address 0.
  const u32 object = emu2::NewGuestString(emulator_, &one, 0x40000000);
  ASSERT_NE(object, 0u);
  EXPECT_EQ(Word(object + 8), 0u);
  EXPECT_EQ(Word(object + 12), 0x40000000u);
  EXPECT_EQ(emu2::StringArgumentText(mem(), object), std::nullopt);
}

TEST_F(ObjectModelTest, StringArgumentsReadConstantAndEmulatedStringsAlike) {
  // The third text holds non-ASCII UTF-8 bytes; both readers must hand the bytes back unchanged.
  for (std::string_view text : {"", "hello", "caf\xC3\xA9"}) {
    EXPECT_EQ(emu2::StringArgumentText(mem(), GuestConstantString(text)), text);
    EXPECT_EQ(emu2::StringArgumentText(mem(), emu2::NewGuestString(emulator_, text)), text);
  }
  // A nil object reads as nullopt, which is not the same as an empty string.
  EXPECT_EQ(emu2::StringArgumentText(mem(), 0), std::nullopt);
  const u32 no_text = GuestConstantString("gone");
  // Zeroing the text address at +8 leaves a string with a length but no bytes; nullopt tells this
  // apart from "".
  emu2::StoreU32(mem(), no_text + 8, 0);
  EXPECT_EQ(emu2::StringArgumentText(mem(), no_text), std::nullopt);
  // Bytes that run to the end of guest memory without a NUL stop there.
  const u32 at_end = GuestConstantString("x");
  // The stored length stays 1 from "x", yet the result is "ab". Reading follows the bytes to a NUL
  // or to the last guest address, not the stored length.
  emu2::StoreU32(mem(), at_end + 8, 0xFFFFFFFEu);
  mem()[0xFFFFFFFEu] = 'a';
  mem()[0xFFFFFFFFu] = 'b';
  EXPECT_EQ(emu2::StringArgumentText(mem(), at_end), "ab");
}

TEST_F(ObjectModelTest, CollectionsAreSixteenByteHeadersWithAnEmptyStore) {
  const u32 array = emu2::NewGuestArray(emulator_, "NSMutableArray");
  const u32 dictionary = emu2::NewGuestDictionary(emulator_, "NSDictionary");
  // Both objects must be bare headers with the class word set and the other three words zero,
  // because their elements and entries are kept outside guest memory.
  for (auto [object, cls] : {std::pair{array, "NSMutableArray"}, {dictionary, "NSDictionary"}}) {
    ASSERT_NE(object, 0u);
    EXPECT_EQ(emulator_.heap().granule_record(object).size, 16u);
    EXPECT_EQ(Word(object), Class(cls));
    EXPECT_EQ(Word(object + 4) | Word(object + 8) | Word(object + 12), 0u);
  }
  ASSERT_NE(emu2::FindArrayStore(emulator_, array), nullptr);
  EXPECT_TRUE(emu2::FindArrayStore(emulator_, array)->empty());
  ASSERT_NE(emu2::FindDictionaryStore(emulator_, dictionary), nullptr);
  EXPECT_TRUE(emu2::FindDictionaryStore(emulator_, dictionary)->empty());
  // Each store answers only for its own kind and its own objects.
  EXPECT_EQ(emu2::FindDictionaryStore(emulator_, array), nullptr);
  EXPECT_EQ(emu2::FindArrayStore(emulator_, dictionary), nullptr);
  // A plain NSObject made by alloc was never given a store, so the lookup answers nullptr instead
  // of creating one.
  EXPECT_EQ(emu2::FindArrayStore(emulator_, Send(Class("NSObject"), "alloc")), nullptr);
}

TEST_F(ObjectModelTest, LockObjectsAreSixteenByteHeadersWithTheirLockState) {
  const u32 cls = Class("NSCondition");
  const u32 lock = emu2::NewLockObject(emulator_, cls);
  ASSERT_NE(lock, 0u);
  EXPECT_EQ(emulator_.heap().granule_record(lock).size, 16u);
  EXPECT_EQ(Word(lock), cls);
  EXPECT_EQ(Word(lock + 4) | Word(lock + 8) | Word(lock + 12), 0u);
  // The lock handlers use that state: while another thread holds it, the lock cannot be taken.
  std::promise<void> held, done;
  // The holder thread takes the same mutex the lock handlers use, then blocks on done. The held
  // promise ensures the main thread's tryLock runs only while the mutex is surely held.
  std::thread holder([&] {
    std::lock_guard hold(emu2::LockStateFor(emulator_, lock).mutex);
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  // tryLock must answer 0 without waiting; a blocking attempt would hang here, since the holder
  // waits for done.
  EXPECT_EQ(Send(lock, "tryLock"), 0u);
  done.set_value();
  holder.join();
  // After the join the mutex is free, so tryLock answers 1, and the lock is unlocked again before
  // the test ends.
  EXPECT_EQ(Send(lock, "tryLock"), 1u);
  Send(lock, "unlock");
}

TEST_F(ObjectModelTest, StorePointersStayValidAndARecreatedObjectStartsEmpty) {
  const u32 array = emu2::NewGuestArray(emulator_, "NSMutableArray");
  emu2::ArrayElements* elements = emu2::FindArrayStore(emulator_, array);
  elements->assign({7, 0, 9});
  const u32 dictionary = emu2::NewGuestDictionary(emulator_, "NSMutableDictionary");
  emu2::DictionaryEntries* entries = emu2::FindDictionaryStore(emulator_, dictionary);
  (*entries)[1] = 2;
  // Many more stores: the maps grow and rehash, the entries found before do not move.
  for (int i = 0; i < 2000; ++i) {
    emu2::NewGuestArray(emulator_, "NSArray");
    emu2::NewGuestDictionary(emulator_, "NSDictionary");
  }
  // The same pointers come back after 4000 further stores, and their contents are intact, so a
  // handler may keep a store pointer across later creations.
  EXPECT_EQ(emu2::FindArrayStore(emulator_, array), elements);
  EXPECT_EQ(*elements, (emu2::ArrayElements{7, 0, 9}));
  EXPECT_EQ(emu2::FindDictionaryStore(emulator_, dictionary), entries);
  EXPECT_EQ(entries->at(1), 2u);
  // An object made again at the same address (the guest freed the old one) gets an empty
  // store, and what was found before sees it empty.
  emulator_.heap().Free(array);
  // The heap hands back the freed block, and creating an array there empties the existing store in
  // place instead of replacing it. The pointer found earlier therefore now sees it empty.
  EXPECT_EQ(emu2::NewGuestArray(emulator_, "NSArray"), array);
  EXPECT_EQ(emu2::FindArrayStore(emulator_, array), elements);
  EXPECT_TRUE(elements->empty());
  emulator_.heap().Free(dictionary);
  EXPECT_EQ(emu2::NewGuestDictionary(emulator_, "NSDictionary"), dictionary);
  EXPECT_TRUE(entries->empty());
}

TEST_F(ObjectModelTest, DictionaryKeysAreAddressesNotTexts) {
  const u32 dictionary = emu2::NewGuestDictionary(emulator_, "NSMutableDictionary");
  const u32 key = emu2::NewGuestString(emulator_, "key");
  const u32 same_text = emu2::NewGuestString(emulator_, "key");
  const u32 value = emu2::NewGuestString(emulator_, "value");
  // Two strings with equal text are distinct objects. The store is keyed by the u32 address, so
  // the entry is found only under the exact key object.
  ASSERT_NE(key, same_text);
  (*emu2::FindDictionaryStore(emulator_, dictionary))[key] = value;
  const emu2::DictionaryEntries& entries = *emu2::FindDictionaryStore(emulator_, dictionary);
  EXPECT_EQ(entries.count(key), 1u);
  EXPECT_EQ(entries.count(same_text), 0u);
}

TEST_F(ObjectModelTest, ConstantStringsAndSingletonsAreOnePerKey) {
  // The cache is keyed by text: a literal and a std::string with the same text give one object,
  // while a differing or empty text gives another.
  const u32 hello = emu2::ConstantString(emulator_, "hello");
  EXPECT_EQ(emu2::ConstantString(emulator_, std::string("hello")), hello);
  EXPECT_NE(emu2::ConstantString(emulator_, "hello!"), hello);
  EXPECT_NE(emu2::ConstantString(emulator_, ""), hello);
  EXPECT_EQ(emu2::ConstantString(emulator_, ""), emu2::ConstantString(emulator_, ""));
  // NewGuestString always makes a fresh object and never hands out the cached constant.
  EXPECT_NE(emu2::NewGuestString(emulator_, "hello"), hello);
  EXPECT_EQ(emu2::StringArgumentText(mem(), hello), "hello");
  // A class name and a text that look alike are different keys.
  EXPECT_NE(emu2::SingletonForClass(emulator_, "str:hello"), hello);

  // A singleton is a 64-byte block in which only the class word is set; bytes 4 to 63 must be
  // zero.
  const u32 url = emu2::SingletonForClass(emulator_, "NSURL");
  EXPECT_EQ(emu2::SingletonForClass(emulator_, "NSURL"), url);
  EXPECT_NE(emu2::SingletonForClass(emulator_, "NSData"), url);
  EXPECT_EQ(Word(url), Class("NSURL"));
  EXPECT_EQ(emulator_.heap().granule_record(url).size, 64u);
  for (u32 i = 4; i < 64; ++i) EXPECT_EQ(mem()[url + i], 0) << i;
}

TEST_F(ObjectModelTest, FirstRequestsRacingFromSeveralThreadsGetOneObject) {
  // Eight threads race to make the first request for a singleton, a constant string and a lock
  // state at one address, and all must get the same result.
  constexpr int kThreads = 8;
  std::vector<u32> singletons(kThreads), strings(kThreads);
  std::vector<emu2::LockState*> states(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      singletons[i] = emu2::SingletonForClass(emulator_, "NSOperationQueue");
      strings[i] = emu2::ConstantString(emulator_, "about:blank");
      states[i] = &emu2::LockStateFor(emulator_, 0x1234560);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<u32>(singletons.begin(), singletons.end()).size(), 1u);
  EXPECT_EQ(std::set<u32>(strings.begin(), strings.end()).size(), 1u);
  EXPECT_EQ(std::set<emu2::LockState*>(states.begin(), states.end()).size(), 1u);
  // An address 16 bytes further on gets a LockState of its own.
  EXPECT_NE(&emu2::LockStateFor(emulator_, 0x1234570), states[0]);
}

TEST_F(ObjectModelTest, AllocInstanceZeroesEvenAReusedLargeBlock) {
  const u32 cls = GuestClass("NsoHuge");
  // A dirty large block, freed: the next allocation of that size reuses it.
  const u32 dirty = emulator_.heap().Allocate(5000);
  std::memset(mem() + dirty, 0xAB, 5000);
  emulator_.heap().Free(dirty);
  const u32 object = emu2::AllocInstanceOf(emulator_, cls);
  ASSERT_EQ(object, dirty);
  EXPECT_EQ(Word(object), cls);
  for (u32 i = 4; i < 5000; ++i) ASSERT_EQ(mem()[object + i], 0) << i;
}

// Fills the 16- and 64-byte size classes so that no small object can be made; keeps one block
// of each to give back.
class ExhaustedHeapTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    // Everything that needs a class object gets it now, while there is room.
    for (const char* name : {"NSString", "NSArray", "NSDictionary", "NSThread", "NSURL"})
      Class(name);
    lock_class_ = Class("NSLock");
    // alloc and new are interned before Fill, since the tests send them only after the heap is
    // full.
    for (const char* selector : {"alloc", "new"}) Sel(selector);
    last16_ = Fill(16);
    last64_ = Fill(64);
  }
  // Allocates until Allocate answers 0 and returns the last block it got, or 0 if none succeeded.
  u32 Fill(u32 size) {
    u32 last = 0;
    while (const u32 block = emulator_.heap().Allocate(size)) last = block;
    return last;
  }
  u32 lock_class_ = 0;
  u32 last16_ = 0;
  u32 last64_ = 0;
};

TEST_F(ExhaustedHeapTest, CreatorsAnswerNilAndCacheNothing) {
  EXPECT_EQ(emu2::NewGuestString(emulator_, "abc"), 0u);
  EXPECT_EQ(emu2::NewGuestArray(emulator_, "NSArray"), 0u);
  EXPECT_EQ(emu2::NewGuestDictionary(emulator_, "NSDictionary"), 0u);
  // A nil object must not get a store made for it.
  EXPECT_EQ(emu2::FindArrayStore(emulator_, 0), nullptr);
  EXPECT_EQ(emu2::FindDictionaryStore(emulator_, 0), nullptr);
  EXPECT_EQ(emu2::ConstantString(emulator_, "abc"), 0u);
  EXPECT_EQ(emu2::SingletonForClass(emulator_, "NSURL"), 0u);
  EXPECT_EQ(emu2::SharedThreadObject(emulator_), 0u);
  EXPECT_EQ(emu2::AllocInstanceOf(emulator_, Class("NSObject")), 0u);
  EXPECT_EQ(Send(Class("NSObject"), "new"), 0u);
  EXPECT_EQ(Send(lock_class_, "alloc"), 0u);
  EXPECT_EQ(Word(0), 0u);  // nothing was written through a null object

  // Room again: the shared objects are made now, and stay the ones made.
  emulator_.heap().Free(last64_);
  // Freeing last64_ leaves exactly one 64-byte block, so the singleton must land there. This shows
  // the failed request above cached nothing.
  const u32 url = emu2::SingletonForClass(emulator_, "NSURL");
  EXPECT_EQ(url, last64_);
  EXPECT_EQ(emu2::SingletonForClass(emulator_, "NSURL"), url);
  emulator_.heap().Free(last16_);
  // Two 16-byte blocks are freed, one for the header and one for the four-byte text with its NUL;
  // the second is the block 16 bytes below last16_.
  emulator_.heap().Free(last16_ - 16);
  const u32 abc = emu2::ConstantString(emulator_, "abc");
  ASSERT_NE(abc, 0u);
  EXPECT_EQ(emu2::StringArgumentText(mem(), abc), "abc");
  EXPECT_EQ(emu2::ConstantString(emulator_, "abc"), abc);
}

}  // namespace
}  // namespace nso_test

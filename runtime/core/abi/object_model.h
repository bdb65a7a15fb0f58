// The emulated object model: the guest-memory layouts of the objects that the emulated
// framework classes hand to the guest, the operations that make them, and the host stores that
// hold what guest code never reads (array elements, dictionary entries, the host lock behind a
// lock object), keyed by the object's guest address.
//
// Every object and text buffer made here comes from the guest heap and is never freed: retain
// and release do nothing. Store entries are never removed; an entry is emptied only when an
// operation re-creates it for the same address.
//
// Objects that guest code reads directly have fixed layouts (32-bit little-endian words):
//   string          16 bytes {class, flags 0x7C8, text pointer, byte length}; the text is the
//                   bytes followed by one NUL. The same layout as the guest's own constant
//                   strings, so either kind works as a string argument.
//   mutable string  16 bytes, the same words with flags 0
//   number          16 bytes {class, kind, payload low word, payload high word}
//   array, dictionary, lock   16 bytes {class, 0, 0, 0}; the contents live in the host stores
//   plain object    max(instance size recorded for the class, 64) bytes, class word only
//
// The stores are the Emulator's (ObjectModelState, in its framework-state tree). Handlers run on
// whichever thread sends the message; every operation here is safe to call from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;

// Word offsets of a string object (emulated or constant).
constexpr uint32_t kStringIsaOffset = 0;
constexpr uint32_t kStringFlagsOffset = 4;
constexpr uint32_t kStringTextOffset = 8;
constexpr uint32_t kStringLengthOffset = 12;
constexpr uint32_t kStringObjectSize = 16;
constexpr uint32_t kImmutableStringFlags = 0x7C8;  // also the flags of the guest's constant strings
constexpr uint32_t kMutableStringFlags = 0;

// Arrays, dictionaries and lock objects: a class word and three zero words.
constexpr uint32_t kCollectionObjectSize = 16;
constexpr uint32_t kLockObjectSize = 16;

// The smallest plain object: `alloc` gives max(recorded instance size, this).
constexpr uint32_t kPlainObjectSize = 64;

// ---- Host stores ----------------------------------------------------------------------------

// The elements of one array (an element may be 0).
using ArrayElements = std::vector<uint32_t>;
// The entries of one dictionary: key address -> value address. Keys compare by address only.
// The iteration order is the map's own: unspecified, but the same for every walk of an
// unchanged dictionary.
using DictionaryEntries = std::unordered_map<uint32_t, uint32_t>;

// The host state of a guest lock object: a recursive mutex and a condition variable that can
// wait with it.
struct LockState {
  std::recursive_mutex mutex;
  std::condition_variable_any condition;
};

// The object model's state in the Emulator's framework-state tree (framework_state.h).
struct ObjectModelState {
  // The collection stores, both under one recursive mutex: the finding operations take it for
  // the lookup only; a handler that fills or walks a collection holds it across the whole work
  // (the creators below may be called while it is held).
  std::recursive_mutex collections_mutex;
  std::unordered_map<uint32_t, ArrayElements> arrays;
  std::unordered_map<uint32_t, DictionaryEntries> dictionaries;
  // The lock states, created on first use and never removed (map nodes never move, so a
  // reference outlives the store's own lock).
  std::mutex locks_mutex;
  std::unordered_map<uint32_t, LockState> locks;
  // One plain object per class name ("class:" + name), one string per text ("str:" + text);
  // the two prefixes keep a text from ever meeting a class name. A lookup and the creation
  // that follows it happen under one hold, so two threads asking for the same key at once get
  // the same object.
  std::mutex constants_mutex;
  std::unordered_map<std::string, uint32_t> constants;
  // The shared thread object, 0 until made; the mutex makes its first creation race-free.
  std::atomic<uint32_t> thread_object{0};
  std::mutex thread_object_mutex;
};

// The Emulator's object-model state.
ObjectModelState& ObjectModelStateOf(Emulator& emulator);

// The recursive mutex of the Emulator's collection stores (see ObjectModelState).
std::recursive_mutex& CollectionsMutex(Emulator& emulator);

// The elements (entries) stored for an array (dictionary) object, or null when the address has
// no store. The pointer stays valid for the life of the Emulator (other entries may be added
// meanwhile); reading or changing what it points to is the caller's to guard.
ArrayElements* FindArrayStore(Emulator& emulator, uint32_t address);
DictionaryEntries* FindDictionaryStore(Emulator& emulator, uint32_t address);

// Gives `address` an empty store: creates it, or empties the one that is there (a pointer
// handed out earlier stays valid and now sees the empty store). Takes the collections mutex.
ArrayElements& ResetArrayStore(Emulator& emulator, uint32_t address);
DictionaryEntries& ResetDictionaryStore(Emulator& emulator, uint32_t address);

// The lock state of `address`, created on first use and never removed. The store's own mutex
// is held only while finding or creating the entry.
LockState& LockStateFor(Emulator& emulator, uint32_t address);

// ---- Creation -------------------------------------------------------------------------------

// A new immutable string of class "NSString" holding bytes[0..n) and a NUL. 0 when the object
// itself cannot be allocated; when only the text buffer cannot, the object keeps text
// pointer 0 with length n. `bytes` may be null only when n is 0.
uint32_t NewGuestString(Emulator& emulator, const void* bytes, uint32_t n);
uint32_t NewGuestString(Emulator& emulator, std::string_view text);

// A new 16-byte collection object of the named class with an empty store (an existing store
// for the same address is emptied). Made under the collections mutex. 0 when the heap is full.
uint32_t NewGuestArray(Emulator& emulator, std::string_view class_name);
uint32_t NewGuestDictionary(Emulator& emulator, std::string_view class_name);

// A new 16-byte lock object of class `cls` with its lock state made at once. 0 when the heap
// is full.
uint32_t NewLockObject(Emulator& emulator, uint32_t cls);

// The one 64-byte plain object of the named class, made on first use. 0 (and nothing cached)
// when the heap is full.
uint32_t SingletonForClass(Emulator& emulator, std::string_view class_name);

// The one immutable string object of this text, made on first use; callers never modify it.
// 0 (and nothing cached) when the heap is full.
uint32_t ConstantString(Emulator& emulator, const void* text, uint32_t n);
uint32_t ConstantString(Emulator& emulator, std::string_view text);

// Method handlers for table rows (objc/host_method.h) that answer the same object whatever the
// message's arguments: the class's shared object, or the constant string of a text.
template <const char* kClassName>
uint32_t SharedObjectOf(Emulator& emulator, uint32_t /*self*/, uint32_t /*cmd*/, AnyArgs) {
  return SingletonForClass(emulator, kClassName);
}
template <const char* kText>
uint32_t ConstantText(Emulator& emulator, uint32_t /*self*/, uint32_t /*cmd*/, AnyArgs) {
  return ConstantString(emulator, std::string_view(kText));
}

// A new plain object of class `cls`: max(instance size recorded for the class, 64) zero bytes
// with the class word set; no `init` is sent. 0 when the heap is full.
uint32_t AllocInstanceOf(Emulator& emulator, uint32_t cls);

// The handlers of the class methods `alloc` and `new`, and `allocWithZone:` (the zone is
// ignored): a new instance of the receiving class, or 0.
uint32_t AllocInstance(Emulator& emulator, uint32_t self, uint32_t cmd);
uint32_t AllocInstanceWithZone(Emulator& emulator, uint32_t self, uint32_t cmd, uint32_t zone);

// The one thread object of the Emulator (a plain object of class "NSThread"), made on the first
// call from any thread; every later call returns it. 0 while the heap cannot make it.
uint32_t SharedThreadObject(Emulator& emulator);

// ---- Reading string arguments ---------------------------------------------------------------

// The text of a string object (emulated or constant) passed as an argument: the NUL-terminated
// bytes at its text pointer, never reading past the end of guest memory. Empty optional when
// the object or its text pointer is 0 ("no text"). The view points into guest memory.
std::optional<std::string_view> StringArgumentText(const uint8_t* mem, uint32_t object);

}  // namespace emu2

#include "runtime/core/abi/object_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

// The host stores: built on first use (handlers may run from static initialisers) and never
// destroyed (detached guest threads may still use them while the process exits).
struct CollectionStores {
  std::recursive_mutex mutex;
  std::unordered_map<uint32_t, ArrayElements> arrays;
  std::unordered_map<uint32_t, DictionaryEntries> dictionaries;
};

CollectionStores& Collections() {
  static CollectionStores* const stores = new CollectionStores;
  return *stores;
}

// The entry for `address` in one of the collection stores, or nullptr; under the stores' lock.
template <typename Value>
Value* FindCollectionEntry(std::unordered_map<uint32_t, Value>& store, uint32_t address) {
  std::lock_guard lock(Collections().mutex);
  auto it = store.find(address);
  return it == store.end() ? nullptr : &it->second;
}

// The entry for `address` in one of the collection stores, made or emptied; under the stores'
// lock.
template <typename Value>
Value& ResetCollectionEntry(std::unordered_map<uint32_t, Value>& store, uint32_t address) {
  std::lock_guard lock(Collections().mutex);
  Value& entry = store[address];
  entry.clear();
  return entry;
}

struct LockStore {
  std::mutex mutex;
  std::unordered_map<uint32_t, LockState> states;
};

LockStore& Locks() {
  static LockStore* const store = new LockStore;
  return *store;
}

// One plain object per class name ("class:" + name), one string per text ("str:" + text); the
// two prefixes keep a text from ever meeting a class name. Guarded: handlers on
// any thread reach it, and a lookup and the creation that follows it happen under one hold, so
// two threads asking for the same key at once get the same object.
struct ConstantCacheStore {
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> objects;
};

ConstantCacheStore& ConstantCache() {
  static ConstantCacheStore* const cache = new ConstantCacheStore;
  return *cache;
}

// A new 16-byte object {cls, 0, 0, 0} (a collection or a lock); 0 when the heap is full.
uint32_t NewClassWordObject(Emulator& emulator, uint32_t cls) {
  static_assert(kCollectionObjectSize == 16 && kLockObjectSize == 16);
  const uint32_t object = emulator.heap().Allocate(kCollectionObjectSize);
  if (object == 0) return 0;
  uint8_t* mem = emulator.mem();
  StoreU32(mem, object + 0, cls);
  StoreU32(mem, object + 4, 0);
  StoreU32(mem, object + 8, 0);
  StoreU32(mem, object + 12, 0);
  return object;
}

// A new collection object of the named class; the caller holds the collections mutex.
uint32_t NewCollectionObjectLocked(Emulator& emulator, std::string_view class_name) {
  return NewClassWordObject(emulator, emulator.objc_runtime().GetOrCreateClass(class_name));
}

// A 64-byte plain object of the named class; 0 when the heap is full.
uint32_t NewPlainObject(Emulator& emulator, std::string_view class_name) {
  const uint32_t cls = emulator.objc_runtime().GetOrCreateClass(class_name);
  return AllocInstanceOf(emulator, cls);
}

// The shared thread object's static word, 0 until made; the mutex makes the first creation
// race-free so that two threads asking at once get one object.
std::atomic<uint32_t> g_thread_object{0};
std::mutex g_thread_object_mutex;

}  // namespace

std::recursive_mutex& CollectionsMutex() { return Collections().mutex; }

ArrayElements* FindArrayStore(uint32_t address) {
  return FindCollectionEntry(Collections().arrays, address);
}

DictionaryEntries* FindDictionaryStore(uint32_t address) {
  return FindCollectionEntry(Collections().dictionaries, address);
}

ArrayElements& ResetArrayStore(uint32_t address) {
  return ResetCollectionEntry(Collections().arrays, address);
}

DictionaryEntries& ResetDictionaryStore(uint32_t address) {
  return ResetCollectionEntry(Collections().dictionaries, address);
}

LockState& LockStateFor(uint32_t address) {
  LockStore& store = Locks();
  std::lock_guard lock(store.mutex);
  // Map nodes never move, so the reference outlives the store's lock.
  return store.states.try_emplace(address).first->second;
}

uint32_t NewLockObject(Emulator& emulator, uint32_t cls) {
  const uint32_t object = NewClassWordObject(emulator, cls);
  if (object != 0) LockStateFor(object);
  return object;
}

uint32_t NewGuestString(Emulator& emulator, const void* bytes, uint32_t n) {
  const uint32_t object = emulator.heap().Allocate(kStringObjectSize);
  if (object == 0) return 0;
  const uint32_t cls = emulator.objc_runtime().GetOrCreateClass("NSString");
  // The text buffer comes second; without room for it the object keeps text pointer 0.
  const uint32_t text = n == UINT32_MAX ? 0 : emulator.heap().Allocate(n + 1);
  uint8_t* mem = emulator.mem();
  if (text != 0) {
    if (n != 0 && bytes != nullptr)
      std::memcpy(mem + text, bytes, n);
    else if (n != 0)
      std::memset(mem + text, 0, n);
    mem[text + n] = 0;
  }
  StoreU32(mem, object + kStringIsaOffset, cls);
  StoreU32(mem, object + kStringFlagsOffset, kImmutableStringFlags);
  StoreU32(mem, object + kStringTextOffset, text);
  StoreU32(mem, object + kStringLengthOffset, n);
  return object;
}

uint32_t NewGuestString(Emulator& emulator, std::string_view text) {
  if (text.size() >= UINT32_MAX) return 0;
  return NewGuestString(emulator, text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t NewGuestArray(Emulator& emulator, std::string_view class_name) {
  std::lock_guard lock(CollectionsMutex());
  const uint32_t object = NewCollectionObjectLocked(emulator, class_name);
  if (object != 0) ResetArrayStore(object);
  return object;
}

uint32_t NewGuestDictionary(Emulator& emulator, std::string_view class_name) {
  std::lock_guard lock(CollectionsMutex());
  const uint32_t object = NewCollectionObjectLocked(emulator, class_name);
  if (object != 0) ResetDictionaryStore(object);
  return object;
}

uint32_t SingletonForClass(Emulator& emulator, std::string_view class_name) {
  ConstantCacheStore& cache = ConstantCache();
  std::lock_guard lock(cache.mutex);
  std::string key = "class:";
  key.append(class_name);
  if (auto it = cache.objects.find(key); it != cache.objects.end()) return it->second;
  const uint32_t object = NewPlainObject(emulator, class_name);
  if (object != 0) cache.objects.emplace(std::move(key), object);
  return object;
}

uint32_t ConstantString(Emulator& emulator, const void* text, uint32_t n) {
  ConstantCacheStore& cache = ConstantCache();
  std::string key = "str:";
  if (n != 0) key.append(static_cast<const char*>(text), n);
  std::lock_guard lock(cache.mutex);
  if (auto it = cache.objects.find(key); it != cache.objects.end()) return it->second;
  const uint32_t object = NewGuestString(emulator, text, n);
  // An object whose text could not be allocated is handed out but not kept: the next call
  // tries again rather than sharing a string without text for the rest of the process.
  if (object != 0 && LoadU32(emulator.mem(), object + kStringTextOffset) != 0)
    cache.objects.emplace(std::move(key), object);
  return object;
}

uint32_t ConstantString(Emulator& emulator, std::string_view text) {
  if (text.size() >= UINT32_MAX) return 0;
  return ConstantString(emulator, text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t AllocInstanceOf(Emulator& emulator, uint32_t cls) {
  uint32_t size = 0;
  if (const ClassRecord* record = emulator.objc_runtime().FindClassRecord(cls))
    size = record->instance_size;
  size = std::max(size, kPlainObjectSize);
  const uint32_t object = emulator.heap().Allocate(size);
  if (object == 0) return 0;
  // Small blocks come zero-filled; large ones need not.
  if (size > GuestHeap::kMaxSmallSize) std::memset(emulator.mem() + object, 0, size);
  StoreU32(emulator.mem(), object, cls);
  return object;
}

uint32_t AllocInstance(Emulator& emulator, uint32_t self, uint32_t /*cmd*/) {
  return AllocInstanceOf(emulator, self);
}

uint32_t AllocInstanceWithZone(Emulator& emulator, uint32_t self, uint32_t /*cmd*/,
                               uint32_t /*zone*/) {
  return AllocInstanceOf(emulator, self);
}

uint32_t SharedThreadObject(Emulator& emulator) {
  if (const uint32_t object = g_thread_object.load(std::memory_order_acquire)) return object;
  std::lock_guard lock(g_thread_object_mutex);
  uint32_t object = g_thread_object.load(std::memory_order_relaxed);
  if (object == 0) {
    object = NewPlainObject(emulator, "NSThread");
    g_thread_object.store(object, std::memory_order_release);
  }
  return object;
}

std::optional<std::string_view> StringArgumentText(const uint8_t* mem, uint32_t object) {
  if (object == 0 || object > 0xFFFFFFFFu - kStringLengthOffset) return std::nullopt;
  const uint32_t text = LoadU32(mem, object + kStringTextOffset);
  if (text == 0) return std::nullopt;
  // Stop at the NUL, or at the end of the address space if the bytes run that far.
  return GuestCString(mem, text);
}

void ResetObjectModelForTesting() {
  {
    CollectionStores& stores = Collections();
    std::lock_guard lock(stores.mutex);
    stores.arrays.clear();
    stores.dictionaries.clear();
  }
  {
    ConstantCacheStore& cache = ConstantCache();
    std::lock_guard lock(cache.mutex);
    cache.objects.clear();
  }
  {
    std::lock_guard lock(g_thread_object_mutex);
    g_thread_object.store(0, std::memory_order_release);
  }
  {
    LockStore& store = Locks();
    std::lock_guard lock(store.mutex);
    store.states.clear();
  }
}

}  // namespace emu2

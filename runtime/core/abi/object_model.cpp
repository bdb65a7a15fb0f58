#include "runtime/core/abi/object_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

// The entry for `address` in one of the collection stores, or nullptr; under the stores' lock.
template <typename Value>
Value* FindCollectionEntry(ObjectModelState& state, std::unordered_map<uint32_t, Value>& store,
                           uint32_t address) {
  std::lock_guard lock(state.collections_mutex);
  auto it = store.find(address);
  return it == store.end() ? nullptr : &it->second;
}

// The entry for `address` in one of the collection stores, made or emptied; under the stores'
// lock.
template <typename Value>
Value& ResetCollectionEntry(ObjectModelState& state, std::unordered_map<uint32_t, Value>& store,
                            uint32_t address) {
  std::lock_guard lock(state.collections_mutex);
  Value& entry = store[address];
  entry.clear();
  return entry;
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

}  // namespace

ObjectModelState& ObjectModelStateOf(Emulator& emulator) { return StateOf(emulator).objects; }

std::recursive_mutex& CollectionsMutex(Emulator& emulator) {
  return ObjectModelStateOf(emulator).collections_mutex;
}

ArrayElements* FindArrayStore(Emulator& emulator, uint32_t address) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  return FindCollectionEntry(state, state.arrays, address);
}

DictionaryEntries* FindDictionaryStore(Emulator& emulator, uint32_t address) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  return FindCollectionEntry(state, state.dictionaries, address);
}

ArrayElements& ResetArrayStore(Emulator& emulator, uint32_t address) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  return ResetCollectionEntry(state, state.arrays, address);
}

DictionaryEntries& ResetDictionaryStore(Emulator& emulator, uint32_t address) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  return ResetCollectionEntry(state, state.dictionaries, address);
}

LockState& LockStateFor(Emulator& emulator, uint32_t address) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  std::lock_guard lock(state.locks_mutex);
  // Map nodes never move, so the reference outlives the store's lock.
  return state.locks.try_emplace(address).first->second;
}

uint32_t NewLockObject(Emulator& emulator, uint32_t cls) {
  const uint32_t object = NewClassWordObject(emulator, cls);
  if (object != 0) LockStateFor(emulator, object);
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
  std::lock_guard lock(CollectionsMutex(emulator));
  const uint32_t object = NewCollectionObjectLocked(emulator, class_name);
  if (object != 0) ResetArrayStore(emulator, object);
  return object;
}

uint32_t NewGuestDictionary(Emulator& emulator, std::string_view class_name) {
  std::lock_guard lock(CollectionsMutex(emulator));
  const uint32_t object = NewCollectionObjectLocked(emulator, class_name);
  if (object != 0) ResetDictionaryStore(emulator, object);
  return object;
}

uint32_t SingletonForClass(Emulator& emulator, std::string_view class_name) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  std::lock_guard lock(state.constants_mutex);
  std::string key = "class:";
  key.append(class_name);
  if (auto it = state.constants.find(key); it != state.constants.end()) return it->second;
  const uint32_t object = NewPlainObject(emulator, class_name);
  if (object != 0) state.constants.emplace(std::move(key), object);
  return object;
}

uint32_t ConstantString(Emulator& emulator, const void* text, uint32_t n) {
  ObjectModelState& state = ObjectModelStateOf(emulator);
  std::string key = "str:";
  if (n != 0) key.append(static_cast<const char*>(text), n);
  std::lock_guard lock(state.constants_mutex);
  if (auto it = state.constants.find(key); it != state.constants.end()) return it->second;
  const uint32_t object = NewGuestString(emulator, text, n);
  // An object whose text could not be allocated is handed out but not kept: the next call
  // tries again rather than sharing a string without text for the rest of the process.
  if (object != 0 && LoadU32(emulator.mem(), object + kStringTextOffset) != 0)
    state.constants.emplace(std::move(key), object);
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
  ObjectModelState& state = ObjectModelStateOf(emulator);
  if (const uint32_t object = state.thread_object.load(std::memory_order_acquire)) return object;
  std::lock_guard lock(state.thread_object_mutex);
  uint32_t object = state.thread_object.load(std::memory_order_relaxed);
  if (object == 0) {
    object = NewPlainObject(emulator, "NSThread");
    state.thread_object.store(object, std::memory_order_release);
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

}  // namespace emu2

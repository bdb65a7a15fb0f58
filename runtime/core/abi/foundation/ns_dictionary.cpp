// NSDictionary and NSMutableDictionary. A dictionary object is a 16-byte header {class, 0, 0,
// 0}; its entries live in the dictionary store under the object's address (object_model.h).
// Keys are 32-bit guest addresses compared by address, never by content: two string objects
// with the same text are two keys, while the guest's constant string used twice is one.
// The iteration order is the store's own, the same for every walk of an unchanged dictionary,
// so allKeys and allValues pair up index by index.
//
// Nil is refused where a real dictionary would throw: setObject:forKey: with a nil object or
// key changes nothing and logs a warning.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "runtime/core/abi/foundation/collection_enumeration.h"
#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

constexpr uint64_t kMaxListedPairs = 1u << 20;

// The (value, key) pairs of a variadic list into `entries`: r2 and r3 first, then pairs of
// stack words, up to the first pair with a nil value or key. A key given twice keeps the later
// value. The caller holds the collections mutex.
void FillFromPairs(DictionaryEntries& entries, u32 first_value, VarArgs rest) {
  u32 value = first_value;
  u32 key = rest.Word(0);
  for (uint64_t k = 1; value != 0 && key != 0 && k < 2 * kMaxListedPairs; k += 2) {
    entries.insert_or_assign(key, value);
    value = rest.Word(k);
    key = rest.Word(k + 1);
  }
}

// ---- Creators -------------------------------------------------------------------------------

u32 NewDictionary(Emulator& e, u32, u32) { return NewGuestDictionary(e, "NSDictionary"); }
u32 NewMutableDictionary(Emulator& e, u32, u32) {
  return NewGuestDictionary(e, "NSMutableDictionary");
}
u32 NewMutableDictionaryWithCapacity(Emulator& e, u32, u32, u32 /*capacity*/) {
  return NewGuestDictionary(e, "NSMutableDictionary");
}

// A new dictionary of the receiver's class (by name; "NSMutableDictionary" without one).
u32 AllocDictionary(Emulator& e, u32 self, u32) {
  const std::optional<std::string> name = e.objc_runtime().ClassName(self);
  return NewGuestDictionary(e, name && !name->empty() ? *name : std::string("NSMutableDictionary"));
}

u32 DictionaryWithObjectsAndKeys(Emulator& e, u32, u32, u32 value, VarArgs rest) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 dictionary = NewGuestDictionary(e, "NSDictionary");
  if (dictionary != 0) FillFromPairs(*FindDictionaryStore(e, dictionary), value, rest);
  return dictionary;
}

u32 DictionaryWithObjectForKey(Emulator& e, u32, u32, u32 value, u32 key) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 dictionary = NewGuestDictionary(e, "NSDictionary");
  if (dictionary != 0 && value != 0 && key != 0)
    FindDictionaryStore(e, dictionary)->insert_or_assign(key, value);
  return dictionary;
}

// A new mutable dictionary with a copy of the argument's entries.
u32 DictionaryWithDictionary(Emulator& e, u32, u32, u32 other) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 dictionary = NewGuestDictionary(e, "NSMutableDictionary");
  if (dictionary == 0) return 0;
  if (const DictionaryEntries* source = FindDictionaryStore(e, other))
    *FindDictionaryStore(e, dictionary) = *source;
  return dictionary;
}

// Files are not read: a new, empty dictionary.
u32 DictionaryWithContentsOfFile(Emulator& e, u32, u32, u32 /*path*/) {
  return NewGuestDictionary(e, "NSDictionary");
}

// Gives the receiver a store (or empties its own) and fills it from the pairs.
u32 InitWithObjectsAndKeys(Emulator& e, u32 self, u32, u32 value, VarArgs rest) {
  if (self == 0) return 0;
  std::lock_guard hold(CollectionsMutex(e));
  FillFromPairs(ResetDictionaryStore(e, self), value, rest);
  return self;
}

// ---- Readers --------------------------------------------------------------------------------

u32 Count(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  const DictionaryEntries* entries = FindDictionaryStore(e, self);
  return entries ? static_cast<u32>(entries->size()) : 0;
}

u32 ObjectForKey(Emulator& e, u32 self, u32, u32 key) {
  std::lock_guard hold(CollectionsMutex(e));
  const DictionaryEntries* entries = FindDictionaryStore(e, self);
  if (entries == nullptr) return 0;
  const auto it = entries->find(key);
  return it == entries->end() ? 0 : it->second;
}

// A new NSArray of the keys (or values) in the store's order.
template <bool kKeys>
u32 AllOf(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 array = NewGuestArray(e, "NSArray");
  if (array == 0) return 0;
  if (const DictionaryEntries* entries = FindDictionaryStore(e, self)) {
    ArrayElements* elements = FindArrayStore(e, array);
    elements->reserve(entries->size());
    for (const auto& [key, value] : *entries) elements->push_back(kKeys ? key : value);
  }
  return array;
}
// Not sorted: the comparator or selector is not used.
u32 KeysSortedByValue(Emulator& e, u32 self, u32 cmd, u32 /*comparator*/) {
  return AllOf<true>(e, self, cmd);
}

// Files are not written, so the write reports failure.
bool WriteToFile(u32, u32, u32 /*path*/, bool /*atomically*/) { return false; }

// Enumerates the keys.
u32 CountByEnumerating(Emulator& e, u32 self, u32, u32 state, u32 objects, u32 count) {
  std::lock_guard hold(CollectionsMutex(e));
  return EnumerationBatch(e, self, state, objects, count, FindDictionaryStore(e, self),
                          [](const auto& entry) { return entry.first; });
}

// ---- Mutators -------------------------------------------------------------------------------

u32 SetObjectForKey(Emulator& e, u32 self, u32, u32 value, u32 key) {
  if (value == 0 || key == 0) {
    spdlog::warn("NSMutableDictionary setObject:forKey: nil {} refused",
                 key == 0 ? "key" : "object");
    return 0;
  }
  std::lock_guard hold(CollectionsMutex(e));
  if (DictionaryEntries* entries = FindDictionaryStore(e, self))
    entries->insert_or_assign(key, value);
  return 0;
}

u32 RemoveObjectForKey(Emulator& e, u32 self, u32, u32 key) {
  std::lock_guard hold(CollectionsMutex(e));
  if (DictionaryEntries* entries = FindDictionaryStore(e, self)) entries->erase(key);
  return 0;
}

u32 RemoveAllObjects(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  if (DictionaryEntries* entries = FindDictionaryStore(e, self)) entries->clear();
  return 0;
}

constexpr const char* kDict = "NSDictionary";
constexpr const char* kMutableDictionary = "NSMutableDictionary";

constexpr HostMethodRow kNSDictionaryMethods[] = {
    {kDict, kClass, "dictionary", HostMethod<&NewDictionary>},
    {kDict, kClass, "dictionaryWithObjectsAndKeys:", HostMethod<&DictionaryWithObjectsAndKeys>},
    {kDict, kClass, "dictionaryWithObject:forKey:", HostMethod<&DictionaryWithObjectForKey>},
    {kDict, kClass, "dictionaryWithDictionary:", HostMethod<&DictionaryWithDictionary>},
    {kDict, kClass, "dictionaryWithContentsOfFile:", HostMethod<&DictionaryWithContentsOfFile>},
    {kDict, kInst, "initWithObjectsAndKeys:", HostMethod<&InitWithObjectsAndKeys>},
    {kDict, kInst, "count", HostMethod<&Count>},
    {kDict, kInst, "objectForKey:", HostMethod<&ObjectForKey>},
    {kDict, kInst, "allKeys", HostMethod<&AllOf<true>>},
    {kDict, kInst, "allValues", HostMethod<&AllOf<false>>},
    {kDict, kInst, "keysSortedByValueUsingComparator:", HostMethod<&KeysSortedByValue>},
    {kDict, kInst, "keysSortedByValueUsingSelector:", HostMethod<&KeysSortedByValue>},
    // Blocks are not called: the enumeration does nothing.
    {kDict, kInst, "enumerateKeysAndObjectsUsingBlock:", HostMethod<&Inert>},
    {kDict, kInst, "writeToFile:atomically:", HostMethod<&WriteToFile>},
    {kDict, kInst, "countByEnumeratingWithState:objects:count:", HostMethod<&CountByEnumerating>},
};

constexpr HostMethodRow kNSMutableDictionaryMethods[] = {
    {kMutableDictionary, kClass, "dictionary", HostMethod<&NewMutableDictionary>},
    {kMutableDictionary, kClass,
     "dictionaryWithCapacity:", HostMethod<&NewMutableDictionaryWithCapacity>},
    {kMutableDictionary, kClass, "alloc", HostMethod<&AllocDictionary>},
    {kMutableDictionary, kClass,
     "dictionaryWithDictionary:", HostMethod<&DictionaryWithDictionary>},
    {kMutableDictionary, kClass,
     "dictionaryWithContentsOfFile:", HostMethod<&DictionaryWithContentsOfFile>},
    {kMutableDictionary, kInst, "initWithObjectsAndKeys:", HostMethod<&InitWithObjectsAndKeys>},
    {kMutableDictionary, kInst, "init", kAnswerSelf},
    {kMutableDictionary, kInst, "initWithCapacity:", kAnswerSelf},
    {kMutableDictionary, kInst, "count", HostMethod<&Count>},
    {kMutableDictionary, kInst, "objectForKey:", HostMethod<&ObjectForKey>},
    {kMutableDictionary, kInst, "allKeys", HostMethod<&AllOf<true>>},
    {kMutableDictionary, kInst, "allValues", HostMethod<&AllOf<false>>},
    {kMutableDictionary, kInst,
     "keysSortedByValueUsingComparator:", HostMethod<&KeysSortedByValue>},
    {kMutableDictionary, kInst, "keysSortedByValueUsingSelector:", HostMethod<&KeysSortedByValue>},
    {kMutableDictionary, kInst, "enumerateKeysAndObjectsUsingBlock:", HostMethod<&Inert>},
    {kMutableDictionary, kInst, "writeToFile:atomically:", HostMethod<&WriteToFile>},
    {kMutableDictionary, kInst,
     "countByEnumeratingWithState:objects:count:", HostMethod<&CountByEnumerating>},
    {kMutableDictionary, kInst, "setObject:forKey:", HostMethod<&SetObjectForKey>},
    {kMutableDictionary, kInst, "removeObjectForKey:", HostMethod<&RemoveObjectForKey>},
    {kMutableDictionary, kInst, "removeAllObjects", HostMethod<&RemoveAllObjects>},
};

}  // namespace

void RegisterNSDictionaryHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSDictionaryMethods);
  RegisterHostMethods(runtime, kNSMutableDictionaryMethods);
}

}  // namespace emu2

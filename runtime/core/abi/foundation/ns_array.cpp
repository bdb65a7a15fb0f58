// NSArray and NSMutableArray, and the two set classes. An array object is a 16-byte header
// {class, 0, 0, 0}; its elements, 32-bit guest addresses, live in the array store under the
// object's address (object_model.h). Elements are not retained or copied (retain and release
// do nothing in this runtime) and compare by address.
//
// Creators that fill a new array hold the collections mutex from the creation to the end of
// the fill, so no other thread sees a half-filled array; readers and mutators hold it while
// they touch the elements.
//
// Nil is refused where a real array would throw: addObject: and insertObject:atIndex: with a
// nil object change nothing and log a warning. An index past the end reads 0.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "runtime/core/abi/foundation/collection_enumeration.h"
#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// A variadic list of objects ends at its first nil; a list without one ends here.
constexpr uint64_t kMaxListedObjects = 1u << 20;

// ---- Creators -------------------------------------------------------------------------------

u32 NewArray(Emulator& e, u32, u32) { return NewGuestArray(e, "NSArray"); }
u32 NewMutableArray(Emulator& e, u32, u32) { return NewGuestArray(e, "NSMutableArray"); }
u32 NewMutableArrayWithCapacity(Emulator& e, u32, u32, u32 /*capacity*/) {
  return NewGuestArray(e, "NSMutableArray");
}

// A new array of the receiver's class (by name; "NSArray" for a class without one).
u32 AllocArray(Emulator& e, u32 self, u32) {
  const std::optional<std::string> name = e.objc_runtime().ClassName(self);
  return NewGuestArray(e, name && !name->empty() ? *name : std::string("NSArray"));
}

// The objects first, then the variadic words, up to the first nil.
u32 ArrayWithObjects(Emulator& e, u32, u32, u32 first, VarArgs rest) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 array = NewGuestArray(e, "NSArray");
  if (array == 0) return 0;
  ArrayElements* elements = FindArrayStore(e, array);
  u32 object = first;
  for (uint64_t k = 0; object != 0 && k < kMaxListedObjects; object = rest.Word(k++))
    elements->push_back(object);
  return array;
}

u32 ArrayWithObject(Emulator& e, u32, u32, u32 object) {
  std::lock_guard hold(CollectionsMutex(e));
  const u32 array = NewGuestArray(e, "NSArray");
  if (array != 0 && object != 0) FindArrayStore(e, array)->push_back(object);
  return array;
}

// ---- Readers --------------------------------------------------------------------------------

u32 Count(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  const ArrayElements* elements = FindArrayStore(e, self);
  return elements ? static_cast<u32>(elements->size()) : 0;
}

u32 ObjectAtIndex(Emulator& e, u32 self, u32, u32 index) {
  std::lock_guard hold(CollectionsMutex(e));
  const ArrayElements* elements = FindArrayStore(e, self);
  if (elements == nullptr || index >= elements->size()) return 0;
  return (*elements)[index];
}

u32 FirstObject(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  const ArrayElements* elements = FindArrayStore(e, self);
  return elements && !elements->empty() ? elements->front() : 0;
}
u32 LastObject(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  const ArrayElements* elements = FindArrayStore(e, self);
  return elements && !elements->empty() ? elements->back() : 0;
}

bool ContainsObject(Emulator& e, u32 self, u32, u32 object) {
  std::lock_guard hold(CollectionsMutex(e));
  const ArrayElements* elements = FindArrayStore(e, self);
  return elements && std::find(elements->begin(), elements->end(), object) != elements->end();
}

// The texts of the elements with the separator's text between them; an element without text
// adds nothing but still gets its separator.
u32 ComponentsJoinedByString(Emulator& e, u32 self, u32, u32 separator) {
  std::string joined;
  {
    std::lock_guard hold(CollectionsMutex(e));
    const ArrayElements* elements = FindArrayStore(e, self);
    const std::string_view sep =
        StringArgumentText(e.mem(), separator).value_or(std::string_view());
    if (elements != nullptr) {
      for (size_t i = 0; i < elements->size(); ++i) {
        if (i != 0) joined += sep;
        joined += StringArgumentText(e.mem(), (*elements)[i]).value_or(std::string_view());
      }
    }
  }
  return NewGuestString(e, joined);
}

u32 CountByEnumerating(Emulator& e, u32 self, u32, u32 state, u32 objects, u32 count) {
  std::lock_guard hold(CollectionsMutex(e));
  return EnumerationBatch(e, self, state, objects, count, FindArrayStore(e, self),
                          [](u32 element) { return element; });
}

// ---- Mutators -------------------------------------------------------------------------------

u32 AddObject(Emulator& e, u32 self, u32, u32 object) {
  if (object == 0) {
    spdlog::warn("NSMutableArray addObject: nil refused");
    return 0;
  }
  std::lock_guard hold(CollectionsMutex(e));
  if (ArrayElements* elements = FindArrayStore(e, self)) elements->push_back(object);
  return 0;
}

// Inserts before `index`; an index equal to the count appends, one beyond does nothing.
u32 InsertObjectAtIndex(Emulator& e, u32 self, u32, u32 object, u32 index) {
  if (object == 0) {
    spdlog::warn("NSMutableArray insertObject:atIndex: nil refused");
    return 0;
  }
  std::lock_guard hold(CollectionsMutex(e));
  ArrayElements* elements = FindArrayStore(e, self);
  if (elements == nullptr) return 0;
  if (index > elements->size()) {
    spdlog::warn("NSMutableArray insertObject:atIndex: {} is past the end of {} elements", index,
                 elements->size());
    return 0;
  }
  elements->insert(elements->begin() + index, object);
  return 0;
}

u32 RemoveObjectAtIndex(Emulator& e, u32 self, u32, u32 index) {
  std::lock_guard hold(CollectionsMutex(e));
  ArrayElements* elements = FindArrayStore(e, self);
  if (elements != nullptr && index < elements->size()) elements->erase(elements->begin() + index);
  return 0;
}

u32 RemoveAllObjects(Emulator& e, u32 self, u32) {
  std::lock_guard hold(CollectionsMutex(e));
  if (ArrayElements* elements = FindArrayStore(e, self)) elements->clear();
  return 0;
}

// No set is ever made: a loop over one runs zero times.
u32 NoElements(u32, u32, u32, u32, u32) { return 0; }

constexpr const char* kArr = "NSArray";
constexpr const char* kMutableArray = "NSMutableArray";
constexpr const char* kEnumerate = "countByEnumeratingWithState:objects:count:";

constexpr HostMethodRow kNSArrayMethods[] = {
    {kArr, kClass, "array", HostMethod<&NewArray>},
    {kArr, kClass, "alloc", HostMethod<&AllocArray>},
    {kArr, kClass, "arrayWithObjects:", HostMethod<&ArrayWithObjects>},
    {kArr, kClass, "arrayWithObject:", HostMethod<&ArrayWithObject>},
    {kArr, kInst, "init", kAnswerSelf},
    {kArr, kInst, "initWithCapacity:", kAnswerSelf},
    {kArr, kInst, "count", HostMethod<&Count>},
    {kArr, kInst, "objectAtIndex:", HostMethod<&ObjectAtIndex>},
    {kArr, kInst, "firstObject", HostMethod<&FirstObject>},
    {kArr, kInst, "lastObject", HostMethod<&LastObject>},
    {kArr, kInst, "containsObject:", HostMethod<&ContainsObject>},
    {kArr, kInst, "componentsJoinedByString:", HostMethod<&ComponentsJoinedByString>},
    {kArr, kInst, kEnumerate, HostMethod<&CountByEnumerating>},
};

constexpr HostMethodRow kNSMutableArrayMethods[] = {
    {kMutableArray, kClass, "array", HostMethod<&NewMutableArray>},
    {kMutableArray, kClass, "alloc", HostMethod<&AllocArray>},
    {kMutableArray, kClass, "arrayWithCapacity:", HostMethod<&NewMutableArrayWithCapacity>},
    {kMutableArray, kInst, "init", kAnswerSelf},
    {kMutableArray, kInst, "initWithCapacity:", kAnswerSelf},
    {kMutableArray, kInst, "count", HostMethod<&Count>},
    {kMutableArray, kInst, "objectAtIndex:", HostMethod<&ObjectAtIndex>},
    {kMutableArray, kInst, "firstObject", HostMethod<&FirstObject>},
    {kMutableArray, kInst, "lastObject", HostMethod<&LastObject>},
    {kMutableArray, kInst, "containsObject:", HostMethod<&ContainsObject>},
    {kMutableArray, kInst, "componentsJoinedByString:", HostMethod<&ComponentsJoinedByString>},
    {kMutableArray, kInst, kEnumerate, HostMethod<&CountByEnumerating>},
    {kMutableArray, kInst, "addObject:", HostMethod<&AddObject>},
    {kMutableArray, kInst, "insertObject:atIndex:", HostMethod<&InsertObjectAtIndex>},
    {kMutableArray, kInst, "removeObjectAtIndex:", HostMethod<&RemoveObjectAtIndex>},
    {kMutableArray, kInst, "removeAllObjects", HostMethod<&RemoveAllObjects>},
};

constexpr HostMethodRow kSetMethods[] = {
    {"NSSet", kInst, kEnumerate, HostMethod<&NoElements>},
    {"NSMutableSet", kInst, kEnumerate, HostMethod<&NoElements>},
};

}  // namespace

void RegisterNSArrayHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSArrayMethods);
  RegisterHostMethods(runtime, kNSMutableArrayMethods);
}

void RegisterNSSetHandlers(ObjcRuntime& runtime) { RegisterHostMethods(runtime, kSetMethods); }

}  // namespace emu2

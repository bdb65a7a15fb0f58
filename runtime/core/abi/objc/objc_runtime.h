// The Objective-C runtime of the guest: host-side records of the guest's classes (read once,
// at boot, from the 32-bit metadata in guest memory) and of the emulated framework classes
// (made on demand as 20-byte class objects in the guest heap), the alias map that binds the
// guest's class imports to emulated classes, and the host method handlers that answer
// messages to emulated classes. Message sending itself is in objc_msg_send.h.
//
// Guest metadata read (32-bit guest ABI, little-endian, 4-byte guest pointers):
//   class object  +0 isa, +4 superclass, +16 data (class_ro = data with the low 2 bits clear)
//   class_ro      +0 flags (bit 0: metaclass), +8 instance size, +16 name, +20 method list,
//                 +28 ivar list
//   method list   +0 entsize (stride 12 below 13, else the value with its low 2 bits clear),
//                 +4 count, entries from +8: {+0 selector (name string), +8 IMP}
//   ivar list     +0 entsize (stride 20 below 21, else the value), +4 count, entries from +8:
//                 {+0 address of the offset variable, +4 name}
//   category      +4 class, +8 instance method list, +12 class method list
//
// Emulated class object (20 bytes): {isa, superclass, 0, 0, 0}. A class of a name has the
// metaclass of that name as isa and NSObject as superclass (0 for NSObject itself); every
// emulated metaclass has NSObject's metaclass as isa and superclass; NSObject's metaclass has
// itself as isa and 0 as superclass.
//
// Concurrency: the tables are filled on the emulator thread before guest threads exist, but
// classes can still be created on demand later (the first object of a framework class made by
// a handler on a guest thread), so one reader-writer lock guards the class table, the name
// map and the host-handler table. Lookups take it shared; message sends reach the lookups only
// on a cache miss. The alias map, which every send consults for its receiver, is read without
// a lock: each change publishes a new immutable copy (changes happen only at boot). The
// generation counter is atomic and read without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_image.h"

namespace emu2 {

class Emulator;
class GuestHeap;

// A host routine that answers one Objective-C message. On entry the CpuState holds the message:
// r0 the receiver, r1 the selector, r2 and r3 the first argument words, the rest on the guest
// stack at r13. The handler leaves its result in r0 (and r1 for 64-bit results) and may change
// lr to make the send continue elsewhere. Written by hand only for special cases: ordinary
// handlers are typed C++ functions turned into this form by HostMethod<> (host_method.h).
using HostMethodHandler = void (*)(Emulator& emulator, armv7re::CpuState* cpu);

// Transparent string hashing, so maps keyed by std::string are searched with a string_view.
struct ObjcNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using ObjcNameMap = std::unordered_map<std::string, V, ObjcNameHash, std::equal_to<>>;

struct MethodRecord {
  uint32_t selector = 0;  // guest address of the method-name string
  std::string name;       // "" when the selector address is 0 or outside the load context
  uint32_t imp = 0;       // guest entry address, Thumb bit as stored
};

struct IvarRecord {
  uint32_t offset_address = 0;  // the guest offset variable
  uint32_t offset = 0;          // its value when the record was built; 0 when the address is 0
  std::string name;
};

struct ClassRecord {
  uint32_t address = 0;     // the class object; the record's key
  uint32_t isa = 0;         // the metaclass (for a metaclass: the root metaclass)
  uint32_t superclass = 0;  // as stored, not aliased (a framework superclass is an import slot)
  uint32_t ro = 0;          // class_ro; 0 for emulated classes
  std::string name;         // a metaclass carries the plain class name
  bool meta = false;
  uint32_t instance_size = 0;                  // from class_ro; 0 for emulated classes
  std::vector<MethodRecord> methods;           // the class's own list, in guest order
  std::vector<MethodRecord> category_methods;  // appended per category, in attach order
  std::vector<IvarRecord> ivars;               // in guest order; kept, never looked up
  ObjcNameMap<uint32_t> method_index;          // selector name -> IMP; built at registration
};

// A guest range within which class registration follows pointers.
struct ObjcLoadRegion {
  uint32_t start = 0;
  uint32_t length = 0;
  bool Contains(uint32_t p) const { return p >= start && p - start < length; }
};

// What RegisterImageClasses reads: the registered sections (the class and category lists are
// found among them by name) and the regions that pointers must fall in.
struct ObjcLoadContext {
  std::vector<armv7re::GuestSection> sections;
  std::vector<ObjcLoadRegion> regions;

  // The boot's context: every section of the image and one region, [0, 0xFFFFF000), which
  // every pointer passes except those into the top 4 KiB of the address space.
  static ObjcLoadContext ForImage(const armv7re::GuestImage& image);
  bool Contains(uint32_t p) const;
};

class ObjcRuntime {
 public:
  // The name-map key prefix of emulated metaclasses.
  static constexpr std::string_view kMetaPrefix = "meta:";

  // Built empty with the Emulator, generation 1. `emulator` is what handlers are called with;
  // the runtime reads and writes guest memory at `mem` and allocates class objects from `heap`.
  ObjcRuntime(Emulator& emulator, uint8_t* mem, GuestHeap& heap);
  ObjcRuntime(const ObjcRuntime&) = delete;
  ObjcRuntime& operator=(const ObjcRuntime&) = delete;

  Emulator& emulator() const { return emulator_; }
  uint8_t* mem() const { return mem_; }

  // ---- Registration of the guest's classes (boot) -------------------------------------------

  // Once, at boot, after the alias binding and before the `load` messages: keeps the context,
  // registers "__objc_classlist" then "__objc_nlclslist", attaches "__objc_catlist" then
  // "__objc_nlcatlist", rebuilds every record's method index (own methods first, then category
  // methods; the first entry of a name stays) and increments the generation.
  void RegisterImageClasses(ObjcLoadContext context);
  // Its steps. Both do nothing until a load context is set.
  void RegisterClassList(std::string_view section);
  void AttachCategoryList(std::string_view section);
  // One record, and recursively those of its superclass and isa, no alias applied. Nothing for
  // 0, an address outside the load context, or an address that already has a record. A
  // framework import slot (zeros in guest memory) gets a placeholder record with no name.
  void RegisterClass(uint32_t address);
  // A list's count is capped at 16,384 entries (and a registration reads at most 65,536
  // entries of all its lists together); a list cut short is logged. Names longer than
  // 512 bytes are cut there.
  std::vector<MethodRecord> ReadMethodList(uint32_t list) const;
  std::vector<IvarRecord> ReadIvarList(uint32_t list) const;
  // True once RegisterImageClasses has run.
  bool registered() const;

  // ---- Emulated classes ---------------------------------------------------------------------

  // The class (metaclass) object for a name, created on first use together with whatever of
  // NSObject and NSObject's metaclass does not exist yet. A name that a guest class was
  // entered under answers that class. 0 only when the guest heap is exhausted.
  uint32_t GetOrCreateClass(std::string_view name);
  uint32_t GetOrCreateMetaclass(std::string_view name);

  // ---- Lookups ------------------------------------------------------------------------------

  // Name-map lookup; "meta:" + name finds an emulated metaclass.
  std::optional<uint32_t> FindClassByName(std::string_view name) const;
  // Class-table lookup, no alias applied. Records are never removed or moved, so the pointer
  // stays valid; guest records never change after registration.
  const ClassRecord* FindClassRecord(uint32_t address) const;
  // The record's name (a metaclass answers the plain class name), or nothing when the address
  // has no record. Placeholder records answer "".
  std::optional<std::string> ClassName(uint32_t address) const;
  // The class records in ascending address order (deterministic; used for the `load` walk).
  std::vector<const ClassRecord*> ClassRecords() const;
  // {class, IMP} for every non-metaclass record whose metaclass's own method list defines
  // "load" (its first such method), in ascending class address order.
  std::vector<std::pair<uint32_t, uint32_t>> LoadMethods() const;

  // ---- Alias map ----------------------------------------------------------------------------

  // Maps `import_address` (bit 0 cleared) to `cls`, inserting or replacing, and increments the
  // generation.
  void SetAlias(uint32_t import_address, uint32_t cls);
  // The alias of an address: the mapped class when the address with bit 0 cleared has a
  // non-zero entry, else the address unchanged (bit 0 included). Every send asks this of its
  // receiver, so addresses outside the range of the alias keys (every object in the heap) are
  // answered without the lock.
  uint32_t Alias(uint32_t address) const {
    const uint64_t bounds = alias_bounds_.load(std::memory_order_acquire);
    const uint32_t key = address & ~1u;
    if (key < static_cast<uint32_t>(bounds) || key > static_cast<uint32_t>(bounds >> 32))
      return address;
    return AliasInMap(address);
  }
  // Whether Alias might change this address (false for every address outside the key range).
  bool MayBeAliased(uint32_t address) const {
    const uint64_t bounds = alias_bounds_.load(std::memory_order_acquire);
    const uint32_t key = address & ~1u;
    return key >= static_cast<uint32_t>(bounds) && key <= static_cast<uint32_t>(bounds >> 32);
  }

  // ---- Host method handlers -----------------------------------------------------------------

  // Stores `handler` under the emulated metaclass (class side) or class (instance side) of
  // `class_name`, created on first use, replacing an earlier handler of the same selector (the
  // last registration wins), and increments the generation.
  void RegisterHostMethod(std::string_view class_name, bool class_side, std::string_view selector,
                          HostMethodHandler handler);

  // The guest method for `selector` along the receiver's class chain. Without `super`, the
  // walk starts at the receiver's metaclass when the receiver is a class object (has a
  // record), else at the receiver's isa; with `super`, at the superclass of `cls`, which must
  // have a record. Receiver 0 finds nothing; the walk stops at a class without a record.
  std::optional<uint32_t> FindGuestImp(uint32_t receiver, std::string_view selector,
                                       bool super = false, uint32_t cls = 0) const;
  // The host handler for `selector` along the same chain; when the chain has none, NSObject's
  // class-side handlers answer for class objects and its instance-side handlers for everything
  // else. Null when nothing answers (and with `super`, when `cls` has no record).
  HostMethodHandler FindHostHandler(uint32_t receiver, std::string_view selector,
                                    bool super = false, uint32_t cls = 0);

  // ---- Generation ---------------------------------------------------------------------------

  // Incremented by every class creation, handler registration, alias entry and class
  // registration; every thread's message-send cache is dropped when it changes.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  void BumpGeneration();
  // A value that changes with every change of the generation and is never handed out twice in
  // the process, not even by two runtimes (tests build several): what a thread's message-send
  // cache is stamped with, so that one compare tells whether it is still valid.
  uint64_t cache_epoch() const { return cache_epoch_.load(std::memory_order_acquire); }

 private:
  using HandlerMap = ObjcNameMap<HostMethodHandler>;

  void RegisterClassLocked(uint32_t address);
  // `budget`: the entries that may still be read; reduced by what is read.
  std::vector<MethodRecord> ReadMethodListLocked(uint32_t list, uint64_t& budget) const;
  std::vector<IvarRecord> ReadIvarListLocked(uint32_t list, uint64_t& budget) const;
  void RegisterClassListLocked(std::string_view section);
  void AttachCategoryListLocked(std::string_view section);
  uint32_t GetOrCreateClassLocked(std::string_view name);
  uint32_t GetOrCreateMetaclassLocked(std::string_view name);
  uint32_t AliasInMap(uint32_t address) const;
  // The first class of a lookup's walk; 0 when there is none.
  uint32_t WalkStartLocked(uint32_t receiver, bool super, uint32_t cls, bool* is_class) const;
  HostMethodHandler HandlerOfLocked(uint32_t cls, std::string_view selector) const;

  bool InLoadContext(uint32_t p) const { return context_ && context_->Contains(p); }
  uint32_t Word(uint32_t address) const;
  // "" for 0 or outside the load context; at most 512 bytes.
  std::string CString(uint32_t address) const;

  Emulator& emulator_;
  uint8_t* mem_;
  GuestHeap& heap_;
  std::optional<ObjcLoadContext> context_;
  bool registered_ = false;
  // Method and ivar list entries that may still be read; refilled by each registration.
  static constexpr uint64_t kListEntryBudget = 0x10000;
  uint64_t list_entries_left_ = kListEntryBudget;

  mutable std::shared_mutex mutex_;
  std::unordered_map<uint32_t, ClassRecord> classes_;
  ObjcNameMap<uint32_t> names_;
  std::unordered_map<uint32_t, HandlerMap> handlers_;
  // The current alias map, and every version ever published (readers may still hold an older
  // one; they are few and small, and freed with the runtime).
  using AliasMap = std::unordered_map<uint32_t, uint32_t>;
  std::atomic<const AliasMap*> aliases_{nullptr};
  std::vector<std::unique_ptr<AliasMap>> alias_versions_;
  // The smallest alias key in the low half, the largest in the high half; low > high while the
  // map is empty.
  std::atomic<uint64_t> alias_bounds_{UINT32_MAX};
  // NSObject's class and metaclass once they exist (the fallback of every handler lookup).
  std::atomic<uint32_t> nsobject_class_{0};
  std::atomic<uint32_t> nsobject_meta_{0};

  std::atomic<uint64_t> generation_{1};
  std::atomic<uint64_t> cache_epoch_;
};

}  // namespace emu2

#include "runtime/core/abi/objc/objc_runtime.h"

#include <algorithm>
#include <mutex>

#include "runtime/core/memory/guest_heap.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

constexpr uint32_t kClassObjectSize = 20;
constexpr uint32_t kBootRegionLength = 0xFFFFF000;

// Cache epochs of all runtimes; 0 is never handed out, so a fresh thread cache is never valid.
std::atomic<uint64_t> g_next_cache_epoch{1};

uint64_t NextCacheEpoch() { return g_next_cache_epoch.fetch_add(1, std::memory_order_relaxed); }

// The stride of a method list for its entsize-and-flags word.
uint32_t MethodStride(uint32_t entsize) { return entsize < 13 ? 12 : (entsize & ~3u); }
// The stride of an ivar list for its entsize word.
uint32_t IvarStride(uint32_t entsize) { return entsize < 21 ? 20 : entsize; }

// The records of a method or ivar list whose entries start 8 bytes past `list`, `stride` bytes
// apart, one per call of read_entry(entry address). Entries that would run past the end of the
// address space are not read. The count word is the guest's and is not trusted: a list yields
// at most kMaxListEntries entries, and all lists together at most what `budget` has left (one
// list may be shared by any number of classes), so that malformed metadata cannot make the
// registration run for hours or exhaust host memory.
constexpr uint64_t kMaxListEntries = 0x4000;
constexpr uint64_t kMaxNameLength = 512;
template <typename Record, typename ReadEntry>
std::vector<Record> ReadListEntries(uint32_t list, uint32_t stride, uint32_t count,
                                    uint64_t& budget, ReadEntry read_entry) {
  std::vector<Record> out;
  const uint64_t after_header = GuestRoomFrom(list) > 8 ? GuestRoomFrom(list) - 8 : 0;
  const uint64_t room = after_header / stride;
  const uint64_t n = std::min({uint64_t{count}, room, kMaxListEntries, budget});
  if (n < std::min<uint64_t>(count, room))
    spdlog::error("[emu2] objc: the list at 0x{:08x} claims {} entries; {} read", list, count, n);
  budget -= n;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(n, 4096)));
  for (uint64_t i = 0; i < n; ++i) {
    out.push_back(read_entry(static_cast<uint32_t>(list + 8 + i * stride)));
  }
  return out;
}

// Calls fn(word) for every non-zero word of every "__DATA" section named `section` (a class or
// category list), in section order, each section's whole words from offset 0.
template <typename Fn>
void ForEachListWord(const ObjcLoadContext& context, std::string_view section, const uint8_t* mem,
                     Fn fn) {
  for (const armv7re::GuestSection& s : context.sections) {
    if (s.segment != "__DATA" || s.section != section) continue;
    for (uint64_t offset = 0; offset + 4 <= s.length; offset += 4) {
      const uint32_t word = LoadU32(mem, static_cast<uint32_t>(s.address + offset));
      if (word != 0) fn(word);
    }
  }
}

// Moves `from` onto the end of `to`.
void AppendMethods(std::vector<MethodRecord>& to, std::vector<MethodRecord> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

std::string MetaKey(std::string_view name) {
  std::string key(ObjcRuntime::kMetaPrefix);
  key.append(name);
  return key;
}

}  // namespace

ObjcLoadContext ObjcLoadContext::ForImage(const armv7re::GuestImage& image) {
  ObjcLoadContext context;
  context.sections = image.sections();
  context.regions.push_back(ObjcLoadRegion{0, kBootRegionLength});
  return context;
}

bool ObjcLoadContext::Contains(uint32_t p) const {
  for (const ObjcLoadRegion& region : regions)
    if (region.Contains(p)) return true;
  return false;
}

ObjcRuntime::ObjcRuntime(Emulator& emulator, uint8_t* mem, GuestHeap& heap)
    : emulator_(emulator), mem_(mem), heap_(heap), cache_epoch_(NextCacheEpoch()) {
  classes_.max_load_factor(1.0f);
  names_.max_load_factor(1.0f);
  handlers_.max_load_factor(1.0f);
}

void ObjcRuntime::BumpGeneration() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  // Stored after the change that the bump announces: a thread that sees the new epoch also
  // sees the change. Epochs are unique, so whichever of two racing bumps stores last, the
  // value differs from every stamp taken before it.
  cache_epoch_.store(NextCacheEpoch(), std::memory_order_release);
}

// ---- Guest memory ------------------------------------------------------------------------------

uint32_t ObjcRuntime::Word(uint32_t address) const { return LoadU32(mem_, address); }

std::string ObjcRuntime::CString(uint32_t address) const {
  if (address == 0 || !InLoadContext(address)) return {};
  // Names are short; one without a NUL in sight is cut, so that many list entries pointing
  // at one long run of bytes cannot each copy all of it.
  return std::string(GuestCString(mem_, address, kMaxNameLength));
}

// ---- Registration -------------------------------------------------------------------------------

void ObjcRuntime::RegisterImageClasses(ObjcLoadContext context) {
  {
    std::unique_lock lock(mutex_);
    context_ = std::move(context);
    list_entries_left_ = kListEntryBudget;
    RegisterClassListLocked("__objc_classlist");
    RegisterClassListLocked("__objc_nlclslist");
    AttachCategoryListLocked("__objc_catlist");
    AttachCategoryListLocked("__objc_nlcatlist");
    // Own methods first, then category methods; the first entry of a name stays, so a class's
    // own implementation beats a category's and the first attached category beats later ones.
    for (auto& [address, record] : classes_) {
      record.method_index.clear();
      record.method_index.max_load_factor(1.0f);
      record.method_index.reserve(record.methods.size() + record.category_methods.size());
      for (const MethodRecord& m : record.methods) record.method_index.try_emplace(m.name, m.imp);
      for (const MethodRecord& m : record.category_methods)
        record.method_index.try_emplace(m.name, m.imp);
    }
    registered_ = true;
  }
  BumpGeneration();
}

void ObjcRuntime::RegisterClassList(std::string_view section) {
  std::unique_lock lock(mutex_);
  RegisterClassListLocked(section);
}

void ObjcRuntime::AttachCategoryList(std::string_view section) {
  std::unique_lock lock(mutex_);
  AttachCategoryListLocked(section);
}

void ObjcRuntime::RegisterClass(uint32_t address) {
  std::unique_lock lock(mutex_);
  RegisterClassLocked(address);
}

bool ObjcRuntime::registered() const {
  std::shared_lock lock(mutex_);
  return registered_;
}

void ObjcRuntime::RegisterClassListLocked(std::string_view section) {
  if (!context_) return;
  ForEachListWord(*context_, section, mem_, [this](uint32_t cls) { RegisterClassLocked(cls); });
}

void ObjcRuntime::RegisterClassLocked(uint32_t first) {
  // Depth-first over superclass and isa, without recursion on the host stack: a long chain of
  // guest classes (or a malformed one) cannot exhaust it. Pushing isa before superclass makes
  // the superclass chain come first, as a recursive walk would.
  std::vector<uint32_t> pending{first};
  while (!pending.empty()) {
    const uint32_t a = pending.back();
    pending.pop_back();
    if (a == 0 || !InLoadContext(a) || classes_.count(a) != 0) continue;

    ClassRecord record;
    record.address = a;
    record.isa = Word(a);
    record.superclass = Word(a + 4);
    const uint32_t ro = Word(a + 16) & ~3u;
    if (ro != 0 && InLoadContext(ro)) {
      record.ro = ro;
      record.meta = (Word(ro) & 1u) != 0;
      record.instance_size = Word(ro + 8);
      record.name = CString(Word(ro + 16));
      record.methods = ReadMethodListLocked(Word(ro + 20), list_entries_left_);
      record.ivars = ReadIvarListLocked(Word(ro + 28), list_entries_left_);
    }
    const uint32_t isa = record.isa;
    const uint32_t superclass = record.superclass;
    if (!record.meta && !record.name.empty()) names_.try_emplace(record.name, a);
    classes_.emplace(a, std::move(record));

    if (isa != 0 && isa != a) pending.push_back(isa);
    if (superclass != 0) pending.push_back(superclass);
  }
}

std::vector<MethodRecord> ObjcRuntime::ReadMethodList(uint32_t list) const {
  std::shared_lock lock(mutex_);
  uint64_t budget = kListEntryBudget;
  return ReadMethodListLocked(list, budget);
}

std::vector<IvarRecord> ObjcRuntime::ReadIvarList(uint32_t list) const {
  std::shared_lock lock(mutex_);
  uint64_t budget = kListEntryBudget;
  return ReadIvarListLocked(list, budget);
}

std::vector<MethodRecord> ObjcRuntime::ReadMethodListLocked(uint32_t list, uint64_t& budget) const {
  if (list == 0 || !InLoadContext(list)) return {};
  return ReadListEntries<MethodRecord>(list, MethodStride(Word(list)), Word(list + 4), budget,
                                       [this](uint32_t entry) {
                                         MethodRecord m;
                                         m.selector = Word(entry);
                                         m.name = CString(m.selector);
                                         m.imp = Word(entry + 8);
                                         return m;
                                       });
}

std::vector<IvarRecord> ObjcRuntime::ReadIvarListLocked(uint32_t list, uint64_t& budget) const {
  if (list == 0 || !InLoadContext(list)) return {};
  return ReadListEntries<IvarRecord>(
      list, IvarStride(Word(list)), Word(list + 4), budget, [this](uint32_t entry) {
        IvarRecord v;
        v.offset_address = Word(entry);
        v.offset = v.offset_address != 0 ? Word(v.offset_address) : 0;
        v.name = CString(Word(entry + 4));
        return v;
      });
}

void ObjcRuntime::AttachCategoryListLocked(std::string_view section) {
  if (!context_) return;
  ForEachListWord(*context_, section, mem_, [this](uint32_t c) {
    if (!InLoadContext(c)) return;
    uint32_t k = Word(c + 4);
    if (k == 0) return;
    k = Alias(k);
    RegisterClassLocked(k);
    auto it = classes_.find(k);
    if (it == classes_.end()) return;
    ClassRecord& cls = it->second;
    AppendMethods(cls.category_methods, ReadMethodListLocked(Word(c + 8), list_entries_left_));
    if (cls.isa == 0) return;  // a placeholder: the class methods are dropped
    auto meta = classes_.find(cls.isa);
    if (meta == classes_.end()) return;
    AppendMethods(meta->second.category_methods,
                  ReadMethodListLocked(Word(c + 12), list_entries_left_));
  });
}

// ---- Emulated classes ---------------------------------------------------------------------------

uint32_t ObjcRuntime::GetOrCreateClass(std::string_view name) {
  {
    std::shared_lock lock(mutex_);
    if (auto it = names_.find(name); it != names_.end()) return it->second;
  }
  std::unique_lock lock(mutex_);
  return GetOrCreateClassLocked(name);
}

uint32_t ObjcRuntime::GetOrCreateMetaclass(std::string_view name) {
  const std::string key = MetaKey(name);
  {
    std::shared_lock lock(mutex_);
    if (auto it = names_.find(key); it != names_.end()) return it->second;
  }
  std::unique_lock lock(mutex_);
  return GetOrCreateMetaclassLocked(name);
}

uint32_t ObjcRuntime::GetOrCreateClassLocked(std::string_view name) {
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  // The class object first, then its metaclass, then whatever of NSObject is missing.
  const uint32_t c = heap_.Allocate(kClassObjectSize);
  if (c == 0) return 0;
  const uint32_t m = GetOrCreateMetaclassLocked(name);
  const bool root = name == "NSObject";
  const uint32_t s = root ? 0 : GetOrCreateClassLocked("NSObject");
  if (m == 0 || (!root && s == 0)) {
    heap_.Free(c);  // nothing refers to it yet
    return 0;
  }
  StoreU32(mem_, c + 0, m);
  StoreU32(mem_, c + 4, s);
  ClassRecord record;
  record.address = c;
  record.isa = m;
  record.superclass = s;
  record.name = std::string(name);
  classes_.emplace(c, std::move(record));
  names_.try_emplace(std::string(name), c);
  if (root) nsobject_class_.store(c, std::memory_order_release);
  BumpGeneration();
  return c;
}

uint32_t ObjcRuntime::GetOrCreateMetaclassLocked(std::string_view name) {
  std::string key = MetaKey(name);
  if (auto it = names_.find(key); it != names_.end()) return it->second;
  const uint32_t m = heap_.Allocate(kClassObjectSize);
  if (m == 0) return 0;
  const bool root = name == "NSObject";
  uint32_t isa = m;
  uint32_t superclass = 0;
  if (!root) {
    const uint32_t r = GetOrCreateMetaclassLocked("NSObject");
    if (r == 0) {
      heap_.Free(m);
      return 0;
    }
    isa = superclass = r;
  }
  StoreU32(mem_, m + 0, isa);
  StoreU32(mem_, m + 4, superclass);
  ClassRecord record;
  record.address = m;
  record.isa = isa;
  record.superclass = superclass;
  record.name = std::string(name);
  record.meta = true;
  classes_.emplace(m, std::move(record));
  names_.try_emplace(std::move(key), m);
  if (root) nsobject_meta_.store(m, std::memory_order_release);
  BumpGeneration();
  return m;
}

// ---- Lookups ------------------------------------------------------------------------------------

std::optional<uint32_t> ObjcRuntime::FindClassByName(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = names_.find(name);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

const ClassRecord* ObjcRuntime::FindClassRecord(uint32_t address) const {
  std::shared_lock lock(mutex_);
  auto it = classes_.find(address);
  return it == classes_.end() ? nullptr : &it->second;
}

std::optional<std::string> ObjcRuntime::ClassName(uint32_t address) const {
  std::shared_lock lock(mutex_);
  auto it = classes_.find(address);
  if (it == classes_.end()) return std::nullopt;
  return it->second.name;
}

std::vector<const ClassRecord*> ObjcRuntime::ClassRecords() const {
  std::vector<const ClassRecord*> out;
  {
    std::shared_lock lock(mutex_);
    out.reserve(classes_.size());
    for (const auto& [address, record] : classes_) out.push_back(&record);
  }
  std::sort(out.begin(), out.end(),
            [](const ClassRecord* a, const ClassRecord* b) { return a->address < b->address; });
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> ObjcRuntime::LoadMethods() const {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  std::shared_lock lock(mutex_);
  for (const auto& [address, record] : classes_) {
    if (record.meta) continue;
    auto meta = classes_.find(record.isa);
    if (meta == classes_.end()) continue;
    for (const MethodRecord& m : meta->second.methods) {
      if (m.name == "load") {
        out.emplace_back(address, m.imp);
        break;
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Alias map ----------------------------------------------------------------------------------

void ObjcRuntime::SetAlias(uint32_t import_address, uint32_t cls) {
  const uint32_t key = import_address & ~1u;
  {
    std::unique_lock lock(mutex_);
    const AliasMap* current = aliases_.load(std::memory_order_relaxed);
    auto next = current ? std::make_unique<AliasMap>(*current) : std::make_unique<AliasMap>();
    next->max_load_factor(1.0f);
    (*next)[key] = cls;
    aliases_.store(next.get(), std::memory_order_release);
    alias_versions_.push_back(std::move(next));
    const uint64_t bounds = alias_bounds_.load(std::memory_order_relaxed);
    const uint64_t low = std::min<uint64_t>(static_cast<uint32_t>(bounds), key);
    const uint64_t high = std::max<uint64_t>(bounds >> 32, key);
    alias_bounds_.store(low | (high << 32), std::memory_order_release);
  }
  BumpGeneration();
}

uint32_t ObjcRuntime::AliasInMap(uint32_t address) const {
  const AliasMap* map = aliases_.load(std::memory_order_acquire);
  if (map == nullptr) return address;
  auto it = map->find(address & ~1u);
  return (it != map->end() && it->second != 0) ? it->second : address;
}

// ---- Host method handlers -----------------------------------------------------------------------

void ObjcRuntime::RegisterHostMethod(std::string_view class_name, bool class_side,
                                     std::string_view selector, HostMethodHandler handler) {
  {
    std::unique_lock lock(mutex_);
    const uint32_t cls =
        class_side ? GetOrCreateMetaclassLocked(class_name) : GetOrCreateClassLocked(class_name);
    if (cls == 0) return;  // the guest heap is exhausted: there is no class to answer for
    HandlerMap& map = handlers_[cls];
    map.max_load_factor(1.0f);
    if (auto it = map.find(selector); it != map.end())
      it->second = handler;
    else
      map.emplace(std::string(selector), handler);
  }
  BumpGeneration();
}

uint32_t ObjcRuntime::WalkStartLocked(uint32_t receiver, bool super, uint32_t cls,
                                      bool* is_class) const {
  const auto record = classes_.find(receiver);
  *is_class = record != classes_.end();
  if (super) {
    auto it = classes_.find(cls);
    return it == classes_.end() ? 0 : it->second.superclass;
  }
  if (*is_class) return record->second.isa;
  return Word(receiver);
}

std::optional<uint32_t> ObjcRuntime::FindGuestImp(uint32_t receiver, std::string_view selector,
                                                  bool super, uint32_t cls) const {
  if (receiver == 0) return std::nullopt;
  std::shared_lock lock(mutex_);
  bool is_class = false;
  uint32_t c = WalkStartLocked(receiver, super, cls, &is_class);
  // Each step moves to a superclass; a malformed cycle in guest metadata ends after as many
  // steps as there are records.
  for (size_t steps = 0; c != 0 && steps <= classes_.size(); ++steps) {
    c = Alias(c);
    auto it = classes_.find(c);
    if (it == classes_.end()) return std::nullopt;
    if (auto m = it->second.method_index.find(selector); m != it->second.method_index.end())
      return m->second;
    c = it->second.superclass;
  }
  return std::nullopt;
}

HostMethodHandler ObjcRuntime::HandlerOfLocked(uint32_t cls, std::string_view selector) const {
  auto it = handlers_.find(cls);
  if (it == handlers_.end()) return nullptr;
  auto h = it->second.find(selector);
  return h == it->second.end() ? nullptr : h->second;
}

HostMethodHandler ObjcRuntime::FindHostHandler(uint32_t receiver, std::string_view selector,
                                               bool super, uint32_t cls) {
  if (receiver == 0) return nullptr;
  bool is_class = false;
  {
    std::shared_lock lock(mutex_);
    if (super && classes_.count(cls) == 0) return nullptr;
    uint32_t c = WalkStartLocked(receiver, super, cls, &is_class);
    for (size_t steps = 0; c != 0 && steps <= classes_.size(); ++steps) {
      c = Alias(c);
      if (HostMethodHandler h = HandlerOfLocked(c, selector)) return h;
      auto it = classes_.find(c);
      if (it == classes_.end()) break;
      c = it->second.superclass;
    }
  }
  // NSObject answers what the chain does not: its class side for class objects, its instance
  // side for everything else. Made on first use like any emulated class (outside the shared
  // lock, since creating takes the lock exclusively).
  uint32_t root = is_class ? nsobject_meta_.load(std::memory_order_acquire)
                           : nsobject_class_.load(std::memory_order_acquire);
  if (root == 0) root = is_class ? GetOrCreateMetaclass("NSObject") : GetOrCreateClass("NSObject");
  if (root == 0) return nullptr;
  std::shared_lock lock(mutex_);
  return HandlerOfLocked(root, selector);
}

}  // namespace emu2

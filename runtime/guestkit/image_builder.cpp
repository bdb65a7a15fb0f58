/*
 * Records declarations of host functions, Objective-C classes, categories, strings, initialiser
 * lists and data blobs, then lays them out as a guest image of Mach-O style segment and section
 * records and registers it. ImageBuilder only records and checks declarations. Build hands them to
 * an ImageBuild, which fixes every address before it writes any byte, so records can point at each
 * other whatever their order. The resulting BuiltImage holds the sections, one 4-byte code entry
 * per host function (addressed with the Thumb bit), and a symbol map keyed by prefixed names that
 * the lookups read back. RegisterAtStartup keeps built images alive for the whole process.
 */
#include "runtime/guestkit/image_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/guest_main.h"

namespace guestkit {

namespace {

// Image bases must be at or above this, so no image address falls in the first 64 KiB.
constexpr uint32_t kNullPageEnd = 0x00010000;

// Function entries take 4 bytes each from the base up, so the entry of function n is base + 4n,
// with the low bit set when handed out.
constexpr uint32_t kFunctionStride = 4;
constexpr uint32_t kThumbBit = 1;
constexpr uint32_t kClassObjectSize = 20;
constexpr uint32_t kClassRoSize = 40;
constexpr uint32_t kCategorySize = 24;
constexpr uint32_t kListHeaderSize = 8;
constexpr uint32_t kMethodEntrySize = 12;
constexpr uint32_t kIvarEntrySize = 20;
constexpr uint32_t kConstantStringSize = 16;
constexpr uint32_t kConstantStringFlags = 0x7C8;
// Bits of the first word of a read-only class record: 1 marks a metaclass record, 2 a root class;
// a root's metaclass record carries both (3).
constexpr uint32_t kRoMeta = 1;
constexpr uint32_t kRoRoot = 2;

// Rounds up to a multiple of alignment: AlignUp(13, 4) is 16 and AlignUp(16, 4) stays 16.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// NUL-terminated names, one copy per text, in order of first use.
class StringPool {
 public:
  // Only the first Add of a text appends bytes, and its offset is the pool size at that moment:
  // adding "a", "bc", then "a" again gives offsets 0 and 2 and a 5-byte pool.
  void Add(const std::string& text) {
    if (offsets_.emplace(text, static_cast<uint32_t>(bytes_.size())).second) {
      bytes_.insert(bytes_.end(), text.begin(), text.end());
      bytes_.push_back(0);
    }
  }
  // at throws for a text never added, so every name the build writes must have been pooled by
  // PoolStrings first.
  uint32_t OffsetOf(const std::string& text) const { return offsets_.at(text); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t, std::less<>> offsets_;
};

// An empty list takes no bytes and later gets address 0. Otherwise it is an 8-byte header plus 12
// bytes per entry: 3 methods take 44 bytes.
uint64_t MethodListSize(size_t count) {
  return count == 0 ? 0 : kListHeaderSize + uint64_t{kMethodEntrySize} * count;
}
uint64_t IvarListSize(size_t count) {
  return count == 0 ? 0 : kListHeaderSize + uint64_t{kIvarEntrySize} * count;
}

// The log2 of an ivar's alignment, derived from its size and capped at 8 bytes: sizes 1, 2, 3, 4,
// 7, 8 and 16 give 0, 1, 1, 2, 2, 3 and 3.
uint32_t Log2Alignment(uint32_t size) { return size >= 8 ? 3 : size >= 4 ? 2 : size >= 2 ? 1 : 0; }

bool HasSelector(const auto& methods, std::string_view selector) {
  return std::any_of(methods.begin(), methods.end(),
                     [&](const auto& m) { return m.selector == selector; });
}

// Writes little-endian words into the section that holds their address.
void Put32(SectionRecord& section, uint32_t address, uint32_t value) {
  // The byte offset is the address minus the section's start; callers pass only addresses from the
  // layout that sized that section.
  std::memcpy(section.bytes.data() + (address - section.address), &value, 4);
}

// All symbols share one map, so each kind gets its own prefix: class Foo is "class:Foo" and its
// metaclass "meta:Foo".
std::string ClassKey(std::string_view name) { return fmt::format("class:{}", name); }
std::string MetaKey(std::string_view name) { return fmt::format("meta:{}", name); }
std::string IvarKey(std::string_view cls, std::string_view ivar) {
  return fmt::format("ivar:{}.{}", cls, ivar);
}
std::string CategoryKey(std::string_view cls, std::string_view category) {
  return fmt::format("category:{}({})", cls, category);
}

}  // namespace

// ---- ClassRef

ClassRef ClassRef::Image(std::string name) {
  // An image class is resolved by name at build time, so both of its slot addresses stay 0 here.
  if (name.empty()) throw ImageError("guestkit: an image class needs a name");
  return ClassRef(Kind::kImage, std::move(name), 0, 0);
}

ClassRef ClassRef::Import(std::string_view name) {
  // An imported class must have an import slot; 0 means none and is an error. The metaclass slot
  // is kept as given and may be 0, and WriteClass then falls back to NSObject's metaclass.
  const uint32_t slot = armv7re::ClassImportAddress(name);
  if (slot == 0) throw ImageError(fmt::format("guestkit: the guest imports no class '{}'", name));
  return ClassRef(Kind::kImport, std::string(name), slot, armv7re::MetaclassImportAddress(name));
}

// ---- ImageBuilder

ImageBuilder::ImageBuilder(uint32_t base, uint32_t limit) : base_(base), limit_(limit) {
  // Rejects bases inside the null page, bases that are not word-aligned, and empty ranges: base
  // 0x10000 with limit 0x10000 fails because the limit must lie above the base.
  if (base < kNullPageEnd || base % 4 != 0 || limit <= base)
    throw ImageError(fmt::format(
        "guestkit: bad image range 0x{:08x}..0x{:08x} (base above the null page, 4-byte aligned)",
        base, limit));
}

// Class names are unique. The builder keeps the class's index rather than a reference, because
// classes_ may reallocate as more classes are added.
ImageBuilder::ClassBuilder ImageBuilder::AddClass(std::string name, ClassRef superclass) {
  if (name.empty()) throw ImageError("guestkit: a class needs a name");
  if (class_index_.contains(name))
    throw ImageError(fmt::format("guestkit: class '{}' is defined twice", name));
  class_index_.emplace(name, classes_.size());
  classes_.push_back(ClassDecl{std::move(name), std::move(superclass), std::nullopt, {}, {}, {}});
  return ClassBuilder(this, classes_.size() - 1);
}

// A category counts as a duplicate only when both its name and its class's name match, so one
// category name may extend two different classes.
ImageBuilder::CategoryBuilder ImageBuilder::AddCategory(std::string name, ClassRef cls) {
  if (cls.kind() == ClassRef::Kind::kNone)
    throw ImageError(fmt::format("guestkit: category '{}' names no class", name));
  for (const CategoryDecl& c : categories_)
    if (c.name == name && c.cls.name() == cls.name())
      throw ImageError(fmt::format("guestkit: category {}({}) is defined twice", cls.name(), name));
  categories_.push_back(CategoryDecl{std::move(name), std::move(cls), {}, {}});
  return CategoryBuilder(this, categories_.size() - 1);
}

// Each distinct host function gets one entry slot, in order of first addition, and adding it again
// answers the same address. With base 0x100000, the third function gets (0x100000 + 2 * 4) | 1 =
// 0x100009.
uint32_t ImageBuilder::AddFunction(HostFunction fn) {
  if (fn == nullptr) throw ImageError("guestkit: a null host function has no entry");
  auto [it, added] = function_index_.emplace(fn, static_cast<uint32_t>(functions_.size()));
  if (added) functions_.push_back(fn);
  return (base_ + it->second * kFunctionStride) | kThumbBit;
}

// Equal texts are dropped by a linear search, so the list keeps the order of first use.
void ImageBuilder::AddConstantString(std::string text) {
  if (std::find(constant_strings_.begin(), constant_strings_.end(), text) ==
      constant_strings_.end())
    constant_strings_.push_back(std::move(text));
}

void ImageBuilder::AddCString(std::string text) {
  if (std::find(c_strings_.begin(), c_strings_.end(), text) == c_strings_.end())
    c_strings_.push_back(std::move(text));
}

// Null entries are kept and later written as 0 words. Each non-null function gets its entry slot
// now, so the build can fill the section from FunctionAddress. The returned index names the
// "init:" symbol.
size_t ImageBuilder::AddInitializers(std::vector<HostFunction> functions) {
  for (HostFunction fn : functions)
    if (fn != nullptr) AddFunction(fn);
  initializers_.push_back(InitDecl{std::nullopt, std::move(functions)});
  return initializers_.size() - 1;
}

size_t ImageBuilder::AddInitializersAt(uint32_t address, std::vector<HostFunction> functions) {
  // Only word alignment is checked here; the build checks the range against the rest of the image.
  if (address % 4 != 0)
    throw ImageError(
        fmt::format("guestkit: initialiser section at 0x{:08x} is not aligned", address));
  const size_t index = AddInitializers(std::move(functions));
  initializers_[index].at = address;
  return index;
}

void ImageBuilder::AddData(std::string name, std::vector<uint8_t> bytes, std::string segment,
                           std::string section) {
  // Names must be distinct only among unplaced blobs; caller-placed blobs carry an empty name and
  // get no symbol.
  for (const DataDecl& d : data_)
    if (!d.at && d.name == name)
      throw ImageError(fmt::format("guestkit: data '{}' is defined twice", name));
  data_.push_back(DataDecl{std::move(name), std::nullopt, std::move(bytes), std::move(segment),
                           std::move(section)});
}

void ImageBuilder::AddDataAt(uint32_t address, std::vector<uint8_t> bytes, std::string segment,
                             std::string section) {
  data_.push_back(DataDecl{{}, address, std::move(bytes), std::move(segment), std::move(section)});
}

void ImageBuilder::SetMain(HostFunction fn) { main_ = fn; }

// owner only labels the error messages. Duplicates are checked within this one list, so a class
// may have an instance method and a class method with the same selector.
void ImageBuilder::AddMethod(std::vector<MethodDecl>& list, std::string selector, HostFunction fn,
                             std::string_view owner) {
  if (selector.empty())
    throw ImageError(fmt::format("guestkit: {}: a method needs a selector", owner));
  if (HasSelector(list, selector))
    throw ImageError(fmt::format("guestkit: {}: method '{}' is defined twice", owner, selector));
  // AddFunction throws on a null fn, so a method without a function is never recorded.
  AddFunction(fn);
  list.push_back(MethodDecl{std::move(selector), fn});
}

ImageBuilder::ClassBuilder& ImageBuilder::ClassBuilder::InstanceMethod(std::string selector,
                                                                       HostFunction fn) {
  ClassDecl& c = builder_->classes_[index_];
  builder_->AddMethod(c.instance_methods, std::move(selector), fn, "-[" + c.name + "]");
  return *this;
}

ImageBuilder::ClassBuilder& ImageBuilder::ClassBuilder::ClassMethod(std::string selector,
                                                                    HostFunction fn) {
  ClassDecl& c = builder_->classes_[index_];
  builder_->AddMethod(c.class_methods, std::move(selector), fn, "+[" + c.name + "]");
  return *this;
}

ImageBuilder::ClassBuilder& ImageBuilder::ClassBuilder::Ivar(std::string name, uint32_t offset,
                                                             uint32_t size) {
  ClassDecl& c = builder_->classes_[index_];
  if (name.empty()) throw ImageError(fmt::format("guestkit: {}: an ivar needs a name", c.name));
  for (const IvarDecl& ivar : c.ivars)
    if (ivar.name == name)
      throw ImageError(fmt::format("guestkit: {}: ivar '{}' is defined twice", c.name, name));
  // The ivar's end (offset + size) later becomes a lower bound on the class's instance size in
  // InstanceSizeOf.
  c.ivars.push_back(IvarDecl{std::move(name), offset, size});
  return *this;
}

ImageBuilder::ClassBuilder& ImageBuilder::ClassBuilder::InstanceSize(uint32_t bytes) {
  // The build checks that an explicit size covers the superclass and the ivars; here it is only
  // recorded.
  builder_->classes_[index_].instance_size = bytes;
  return *this;
}

ImageBuilder::CategoryBuilder& ImageBuilder::CategoryBuilder::InstanceMethod(std::string selector,
                                                                             HostFunction fn) {
  CategoryDecl& c = builder_->categories_[index_];
  builder_->AddMethod(c.instance_methods, std::move(selector), fn,
                      "-[" + c.cls.name() + "(" + c.name + ")]");
  return *this;
}

ImageBuilder::CategoryBuilder& ImageBuilder::CategoryBuilder::ClassMethod(std::string selector,
                                                                          HostFunction fn) {
  CategoryDecl& c = builder_->categories_[index_];
  builder_->AddMethod(c.class_methods, std::move(selector), fn,
                      "+[" + c.cls.name() + "(" + c.name + ")]");
  return *this;
}

// state: 0 not seen, 1 being computed (a second visit is a cycle), 2 done.
uint32_t ImageBuilder::InstanceSizeOf(size_t i, std::vector<int>& state,
                                      std::vector<uint32_t>& sizes) const {
  const ClassDecl& c = classes_[i];
  if (state[i] == 2) return sizes[i];
  if (state[i] == 1)
    throw ImageError(fmt::format("guestkit: class '{}' is its own superclass", c.name));
  state[i] = 1;
  // A root class or one with an imported superclass starts from 4 bytes; an image superclass's own
  // size is the floor instead.
  uint64_t minimum = 4;
  if (c.superclass.kind() == ClassRef::Kind::kImage) {
    auto it = class_index_.find(c.superclass.name());
    if (it == class_index_.end())
      throw ImageError(fmt::format("guestkit: class '{}' derives from '{}', which the image lacks",
                                   c.name, c.superclass.name()));
    minimum = InstanceSizeOf(it->second, state, sizes);
  }
  uint64_t ivar_end = 0;
  // Example: superclass size 8 and ivars at offset 8 (size 4) and 12 (size 2) give ivar_end 14 and
  // size 14. An explicit size of 12 is then rejected, while 16 is used as given.
  for (const IvarDecl& ivar : c.ivars)
    ivar_end = std::max(ivar_end, uint64_t{ivar.offset} + ivar.size);
  uint64_t size = std::max(minimum, ivar_end);
  if (c.instance_size) {
    if (*c.instance_size < size)
      throw ImageError(fmt::format(
          "guestkit: class '{}' has instance size {}, below its superclass or ivars ({})", c.name,
          *c.instance_size, size));
    size = *c.instance_size;
  }
  // Offset + size is summed in 64 bits, so an ivar ending past 4 GiB is caught here rather than
  // wrapping.
  if (size > UINT32_MAX) throw ImageError(fmt::format("guestkit: class '{}' is too large", c.name));
  state[i] = 2;
  return sizes[i] = static_cast<uint32_t>(size);
}

// One run of ImageBuilder::Build, phase by phase: check the declarations and size the classes,
// pool the strings, place every part (each address is fixed before anything is written), check
// the caller-placed bytes, then write the sections in registration order and record the symbols.
class ImageBuild {
 public:
  ImageBuild(const ImageBuilder& builder, BuiltImage& out) : b_(builder), out_(out) {}

  // Every address is placed before any section is added, so each record can be written with final
  // addresses. end_ comes from PlaceData before CheckCallerPlacedBytes compares against it.
  // Function entries are recorded without the Thumb bit.
  void Run() {
    out_.begin_ = b_.base_;
    out_.main_ = b_.main_;
    SizeClasses();
    PoolStrings();
    PlaceMetadata();
    PlaceData();
    CheckCallerPlacedBytes();
    WritePoolsAndLists();
    AddMetadataSections();
    for (size_t i = 0; i < b_.classes_.size(); ++i) WriteClass(i);
    for (size_t i = 0; i < b_.categories_.size(); ++i) WriteCategory(i);
    WriteStringsAndSelectors();
    WriteData();
    for (size_t i = 0; i < b_.functions_.size(); ++i)
      out_.functions_.emplace_back(b_.base_ + static_cast<uint32_t>(i) * kFunctionStride,
                                   b_.functions_[i]);
  }

 private:
  using Kind = ClassRef::Kind;
  using MethodDecl = ImageBuilder::MethodDecl;

  // Addresses of one class's parts. Method and ivar list addresses are 0 when the list is empty;
  // offsets is the class's first word in __objc_ivar.
  struct ClassLayout {
    uint32_t object, meta, ro, meta_ro, instance_methods, class_methods, ivars, offsets;
  };
  struct CategoryLayout {
    uint32_t object, instance_methods, class_methods;
  };
  // Blobs without an address: one section per (segment, section), in order of first appearance.
  struct BlobGroup {
    // One section per distinct segment and section pair; address and size are filled in by
    // PlaceData.
    std::string segment, section;
    uint32_t address;
    uint64_t size;
  };

  // Instance sizes first: they also check every image superclass and catch cycles.
  void SizeClasses() {
    // The state vector is shared by all the calls, so each class is sized once even when several
    // classes derive from it.
    std::vector<int> state(b_.classes_.size(), 0);
    sizes_.assign(b_.classes_.size(), 0);
    for (size_t i = 0; i < b_.classes_.size(); ++i) b_.InstanceSizeOf(i, state, sizes_);
    for (const ImageBuilder::CategoryDecl& cat : b_.categories_)
      if (cat.cls.kind() == Kind::kImage && !b_.class_index_.contains(cat.cls.name()))
        throw ImageError(fmt::format("guestkit: category {}({}) extends a class the image lacks",
                                     cat.cls.name(), cat.name));
  }

  // Ivar names share the method-name pool and category names the class-name pool. Constant strings
  // and C strings share one pool, so a text used as both is stored once.
  void PoolStrings() {
    auto add_methods = [&](const std::vector<MethodDecl>& methods) {
      for (const MethodDecl& m : methods) methnames_.Add(m.selector);
    };
    for (const ImageBuilder::ClassDecl& c : b_.classes_) {
      classnames_.Add(c.name);
      add_methods(c.instance_methods);
      add_methods(c.class_methods);
      for (const ImageBuilder::IvarDecl& ivar : c.ivars) methnames_.Add(ivar.name);
    }
    for (const ImageBuilder::CategoryDecl& cat : b_.categories_) {
      classnames_.Add(cat.name);
      add_methods(cat.instance_methods);
      add_methods(cat.class_methods);
    }
    for (const std::string& text : b_.constant_strings_) cstrings_.Add(text);
    for (const std::string& text : b_.c_strings_) cstrings_.Add(text);
  }

  // Aligns to 4 first, so every part starts word-aligned. Place(0) just answers the aligned cursor
  // and marks where a run of parts begins.
  uint32_t Place(uint64_t size) {
    cursor_ = AlignUp(cursor_, 4);
    const uint64_t at = cursor_;
    cursor_ += size;
    return static_cast<uint32_t>(at);
  }

  // The code entries, the string pools, the initialiser sections and the class lists, then the
  // "__objc_const" records, the constant strings, the ivar offsets and the class objects.
  void PlaceMetadata() {
    // Layout starts after the function entry slots: with base 0x100000 and 3 functions, the first
    // pool starts at 0x10000C.
    cursor_ = b_.base_ + uint64_t{kFunctionStride} * b_.functions_.size();
    methname_at_ = Place(methnames_.size());
    classname_at_ = Place(classnames_.size());
    cstring_at_ = Place(cstrings_.size());
    for (const ImageBuilder::InitDecl& init : b_.initializers_)
      init_at_.push_back(init.at ? *init.at : Place(uint64_t{4} * init.functions.size()));
    for (const ImageBuilder::ClassDecl& c : b_.classes_)
      load_count_ += HasSelector(c.class_methods, "load");
    classlist_at_ = Place(uint64_t{4} * b_.classes_.size());
    nlclslist_at_ = Place(uint64_t{4} * load_count_);
    catlist_at_ = Place(uint64_t{4} * b_.categories_.size());

    cl_.resize(b_.classes_.size());
    catl_.resize(b_.categories_.size());
    // __objc_const spans everything placed from here to the end of the category loop: read-only
    // records, method lists, ivar lists and category records.
    const_at_ = Place(0);
    // Sub-allocation inside "__objc_const"; list addresses are 0 for empty lists.
    auto sub = [&](uint64_t size) { return size == 0 ? 0u : Place(size); };
    for (size_t i = 0; i < b_.classes_.size(); ++i) {
      const ImageBuilder::ClassDecl& c = b_.classes_[i];
      cl_[i].ro = Place(kClassRoSize);
      cl_[i].instance_methods = sub(MethodListSize(c.instance_methods.size()));
      cl_[i].ivars = sub(IvarListSize(c.ivars.size()));
      cl_[i].meta_ro = Place(kClassRoSize);
      cl_[i].class_methods = sub(MethodListSize(c.class_methods.size()));
    }
    for (size_t i = 0; i < b_.categories_.size(); ++i) {
      catl_[i].object = Place(kCategorySize);
      catl_[i].instance_methods = sub(MethodListSize(b_.categories_[i].instance_methods.size()));
      catl_[i].class_methods = sub(MethodListSize(b_.categories_[i].class_methods.size()));
    }
    const_size_ = cursor_ - const_at_;

    // Class objects and metaclasses alternate in __objc_data, 20 bytes each: class i sits at
    // objc_data_at_ + 40i and its metaclass 20 bytes later. Ivar offset words run class by class
    // in declaration order.
    cfstring_at_ = Place(uint64_t{kConstantStringSize} * b_.constant_strings_.size());
    for (const ImageBuilder::ClassDecl& c : b_.classes_) ivar_count_ += c.ivars.size();
    objc_ivar_at_ = Place(uint64_t{4} * ivar_count_);
    objc_data_at_ = Place(uint64_t{2} * kClassObjectSize * b_.classes_.size());
    uint32_t offsets = objc_ivar_at_;
    for (size_t i = 0; i < b_.classes_.size(); ++i) {
      cl_[i].object = objc_data_at_ + static_cast<uint32_t>(i) * 2 * kClassObjectSize;
      cl_[i].meta = cl_[i].object + kClassObjectSize;
      cl_[i].offsets = offsets;
      offsets += 4 * static_cast<uint32_t>(b_.classes_[i].ivars.size());
    }
  }

  // The blobs after the metadata, grouped by section; then the image's end, within its limit.
  void PlaceData() {
    // Blobs are grouped by (segment, section) in order of first appearance. Each group is then
    // placed as one run, with its blobs in declaration order.
    const auto& data = b_.data_;
    data_at_.assign(data.size(), 0);
    data_group_.assign(data.size(), 0);
    for (size_t i = 0; i < data.size(); ++i) {
      if (data[i].at) continue;
      auto it = std::find_if(groups_.begin(), groups_.end(), [&](const BlobGroup& g) {
        return g.segment == data[i].segment && g.section == data[i].section;
      });
      if (it == groups_.end()) {
        groups_.push_back(BlobGroup{data[i].segment, data[i].section, 0, 0});
        it = groups_.end() - 1;
      }
      data_group_[i] = static_cast<size_t>(it - groups_.begin());
    }
    for (size_t g = 0; g < groups_.size(); ++g) {
      groups_[g].address = Place(0);
      for (size_t i = 0; i < data.size(); ++i)
        if (!data[i].at && data_group_[i] == g) data_at_[i] = Place(data[i].bytes.size());
      // A group's size includes the alignment padding between its blobs.
      groups_[g].size = cursor_ - groups_[g].address;
    }
    cursor_ = AlignUp(cursor_, 4);
    // cursor_ is 64-bit, so a layout running past 4 GiB still compares correctly against the
    // limit.
    if (cursor_ > b_.limit_)
      throw ImageError(
          fmt::format("guestkit: the image needs 0x{:08x}..0x{:08x}, past its limit 0x{:08x}",
                      b_.base_, cursor_, b_.limit_));
    out_.end_ = static_cast<uint32_t>(cursor_);
  }

  // Caller-placed bytes: inside the address space, clear of the layout and of each other.
  void CheckCallerPlacedBytes() const {
    struct Range {
      uint64_t begin, end;
    };
    std::vector<Range> placed;
    auto check_placed = [&](uint32_t address, uint64_t size, std::string_view what) {
      // The range end is computed in 64 bits, so a range reaching the top of the address space is
      // represented without wrapping.
      const Range r{address, uint64_t{address} + size};
      if (!emu2::GuestRangeFits(address, size))
        throw ImageError(
            fmt::format("guestkit: {} at 0x{:08x} runs past guest memory", what, address));
      auto overlaps = [&](const Range& o) {
        // An empty range overlaps nothing, so zero-length data may sit anywhere, even inside the
        // image.
        return size != 0 && r.begin < o.end && o.begin < r.end;
      };
      // Each caller-placed range is checked against the laid-out image [begin_, end_) and against
      // every range checked before it.
      if (overlaps(Range{out_.begin_, out_.end_}) ||
          std::any_of(placed.begin(), placed.end(), overlaps))
        throw ImageError(
            fmt::format("guestkit: {} at 0x{:08x} overlaps other image bytes", what, address));
      placed.push_back(r);
    };
    for (size_t i = 0; i < b_.initializers_.size(); ++i)
      if (b_.initializers_[i].at)
        check_placed(init_at_[i], uint64_t{4} * b_.initializers_[i].functions.size(),
                     "initialiser section");
    for (const ImageBuilder::DataDecl& d : b_.data_)
      if (d.at) check_placed(*d.at, d.bytes.size(), "data");
  }

  // Callers keep the returned index rather than a reference, because later additions may
  // reallocate sections_.
  size_t AddSection(const char* segment, const char* section, uint32_t address, uint64_t size) {
    out_.sections_.push_back(SectionRecord{segment, section, address, std::vector<uint8_t>(size)});
    return out_.sections_.size() - 1;
  }
  SectionRecord& Section(size_t index) { return out_.sections_[index]; }

  // at throws for a function never added; every function written here was entered by AddFunction
  // when it was declared.
  uint32_t FunctionAddress(HostFunction fn) const {
    return (b_.base_ + b_.function_index_.at(fn) * kFunctionStride) | kThumbBit;
  }
  uint32_t Methname(const std::string& text) const {
    return methname_at_ + methnames_.OffsetOf(text);
  }
  uint32_t Classname(const std::string& text) const {
    return classname_at_ + classnames_.OffsetOf(text);
  }

  // The string pools, the initialiser sections and the class, non-lazy class and category lists.
  void WritePoolsAndLists() {
    auto copy_pool = [&](const char* segment, const char* section, uint32_t at,
                         const StringPool& pool) {
      // An empty pool produces no section.
      if (pool.size() != 0)
        Section(AddSection(segment, section, at, pool.size())).bytes = pool.bytes();
    };
    copy_pool("__TEXT", "__objc_methname", methname_at_, methnames_);
    copy_pool("__TEXT", "__objc_classname", classname_at_, classnames_);
    copy_pool("__TEXT", "__cstring", cstring_at_, cstrings_);
    for (size_t i = 0; i < b_.initializers_.size(); ++i) {
      const ImageBuilder::InitDecl& init = b_.initializers_[i];
      SectionRecord& s = Section(AddSection("__DATA", "__mod_init_func", init_at_[i],
                                            uint64_t{4} * init.functions.size()));
      for (size_t k = 0; k < init.functions.size(); ++k)
        Put32(s, init_at_[i] + 4 * static_cast<uint32_t>(k),
              init.functions[k] ? FunctionAddress(init.functions[k]) : 0);
      out_.symbols_[fmt::format("init:{}", i)] = init_at_[i];
    }
    const auto& classes = b_.classes_;
    if (!classes.empty()) {
      SectionRecord& list =
          Section(AddSection("__DATA", "__objc_classlist", classlist_at_, 4 * classes.size()));
      for (size_t i = 0; i < classes.size(); ++i)
        Put32(list, classlist_at_ + 4 * static_cast<uint32_t>(i), cl_[i].object);
    }
    if (load_count_ != 0) {
      SectionRecord& list =
          Section(AddSection("__DATA", "__objc_nlclslist", nlclslist_at_, 4 * load_count_));
      uint32_t at = nlclslist_at_;
      // The non-lazy list repeats the class list's order, keeping only classes with +load.
      for (size_t i = 0; i < classes.size(); ++i)
        if (HasSelector(classes[i].class_methods, "load"))
          Put32(list, std::exchange(at, at + 4), cl_[i].object);
    }
    if (!b_.categories_.empty()) {
      SectionRecord& list =
          Section(AddSection("__DATA", "__objc_catlist", catlist_at_, 4 * b_.categories_.size()));
      for (size_t i = 0; i < b_.categories_.size(); ++i)
        Put32(list, catlist_at_ + 4 * static_cast<uint32_t>(i), catl_[i].object);
    }
  }

  // The sections that the class, category and constant string records are written into.
  void AddMetadataSections() {
    const size_t constants = b_.constant_strings_.size();
    const size_t classes = b_.classes_.size();
    // A section is added only when something goes into it. Any class adds 80 bytes of read-only
    // records and any category 24 bytes, so WriteClass and WriteCategory always find __objc_const.
    if (const_size_) const_index_ = AddSection("__DATA", "__objc_const", const_at_, const_size_);
    if (constants)
      cfstring_index_ =
          AddSection("__DATA", "__cfstring", cfstring_at_, kConstantStringSize * constants);
    if (ivar_count_)
      ivar_index_ = AddSection("__DATA", "__objc_ivar", objc_ivar_at_, 4 * ivar_count_);
    if (classes)
      data_index_ =
          AddSection("__DATA", "__objc_data", objc_data_at_, 2 * kClassObjectSize * classes);
  }

  // An empty list was placed at 0 and is skipped. Header word 0 is the entry size (12) and word 1
  // the count; each entry holds the selector name's address, 0, and the function's entry address
  // with the Thumb bit.
  void WriteMethodList(uint32_t at, const std::vector<MethodDecl>& methods) {
    if (at == 0) return;
    SectionRecord& s = Section(const_index_);
    Put32(s, at, kMethodEntrySize);
    Put32(s, at + 4, static_cast<uint32_t>(methods.size()));
    for (size_t k = 0; k < methods.size(); ++k) {
      const uint32_t entry = at + kListHeaderSize + kMethodEntrySize * static_cast<uint32_t>(k);
      Put32(s, entry, Methname(methods[k].selector));
      Put32(s, entry + 4, 0);  // the type string: nothing reads it
      Put32(s, entry + 8, FunctionAddress(methods[k].fn));
    }
  }

  // A class object and its metaclass, their read-only records, method lists and ivars.
  void WriteClass(size_t i) {
    const auto& classes = b_.classes_;
    const ImageBuilder::ClassDecl& c = classes[i];
    const ClassLayout& l = cl_[i];
    const uint32_t nsobject_meta = armv7re::MetaclassImportAddress("NSObject");
    out_.symbols_[ClassKey(c.name)] = l.object;
    out_.symbols_[MetaKey(c.name)] = l.meta;

    // The top of the image part of the chain decides the root metaclass.
    size_t top = i;
    // Walks image superclasses up to the first class whose superclass is imported or absent;
    // SizeClasses has ruled out cycles. For C : B : A with A deriving from an import, root_meta is
    // NSObject's metaclass; with A a root, it is A's metaclass.
    while (classes[top].superclass.kind() == Kind::kImage)
      top = b_.class_index_.at(classes[top].superclass.name());
    const uint32_t root_meta =
        classes[top].superclass.kind() == Kind::kImport ? nsobject_meta : cl_[top].meta;

    const bool root = c.superclass.kind() == Kind::kNone;
    // A root class's metaclass takes the class itself as its superclass, which is why meta_super
    // starts as l.object.
    uint32_t super = 0, meta_super = l.object;
    if (c.superclass.kind() == Kind::kImage) {
      const size_t s = b_.class_index_.at(c.superclass.name());
      super = cl_[s].object;
      meta_super = cl_[s].meta;
    } else if (c.superclass.kind() == Kind::kImport) {
      super = c.superclass.class_slot();
      meta_super = c.superclass.metaclass_slot() ? c.superclass.metaclass_slot() : nsobject_meta;
    }

    SectionRecord& data = Section(data_index_);
    // Five words each: isa, superclass, two zero words, and the read-only record. Every
    // metaclass's isa is the root metaclass.
    const uint32_t object_words[5] = {l.meta, super, 0, 0, l.ro};
    const uint32_t meta_words[5] = {root_meta, meta_super, 0, 0, l.meta_ro};
    for (uint32_t k = 0; k < 5; ++k) {
      Put32(data, l.object + 4 * k, object_words[k]);
      Put32(data, l.meta + 4 * k, meta_words[k]);
    }

    // instance_start is the lowest ivar offset, capped by the instance size: size 16 with ivars at
    // 8 and 12 gives 8, and with no ivars it equals the size.
    uint32_t instance_start = sizes_[i];
    for (const ImageBuilder::IvarDecl& ivar : c.ivars)
      instance_start = std::min(instance_start, ivar.offset);
    const uint32_t ro_words[10] = {root ? kRoRoot : 0,
                                   instance_start,
                                   sizes_[i],
                                   0,
                                   Classname(c.name),
                                   l.instance_methods,
                                   0,
                                   l.ivars,
                                   0,
                                   0};
    // Metaclass records use the 20-byte class object size as both their start and their size.
    const uint32_t meta_ro_words[10] = {kRoMeta | (root ? kRoRoot : 0),
                                        kClassObjectSize,
                                        kClassObjectSize,
                                        0,
                                        Classname(c.name),
                                        l.class_methods,
                                        0,
                                        0,
                                        0,
                                        0};
    SectionRecord& cs = Section(const_index_);
    for (uint32_t k = 0; k < 10; ++k) {
      Put32(cs, l.ro + 4 * k, ro_words[k]);
      Put32(cs, l.meta_ro + 4 * k, meta_ro_words[k]);
    }
    WriteMethodList(l.instance_methods, c.instance_methods);
    WriteMethodList(l.class_methods, c.class_methods);
    if (l.ivars != 0) WriteIvars(c, l);
  }

  // Each ivar entry points at its offset word in __objc_ivar rather than holding the offset. That
  // word holds the declared offset, and the ivar's symbol names the word.
  void WriteIvars(const ImageBuilder::ClassDecl& c, const ClassLayout& l) {
    SectionRecord& cs = Section(const_index_);
    Put32(cs, l.ivars, kIvarEntrySize);
    Put32(cs, l.ivars + 4, static_cast<uint32_t>(c.ivars.size()));
    SectionRecord& offsets = Section(ivar_index_);
    for (size_t k = 0; k < c.ivars.size(); ++k) {
      const ImageBuilder::IvarDecl& ivar = c.ivars[k];
      const uint32_t var = l.offsets + 4 * static_cast<uint32_t>(k);
      const uint32_t entry = l.ivars + kListHeaderSize + kIvarEntrySize * static_cast<uint32_t>(k);
      Put32(offsets, var, ivar.offset);
      const uint32_t words[5] = {var, Methname(ivar.name), 0, Log2Alignment(ivar.size), ivar.size};
      for (uint32_t w = 0; w < 5; ++w) Put32(cs, entry + 4 * w, words[w]);
      out_.symbols_[IvarKey(c.name, ivar.name)] = var;
    }
  }

  void WriteCategory(size_t i) {
    const ImageBuilder::CategoryDecl& cat = b_.categories_[i];
    // A category on an image class points at the class object laid out here; otherwise it points
    // at the import slot.
    const uint32_t cls = cat.cls.kind() == Kind::kImage
                             ? cl_[b_.class_index_.at(cat.cls.name())].object
                             : cat.cls.class_slot();
    const uint32_t words[6] = {Classname(cat.name),    cls, catl_[i].instance_methods,
                               catl_[i].class_methods, 0,   0};
    for (uint32_t k = 0; k < 6; ++k)
      Put32(Section(const_index_), catl_[i].object + 4 * k, words[k]);
    WriteMethodList(catl_[i].instance_methods, cat.instance_methods);
    WriteMethodList(catl_[i].class_methods, cat.class_methods);
    out_.symbols_[CategoryKey(cat.cls.name(), cat.name)] = catl_[i].object;
  }

  // The constant string records, and the symbols of the C strings and selectors.
  void WriteStringsAndSelectors() {
    // Four words per record: the constant-string class import, the flags, the address of the text
    // in __cstring (shared with an equal C string) and the length in bytes.
    for (size_t i = 0; i < b_.constant_strings_.size(); ++i) {
      const std::string& text = b_.constant_strings_[i];
      const uint32_t at = cfstring_at_ + kConstantStringSize * static_cast<uint32_t>(i);
      const uint32_t words[4] = {armv7re::kConstantStringClassImport, kConstantStringFlags,
                                 cstring_at_ + cstrings_.OffsetOf(text),
                                 static_cast<uint32_t>(text.size())};
      for (uint32_t k = 0; k < 4; ++k) Put32(Section(cfstring_index_), at + 4 * k, words[k]);
      out_.symbols_["cfstr:" + text] = at;
    }
    for (const std::string& text : b_.c_strings_)
      out_.symbols_["cstr:" + text] = cstring_at_ + cstrings_.OffsetOf(text);
    auto add_selectors = [&](const std::vector<MethodDecl>& methods) {
      // A selector used by several classes maps to one pooled name, so repeated writes of its key
      // store the same address.
      for (const MethodDecl& m : methods) out_.symbols_["sel:" + m.selector] = Methname(m.selector);
    };
    for (const ImageBuilder::ClassDecl& c : b_.classes_) {
      add_selectors(c.instance_methods);
      add_selectors(c.class_methods);
    }
    for (const ImageBuilder::CategoryDecl& cat : b_.categories_) {
      add_selectors(cat.instance_methods);
      add_selectors(cat.class_methods);
    }
  }

  // The grouped blobs, then the caller-placed ones, each a section of its own.
  void WriteData() {
    // Grouped blobs are copied to the offsets PlaceData gave them and get "data:" symbols. Each
    // caller-placed blob becomes a section of its own and gets no symbol.
    const auto& data = b_.data_;
    for (size_t g = 0; g < groups_.size(); ++g) {
      SectionRecord& s = Section(AddSection(groups_[g].segment.c_str(), groups_[g].section.c_str(),
                                            groups_[g].address, groups_[g].size));
      for (size_t i = 0; i < data.size(); ++i) {
        if (data[i].at || data_group_[i] != g) continue;
        std::copy(data[i].bytes.begin(), data[i].bytes.end(),
                  s.bytes.begin() + (data_at_[i] - s.address));
        out_.symbols_["data:" + data[i].name] = data_at_[i];
      }
    }
    for (const ImageBuilder::DataDecl& d : data)
      if (d.at) out_.sections_.push_back(SectionRecord{d.segment, d.section, *d.at, d.bytes});
  }

  const ImageBuilder& b_;
  BuiltImage& out_;

  std::vector<uint32_t> sizes_;
  StringPool methnames_, classnames_, cstrings_;
  // 64-bit, so placement past the end of the 32-bit address space is caught by the limit check
  // instead of wrapping.
  uint64_t cursor_ = 0;
  uint32_t methname_at_ = 0, classname_at_ = 0, cstring_at_ = 0;
  std::vector<uint32_t> init_at_;
  size_t load_count_ = 0;
  uint32_t classlist_at_ = 0, nlclslist_at_ = 0, catlist_at_ = 0;
  std::vector<ClassLayout> cl_;
  std::vector<CategoryLayout> catl_;
  uint32_t const_at_ = 0;
  uint64_t const_size_ = 0;
  uint32_t cfstring_at_ = 0;
  size_t ivar_count_ = 0;
  uint32_t objc_ivar_at_ = 0, objc_data_at_ = 0;
  std::vector<BlobGroup> groups_;
  std::vector<uint32_t> data_at_;
  std::vector<size_t> data_group_;
  // Section indices are 0 until AddMetadataSections adds the section; they are read only when that
  // section exists.
  size_t const_index_ = 0, cfstring_index_ = 0, ivar_index_ = 0, data_index_ = 0;
};

// Build is const and each run works on fresh ImageBuild state, so one builder can be built more
// than once.
BuiltImage ImageBuilder::Build() const {
  BuiltImage out;
  ImageBuild(*this, out).Run();
  return out;
}

// ---- BuiltImage

void BuiltImage::Register(armv7re::GuestImage& image) const {
  // Registers into a given image; unlike RegisterGlobal, it does not install the main function.
  for (const SectionRecord& s : sections_)
    image.RegisterSection(s.address, s.bytes.data(), s.bytes.size(), s.segment.c_str(),
                          s.section.c_str());
  for (const auto& [entry, fn] : functions_) image.RegisterFunction(entry, fn);
}

// Registers into the process-wide tables and installs main only when one was set.
void BuiltImage::RegisterGlobal() const {
  for (const SectionRecord& s : sections_)
    armv7re::RegisterGuestSection(s.address, s.bytes.data(), s.bytes.size(), s.segment.c_str(),
                                  s.section.c_str());
  for (const auto& [entry, fn] : functions_) armv7re::RegisterGuestFunction(entry, fn);
  if (main_ != nullptr) armv7re::SetGuestMain(main_);
}

// describe runs only on a miss, so the error text is formatted only when it is thrown.
template <typename Describe>
uint32_t BuiltImage::Lookup(const std::string& key, Describe&& describe) const {
  auto it = symbols_.find(key);
  if (it == symbols_.end()) [[unlikely]]
    throw ImageError(fmt::format("guestkit: the image has no {}", describe()));
  return it->second;
}

uint32_t BuiltImage::ClassAddress(std::string_view name) const {
  return Lookup(ClassKey(name), [&] { return fmt::format("class '{}'", name); });
}
uint32_t BuiltImage::MetaclassAddress(std::string_view name) const {
  return Lookup(MetaKey(name), [&] { return fmt::format("metaclass '{}'", name); });
}
uint32_t BuiltImage::IvarOffsetAddress(std::string_view cls, std::string_view ivar) const {
  return Lookup(IvarKey(cls, ivar), [&] { return fmt::format("ivar {}.{}", cls, ivar); });
}
uint32_t BuiltImage::CategoryAddress(std::string_view cls, std::string_view category) const {
  return Lookup(CategoryKey(cls, category),
                [&] { return fmt::format("category {}({})", cls, category); });
}
uint32_t BuiltImage::SelectorAddress(std::string_view selector) const {
  return Lookup(fmt::format("sel:{}", selector),
                [&] { return fmt::format("selector '{}'", selector); });
}
uint32_t BuiltImage::ConstantStringAddress(std::string_view text) const {
  return Lookup(fmt::format("cfstr:{}", text),
                [&] { return fmt::format("constant string \"{}\"", text); });
}
uint32_t BuiltImage::CStringAddress(std::string_view text) const {
  return Lookup(fmt::format("cstr:{}", text), [&] { return fmt::format("C string \"{}\"", text); });
}
uint32_t BuiltImage::DataAddress(std::string_view name) const {
  return Lookup(fmt::format("data:{}", name), [&] { return fmt::format("data '{}'", name); });
}
uint32_t BuiltImage::InitializersAddress(size_t index) const {
  return Lookup(fmt::format("init:{}", index),
                [&] { return fmt::format("initialiser section {}", index); });
}
// A linear search of the entries, which are stored without the Thumb bit; the bit is added to the
// answer.
uint32_t BuiltImage::FunctionAddress(HostFunction fn) const {
  for (const auto& [entry, f] : functions_)
    if (f == fn) return entry | kThumbBit;
  throw ImageError("guestkit: the image has no entry for that host function");
}

const BuiltImage& RegisterAtStartup(BuiltImage image) {
  // Never destroyed: the process image reads these bytes at boot, whenever that is.
  static auto* kept = new std::vector<std::unique_ptr<BuiltImage>>();
  // The unique_ptr keeps each BuiltImage at a fixed address as the vector grows, so the returned
  // reference and the section bytes just registered stay valid.
  kept->push_back(std::make_unique<BuiltImage>(std::move(image)));
  kept->back()->RegisterGlobal();
  return *kept->back();
}

}  // namespace guestkit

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

constexpr uint32_t kNullPageEnd = 0x00010000;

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
constexpr uint32_t kRoMeta = 1;
constexpr uint32_t kRoRoot = 2;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// NUL-terminated names, one copy per text, in order of first use.
class StringPool {
 public:
  void Add(const std::string& text) {
    if (offsets_.emplace(text, static_cast<uint32_t>(bytes_.size())).second) {
      bytes_.insert(bytes_.end(), text.begin(), text.end());
      bytes_.push_back(0);
    }
  }
  uint32_t OffsetOf(const std::string& text) const { return offsets_.at(text); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t, std::less<>> offsets_;
};

uint64_t MethodListSize(size_t count) {
  return count == 0 ? 0 : kListHeaderSize + uint64_t{kMethodEntrySize} * count;
}
uint64_t IvarListSize(size_t count) {
  return count == 0 ? 0 : kListHeaderSize + uint64_t{kIvarEntrySize} * count;
}

uint32_t Log2Alignment(uint32_t size) { return size >= 8 ? 3 : size >= 4 ? 2 : size >= 2 ? 1 : 0; }

bool HasSelector(const auto& methods, std::string_view selector) {
  return std::any_of(methods.begin(), methods.end(),
                     [&](const auto& m) { return m.selector == selector; });
}

// Writes little-endian words into the section that holds their address.
void Put32(SectionRecord& section, uint32_t address, uint32_t value) {
  std::memcpy(section.bytes.data() + (address - section.address), &value, 4);
}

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
  if (name.empty()) throw ImageError("guestkit: an image class needs a name");
  return ClassRef(Kind::kImage, std::move(name), 0, 0);
}

ClassRef ClassRef::Import(std::string_view name) {
  const uint32_t slot = armv7re::ClassImportAddress(name);
  if (slot == 0) throw ImageError(fmt::format("guestkit: the guest imports no class '{}'", name));
  return ClassRef(Kind::kImport, std::string(name), slot, armv7re::MetaclassImportAddress(name));
}

// ---- ImageBuilder

ImageBuilder::ImageBuilder(uint32_t base, uint32_t limit) : base_(base), limit_(limit) {
  if (base < kNullPageEnd || base % 4 != 0 || limit <= base)
    throw ImageError(fmt::format(
        "guestkit: bad image range 0x{:08x}..0x{:08x} (base above the null page, 4-byte aligned)",
        base, limit));
}

ImageBuilder::ClassBuilder ImageBuilder::AddClass(std::string name, ClassRef superclass) {
  if (name.empty()) throw ImageError("guestkit: a class needs a name");
  if (class_index_.contains(name))
    throw ImageError(fmt::format("guestkit: class '{}' is defined twice", name));
  class_index_.emplace(name, classes_.size());
  classes_.push_back(ClassDecl{std::move(name), std::move(superclass), std::nullopt, {}, {}, {}});
  return ClassBuilder(this, classes_.size() - 1);
}

ImageBuilder::CategoryBuilder ImageBuilder::AddCategory(std::string name, ClassRef cls) {
  if (cls.kind() == ClassRef::Kind::kNone)
    throw ImageError(fmt::format("guestkit: category '{}' names no class", name));
  for (const CategoryDecl& c : categories_)
    if (c.name == name && c.cls.name() == cls.name())
      throw ImageError(fmt::format("guestkit: category {}({}) is defined twice", cls.name(), name));
  categories_.push_back(CategoryDecl{std::move(name), std::move(cls), {}, {}});
  return CategoryBuilder(this, categories_.size() - 1);
}

uint32_t ImageBuilder::AddFunction(HostFunction fn) {
  if (fn == nullptr) throw ImageError("guestkit: a null host function has no entry");
  auto [it, added] = function_index_.emplace(fn, static_cast<uint32_t>(functions_.size()));
  if (added) functions_.push_back(fn);
  return (base_ + it->second * kFunctionStride) | kThumbBit;
}

void ImageBuilder::AddConstantString(std::string text) {
  if (std::find(constant_strings_.begin(), constant_strings_.end(), text) ==
      constant_strings_.end())
    constant_strings_.push_back(std::move(text));
}

void ImageBuilder::AddCString(std::string text) {
  if (std::find(c_strings_.begin(), c_strings_.end(), text) == c_strings_.end())
    c_strings_.push_back(std::move(text));
}

size_t ImageBuilder::AddInitializers(std::vector<HostFunction> functions) {
  for (HostFunction fn : functions)
    if (fn != nullptr) AddFunction(fn);
  initializers_.push_back(InitDecl{std::nullopt, std::move(functions)});
  return initializers_.size() - 1;
}

size_t ImageBuilder::AddInitializersAt(uint32_t address, std::vector<HostFunction> functions) {
  if (address % 4 != 0)
    throw ImageError(
        fmt::format("guestkit: initialiser section at 0x{:08x} is not aligned", address));
  const size_t index = AddInitializers(std::move(functions));
  initializers_[index].at = address;
  return index;
}

void ImageBuilder::AddData(std::string name, std::vector<uint8_t> bytes, std::string segment,
                           std::string section) {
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

void ImageBuilder::AddMethod(std::vector<MethodDecl>& list, std::string selector, HostFunction fn,
                             std::string_view owner) {
  if (selector.empty())
    throw ImageError(fmt::format("guestkit: {}: a method needs a selector", owner));
  if (HasSelector(list, selector))
    throw ImageError(fmt::format("guestkit: {}: method '{}' is defined twice", owner, selector));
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
  c.ivars.push_back(IvarDecl{std::move(name), offset, size});
  return *this;
}

ImageBuilder::ClassBuilder& ImageBuilder::ClassBuilder::InstanceSize(uint32_t bytes) {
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
  uint64_t minimum = 4;
  if (c.superclass.kind() == ClassRef::Kind::kImage) {
    auto it = class_index_.find(c.superclass.name());
    if (it == class_index_.end())
      throw ImageError(fmt::format("guestkit: class '{}' derives from '{}', which the image lacks",
                                   c.name, c.superclass.name()));
    minimum = InstanceSizeOf(it->second, state, sizes);
  }
  uint64_t ivar_end = 0;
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
  if (size > UINT32_MAX) throw ImageError(fmt::format("guestkit: class '{}' is too large", c.name));
  state[i] = 2;
  return sizes[i] = static_cast<uint32_t>(size);
}

BuiltImage ImageBuilder::Build() const {
  using Kind = ClassRef::Kind;
  BuiltImage out;
  out.begin_ = base_;
  out.main_ = main_;

  // Sizes first: they also check every image superclass and catch cycles.
  std::vector<int> state(classes_.size(), 0);
  std::vector<uint32_t> sizes(classes_.size(), 0);
  for (size_t i = 0; i < classes_.size(); ++i) InstanceSizeOf(i, state, sizes);
  for (const CategoryDecl& cat : categories_)
    if (cat.cls.kind() == Kind::kImage && !class_index_.contains(cat.cls.name()))
      throw ImageError(fmt::format("guestkit: category {}({}) extends a class the image lacks",
                                   cat.cls.name(), cat.name));

  StringPool methnames, classnames, cstrings;
  auto add_methods = [&](const std::vector<MethodDecl>& methods) {
    for (const MethodDecl& m : methods) methnames.Add(m.selector);
  };
  for (const ClassDecl& c : classes_) {
    classnames.Add(c.name);
    add_methods(c.instance_methods);
    add_methods(c.class_methods);
    for (const IvarDecl& ivar : c.ivars) methnames.Add(ivar.name);
  }
  for (const CategoryDecl& cat : categories_) {
    classnames.Add(cat.name);
    add_methods(cat.instance_methods);
    add_methods(cat.class_methods);
  }
  for (const std::string& s : constant_strings_) cstrings.Add(s);
  for (const std::string& s : c_strings_) cstrings.Add(s);

  // ---- Placement: every address is fixed before anything is written.
  uint64_t cursor = base_ + uint64_t{kFunctionStride} * functions_.size();
  auto place = [&](uint64_t size) {
    cursor = AlignUp(cursor, 4);
    const uint64_t at = cursor;
    cursor += size;
    return static_cast<uint32_t>(at);
  };
  std::vector<SectionRecord>& sections = out.sections_;
  auto add_section = [&](const char* segment, const char* section, uint32_t address,
                         uint64_t size) {
    sections.push_back(SectionRecord{segment, section, address, std::vector<uint8_t>(size)});
    return sections.size() - 1;
  };

  const uint32_t methname_at = place(methnames.size());
  const uint32_t classname_at = place(classnames.size());
  const uint32_t cstring_at = place(cstrings.size());
  std::vector<uint32_t> init_at;
  for (const InitDecl& init : initializers_)
    init_at.push_back(init.at ? *init.at : place(uint64_t{4} * init.functions.size()));
  size_t load_count = 0;
  for (const ClassDecl& c : classes_) load_count += HasSelector(c.class_methods, "load");
  const uint32_t classlist_at = place(uint64_t{4} * classes_.size());
  const uint32_t nlclslist_at = place(uint64_t{4} * load_count);
  const uint32_t catlist_at = place(uint64_t{4} * categories_.size());

  struct ClassLayout {
    uint32_t object, meta, ro, meta_ro, instance_methods, class_methods, ivars, offsets;
  };
  struct CategoryLayout {
    uint32_t object, instance_methods, class_methods;
  };
  std::vector<ClassLayout> cl(classes_.size());
  std::vector<CategoryLayout> catl(categories_.size());
  const uint32_t const_at = place(0);
  {
    // Sub-allocation inside "__objc_const"; list addresses are 0 for empty lists.
    auto sub = [&](uint64_t size) { return size == 0 ? 0u : place(size); };
    for (size_t i = 0; i < classes_.size(); ++i) {
      const ClassDecl& c = classes_[i];
      cl[i].ro = place(kClassRoSize);
      cl[i].instance_methods = sub(MethodListSize(c.instance_methods.size()));
      cl[i].ivars = sub(IvarListSize(c.ivars.size()));
      cl[i].meta_ro = place(kClassRoSize);
      cl[i].class_methods = sub(MethodListSize(c.class_methods.size()));
    }
    for (size_t i = 0; i < categories_.size(); ++i) {
      catl[i].object = place(kCategorySize);
      catl[i].instance_methods = sub(MethodListSize(categories_[i].instance_methods.size()));
      catl[i].class_methods = sub(MethodListSize(categories_[i].class_methods.size()));
    }
  }
  const uint64_t const_size = cursor - const_at;
  const uint32_t cfstring_at = place(uint64_t{kConstantStringSize} * constant_strings_.size());
  size_t ivar_count = 0;
  for (const ClassDecl& c : classes_) ivar_count += c.ivars.size();
  const uint32_t objc_ivar_at = place(uint64_t{4} * ivar_count);
  const uint32_t objc_data_at = place(uint64_t{2} * kClassObjectSize * classes_.size());
  {
    uint32_t offsets = objc_ivar_at;
    for (size_t i = 0; i < classes_.size(); ++i) {
      cl[i].object = objc_data_at + static_cast<uint32_t>(i) * 2 * kClassObjectSize;
      cl[i].meta = cl[i].object + kClassObjectSize;
      cl[i].offsets = offsets;
      offsets += 4 * static_cast<uint32_t>(classes_[i].ivars.size());
    }
  }
  // Blobs: one section per (segment, section), in order of first appearance.
  struct BlobGroup {
    std::string segment, section;
    uint32_t address;
    uint64_t size;
  };
  std::vector<BlobGroup> groups;
  std::vector<uint32_t> data_at(data_.size(), 0);
  std::vector<size_t> data_group(data_.size(), 0);
  for (size_t i = 0; i < data_.size(); ++i) {
    if (data_[i].at) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const BlobGroup& g) {
      return g.segment == data_[i].segment && g.section == data_[i].section;
    });
    if (it == groups.end()) {
      groups.push_back(BlobGroup{data_[i].segment, data_[i].section, 0, 0});
      it = groups.end() - 1;
    }
    data_group[i] = static_cast<size_t>(it - groups.begin());
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    groups[g].address = place(0);
    for (size_t i = 0; i < data_.size(); ++i)
      if (!data_[i].at && data_group[i] == g) data_at[i] = place(data_[i].bytes.size());
    groups[g].size = cursor - groups[g].address;
  }
  cursor = AlignUp(cursor, 4);
  if (cursor > limit_)
    throw ImageError(
        fmt::format("guestkit: the image needs 0x{:08x}..0x{:08x}, past its limit 0x{:08x}", base_,
                    cursor, limit_));
  out.end_ = static_cast<uint32_t>(cursor);

  // Caller-placed bytes: inside the address space, clear of the layout and of each other.
  struct Range {
    uint64_t begin, end;
  };
  std::vector<Range> placed;
  auto check_placed = [&](uint32_t address, uint64_t size, std::string_view what) {
    const Range r{address, uint64_t{address} + size};
    if (!emu2::GuestRangeFits(address, size))
      throw ImageError(
          fmt::format("guestkit: {} at 0x{:08x} runs past guest memory", what, address));
    auto overlaps = [&](const Range& o) { return size != 0 && r.begin < o.end && o.begin < r.end; };
    if (overlaps(Range{out.begin_, out.end_}) ||
        std::any_of(placed.begin(), placed.end(), overlaps))
      throw ImageError(
          fmt::format("guestkit: {} at 0x{:08x} overlaps other image bytes", what, address));
    placed.push_back(r);
  };
  for (size_t i = 0; i < initializers_.size(); ++i)
    if (initializers_[i].at)
      check_placed(init_at[i], uint64_t{4} * initializers_[i].functions.size(),
                   "initialiser section");
  for (size_t i = 0; i < data_.size(); ++i)
    if (data_[i].at) check_placed(*data_[i].at, data_[i].bytes.size(), "data");

  // ---- Sections, in registration order.
  auto fn_address = [&](HostFunction fn) {
    return (base_ + function_index_.at(fn) * kFunctionStride) | kThumbBit;
  };
  auto copy_pool = [&](const char* segment, const char* section, uint32_t at,
                       const StringPool& pool) {
    if (pool.size() != 0)
      sections[add_section(segment, section, at, pool.size())].bytes = pool.bytes();
  };
  copy_pool("__TEXT", "__objc_methname", methname_at, methnames);
  copy_pool("__TEXT", "__objc_classname", classname_at, classnames);
  copy_pool("__TEXT", "__cstring", cstring_at, cstrings);
  for (size_t i = 0; i < initializers_.size(); ++i) {
    const InitDecl& init = initializers_[i];
    SectionRecord& s = sections[add_section("__DATA", "__mod_init_func", init_at[i],
                                            uint64_t{4} * init.functions.size())];
    for (size_t k = 0; k < init.functions.size(); ++k)
      Put32(s, init_at[i] + 4 * static_cast<uint32_t>(k),
            init.functions[k] ? fn_address(init.functions[k]) : 0);
    out.symbols_[fmt::format("init:{}", i)] = init_at[i];
  }
  if (!classes_.empty()) {
    SectionRecord& list =
        sections[add_section("__DATA", "__objc_classlist", classlist_at, 4 * classes_.size())];
    for (size_t i = 0; i < classes_.size(); ++i)
      Put32(list, classlist_at + 4 * static_cast<uint32_t>(i), cl[i].object);
  }
  if (load_count != 0) {
    SectionRecord& list =
        sections[add_section("__DATA", "__objc_nlclslist", nlclslist_at, 4 * load_count)];
    uint32_t at = nlclslist_at;
    for (size_t i = 0; i < classes_.size(); ++i)
      if (HasSelector(classes_[i].class_methods, "load"))
        Put32(list, std::exchange(at, at + 4), cl[i].object);
  }
  if (!categories_.empty()) {
    SectionRecord& list =
        sections[add_section("__DATA", "__objc_catlist", catlist_at, 4 * categories_.size())];
    for (size_t i = 0; i < categories_.size(); ++i)
      Put32(list, catlist_at + 4 * static_cast<uint32_t>(i), catl[i].object);
  }

  const size_t const_index =
      const_size ? add_section("__DATA", "__objc_const", const_at, const_size) : 0;
  const size_t cfstring_index = constant_strings_.empty()
                                    ? 0
                                    : add_section("__DATA", "__cfstring", cfstring_at,
                                                  kConstantStringSize * constant_strings_.size());
  const size_t ivar_index =
      ivar_count ? add_section("__DATA", "__objc_ivar", objc_ivar_at, 4 * ivar_count) : 0;
  const size_t data_index = classes_.empty() ? 0
                                             : add_section("__DATA", "__objc_data", objc_data_at,
                                                           2 * kClassObjectSize * classes_.size());

  auto methname = [&](const std::string& s) { return methname_at + methnames.OffsetOf(s); };
  auto classname = [&](const std::string& s) { return classname_at + classnames.OffsetOf(s); };
  auto write_methods = [&](uint32_t at, const std::vector<MethodDecl>& methods) {
    if (at == 0) return;
    SectionRecord& s = sections[const_index];
    Put32(s, at, kMethodEntrySize);
    Put32(s, at + 4, static_cast<uint32_t>(methods.size()));
    for (size_t k = 0; k < methods.size(); ++k) {
      const uint32_t entry = at + kListHeaderSize + kMethodEntrySize * static_cast<uint32_t>(k);
      Put32(s, entry, methname(methods[k].selector));
      Put32(s, entry + 4, 0);  // the type string: nothing reads it
      Put32(s, entry + 8, fn_address(methods[k].fn));
    }
  };

  const uint32_t nsobject_meta = armv7re::MetaclassImportAddress("NSObject");
  for (size_t i = 0; i < classes_.size(); ++i) {
    const ClassDecl& c = classes_[i];
    const ClassLayout& l = cl[i];
    out.symbols_[ClassKey(c.name)] = l.object;
    out.symbols_[MetaKey(c.name)] = l.meta;

    // The top of the image part of the chain decides the root metaclass.
    size_t top = i;
    while (classes_[top].superclass.kind() == Kind::kImage)
      top = class_index_.at(classes_[top].superclass.name());
    const uint32_t root_meta =
        classes_[top].superclass.kind() == Kind::kImport ? nsobject_meta : cl[top].meta;

    const bool root = c.superclass.kind() == Kind::kNone;
    uint32_t super = 0, meta_super = l.object;
    if (c.superclass.kind() == Kind::kImage) {
      const size_t s = class_index_.at(c.superclass.name());
      super = cl[s].object;
      meta_super = cl[s].meta;
    } else if (c.superclass.kind() == Kind::kImport) {
      super = c.superclass.class_slot();
      meta_super = c.superclass.metaclass_slot() ? c.superclass.metaclass_slot() : nsobject_meta;
    }

    SectionRecord& data = sections[data_index];
    const uint32_t object_words[5] = {l.meta, super, 0, 0, l.ro};
    const uint32_t meta_words[5] = {root_meta, meta_super, 0, 0, l.meta_ro};
    for (uint32_t k = 0; k < 5; ++k) {
      Put32(data, l.object + 4 * k, object_words[k]);
      Put32(data, l.meta + 4 * k, meta_words[k]);
    }

    uint32_t instance_start = sizes[i];
    for (const IvarDecl& ivar : c.ivars) instance_start = std::min(instance_start, ivar.offset);
    const uint32_t ro_words[10] = {root ? kRoRoot : 0,
                                   instance_start,
                                   sizes[i],
                                   0,
                                   classname(c.name),
                                   l.instance_methods,
                                   0,
                                   l.ivars,
                                   0,
                                   0};
    const uint32_t meta_ro_words[10] = {kRoMeta | (root ? kRoRoot : 0),
                                        kClassObjectSize,
                                        kClassObjectSize,
                                        0,
                                        classname(c.name),
                                        l.class_methods,
                                        0,
                                        0,
                                        0,
                                        0};
    SectionRecord& cs = sections[const_index];
    for (uint32_t k = 0; k < 10; ++k) {
      Put32(cs, l.ro + 4 * k, ro_words[k]);
      Put32(cs, l.meta_ro + 4 * k, meta_ro_words[k]);
    }
    write_methods(l.instance_methods, c.instance_methods);
    write_methods(l.class_methods, c.class_methods);

    if (l.ivars != 0) {
      Put32(cs, l.ivars, kIvarEntrySize);
      Put32(cs, l.ivars + 4, static_cast<uint32_t>(c.ivars.size()));
      SectionRecord& offsets = sections[ivar_index];
      for (size_t k = 0; k < c.ivars.size(); ++k) {
        const IvarDecl& ivar = c.ivars[k];
        const uint32_t var = l.offsets + 4 * static_cast<uint32_t>(k);
        const uint32_t entry =
            l.ivars + kListHeaderSize + kIvarEntrySize * static_cast<uint32_t>(k);
        Put32(offsets, var, ivar.offset);
        const uint32_t words[5] = {var, methname(ivar.name), 0, Log2Alignment(ivar.size),
                                   ivar.size};
        for (uint32_t w = 0; w < 5; ++w) Put32(cs, entry + 4 * w, words[w]);
        out.symbols_[IvarKey(c.name, ivar.name)] = var;
      }
    }
  }

  for (size_t i = 0; i < categories_.size(); ++i) {
    const CategoryDecl& cat = categories_[i];
    const uint32_t cls = cat.cls.kind() == Kind::kImage ? cl[class_index_.at(cat.cls.name())].object
                                                        : cat.cls.class_slot();
    const uint32_t words[6] = {classname(cat.name),   cls, catl[i].instance_methods,
                               catl[i].class_methods, 0,   0};
    for (uint32_t k = 0; k < 6; ++k) Put32(sections[const_index], catl[i].object + 4 * k, words[k]);
    write_methods(catl[i].instance_methods, cat.instance_methods);
    write_methods(catl[i].class_methods, cat.class_methods);
    out.symbols_[CategoryKey(cat.cls.name(), cat.name)] = catl[i].object;
  }

  for (size_t i = 0; i < constant_strings_.size(); ++i) {
    const std::string& text = constant_strings_[i];
    const uint32_t at = cfstring_at + kConstantStringSize * static_cast<uint32_t>(i);
    const uint32_t words[4] = {armv7re::kConstantStringClassImport, kConstantStringFlags,
                               cstring_at + cstrings.OffsetOf(text),
                               static_cast<uint32_t>(text.size())};
    for (uint32_t k = 0; k < 4; ++k) Put32(sections[cfstring_index], at + 4 * k, words[k]);
    out.symbols_["cfstr:" + text] = at;
  }
  for (const std::string& text : c_strings_)
    out.symbols_["cstr:" + text] = cstring_at + cstrings.OffsetOf(text);
  for (const ClassDecl& c : classes_) {
    for (const auto* methods : {&c.instance_methods, &c.class_methods})
      for (const MethodDecl& m : *methods) out.symbols_["sel:" + m.selector] = methname(m.selector);
  }
  for (const CategoryDecl& cat : categories_) {
    for (const auto* methods : {&cat.instance_methods, &cat.class_methods})
      for (const MethodDecl& m : *methods) out.symbols_["sel:" + m.selector] = methname(m.selector);
  }

  for (size_t g = 0; g < groups.size(); ++g) {
    SectionRecord& s = sections[add_section(groups[g].segment.c_str(), groups[g].section.c_str(),
                                            groups[g].address, groups[g].size)];
    for (size_t i = 0; i < data_.size(); ++i) {
      if (data_[i].at || data_group[i] != g) continue;
      std::copy(data_[i].bytes.begin(), data_[i].bytes.end(),
                s.bytes.begin() + (data_at[i] - s.address));
      out.symbols_["data:" + data_[i].name] = data_at[i];
    }
  }
  for (const DataDecl& d : data_)
    if (d.at) sections.push_back(SectionRecord{d.segment, d.section, *d.at, d.bytes});

  for (size_t i = 0; i < functions_.size(); ++i)
    out.functions_.emplace_back(base_ + static_cast<uint32_t>(i) * kFunctionStride, functions_[i]);
  return out;
}

// ---- BuiltImage

void BuiltImage::Register(armv7re::GuestImage& image) const {
  for (const SectionRecord& s : sections_)
    image.RegisterSection(s.address, s.bytes.data(), s.bytes.size(), s.segment.c_str(),
                          s.section.c_str());
  for (const auto& [entry, fn] : functions_) image.RegisterFunction(entry, fn);
}

void BuiltImage::RegisterGlobal() const {
  for (const SectionRecord& s : sections_)
    armv7re::RegisterGuestSection(s.address, s.bytes.data(), s.bytes.size(), s.segment.c_str(),
                                  s.section.c_str());
  for (const auto& [entry, fn] : functions_) armv7re::RegisterGuestFunction(entry, fn);
  if (main_ != nullptr) armv7re::SetGuestMain(main_);
}

uint32_t BuiltImage::Lookup(const std::string& key, std::string_view what) const {
  auto it = symbols_.find(key);
  if (it == symbols_.end()) throw ImageError(fmt::format("guestkit: the image has no {}", what));
  return it->second;
}

uint32_t BuiltImage::ClassAddress(std::string_view name) const {
  return Lookup(ClassKey(name), fmt::format("class '{}'", name));
}
uint32_t BuiltImage::MetaclassAddress(std::string_view name) const {
  return Lookup(MetaKey(name), fmt::format("metaclass '{}'", name));
}
uint32_t BuiltImage::IvarOffsetAddress(std::string_view cls, std::string_view ivar) const {
  return Lookup(IvarKey(cls, ivar), fmt::format("ivar {}.{}", cls, ivar));
}
uint32_t BuiltImage::CategoryAddress(std::string_view cls, std::string_view category) const {
  return Lookup(CategoryKey(cls, category), fmt::format("category {}({})", cls, category));
}
uint32_t BuiltImage::SelectorAddress(std::string_view selector) const {
  return Lookup(fmt::format("sel:{}", selector), fmt::format("selector '{}'", selector));
}
uint32_t BuiltImage::ConstantStringAddress(std::string_view text) const {
  return Lookup(fmt::format("cfstr:{}", text), fmt::format("constant string \"{}\"", text));
}
uint32_t BuiltImage::CStringAddress(std::string_view text) const {
  return Lookup(fmt::format("cstr:{}", text), fmt::format("C string \"{}\"", text));
}
uint32_t BuiltImage::DataAddress(std::string_view name) const {
  return Lookup(fmt::format("data:{}", name), fmt::format("data '{}'", name));
}
uint32_t BuiltImage::InitializersAddress(size_t index) const {
  return Lookup(fmt::format("init:{}", index), fmt::format("initialiser section {}", index));
}
uint32_t BuiltImage::FunctionAddress(HostFunction fn) const {
  for (const auto& [entry, f] : functions_)
    if (f == fn) return entry | kThumbBit;
  throw ImageError("guestkit: the image has no entry for that host function");
}

const BuiltImage& RegisterAtStartup(BuiltImage image) {
  // Never destroyed: the process image reads these bytes at boot, whenever that is.
  static auto* kept = new std::vector<std::unique_ptr<BuiltImage>>();
  kept->push_back(std::make_unique<BuiltImage>(std::move(image)));
  kept->back()->RegisterGlobal();
  return *kept->back();
}

}  // namespace guestkit

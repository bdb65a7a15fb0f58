// The guest kit's image builder: lays out a guest image (32-bit Objective-C metadata, constant
// strings, static initialiser sections, plain data) at guest addresses, gives every host
// function a synthetic guest entry address, and hands sections and functions to a GuestImage
// through the same registration operations that the generated static initialisers use.
//
// Usage:
//   guestkit::ImageBuilder b;                      // lays out from 0x00010000
//   b.AddClass("AppController", guestkit::ClassRef::Import("NSObject"))
//       .Ivar("_window", 4)
//       .InstanceMethod("application:didFinishLaunchingWithOptions:", &DidFinishLaunching);
//   b.AddConstantString("AppController");
//   b.SetMain(&GuestMainFunction);
//   const guestkit::BuiltImage& image = guestkit::RegisterAtStartup(b.Build());
//
// Layout, from the base upward (each section 4-byte aligned; empty kinds are left out):
//   code             4 bytes per function, addresses only (no bytes are registered); data
//                    holds entry addresses with the Thumb bit set, as the guest's own does
//   __TEXT,__objc_methname   selector names (one copy per name)
//   __TEXT,__objc_classname  class and category names
//   __TEXT,__cstring         constant-string texts and C strings (one copy per text)
//   __DATA,__mod_init_func   one section per AddInitializers, in declaration order
//   __DATA,__objc_classlist  every class object
//   __DATA,__objc_nlclslist  the classes that have a `load` class method
//   __DATA,__objc_catlist    every category
//   __DATA,__objc_const      per class: class_ro, instance method list, ivar list, metaclass
//                            class_ro, class method list; then per category: category, its
//                            instance and class method lists
//   __DATA,__cfstring        constant strings {isa, 0x7C8, bytes, length}
//   __DATA,__objc_ivar       ivar offset variables
//   __DATA,__objc_data       per class: class object, then metaclass object (20 bytes each)
//   data blobs               grouped by segment and section, in declaration order
// Blobs and initialiser sections placed at a caller-given address live outside this run and
// must not overlap it or each other.
//
// Structures (32-bit guest ABI, little-endian, pointers are 4-byte guest addresses):
//   class object  {isa, superclass, cache 0, vtable 0, class_ro}
//   class_ro      {flags, instanceStart, instanceSize, ivarLayout 0, name, baseMethods,
//                  baseProtocols 0, ivars, weakIvarLayout 0, baseProperties 0}; flags bit 0
//                  marks a metaclass, bit 1 a root class
//   method list   {entsize 12, count, {name, types 0, imp}...}
//   ivar list     {entsize 20, count, {offset variable, name, type 0, log2 alignment, size}...}
//   category      {name, cls, instanceMethods, classMethods, protocols 0, properties 0}
//
// The isa chain follows what a 32-bit compiler emits:
//   class C          isa = metaclass of C; superclass = the image class or the class import
//                    slot of a framework class (bit 0 set), 0 for a root class
//   metaclass of C   isa = the root metaclass: for chains that end in a framework class the
//                    "_OBJC_METACLASS_$_NSObject" import, for an image root class R the
//                    metaclass of R;
//                    superclass = the metaclass of an image superclass; for a framework
//                    superclass its "_OBJC_METACLASS_$_" import when the guest has one (12
//                    do), else the "_OBJC_METACLASS_$_NSObject" import, so class methods fall
//                    through to NSObject's class side (a class-side handler registered under
//                    the framework class's own name is then not reached); for a root class,
//                    the class itself.
// A category names its class by the class object (image class) or the class import slot.
// Categories are listed in "__objc_catlist" only: the boot sends `load` to classes alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/guestkit/guest_ptr.h"

namespace armv7re {
class GuestImage;
}

namespace guestkit {

using armv7re::HostFunction;

// A mistake in what was asked of the builder (an unknown class, a clash of addresses, a
// layout that does not fit). Thrown by the builder and by BuiltImage's lookups.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A class as a superclass or a category's class: one of the same image, a framework class
// reached through the guest's class import, or none (a root class).
class ClassRef {
 public:
  enum class Kind { kNone, kImage, kImport };

  static ClassRef None() { return ClassRef(Kind::kNone, {}, 0, 0); }
  static ClassRef Image(std::string name);
  // Throws ImageError when the guest imports no class of that name.
  static ClassRef Import(std::string_view name);

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // For imports: the class import slot, and the metaclass import slot or 0.
  uint32_t class_slot() const { return class_slot_; }
  uint32_t metaclass_slot() const { return metaclass_slot_; }

 private:
  ClassRef(Kind kind, std::string name, uint32_t class_slot, uint32_t metaclass_slot)
      : kind_(kind),
        name_(std::move(name)),
        class_slot_(class_slot),
        metaclass_slot_(metaclass_slot) {}

  Kind kind_;
  std::string name_;
  uint32_t class_slot_;
  uint32_t metaclass_slot_;
};

// One section record: registered as (address, bytes, length, segment, section).
struct SectionRecord {
  std::string segment;
  std::string section;
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// A laid-out image. It owns the section bytes that it registers: a GuestImage keeps pointers
// to them until it is loaded, so keep this object alive until then (for the process image:
// for the life of the process, which RegisterAtStartup does). Moving it keeps those pointers
// valid; it cannot be copied.
class BuiltImage {
 public:
  BuiltImage(BuiltImage&&) = default;
  BuiltImage& operator=(BuiltImage&&) = default;
  BuiltImage(const BuiltImage&) = delete;
  BuiltImage& operator=(const BuiltImage&) = delete;

  // Hands every section (in the order of sections()) and every function over to `image`.
  void Register(armv7re::GuestImage& image) const;
  // The same through RegisterGuestSection and RegisterGuestFunction into the process image,
  // and sets the guest's main when this image has one.
  void RegisterGlobal() const;

  // The builder's own run of addresses [begin, end): code, names, metadata and blobs.
  uint32_t begin() const { return begin_; }
  uint32_t end() const { return end_; }
  const std::vector<SectionRecord>& sections() const { return sections_; }
  // Entry address (Thumb bit clear) and host function, ascending.
  const std::vector<std::pair<uint32_t, HostFunction>>& functions() const { return functions_; }
  HostFunction main() const { return main_; }

  // Guest addresses of what was laid out; each throws ImageError for a name the image lacks.
  uint32_t ClassAddress(std::string_view name) const;
  uint32_t MetaclassAddress(std::string_view name) const;
  uint32_t IvarOffsetAddress(std::string_view class_name, std::string_view ivar) const;
  // The ivar `ivar` of class `class_name` in the object `self`, as compiled guest code reaches
  // it: the object's address plus the offset read from the class's ivar offset variable.
  template <typename T>
  GuestPtr<T> Ivar(armv7re::CpuState* cpu, uint32_t self, std::string_view class_name,
                   std::string_view ivar) const {
    const uint32_t offset = GuestPtr<uint32_t>(IvarOffsetAddress(class_name, ivar)).Load(cpu);
    return GuestPtr<T>(self + offset);
  }
  // A category by its class's name (image or import) and its own name.
  uint32_t CategoryAddress(std::string_view class_name, std::string_view category) const;
  uint32_t SelectorAddress(std::string_view selector) const;
  uint32_t ConstantStringAddress(std::string_view text) const;
  uint32_t CStringAddress(std::string_view text) const;
  uint32_t DataAddress(std::string_view name) const;
  uint32_t InitializersAddress(size_t index) const;
  // The entry address as guest data holds it (Thumb bit set).
  uint32_t FunctionAddress(HostFunction fn) const;

 private:
  friend class ImageBuilder;
  friend class ImageBuild;
  BuiltImage() = default;
  // The address of a symbol; `describe` makes the error text, only when the symbol is missing.
  template <typename Describe>
  uint32_t Lookup(const std::string& key, Describe&& describe) const;

  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  std::vector<SectionRecord> sections_;
  std::vector<std::pair<uint32_t, HostFunction>> functions_;
  HostFunction main_ = nullptr;
  std::map<std::string, uint32_t, std::less<>> symbols_;
};

class ImageBuilder {
 public:
  class ClassBuilder;
  class CategoryBuilder;

  // Lays out from `base` (4-byte aligned, above the null page) and fails when the layout
  // would reach `limit`. The default is the guest image range of the memory map.
  explicit ImageBuilder(uint32_t base = emu2::kGuestImageStart,
                        uint32_t limit = emu2::kGuestImageEnd);

  // A class of this image. Names are unique within the image.
  ClassBuilder AddClass(std::string name, ClassRef superclass);
  // A category on an image class or a framework class (not ClassRef::None()).
  CategoryBuilder AddCategory(std::string name, ClassRef cls);

  // The entry address (Thumb bit set) of a host function; one entry per function, however
  // often it is added or used as a method. Known at once: code sits at the base.
  uint32_t AddFunction(HostFunction fn);

  // A constant string {constant-string class import, 0x7C8, bytes, length} of `text` (any
  // bytes; a NUL follows them). One per text.
  void AddConstantString(std::string text);
  // A NUL-terminated copy of `text` in "__TEXT","__cstring". One per text.
  void AddCString(std::string text);

  // A static initialiser section: one word per function, 0 for a null entry. Returns its index
  // for BuiltImage::InitializersAddress. Sections are registered in declaration order; the
  // boot runs them by ascending address.
  size_t AddInitializers(std::vector<HostFunction> functions);
  size_t AddInitializersAt(uint32_t address, std::vector<HostFunction> functions);

  // Plain bytes under a name of the caller's choosing, laid out after the metadata (or at a
  // caller-given address, registered as a section of its own).
  void AddData(std::string name, std::vector<uint8_t> bytes, std::string segment = "__DATA",
               std::string section = "__data");
  void AddDataAt(uint32_t address, std::vector<uint8_t> bytes, std::string segment = "__DATA",
                 std::string section = "__data");

  // The guest's main; the process image registration hands it to SetGuestMain.
  void SetMain(HostFunction fn);

  // Lays everything out. Throws ImageError for an unknown superclass or category class, a
  // cycle of superclasses, an ivar beyond the instance size, a layout that reaches the limit,
  // or caller-placed bytes that overlap the layout or each other.
  BuiltImage Build() const;

 private:
  struct MethodDecl {
    std::string selector;
    HostFunction fn;
  };
  struct IvarDecl {
    std::string name;
    uint32_t offset;
    uint32_t size;
  };
  struct ClassDecl {
    std::string name;
    ClassRef superclass;
    std::optional<uint32_t> instance_size;
    std::vector<MethodDecl> instance_methods;
    std::vector<MethodDecl> class_methods;
    std::vector<IvarDecl> ivars;
  };
  struct CategoryDecl {
    std::string name;
    ClassRef cls;
    std::vector<MethodDecl> instance_methods;
    std::vector<MethodDecl> class_methods;
  };
  struct InitDecl {
    std::optional<uint32_t> at;
    std::vector<HostFunction> functions;
  };
  struct DataDecl {
    std::string name;
    std::optional<uint32_t> at;
    std::vector<uint8_t> bytes;
    std::string segment;
    std::string section;
  };

  friend class ImageBuild;  // the phases of Build (image_builder.cpp)

  void AddMethod(std::vector<MethodDecl>& list, std::string selector, HostFunction fn,
                 std::string_view owner);
  uint32_t InstanceSizeOf(size_t class_index, std::vector<int>& state,
                          std::vector<uint32_t>& sizes) const;

  uint32_t base_;
  uint32_t limit_;
  std::vector<HostFunction> functions_;
  std::unordered_map<HostFunction, uint32_t> function_index_;
  std::vector<ClassDecl> classes_;
  std::map<std::string, size_t, std::less<>> class_index_;
  std::vector<CategoryDecl> categories_;
  std::vector<std::string> constant_strings_;
  std::vector<std::string> c_strings_;
  std::vector<InitDecl> initializers_;
  std::vector<DataDecl> data_;
  HostFunction main_ = nullptr;
};

class ImageBuilder::ClassBuilder {
 public:
  ClassBuilder& InstanceMethod(std::string selector, HostFunction fn);
  ClassBuilder& ClassMethod(std::string selector, HostFunction fn);
  // An instance variable at a byte offset of the object; its offset variable holds `offset`.
  ClassBuilder& Ivar(std::string name, uint32_t offset, uint32_t size = 4);
  // Without it the instance size is the largest of 4, the image superclass's size and the end
  // of every ivar.
  ClassBuilder& InstanceSize(uint32_t bytes);

 private:
  friend class ImageBuilder;
  ClassBuilder(ImageBuilder* builder, size_t index) : builder_(builder), index_(index) {}
  ImageBuilder* builder_;
  size_t index_;
};

class ImageBuilder::CategoryBuilder {
 public:
  CategoryBuilder& InstanceMethod(std::string selector, HostFunction fn);
  CategoryBuilder& ClassMethod(std::string selector, HostFunction fn);

 private:
  friend class ImageBuilder;
  CategoryBuilder(ImageBuilder* builder, size_t index) : builder_(builder), index_(index) {}
  ImageBuilder* builder_;
  size_t index_;
};

// Registers `image` into the process image (RegisterGlobal) and keeps it for the life of the
// process. Meant for a namespace-scope initialiser, before the program entry:
//   const guestkit::BuiltImage& kImage = guestkit::RegisterAtStartup(MakeImage());
const BuiltImage& RegisterAtStartup(BuiltImage image);

}  // namespace guestkit

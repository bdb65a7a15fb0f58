/*
 * Builds a small guest image on the host with ImageBuilder, registers it into a GuestImage, binds
 * that to reserved guest memory and loads it. It then reads the laid-out Objective-C metadata back
 * word by word. Each stored function address goes through DispatchGuestCall, and because every
 * host function returns its own mark, the result shows which function an address reaches. The
 * fixture needs Register, Bind and Load, in that order, before any read. Further tests cover
 * metaclass links for each kind of superclass, two images in one GuestImage, startup registration
 * into the process-wide image, and the ImageError text for malformed input.
 */
#include "runtime/guestkit/image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/guest_main.h"
#include "runtime/guestkit/guest_ptr.h"

namespace {

using armv7re::CpuState;
using guestkit::ClassRef;
using guestkit::GuestPtr;
using guestkit::ImageBuilder;
using guestkit::ImageError;

// Each host function answers with its own mark, so a dispatched entry shows which one ran.
template <uint32_t kMark>
uint64_t Mark(uint64_t, uint64_t, CpuState*) {
  // The mark goes in the low word, which Run recovers with Lo.
  return armv7re::Pack(kMark, 0);
}

// The fixture's builder lays out from kBase up to a limit of kBase + 0x10000.
constexpr uint32_t kBase = 0x00100000;
// Lies inside that range, but is placed explicitly rather than laid out, so the section checks
// skip it.
constexpr uint32_t kPlacedInit = kBase + 0x8000;
// Expected isa of each metaclass below whose class chain ends in an import.
constexpr uint32_t kNSObjectMeta = 0x0023B3E5;

// The image of the tests: a subclass declared before its superclass, which derives from the
// NSObject import; ivars; class methods including `load`; a category on an imported class; a
// constant string; two initialiser sections registered out of address order (the first lies
// higher); one function used both as a method and as an initialiser.
guestkit::BuiltImage MakeImage() {
  ImageBuilder b(kBase, kBase + 0x10000);
  // Registered before anything else, at a fixed address above the laid-out sections, so the second
  // initialiser section comes out at a lower address.
  b.AddInitializersAt(kPlacedInit, {&Mark<0x101>});
  // GkDerived names GkBase before GkBase is added; the reference is resolved at Build. _extra sits
  // at 12, where GkBase's InstanceSize(12) ends, and GkDerived's expected instance start and size
  // are 12 and 16.
  b.AddClass("GkDerived", ClassRef::Image("GkBase"))
      .Ivar("_extra", 12)
      .InstanceMethod("count", &Mark<0x201>)
      .InstanceMethod("extra", &Mark<0x202>);
  b.AddClass("GkBase", ClassRef::Import("NSObject"))
      .Ivar("_count", 4)
      .Ivar("_flag", 8, 1)
      .InstanceSize(12)
      .InstanceMethod("count", &Mark<0x301>)
      .InstanceMethod("setCount:", &Mark<0x302>)
      .ClassMethod("load", &Mark<0x303>)
      .ClassMethod("shared", &Mark<0x304>);
  b.AddCategory("GkExtras", ClassRef::Import("NSString"))
      .InstanceMethod("gk_reversed", &Mark<0x401>)
      .ClassMethod("gk_make", &Mark<0x402>);
  b.AddConstantString("AppController");
  // The nullptr stays as a zero word. Mark<0x301> is also GkBase's count method, so both uses
  // share one function-table entry and one address.
  b.AddInitializers({&Mark<0x102>, nullptr, &Mark<0x301>});
  // The main is kept on the BuiltImage, not in the function table, and Register does not install
  // it as the process main.
  b.SetMain(&Mark<0x999>);
  return b.Build();
}

struct MethodView {
  std::string name;
  uint32_t imp;
};
struct IvarView {
  std::string name;
  uint32_t offset_variable;
  uint32_t offset;
};
struct ClassView {
  // isa and superclass are the class's first two words; the remaining fields come from the
  // read-only record reached through the word at class + 16.
  uint32_t isa, superclass, ro, flags, instance_start, instance_size;
  std::string name;
  uint32_t method_entsize = 0, ivar_entsize = 0;
  std::vector<MethodView> methods;
  std::vector<IvarView> ivars;
};

class GuestkitImageTest : public testing::Test {
 protected:
  // Register hands the built sections and functions to image_, Bind ties image_ to the reserved
  // memory, and Load must succeed before any section is read.
  void SetUp() override {
    built_.Register(image_);
    ASSERT_TRUE(image_.Bind(memory_.base()));
    ASSERT_TRUE(image_.Load());
  }

  const uint8_t* mem() const { return memory_.base(); }
  uint32_t U32(uint32_t address) const { return emu2::LoadU32(mem(), address); }
  std::string Str(uint32_t address) const {
    return guestkit::ReadCString(mem(), GuestPtr<const char>(address));
  }
  // The mark of the host function that the entry dispatches to (0 on a miss).
  uint32_t Run(uint32_t entry) {
    CpuState cpu{};
    cpu.mem = memory_.base();
    // Looks the entry address up in image_'s function table and calls the host function found,
    // with zero arguments and a fresh CpuState.
    return armv7re::Lo(armv7re::DispatchGuestCall(&image_.functions(), 0, 0, &cpu, entry));
  }

  // Reads guest metadata the way the runtime's class registration does.
  std::vector<MethodView> Methods(uint32_t list, uint32_t* entsize) const {
    std::vector<MethodView> out;
    if (list == 0) return out;
    *entsize = U32(list);
    // An entsize below 13 is read as a 12-byte stride, and larger ones have their low two bits
    // cleared: 12 gives 12, 15 gives 12, 16 gives 16.
    const uint32_t stride = *entsize < 13 ? 12 : *entsize & ~3u;
    for (uint32_t i = 0; i < U32(list + 4); ++i) {
      const uint32_t e = list + 8 + i * stride;
      out.push_back({Str(U32(e)), U32(e + 8)});
    }
    return out;
  }
  ClassView ReadClass(uint32_t address) const {
    // The low two bits of the word at class + 16 are cleared to reach the ro record. That record
    // holds flags at +0, instance start +4, instance size +8, name pointer +16, method list +20
    // and ivar list +28.
    ClassView c{U32(address), U32(address + 4), U32(address + 16) & ~3u, 0, 0, 0, {}, 0, 0, {}, {}};
    c.flags = U32(c.ro);
    c.instance_start = U32(c.ro + 4);
    c.instance_size = U32(c.ro + 8);
    c.name = Str(U32(c.ro + 16));
    c.methods = Methods(U32(c.ro + 20), &c.method_entsize);
    // The ivar list has the same header, with entries of at least 20 bytes. The first word is the
    // offset variable's address, the second the name pointer, and the offset itself is read
    // through that variable, or is 0 when the pointer is 0.
    if (const uint32_t list = U32(c.ro + 28)) {
      c.ivar_entsize = U32(list);
      const uint32_t stride = c.ivar_entsize < 21 ? 20 : c.ivar_entsize;
      for (uint32_t i = 0; i < U32(list + 4); ++i) {
        const uint32_t e = list + 8 + i * stride;
        c.ivars.push_back({Str(U32(e + 4)), U32(e), U32(e) ? U32(U32(e)) : 0});
      }
    }
    return c;
  }
  // Gathers every whole 4-byte word of each __DATA section with that name, in registration order.
  // A name registered twice, such as __mod_init_func, yields both sections' words back to back,
  // and a trailing partial word is dropped.
  std::vector<uint32_t> Words(const char* section) const {
    std::vector<uint32_t> out;
    for (const armv7re::GuestSection& s : image_.sections())
      if (s.segment == "__DATA" && s.section == section)
        for (uint32_t at = s.address; at + 4 <= s.address + s.length; at += 4)
          out.push_back(U32(at));
    return out;
  }
  // Methods as {name, mark of the dispatched IMP}.
  std::vector<std::pair<std::string, uint32_t>> Dispatched(const std::vector<MethodView>& methods) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const MethodView& m : methods) {
      EXPECT_EQ(m.imp & 1, 1u) << m.name << ": IMPs carry the Thumb bit";
      out.emplace_back(m.name, Run(m.imp));
    }
    return out;
  }

  emu2::GuestMemoryReservation memory_;
  armv7re::GuestImage image_;
  // Built in the fixture constructor, so each test gets a fresh image that SetUp then registers.
  guestkit::BuiltImage built_ = MakeImage();
};

using Named = std::vector<std::pair<std::string, uint32_t>>;

TEST_F(GuestkitImageTest, RegistersOneRecordPerKindAndInitialisersInDeclarationOrder) {
  const std::vector<armv7re::GuestSection> sections = image_.sections();
  std::vector<std::string> names;
  for (const auto& s : sections) names.push_back(s.segment + "," + s.section);
  // __mod_init_func appears twice because each initialiser call registers its own section, with
  // the placed one first.
  const std::vector<std::string> expected = {
      "__TEXT,__objc_methname",  "__TEXT,__objc_classname", "__TEXT,__cstring",
      "__DATA,__mod_init_func",  "__DATA,__mod_init_func",  "__DATA,__objc_classlist",
      "__DATA,__objc_nlclslist", "__DATA,__objc_catlist",   "__DATA,__objc_const",
      "__DATA,__cfstring",       "__DATA,__objc_ivar",      "__DATA,__objc_data"};
  EXPECT_EQ(names, expected);

  EXPECT_EQ(sections[3].address, kPlacedInit);
  // The placed section holds one word; the laid-out one holds three, counting the null.
  EXPECT_EQ(sections[3].length, 4u);
  EXPECT_LT(sections[4].address, sections[3].address) << "registered out of address order";
  EXPECT_EQ(sections[4].length, 12u);
  // Every laid-out section must fall within begin and end and be 4-byte aligned.
  for (const auto& s : sections) {
    if (s.address == kPlacedInit) continue;
    EXPECT_GE(s.address, built_.begin()) << s.section;
    EXPECT_LE(s.address + s.length, built_.end()) << s.section;
    EXPECT_EQ(s.address % 4, 0u) << s.section;
  }
  // Consecutive laid-out sections rise in registration order without overlapping; any pair that
  // touches the placed section is skipped.
  for (size_t i = 1; i < sections.size(); ++i) {
    if (sections[i].address == kPlacedInit || sections[i - 1].address == kPlacedInit) continue;
    EXPECT_LE(sections[i - 1].address + sections[i - 1].length, sections[i].address)
        << "laid out in registration order without overlap";
  }

  // Ten distinct host functions (one used twice); main is not in the function table.
  EXPECT_EQ(image_.functions().size(), 10u);
  // The ten are marks 0x101, 0x102, 0x201, 0x202, 0x301 to 0x304, 0x401 and 0x402; 0x301 is
  // counted once, and 0x999 is the main.
  EXPECT_EQ(built_.functions().size(), 10u);
  EXPECT_EQ(built_.main(), &Mark<0x999>);
  EXPECT_EQ(armv7re::GuestMain(), nullptr) << "a private image leaves the process main alone";
}

TEST_F(GuestkitImageTest, ClassesReadBackAsTheRuntimeReadsThem) {
  const uint32_t base_class = built_.ClassAddress("GkBase");
  const uint32_t derived_class = built_.ClassAddress("GkDerived");
  // The class list follows AddClass order, so GkDerived comes first.
  EXPECT_EQ(Words("__objc_classlist"), (std::vector<uint32_t>{derived_class, base_class}));
  EXPECT_EQ(Words("__objc_nlclslist"), (std::vector<uint32_t>{base_class}))
      << "only GkBase has load";

  struct Expected {
    uint32_t address, isa, superclass, flags, instance_start, instance_size;
    std::string name;
    Named methods;
    std::vector<std::pair<std::string, uint32_t>> ivars;  // name, offset
  };
  const uint32_t base_meta = built_.MetaclassAddress("GkBase");
  const uint32_t derived_meta = built_.MetaclassAddress("GkDerived");
  // Class records carry ro flags 0 and metaclass records carry 1. GkDerived starts at 12, where
  // GkBase ends. Both metaclasses have instance start and size 20. GkBase's metaclass points at
  // kNSObjectMeta for both isa and superclass, while GkDerived's metaclass derives from GkBase's.
  const Expected cases[] = {
      {base_class,
       base_meta,
       armv7re::ClassImportAddress("NSObject"),
       0,
       4,
       12,
       "GkBase",
       {{"count", 0x301}, {"setCount:", 0x302}},
       {{"_count", 4}, {"_flag", 8}}},
      {derived_class,
       derived_meta,
       base_class,
       0,
       12,
       16,
       "GkDerived",
       {{"count", 0x201}, {"extra", 0x202}},
       {{"_extra", 12}}},
      {base_meta,
       kNSObjectMeta,
       kNSObjectMeta,
       1,
       20,
       20,
       "GkBase",
       {{"load", 0x303}, {"shared", 0x304}},
       {}},
      {derived_meta, kNSObjectMeta, base_meta, 1, 20, 20, "GkDerived", {}, {}},
  };
  // Pins the import address that GkBase's expected superclass depends on.
  EXPECT_EQ(armv7re::ClassImportAddress("NSObject"), 0x0023B315u);
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name + (e.flags ? " metaclass" : " class"));
    const ClassView c = ReadClass(e.address);
    EXPECT_EQ(c.isa, e.isa);
    EXPECT_EQ(c.superclass, e.superclass);
    EXPECT_EQ(c.flags, e.flags);
    EXPECT_EQ(c.instance_start, e.instance_start);
    EXPECT_EQ(c.instance_size, e.instance_size);
    EXPECT_EQ(c.name, e.name);
    // Methods leaves entsize untouched on a null list pointer, so a class without methods reads 0.
    EXPECT_EQ(c.method_entsize, e.methods.empty() ? 0u : 12u);
    // Dispatching each IMP confirms the entry reaches the host function it was built with.
    EXPECT_EQ(Dispatched(c.methods), e.methods);
    EXPECT_EQ(c.ivar_entsize, e.ivars.empty() ? 0u : 20u);
    ASSERT_EQ(c.ivars.size(), e.ivars.size());
    for (size_t i = 0; i < e.ivars.size(); ++i) {
      EXPECT_EQ(c.ivars[i].name, e.ivars[i].first);
      EXPECT_EQ(c.ivars[i].offset, e.ivars[i].second);
      EXPECT_EQ(c.ivars[i].offset_variable, built_.IvarOffsetAddress(e.name, e.ivars[i].first));
    }
    EXPECT_EQ(U32(e.address + 8), 0u) << "cache";
    EXPECT_EQ(U32(e.address + 12), 0u) << "vtable";
  }
  // Selector names are stored once: both "count" methods point at the same string.
  EXPECT_EQ(U32(U32(ReadClass(base_class).ro + 20) + 8), built_.SelectorAddress("count"));
  EXPECT_EQ(U32(U32(ReadClass(derived_class).ro + 20) + 8), built_.SelectorAddress("count"));
}

TEST_F(GuestkitImageTest, CategoryConstantStringAndInitialisersReadBack) {
  const std::vector<uint32_t> categories = Words("__objc_catlist");
  ASSERT_EQ(categories.size(), 1u);
  const uint32_t cat = categories[0];
  EXPECT_EQ(cat, built_.CategoryAddress("NSString", "GkExtras"));
  // Category layout: name pointer at +0, class at +4, instance methods at +8, class methods at
  // +12, then two words that are zero here.
  EXPECT_EQ(Str(U32(cat)), "GkExtras");
  EXPECT_EQ(U32(cat + 4), armv7re::ClassImportAddress("NSString"));
  EXPECT_EQ(U32(cat + 4) & 1, 1u) << "a category names an imported class by its import slot";
  uint32_t entsize = 0;
  EXPECT_EQ(Dispatched(Methods(U32(cat + 8), &entsize)), (Named{{"gk_reversed", 0x401}}));
  EXPECT_EQ(Dispatched(Methods(U32(cat + 12), &entsize)), (Named{{"gk_make", 0x402}}));
  EXPECT_EQ(U32(cat + 16), 0u);
  EXPECT_EQ(U32(cat + 20), 0u);

  const uint32_t s = built_.ConstantStringAddress("AppController");
  // The word at +8 points at the text and the word at +12 holds its length, 13 for AppController.
  EXPECT_EQ(U32(s), armv7re::kConstantStringClassImport);
  EXPECT_EQ(U32(s + 4), 0x7C8u);
  EXPECT_EQ(U32(s + 12), 13u);
  // Reads 14 bytes, so the NUL after the 13 characters is checked too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem() + U32(s + 8)), 14),
            std::string("AppController\0", 14));
  EXPECT_EQ(guestkit::ReadStringObject(mem(), GuestPtr<const void>(s)), "AppController");

  // Both initialiser sections, in registration order; a null entry is a 0 word.
  const std::vector<uint32_t> words = Words("__mod_init_func");
  // One word comes from the placed section and three from the other: 0x101, then 0x102, 0 and
  // 0x301.
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[2], 0u);
  std::vector<uint32_t> marks;
  for (uint32_t w : words)
    if (w != 0) marks.push_back(Run(w));
  EXPECT_EQ(marks, (std::vector<uint32_t>{0x101, 0x102, 0x301}));
  // The last initialiser and GkBase's count IMP are the same address, because Mark<0x301> is
  // entered once.
  EXPECT_EQ(words[3], ReadClass(built_.ClassAddress("GkBase")).methods[0].imp)
      << "one entry per host function";
  // Initialiser sections are indexed in registration order, so index 0 is the placed one.
  EXPECT_EQ(built_.InitializersAddress(0), kPlacedInit);
}

// The metaclass links for each kind of superclass.
TEST(GuestkitMetaclass, ChainFollowsWhatTheCompilerEmits) {
  ImageBuilder b(0x00200000);
  b.AddClass("Root", ClassRef::None()).ClassMethod("make", &Mark<1>);
  b.AddClass("Leaf", ClassRef::Image("Root"));
  b.AddClass("View", ClassRef::Import("UIView"));           // has a metaclass import
  b.AddClass("Text", ClassRef::Import("NSMutableString"));  // has none
  const guestkit::BuiltImage built = b.Build();
  emu2::GuestMemoryReservation memory;
  armv7re::GuestImage image;
  built.Register(image);
  image.Bind(memory.base());
  image.Load();
  auto word = [&](uint32_t a) { return emu2::LoadU32(memory.base(), a); };

  struct Case {
    const char* name;
    uint32_t superclass, meta_isa, meta_super, ro_flags, meta_ro_flags;
  };
  const uint32_t root = built.ClassAddress("Root"), root_meta = built.MetaclassAddress("Root");
  // Root has no superclass, so its metaclass is its own isa and derives from Root's class, and its
  // ro flags are 2 and 3 rather than 0 and 1. View's import has a metaclass import, which becomes
  // its metaclass superclass. Text's import has none, so kNSObjectMeta is used.
  const Case cases[] = {
      {"Root", 0, root_meta, root, 2, 3},
      {"Leaf", root, root_meta, root_meta, 0, 1},
      {"View", 0x0023B3BD, kNSObjectMeta, 0x0023B3F9, 0, 1},
      {"Text", armv7re::ClassImportAddress("NSMutableString"), kNSObjectMeta, kNSObjectMeta, 0, 1},
  };
  EXPECT_EQ(armv7re::ClassImportAddress("UIView"), 0x0023B3BDu);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t cls = built.ClassAddress(c.name), meta = built.MetaclassAddress(c.name);
    EXPECT_EQ(word(cls), meta);
    EXPECT_EQ(word(cls + 4), c.superclass);
    EXPECT_EQ(word(meta), c.meta_isa);
    EXPECT_EQ(word(meta + 4), c.meta_super);
    EXPECT_EQ(word(word(cls + 16)), c.ro_flags);
    EXPECT_EQ(word(word(meta + 16)), c.meta_ro_flags);
  }
  EXPECT_EQ(word(word(built.ClassAddress("Leaf") + 16) + 20), 0u) << "no methods: list pointer 0";
  EXPECT_EQ(word(word(built.ClassAddress("Leaf") + 16) + 8), 4u) << "default instance size";
}

TEST(GuestkitImages, SeveralImagesCoexistInOneGuestImage) {
  // Adjacent ranges; each built image must end before the next begins.
  ImageBuilder a(0x00100000, 0x00110000), b(0x00110000, 0x00120000);
  a.AddClass("A", ClassRef::Import("NSObject")).InstanceMethod("run", &Mark<0xA>);
  a.AddData("table", {1, 2, 3, 4, 5});
  b.AddClass("B", ClassRef::Import("NSObject")).InstanceMethod("run", &Mark<0xB>);
  // Places bytes at a fixed address outside the builder's range, in the named segment and section.
  b.AddDataAt(0x00300000, {9, 8, 7}, "__DATA", "__const");
  const guestkit::BuiltImage built_a = a.Build(), built_b = b.Build();
  EXPECT_LE(built_a.end(), built_b.begin());

  emu2::GuestMemoryReservation memory;
  armv7re::GuestImage image;
  built_a.Register(image);
  built_b.Register(image);
  image.Bind(memory.base());
  image.Load();
  CpuState cpu{};
  for (const auto& [built, name, mark] :
       {std::tuple{&built_a, "A", 0xAu}, std::tuple{&built_b, "B", 0xBu}}) {
    const uint32_t ro = emu2::LoadU32(memory.base(), built->ClassAddress(name) + 16);
    // The IMP of the first method sits at list + 16: the 8-byte header, then the entry's third
    // word.
    const uint32_t imp = emu2::LoadU32(memory.base(), emu2::LoadU32(memory.base(), ro + 20) + 16);
    EXPECT_EQ(armv7re::Lo(armv7re::DispatchGuestCall(&image.functions(), 0, 0, &cpu, imp)), mark)
        << name;
  }
  // DataAddress finds laid-out data by the name given to AddData.
  const uint8_t* table = memory.base() + built_a.DataAddress("table");
  EXPECT_EQ(std::vector<uint8_t>(table, table + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  const uint8_t* placed = memory.base() + 0x00300000;
  EXPECT_EQ(std::vector<uint8_t>(placed, placed + 3), (std::vector<uint8_t>{9, 8, 7}));
}

// Runs in a child process: the process image and the guest's main are process-wide.
TEST(GuestkitStartupDeathTest, RegisterAtStartupHandsTheImageToTheProcessImage) {
  // The child exits with 0 only when three things hold: the global section count grew by exactly
  // this image's sections, the function table maps the entry to Mark<7>, and the guest main became
  // Mark<0x999>.
  EXPECT_EXIT(
      {
        armv7re::GuestImage& global = armv7re::GuestImage::Global();
        const size_t before = global.section_count();
        ImageBuilder b(0x00180000, 0x00190000);
        b.AddClass("Started", ClassRef::Import("NSObject")).InstanceMethod("go", &Mark<7>);
        b.SetMain(&Mark<0x999>);
        const guestkit::BuiltImage& kept = guestkit::RegisterAtStartup(b.Build());
        const uint32_t entry = kept.FunctionAddress(&Mark<7>);
        const bool ok = global.section_count() == before + kept.sections().size() &&
                        global.functions().Find(entry) == &Mark<7> &&
                        armv7re::GuestMain() == &Mark<0x999>;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GuestkitErrors, MistakesAreReportedNotLaidOut) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  // Some mistakes throw at once, in a constructor or an Add call; others throw only at Build, once
  // every name can be resolved.
  const Case cases[] = {
      {"unknown import", [] { ClassRef::Import("NSWidget"); }, "imports no class 'NSWidget'"},
      {"base in the null page", [] { ImageBuilder b(0x8000); }, "bad image range"},
      {"class twice",
       [] {
         ImageBuilder b;
         b.AddClass("A", ClassRef::None());
         b.AddClass("A", ClassRef::None());
       },
       "defined twice"},
      {"selector twice",
       [] {
         ImageBuilder b;
         b.AddClass("A", ClassRef::None())
             .InstanceMethod("x", &Mark<1>)
             .InstanceMethod("x", &Mark<2>);
       },
       "-[A]: method 'x' is defined twice"},
      {"null method",
       [] {
         ImageBuilder b;
         b.AddClass("A", ClassRef::None()).ClassMethod("x", nullptr);
       },
       "null host function"},
      {"category on nothing",
       [] {
         ImageBuilder b;
         b.AddCategory("C", ClassRef::None());
       },
       "names no class"},
      {"missing superclass",
       [] {
         ImageBuilder b;
         // An unresolved superclass is only detected at Build.
         b.AddClass("A", ClassRef::Image("Missing"));
         b.Build();
       },
       "derives from 'Missing'"},
      {"superclass cycle",
       [] {
         ImageBuilder b;
         b.AddClass("A", ClassRef::Image("B"));
         b.AddClass("B", ClassRef::Image("A"));
         b.Build();
       },
       "its own superclass"},
      {"category on a missing class",
       [] {
         ImageBuilder b;
         b.AddCategory("C", ClassRef::Image("Missing"));
         b.Build();
       },
       "extends a class the image lacks"},
      {"ivar past the instance size",
       [] {
         ImageBuilder b;
         // _x at offset 8 with size 4 ends at 12, past the instance size of 8.
         b.AddClass("A", ClassRef::None()).Ivar("_x", 8, 4).InstanceSize(8);
         b.Build();
       },
       "instance size 8"},
      {"instance size below the superclass",
       [] {
         ImageBuilder b;
         b.AddClass("A", ClassRef::None()).InstanceSize(32);
         // 16 is below the superclass's instance size of 32.
         b.AddClass("B", ClassRef::Image("A")).InstanceSize(16);
         b.Build();
       },
       "instance size 16"},
      {"layout past the limit",
       [] {
         // A 0x40-byte range is too small for the metadata of one class.
         ImageBuilder b(0x00100000, 0x00100040);
         b.AddClass("A", ClassRef::None());
         b.Build();
       },
       "past its limit"},
      {"initialisers placed inside the layout",
       [] {
         ImageBuilder b(0x00100000);
         b.AddFunction(&Mark<1>);
         b.AddFunction(&Mark<2>);
         // 0x00100004 lies within what the builder lays out from 0x00100000.
         b.AddInitializersAt(0x00100004, {&Mark<3>});
         b.Build();
       },
       "overlaps"},
      {"placed data overlapping placed data",
       [] {
         ImageBuilder b(0x00100000);
         b.AddDataAt(0x00300000, std::vector<uint8_t>(8));
         // The first block covers 0x00300000 through 0x00300007, so its last byte collides.
         b.AddDataAt(0x00300007, std::vector<uint8_t>(1));
         b.Build();
       },
       "overlaps"},
      {"placed data past guest memory",
       [] {
         ImageBuilder b(0x00100000);
         // Eight bytes from 0xFFFFFFFC need four bytes past the top of the 32-bit space.
         b.AddDataAt(0xFFFFFFFC, std::vector<uint8_t>(8));
         b.Build();
       },
       "runs past guest memory"},
      {"unknown lookup",
       [] {
         ImageBuilder b;
         b.Build().ClassAddress("Nope");
       },
       "no class 'Nope'"},
  };
  // Each case must throw an ImageError whose message contains the expected text. Returning
  // normally counts as a failure, and any other exception type propagates out of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.make();
      ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace

// Class records read from a synthetic guest image, emulated classes made on demand, the alias
// map and the generation counter.
#include "runtime/core/abi/objc/objc_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic_guest.h"

namespace objc_test {

using namespace test_support;  // the synthetic guest and its helpers
namespace {

using emu2::ClassRecord;
using emu2::MethodRecord;
using emu2::ObjcLoadContext;
using emu2::ObjcLoadRegion;
using guestkit::ClassRef;
using guestkit::ImageBuilder;

std::vector<std::string> Names(const std::vector<MethodRecord>& methods) {
  std::vector<std::string> out;
  for (const MethodRecord& m : methods) out.push_back(m.name);
  return out;
}

// GkView derives from the UIView import, GkButton from GkView; GkButton has `load` (so it is
// listed in "__objc_nlclslist" too); two categories extend the imported NSString, one GkView.
guestkit::BuiltImage MakeRuntimeImage() {
  ImageBuilder b;
  b.AddClass("GkView", ClassRef::Import("UIView"))
      .Ivar("_tag", 4)
      .Ivar("_scale", 8)
      .InstanceSize(16)
      .InstanceMethod("draw", &GuestMark<0x11>)
      .InstanceMethod("shared", &GuestMark<0x12>)
      .ClassMethod("make", &GuestMark<0x13>);
  b.AddClass("GkButton", ClassRef::Image("GkView"))
      .InstanceMethod("press", &GuestMark<0x21>)
      .ClassMethod("load", &GuestMark<0x22>);
  b.AddCategory("First", ClassRef::Import("NSString"))
      .InstanceMethod("gk_twice", &GuestMark<0x31>)
      .ClassMethod("gk_make", &GuestMark<0x32>);
  b.AddCategory("Second", ClassRef::Import("NSString"))
      .InstanceMethod("gk_twice", &GuestMark<0x41>);
  b.AddCategory("Extras", ClassRef::Image("GkView"))
      .InstanceMethod("shared", &GuestMark<0x51>)
      .InstanceMethod("extra", &GuestMark<0x52>)
      .ClassMethod("make", &GuestMark<0x53>)
      .ClassMethod("make2", &GuestMark<0x54>);
  return b.Build();
}

class ObjcClassRecordsTest : public testing::Test {
 protected:
  void SetUp() override { guest_.Boot(MakeRuntimeImage()); }

  const ClassRecord& Record(u32 address) {
    const ClassRecord* r = guest_.runtime().FindClassRecord(address);
    EXPECT_NE(r, nullptr) << std::hex << address;
    static const ClassRecord kNone;
    return r ? *r : kNone;
  }
  u32 Imp(std::string_view class_name, std::string_view selector, bool meta = false) {
    const u32 cls = meta ? guest_.image().MetaclassAddress(class_name) : guest_.Class(class_name);
    const auto& index = Record(cls).method_index;
    auto it = index.find(std::string(selector));
    return it == index.end() ? 0 : it->second;
  }
  u32 Fn(armv7re::HostFunction fn) { return guest_.image().FunctionAddress(fn); }

  Guest guest_;
};

TEST_F(ObjcClassRecordsTest, GuestClassesAreRecordedFromTheirMetadata) {
  const ClassRecord& view = Record(guest_.Class("GkView"));
  EXPECT_EQ(view.name, "GkView");
  EXPECT_FALSE(view.meta);
  EXPECT_EQ(view.instance_size, 16u);
  EXPECT_EQ(view.isa, guest_.image().MetaclassAddress("GkView"));
  // The superclass is kept as stored: the import slot, bit 0 set.
  EXPECT_EQ(view.superclass, armv7re::ClassImportAddress("UIView"));
  EXPECT_EQ(Names(view.methods), (std::vector<std::string>{"draw", "shared"}));
  EXPECT_EQ(view.methods[0].imp, Fn(&GuestMark<0x11>));
  EXPECT_EQ(view.methods[0].selector, guest_.image().SelectorAddress("draw"));
  ASSERT_EQ(view.ivars.size(), 2u);
  EXPECT_EQ(view.ivars[1].name, "_scale");
  EXPECT_EQ(view.ivars[1].offset, 8u);
  EXPECT_EQ(view.ivars[1].offset_address, guest_.image().IvarOffsetAddress("GkView", "_scale"));

  const ClassRecord& meta = Record(view.isa);
  EXPECT_TRUE(meta.meta);
  EXPECT_EQ(meta.name, "GkView");
  EXPECT_EQ(Names(meta.methods), (std::vector<std::string>{"make"}));

  // Guest classes are entered by name, guest metaclasses are not.
  EXPECT_EQ(guest_.runtime().FindClassByName("GkButton"), guest_.Class("GkButton"));
  EXPECT_EQ(guest_.runtime().FindClassByName("meta:GkButton"), std::nullopt);
  EXPECT_TRUE(guest_.runtime().registered());
}

TEST_F(ObjcClassRecordsTest, ImportAddressesNamedByGuestClassesGetPlaceholderRecords) {
  const u32 slot = armv7re::ClassImportAddress("UIView");
  const ClassRecord& placeholder = Record(slot);
  EXPECT_EQ(placeholder.isa, 0u);
  EXPECT_EQ(placeholder.superclass, 0u);
  EXPECT_TRUE(placeholder.methods.empty());
  EXPECT_EQ(guest_.runtime().ClassName(slot), "");
  // The metaclass chain names the NSObject metaclass import, which gets one too.
  EXPECT_NE(guest_.runtime().FindClassRecord(armv7re::MetaclassImportAddress("NSObject")), nullptr);
  // An address nobody names has no record.
  EXPECT_EQ(guest_.runtime().ClassName(armv7re::ClassImportAddress("UIWebView")), std::nullopt);
}

TEST_F(ObjcClassRecordsTest, CategoriesLandOnEmulatedClassesThroughTheAliasMap) {
  const u32 string_class = guest_.runtime().FindClassByName("NSString").value();
  const ClassRecord& cls = Record(string_class);
  EXPECT_EQ(Names(cls.category_methods), (std::vector<std::string>{"gk_twice", "gk_twice"}));
  // Among categories the first attached wins.
  EXPECT_EQ(cls.method_index.at("gk_twice"), Fn(&GuestMark<0x31>));
  // Class methods go to the emulated metaclass.
  const ClassRecord& meta = Record(cls.isa);
  EXPECT_EQ(meta.method_index.at("gk_make"), Fn(&GuestMark<0x32>));
}

TEST_F(ObjcClassRecordsTest, AClassMethodBeatsACategoryMethodOfTheSameName) {
  EXPECT_EQ(Imp("GkView", "shared"), Fn(&GuestMark<0x12>));
  EXPECT_EQ(Imp("GkView", "extra"), Fn(&GuestMark<0x52>));
  EXPECT_EQ(Imp("GkView", "make", true), Fn(&GuestMark<0x13>));
  EXPECT_EQ(Imp("GkView", "make2", true), Fn(&GuestMark<0x54>));
  EXPECT_EQ(Names(Record(guest_.Class("GkView")).category_methods),
            (std::vector<std::string>{"shared", "extra"}));
}

TEST_F(ObjcClassRecordsTest, AClassListedTwiceGetsOneRecord) {
  // GkButton is in "__objc_classlist" and again in "__objc_nlclslist".
  size_t button_records = 0;
  for (const ClassRecord* r : guest_.runtime().ClassRecords())
    if (r->name == "GkButton") ++button_records;
  EXPECT_EQ(button_records, 2u);  // the class and its metaclass
  EXPECT_EQ(guest_.runtime().LoadMethods(),
            (std::vector<std::pair<u32, u32>>{{guest_.Class("GkButton"), Fn(&GuestMark<0x22>)}}));
}

TEST(ObjcClassRecords, ListStridesFollowTheEntsizeWords) {
  // A hand-made class whose method lists say entsize 12 and 15 (both stride 12, the low bits
  // of 15 being flags) and whose ivar list says 24; a method without a name pointer is kept
  // under the empty name. The class is listed twice in one section and again in another.
  Guest guest;
  constexpr u32 kClass = kScratch, kMeta = kScratch + 0x20, kRo = kScratch + 0x40,
                kMetaRo = kScratch + 0x80, kMethods = kScratch + 0x100,
                kMetaMethods = kScratch + 0x180, kIvars = kScratch + 0x200,
                kOffsets = kScratch + 0x280, kStrings = kScratch + 0x300, kList = kScratch + 0x400,
                kList2 = kScratch + 0x410;
  guest.Text(kStrings, "Hand");
  guest.Text(kStrings + 8, "one");
  guest.Text(kStrings + 16, "two");
  guest.Text(kStrings + 24, "_a");
  guest.Text(kStrings + 32, "_b");
  guest.Words(kClass, {kMeta, 0, 0, 0, kRo | 1});  // low bits of data are flags
  guest.Words(kMeta, {kMeta, kClass, 0, 0, kMetaRo});
  guest.Words(kRo, {0, 0, 24, 0, kStrings, kMethods, 0, kIvars});
  guest.Words(kMetaRo, {1, 0, 20, 0, kStrings, kMetaMethods, 0, 0});
  guest.Words(kMethods, {12, 2, kStrings + 8, 0, 0x1001, kStrings + 16, 0, 0x1003});
  guest.Words(kMetaMethods, {15, 2, 0, 0, 0x2001, kStrings + 8, 0, 0x2003});
  guest.Words(kIvars, {24, 2, kOffsets, kStrings + 24, 0, 0, 0, 0, kOffsets + 4, kStrings + 32});
  guest.Words(kOffsets, {4, 12});
  guest.Words(kList, {kClass, 0, kClass});
  guest.Words(kList2, {kClass});

  ObjcLoadContext context;
  context.sections = {{"__DATA", "__objc_classlist", kList, 12},
                      {"__TEXT", "__objc_classlist", kList2, 4},  // wrong segment: not read
                      {"__DATA", "__objc_nlclslist", kList2, 4}};
  context.regions = {ObjcLoadRegion{0, 0xFFFFF000}};
  guest.runtime().RegisterImageClasses(context);

  const ClassRecord* cls = guest.runtime().FindClassRecord(kClass);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->ro, kRo);
  EXPECT_EQ(cls->instance_size, 24u);
  ASSERT_EQ(cls->methods.size(), 2u);
  EXPECT_EQ(cls->methods[1].name, "two");
  EXPECT_EQ(cls->methods[1].imp, 0x1003u);
  ASSERT_EQ(cls->ivars.size(), 2u);
  EXPECT_EQ(cls->ivars[1].name, "_b");
  EXPECT_EQ(cls->ivars[1].offset, 12u);

  const ClassRecord* meta = guest.runtime().FindClassRecord(kMeta);
  ASSERT_NE(meta, nullptr);
  EXPECT_TRUE(meta->meta);
  ASSERT_EQ(meta->methods.size(), 2u);
  EXPECT_EQ(meta->methods[0].name, "");
  EXPECT_EQ(meta->methods[1].name, "one");
  EXPECT_EQ(meta->methods[1].imp, 0x2003u);
  EXPECT_EQ(meta->method_index.at(""), 0x2001u);

  EXPECT_EQ(guest.runtime().ClassRecords().size(), 2u);
}

TEST(ObjcClassRecords, PointersOutsideTheLoadContextAreNotFollowed) {
  Guest guest;
  constexpr u32 kClass = kScratch, kRo = kScratch + 0x40, kName = kScratch + 0x100,
                kList = kScratch + 0x200, kOutside = 0xFFFFF800;
  guest.Text(kName, "Edge");
  guest.Words(kClass, {kOutside, kOutside, 0, 0, kRo});
  guest.Words(kRo, {0, 0, 8, 0, kName, kOutside, 0, kOutside});
  guest.Words(kList, {kClass, kOutside});

  ObjcLoadContext context;
  context.sections = {{"__DATA", "__objc_classlist", kList, 8},
                      {"__DATA", "__objc_catlist", kList + 4, 4}};
  context.regions = {ObjcLoadRegion{0, 0xFFFFF000}};
  guest.runtime().RegisterImageClasses(context);

  const ClassRecord* cls = guest.runtime().FindClassRecord(kClass);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->name, "Edge");
  EXPECT_TRUE(cls->methods.empty());
  EXPECT_TRUE(cls->ivars.empty());
  EXPECT_EQ(guest.runtime().FindClassRecord(kOutside), nullptr);
  EXPECT_EQ(guest.runtime().ClassRecords().size(), 1u);
}

// A list whose header sits in the last bytes of memory has no room for entries: its count
// word wraps to address 0, but no entry is read from the bottom of memory.
TEST(ObjcClassRecords, AListAtTheTopOfMemoryHasNoEntries) {
  Guest guest;
  constexpr u32 kList = 0xFFFFFFFC;
  guest.Words(kList, {12});
  guest.Words(0, {3, 0, 0, 0x1001});  // the wrapped count word, then what entry 0 would be
  ObjcLoadContext context;
  context.regions = {ObjcLoadRegion{0xFFFFF000, 0x1000}};
  guest.runtime().RegisterImageClasses(context);
  EXPECT_TRUE(guest.runtime().ReadMethodList(kList).empty());
  EXPECT_TRUE(guest.runtime().ReadIvarList(kList).empty());
}

// Malformed metadata (found by fuzzing): a count word of 0xFFFFFFFF made registration read
// hundreds of millions of entries, and classes sharing one such list multiplied that. A list
// yields at most 16,384 entries, one registration at most 65,536, and a name at most 512 bytes.
TEST(ObjcClassRecords, ListCountsAndNamesFromTheGuestAreBounded) {
  Guest guest;
  constexpr u32 kList = kScratch, kName = kScratch + 0x100, kClasses = kScratch + 0x1000,
                kRo = kScratch + 0x2000, kClassList = kScratch + 0x3000;
  constexpr u32 kClassCount = 8;
  guest.Words(kList, {12, 0xFFFFFFFF, kName, 0, 0x1001});
  const std::string long_name(3000, 'n');
  guest.Text(kName, long_name);
  guest.Words(kRo, {0, 0, 8, 0, kName, kList, 0, 0});
  for (u32 i = 0; i < kClassCount; ++i) {
    guest.Words(kClasses + 20 * i, {0, 0, 0, 0, kRo});
    guest.Words(kClassList + 4 * i, {kClasses + 20 * i});
  }
  ObjcLoadContext context;
  context.sections = {{"__DATA", "__objc_classlist", kClassList, 4 * kClassCount}};
  context.regions = {ObjcLoadRegion{0, 0xFFFFF000}};
  testing::internal::CaptureStderr();
  guest.runtime().RegisterImageClasses(context);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[emu2] objc: the list at 0x00400000 claims 4294967295 entries; 16384 read"),
            std::string::npos)
      << log.substr(0, 300);

  size_t entries = 0;
  for (u32 i = 0; i < kClassCount; ++i) {
    const ClassRecord* cls = guest.runtime().FindClassRecord(kClasses + 20 * i);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name.size(), 512u);
    entries += cls->methods.size();
  }
  EXPECT_EQ(entries, 0x10000u);  // four lists' worth, then nothing
  const ClassRecord* first = guest.runtime().FindClassRecord(kClasses);
  EXPECT_EQ(first->methods[0].name, long_name.substr(0, 512));
  EXPECT_EQ(first->methods[0].imp, 0x1001u);
  EXPECT_EQ(guest.runtime().ReadMethodList(kList).size(), 0x4000u);
}

TEST(ObjcEmulatedClasses, GetOrCreateClassMakesFourObjectsInOrder) {
  Guest guest;
  emu2::ObjcRuntime& rt = guest.runtime();
  const uint64_t generation = rt.generation();
  const u32 c = rt.GetOrCreateClass("Widget");
  const u32 m = rt.FindClassByName("meta:Widget").value();
  const u32 root_meta = rt.FindClassByName("meta:NSObject").value();
  const u32 root = rt.FindClassByName("NSObject").value();
  // Allocated in this order from an empty heap: ascending addresses.
  EXPECT_LT(c, m);
  EXPECT_LT(m, root_meta);
  EXPECT_LT(root_meta, root);
  EXPECT_EQ(rt.generation(), generation + 4);

  auto words = [&](u32 a) {
    return std::vector<u32>{emu2::LoadU32(guest.mem(), a), emu2::LoadU32(guest.mem(), a + 4),
                            emu2::LoadU32(guest.mem(), a + 8), emu2::LoadU32(guest.mem(), a + 12),
                            emu2::LoadU32(guest.mem(), a + 16)};
  };
  EXPECT_EQ(words(c), (std::vector<u32>{m, root, 0, 0, 0}));
  EXPECT_EQ(words(m), (std::vector<u32>{root_meta, root_meta, 0, 0, 0}));
  EXPECT_EQ(words(root), (std::vector<u32>{root_meta, 0, 0, 0, 0}));
  EXPECT_EQ(words(root_meta), (std::vector<u32>{root_meta, 0, 0, 0, 0}));

  EXPECT_EQ(rt.GetOrCreateClass("Widget"), c);
  EXPECT_EQ(rt.GetOrCreateMetaclass("Widget"), m);
  EXPECT_EQ(rt.generation(), generation + 4);

  // A metaclass answers the plain class name; an address without a record answers nothing.
  EXPECT_EQ(rt.ClassName(m), "Widget");
  EXPECT_EQ(rt.ClassName(root_meta), "NSObject");
  EXPECT_EQ(rt.ClassName(c + 4), std::nullopt);
  EXPECT_TRUE(rt.FindClassRecord(m)->meta);
}

TEST(ObjcEmulatedClasses, GenerationCountsEveryChange) {
  Guest guest;
  emu2::ObjcRuntime& rt = guest.runtime();
  EXPECT_EQ(rt.generation(), 1u);
  rt.GetOrCreateClass("NSObject");  // the class and its metaclass
  EXPECT_EQ(rt.generation(), 3u);
  rt.RegisterHostMethod("NSObject", false, "self", &HandlerMark<1>);
  rt.RegisterHostMethod("NSObject", false, "self", &HandlerMark<2>);
  EXPECT_EQ(rt.generation(), 5u);
  rt.SetAlias(0x0023B301, rt.GetOrCreateClass("NSObject"));
  EXPECT_EQ(rt.generation(), 6u);
  rt.RegisterImageClasses(ObjcLoadContext{});
  EXPECT_EQ(rt.generation(), 7u);
}

TEST(ObjcEmulatedClasses, AliasMapsImportAddressesWithBitZeroCleared) {
  Guest guest;
  emu2::ObjcRuntime& rt = guest.runtime();
  rt.SetAlias(0x0023B305, 0x08000100);
  rt.SetAlias(0x0023B311, 0);  // an entry of 0 does not alias
  EXPECT_EQ(rt.Alias(0x0023B305), 0x08000100u);
  EXPECT_EQ(rt.Alias(0x0023B304), 0x08000100u);
  EXPECT_EQ(rt.Alias(0x0023B311), 0x0023B311u);
  EXPECT_EQ(rt.Alias(0x0023B309), 0x0023B309u);  // no entry: unchanged, bit 0 included
  EXPECT_EQ(rt.Alias(0x08000101), 0x08000101u);
  rt.SetAlias(0x0023B305, 0x08000200);  // replaced
  EXPECT_EQ(rt.Alias(0x0023B305), 0x08000200u);
}

TEST(ObjcEmulatedClasses, ClassesCreatedConcurrentlyWithLookupsStayConsistent) {
  Guest guest;
  emu2::ObjcRuntime& rt = guest.runtime();
  rt.RegisterHostMethod("NSObject", false, "ping", &HandlerMark<7>);
  const u32 object = guest.NewObject(rt.GetOrCreateClass("Base"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&] {
      CpuState cpu = guest.MakeCpu();
      const u32 ping = guest.Sel("ping");
      while (!stop.load()) {
        if (Lo(guest.SendOn(cpu, object, ping)) != 7) wrong.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> creators;
  std::vector<std::vector<u32>> made(2);
  for (int t = 0; t < 2; ++t) {
    creators.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        made[t].push_back(rt.GetOrCreateClass("Made" + std::to_string(i)));
    });
  }
  for (std::thread& t : creators) t.join();
  stop.store(true);
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(made[0], made[1]);  // both creators got the one class of each name
  for (u32 c : made[0])
    EXPECT_EQ(rt.FindClassRecord(c)->superclass, rt.GetOrCreateClass("NSObject"));
}

}  // namespace
}  // namespace objc_test

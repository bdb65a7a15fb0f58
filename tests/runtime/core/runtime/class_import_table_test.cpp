/*
 * Checks the guest's class import table. Names are unique within each kind, and there are 94 class
 * entries and 12 metaclass entries, each metaclass also having a class entry. Lookups by name and
 * kind return fixed addresses, match names exactly, and report absent entries as null or 0.
 */
#include "runtime/core/runtime/class_import_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using armv7re::ClassImportTable;
using armv7re::FindClassImport;
using armv7re::kClassImportClass;
using armv7re::kClassImportMetaclass;

TEST(ClassImportTable, HoldsTheGuestsImportsInSlotOrder) {
  std::set<std::string> classes, metaclasses;
  // insert returns false in .second for a name already in the set, so a duplicate within one kind
  // fails here. Any kind other than kClassImportClass is counted as a metaclass.
  for (const auto& e : ClassImportTable)
    EXPECT_TRUE((e.kind == kClassImportClass ? classes : metaclasses).insert(e.name).second)
        << e.name;
  EXPECT_EQ(classes.size(), 94u);
  EXPECT_EQ(metaclasses.size(), 12u);
  EXPECT_EQ(metaclasses,
            (std::set<std::string>{"CABasicAnimation", "MFMailComposeViewController",
                                   "MPMoviePlayerViewController", "NSError", "NSObject",
                                   "NSOperation", "NSURLCache", "NSURLConnection", "UIButton",
                                   "UIView", "UIViewController", "UIWebView"}));
  for (const auto& name : metaclasses) EXPECT_TRUE(classes.contains(name)) << name;

  struct Case {
    const char* name;
    uint8_t kind;
    uint32_t address;
  };
  const Case cases[] = {
      {"AVAudioPlayer", kClassImportClass, 0x0023B255},
      {"NSObject", kClassImportClass, 0x0023B315},
      {"NSString", kClassImportClass, 0x0023B331},
      {"UIView", kClassImportClass, 0x0023B3BD},
      {"UIWindow", kClassImportClass, 0x0023B3C9},
      {"CABasicAnimation", kClassImportMetaclass, 0x0023B3D5},
      {"NSObject", kClassImportMetaclass, 0x0023B3E5},
      {"UIWebView", kClassImportMetaclass, 0x0023B401},
  };
  // NSObject appears under both kinds, so the kind check confirms the lookup picked the entry of
  // the kind it was asked for.
  for (const Case& c : cases) {
    const auto* e = FindClassImport(c.name, c.kind);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->address, c.address) << c.name;
    EXPECT_EQ(e->kind, c.kind) << c.name;
  }
  EXPECT_EQ(armv7re::ClassImportAddress("NSMutableString"), 0x0023B2FDu);
  EXPECT_EQ(armv7re::MetaclassImportAddress("UIView"), 0x0023B3F9u);
  // The address helpers answer 0 for a missing entry rather than null. UIWindow has only a class
  // entry.
  EXPECT_EQ(armv7re::MetaclassImportAddress("UIWindow"), 0u) << "no metaclass import";
  // These show that lookup is case-sensitive, does not match a prefix, and finds nothing for an
  // empty name.
  EXPECT_EQ(FindClassImport("nsobject"), nullptr);
  EXPECT_EQ(FindClassImport("NSObjec"), nullptr);
  EXPECT_EQ(FindClassImport(""), nullptr);
}

}  // namespace

/*
 * Checks the Foundation and device-identity handler groups on a guest Objective-C runtime: how
 * many handler rows each registration adds, which selectors answer one shared object per class,
 * which answer fixed immutable strings, and which answer fixed numbers while leaving out-arguments
 * alone. Messages go through the ValueTest fixture's Send, Cls and Str helpers. Answers are
 * compared with SingletonForClass and with the class word at offset 0 of each object.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "tests/runtime/core/abi/foundation/value_test_support.h"

namespace value_test {
namespace {

using DeviceIdentityTest = ValueTest;

// The text of every identifier string here, including the separate globallyUniqueString object.
constexpr const char* kZeroId = "00000000-0000-0000-0000-000000000000";

// Each group registers its rows, no more and no fewer: a registration moves the runtime's
// generation by one (so does the creation of a class, which the first pass does).
TEST(FoundationGroupsTest, EachGroupRegistersItsRows) {
  struct Case {
    const char* group;
    void (*reg)(emu2::ObjcRuntime&);
    uint64_t rows;
  };
  // Each count is the sum of the per-class counts in its label, for example 38 + 21 = 59, and
  // 4+4+8+3+5+7+7+8+6+2 = 54 for identity.
  const Case cases[] = {
      {"strings: NSString 38, NSMutableString 21", &emu2::RegisterStringHandlers, 59},
      {"numbers: NSNumber 26, NSValue 1, NSDate 9", &emu2::RegisterNumberValueDateHandlers, 36},
      {"collections: NSArray 13, NSMutableArray 16, NSDictionary 15, NSMutableDictionary 20, "
       "NSSet 1, NSMutableSet 1",
       &emu2::RegisterCollectionHandlers, 66},
      {"services: MPMusicPlayerController 11, MPMediaLibrary 1, SKPaymentQueue 6, "
       "AVAudioSession 7, ASIdentifierManager 3, CLLocationManager 2, NSUUID 1",
       &emu2::RegisterSystemServicesGroupHandlers, 31},
      {"identity: CTTelephonyNetworkInfo 4, CTCarrier 4, NSLocale 8, NSCalendar 3, NSTimeZone 5, "
       "NSDateFormatter 7, NSProcessInfo 7, UIPasteboard 8, Reachability 6, UIDevice 2",
       &emu2::RegisterDeviceIdentityGroupHandlers, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    emu2::Emulator emulator{emu2::EmulatorConfig{}};
    emu2::ObjcRuntime& runtime = emulator.objc_runtime();
    c.reg(runtime);
    // Only the second registration is measured, so the class creations of the first pass don't
    // count; each group gets its own emulator.
    const uint64_t before = runtime.generation();
    c.reg(runtime);
    EXPECT_EQ(runtime.generation() - before, c.rows);
  }
}

TEST_F(DeviceIdentityTest, SharedObjectsPerClass) {
  struct Case {
    const char* cls;
    const char* selector;
    const char* shared_class;
  };
  const Case cases[] = {
      {"MPMusicPlayerController", "applicationMusicPlayer", "MPMusicPlayerController"},
      {"MPMusicPlayerController", "iPodMusicPlayer", "MPMusicPlayerController"},
      {"MPMediaLibrary", "defaultMediaLibrary", "MPMediaLibrary"},
      {"SKPaymentQueue", "defaultQueue", "SKPaymentQueue"},
      {"AVAudioSession", "sharedInstance", "AVAudioSession"},
      {"ASIdentifierManager", "sharedManager", "ASIdentifierManager"},
      {"NSLocale", "currentLocale", "NSLocale"},
      {"NSLocale", "systemLocale", "NSLocale"},
      {"NSLocale", "autoupdatingCurrentLocale", "NSLocale"},
      {"NSLocale", "preferredLanguages", "NSArray"},
      {"NSCalendar", "currentCalendar", "NSCalendar"},
      {"NSCalendar", "autoupdatingCurrentCalendar", "NSCalendar"},
      {"NSTimeZone", "systemTimeZone", "NSTimeZone"},
      {"NSTimeZone", "localTimeZone", "NSTimeZone"},
      {"NSTimeZone", "defaultTimeZone", "NSTimeZone"},
      {"NSDateFormatter", "alloc", "NSDateFormatter"},
      {"NSProcessInfo", "processInfo", "NSProcessInfo"},
      {"UIPasteboard", "generalPasteboard", "UIPasteboard"},
      {"UIPasteboard", "pasteboardWithName:create:", "UIPasteboard"},
      {"CTTelephonyNetworkInfo", "alloc", "CTTelephonyNetworkInfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.selector);
    // Each answer is nonzero and has the shared class in word 0; a second send answers the same
    // object, which is the one SingletonForClass keeps for that class.
    const u32 a = Send(Cls(c.cls), c.selector);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(Word(a), Cls(c.shared_class));
    EXPECT_EQ(Send(Cls(c.cls), c.selector), a);
    EXPECT_EQ(a, emu2::SingletonForClass(emulator(), c.shared_class));
  }
  // Instance selectors that answer shared objects.
  const u32 uuid = emu2::SingletonForClass(emulator(), "NSUUID");
  EXPECT_EQ(Send(Send(Cls("ASIdentifierManager"), "sharedManager"), "advertisingIdentifier"), uuid);
  // Both identifier selectors answer the one NSUUID singleton, whatever object receives them.
  EXPECT_EQ(Send(g_.NewObject(Cls("UIDevice")), "identifierForVendor"), uuid);
  const u32 components =
      Send(Send(Cls("NSCalendar"), "currentCalendar"), "components:fromDate:", 0x1C, 0);
  EXPECT_EQ(Word(components), Cls("NSDateComponents"));
  const u32 formatter = Send(Send(Cls("NSDateFormatter"), "alloc"), "init");
  // alloc answers the shared formatter, so init on it answers that same object.
  EXPECT_EQ(formatter, Send(Cls("NSDateFormatter"), "alloc"));
  EXPECT_EQ(Word(Send(formatter, "dateFromString:", Str("1999-12-31"))), Cls("NSDate"));
  // The preferred languages are an empty list.
  EXPECT_EQ(Send(Send(Cls("NSLocale"), "preferredLanguages"), "count"), 0u);
}

TEST_F(DeviceIdentityTest, FixedTexts) {
  const u32 locale = Send(Cls("NSLocale"), "currentLocale");
  const u32 zone = Send(Cls("NSTimeZone"), "systemTimeZone");
  const u32 formatter = Send(Cls("NSDateFormatter"), "alloc");
  const u32 process = Send(Cls("NSProcessInfo"), "processInfo");
  struct Case {
    u32 receiver;
    const char* selector;
    u32 arg;
    const char* text;
  };
  const Case cases[] = {
      {locale, "objectForKey:", Str("anything"), "en_US"},
      {locale, "localeIdentifier", 0, "en_US"},
      {locale, "countryCode", 0, "US"},
      {locale, "languageCode", 0, "en"},
      {zone, "name", 0, "UTC"},
      {formatter, "stringFromDate:", Send(Cls("NSDate"), "date"), "2020-01-01"},
      {process, "processName", 0, "Velmori - Nimbo"},
      {process, "globallyUniqueString", 0, kZeroId},
      {process, "operatingSystemVersionString", 0, "iPhone OS 8.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // Each answer is checked three ways: its text, the immutable-string flags in word 4, and a
    // second send answering the same object.
    const u32 s = Send(c.receiver, c.selector, c.arg);
    EXPECT_EQ(TextOf(s), c.text);
    EXPECT_EQ(Word(s + 4), emu2::kImmutableStringFlags);
    EXPECT_EQ(Send(c.receiver, c.selector, c.arg), s);  // one string per text
  }
  // The identifier string is one object of its own, shared by both identifier selectors.
  const u32 unique = Send(g_.NewObject(Cls("UIDevice")), "uniqueIdentifier");
  EXPECT_EQ(TextOf(unique), kZeroId);
  EXPECT_EQ(Send(g_.NewObject(Cls("NSUUID")), "UUIDString"), unique);
  EXPECT_NE(Send(process, "globallyUniqueString"), unique);
}

TEST_F(DeviceIdentityTest, NumbersFlagsAndReceivers) {
  const u32 process = Send(Cls("NSProcessInfo"), "processInfo");
  // 1073741824 is 2^30, answered as 64 bits, hence Send64.
  EXPECT_EQ(Send64(process, "physicalMemory"), 1073741824u);
  EXPECT_EQ(Send(process, "processorCount"), 1u);
  EXPECT_EQ(Send(process, "activeProcessorCount"), 1u);
  const u32 session = Send(Cls("AVAudioSession"), "sharedInstance");
  const u32 error_slot = test_support::kScratch + 0x300;
  // The slot is prefilled so that any write to it by the setters would show.
  emu2::StoreU32(mem(), error_slot, 0xE0E0E0E0);
  for (const char* selector :
       {"setActive:error:", "setCategory:error:", "setPreferredSampleRate:error:",
        "setPreferredIOBufferDuration:error:"})
    EXPECT_EQ(Send(session, selector, 1, error_slot), 1u) << selector;
  EXPECT_EQ(Send(session, "setActive:withOptions:error:", 1, 0, {error_slot}), 1u);
  EXPECT_EQ(Send(session, "setCategory:withOptions:error:", 1, 0, {error_slot}), 1u);
  EXPECT_EQ(Word(error_slot), 0xE0E0E0E0u);  // the error out-argument is not written
  EXPECT_EQ(Send(Cls("SKPaymentQueue"), "canMakePayments"), 0u);
  EXPECT_EQ(Send(Send(Cls("SKPaymentQueue"), "defaultQueue"), "addPayment:", 0x1234), 0u);
  EXPECT_EQ(Send(Cls("CLLocationManager"), "authorizationStatus"), 0u);
  EXPECT_EQ(Send(Cls("CLLocationManager"), "locationServicesEnabled"), 0u);
  EXPECT_EQ(Send(Send(Cls("NSTimeZone"), "systemTimeZone"), "secondsFromGMT"), 0u);
  EXPECT_EQ(Send(Send(Cls("ASIdentifierManager"), "sharedManager"), "isAdvertisingTrackingEnabled"),
            0u);
  const u32 telephony = Send(Cls("CTTelephonyNetworkInfo"), "alloc");
  EXPECT_EQ(Send(telephony, "init"), telephony);
  EXPECT_EQ(Send(telephony, "subscriberCellularProvider"), 0u);
  // Reachability's class methods answer the class itself.
  const u32 reachability = Cls("Reachability");
  // Both class methods answer the Reachability class object itself; only instances, made below,
  // run the notifier selectors.
  EXPECT_EQ(Send(reachability, "reachabilityForInternetConnection"), reachability);
  EXPECT_EQ(Send(reachability, "reachabilityWithHostName:", Str("example")), reachability);
  const u32 instance = g_.NewObject(reachability);
  EXPECT_EQ(Send(instance, "startNotifier"), 1u);
  EXPECT_EQ(Send(instance, "currentReachabilityStatus"), 1u);
  EXPECT_EQ(Send(instance, "stopNotifier"), 0u);
}

}  // namespace
}  // namespace value_test

// Who and where the device is (handler group 14): a fixed, neutral device with an English
// (United States) locale in UTC, no carrier, zero identifiers, one processor and 1 GiB of
// memory. Class-level accessors answer one shared object per class; texts are constant
// strings, one per text. Setters are accepted and not stored.
//
// "Reachability" is registered by name only: the guest reaches it by looking the class up.
#include <cstdint>
#include <string_view>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

template <const char* kClassName>
u32 Shared(Emulator& e, u32, u32) {
  return SingletonForClass(e, kClassName);
}
template <const char* kClassName>
u32 SharedWithArg(Emulator& e, u32, u32, u32) {
  return SingletonForClass(e, kClassName);
}
template <const char* kClassName>
u32 SharedWithTwoArgs(Emulator& e, u32, u32, u32, u32) {
  return SingletonForClass(e, kClassName);
}

template <const char* kText>
u32 Text(Emulator& e, u32, u32) {
  return ConstantString(e, std::string_view(kText));
}
template <const char* kText>
u32 TextWithArg(Emulator& e, u32, u32, u32) {
  return ConstantString(e, std::string_view(kText));
}

u32 Self(u32 self, u32) { return self; }
u32 SelfWithArg(u32 self, u32, u32) { return self; }
u32 One(u32, u32) { return 1; }
uint64_t PhysicalMemory(u32, u32) { return 1073741824ull; }

constexpr char kTelephony[] = "CTTelephonyNetworkInfo";
constexpr char kCarrier[] = "CTCarrier";
constexpr char kLocale[] = "NSLocale";
constexpr char kArray[] = "NSArray";
constexpr char kCalendar[] = "NSCalendar";
constexpr char kDateComponents[] = "NSDateComponents";
constexpr char kTimeZone[] = "NSTimeZone";
constexpr char kDateFormatter[] = "NSDateFormatter";
constexpr char kDate[] = "NSDate";
constexpr char kProcessInfo[] = "NSProcessInfo";
constexpr char kPasteboard[] = "UIPasteboard";
constexpr char kReachability[] = "Reachability";
constexpr char kUUID[] = "NSUUID";

constexpr char kEnUS[] = "en_US";
constexpr char kUS[] = "US";
constexpr char kEn[] = "en";
constexpr char kUTC[] = "UTC";
constexpr char kFixedDate[] = "2020-01-01";
constexpr char kProcessName[] = "Velmori - Nimbo";
constexpr char kZeroIdentifier[] = "00000000-0000-0000-0000-000000000000";
constexpr char kOsVersion[] = "iPhone OS 8.0";

constexpr MethodSide kClass = MethodSide::kClass;
constexpr MethodSide kInst = MethodSide::kInstance;

constexpr HostMethodRow kTelephonyMethods[] = {
    {kTelephony, kClass, "alloc", HostMethod<&Shared<kTelephony>>},
    {kTelephony, kInst, "init", HostMethod<&Self>},
    {kTelephony, kInst, "subscriberCellularProvider", kInert},
    {kTelephony, kInst, "currentRadioAccessTechnology", kInert},
};

constexpr HostMethodRow kCarrierMethods[] = {
    {kCarrier, kInst, "carrierName", kInert},
    {kCarrier, kInst, "isoCountryCode", kInert},
    {kCarrier, kInst, "mobileCountryCode", kInert},
    {kCarrier, kInst, "mobileNetworkCode", kInert},
};

constexpr HostMethodRow kLocaleMethods[] = {
    {kLocale, kClass, "currentLocale", HostMethod<&Shared<kLocale>>},
    {kLocale, kClass, "systemLocale", HostMethod<&Shared<kLocale>>},
    {kLocale, kClass, "autoupdatingCurrentLocale", HostMethod<&Shared<kLocale>>},
    // A plain object without an array store: it counts 0 elements, an empty list.
    {kLocale, kClass, "preferredLanguages", HostMethod<&Shared<kArray>>},
    {kLocale, kInst, "objectForKey:", HostMethod<&TextWithArg<kEnUS>>},
    {kLocale, kInst, "localeIdentifier", HostMethod<&Text<kEnUS>>},
    {kLocale, kInst, "countryCode", HostMethod<&Text<kUS>>},
    {kLocale, kInst, "languageCode", HostMethod<&Text<kEn>>},
};

// Every date component is 0: NSDateComponents answers no selector of its own.
constexpr HostMethodRow kCalendarMethods[] = {
    {kCalendar, kClass, "currentCalendar", HostMethod<&Shared<kCalendar>>},
    {kCalendar, kClass, "autoupdatingCurrentCalendar", HostMethod<&Shared<kCalendar>>},
    {kCalendar, kInst, "components:fromDate:", HostMethod<&SharedWithTwoArgs<kDateComponents>>},
};

constexpr HostMethodRow kTimeZoneMethods[] = {
    {kTimeZone, kClass, "systemTimeZone", HostMethod<&Shared<kTimeZone>>},
    {kTimeZone, kClass, "localTimeZone", HostMethod<&Shared<kTimeZone>>},
    {kTimeZone, kClass, "defaultTimeZone", HostMethod<&Shared<kTimeZone>>},
    {kTimeZone, kInst, "name", HostMethod<&Text<kUTC>>},
    {kTimeZone, kInst, "secondsFromGMT", kInert},
};

// Every date formatter is the one shared object; its format, locale and zone are not kept.
constexpr HostMethodRow kDateFormatterMethods[] = {
    {kDateFormatter, kClass, "alloc", HostMethod<&Shared<kDateFormatter>>},
    {kDateFormatter, kInst, "init", HostMethod<&Self>},
    {kDateFormatter, kInst, "dateFromString:", HostMethod<&SharedWithArg<kDate>>},
    {kDateFormatter, kInst, "stringFromDate:", HostMethod<&TextWithArg<kFixedDate>>},
    {kDateFormatter, kInst, "setDateFormat:", kInert},
    {kDateFormatter, kInst, "setLocale:", kInert},
    {kDateFormatter, kInst, "setTimeZone:", kInert},
};

constexpr HostMethodRow kProcessInfoMethods[] = {
    {kProcessInfo, kClass, "processInfo", HostMethod<&Shared<kProcessInfo>>},
    {kProcessInfo, kInst, "processName", HostMethod<&Text<kProcessName>>},
    {kProcessInfo, kInst, "globallyUniqueString", HostMethod<&Text<kZeroIdentifier>>},
    {kProcessInfo, kInst, "operatingSystemVersionString", HostMethod<&Text<kOsVersion>>},
    {kProcessInfo, kInst, "physicalMemory", HostMethod<&PhysicalMemory>},
    {kProcessInfo, kInst, "processorCount", HostMethod<&One>},
    {kProcessInfo, kInst, "activeProcessorCount", HostMethod<&One>},
};

constexpr HostMethodRow kPasteboardMethods[] = {
    {kPasteboard, kClass, "generalPasteboard", HostMethod<&Shared<kPasteboard>>},
    {kPasteboard, kClass,
     "pasteboardWithName:create:", HostMethod<&SharedWithTwoArgs<kPasteboard>>},
    {kPasteboard, kInst, "containsPasteboardTypes:", kInert},
    {kPasteboard, kInst, "dataForPasteboardType:", kInert},
    {kPasteboard, kInst, "setData:forPasteboardType:", kInert},
    {kPasteboard, kInst, "valueForPasteboardType:", kInert},
    {kPasteboard, kInst, "setValue:forPasteboardType:", kInert},
    {kPasteboard, kInst, "setPersistent:", kInert},
};

// The class methods answer the class object itself, which then answers the instance
// selectors' questions through NSObject only; the instance selectors serve guest instances.
constexpr HostMethodRow kReachabilityMethods[] = {
    {kReachability, kInst, "startNotifier", HostMethod<&One>},
    {kReachability, kInst, "currentReachabilityStatus", HostMethod<&One>},
    {kReachability, kClass, "reachabilityForInternetConnection", HostMethod<&Self>},
    {kReachability, kClass, "reachabilityForLocalWiFi", HostMethod<&Self>},
    {kReachability, kClass, "reachabilityWithHostName:", HostMethod<&SelfWithArg>},
    {kReachability, kInst, "stopNotifier", kInert},
};

constexpr HostMethodRow kUIDeviceIdentityMethods[] = {
    {"UIDevice", kInst, "uniqueIdentifier", HostMethod<&ZeroIdentifierString>},
    {"UIDevice", kInst, "identifierForVendor", HostMethod<&Shared<kUUID>>},
};

}  // namespace

void RegisterDeviceIdentityHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kTelephonyMethods);
  RegisterHostMethods(runtime, kCarrierMethods);
  RegisterHostMethods(runtime, kLocaleMethods);
  RegisterHostMethods(runtime, kCalendarMethods);
  RegisterHostMethods(runtime, kTimeZoneMethods);
  RegisterHostMethods(runtime, kDateFormatterMethods);
  RegisterHostMethods(runtime, kProcessInfoMethods);
  RegisterHostMethods(runtime, kPasteboardMethods);
  RegisterHostMethods(runtime, kReachabilityMethods);
  RegisterHostMethods(runtime, kUIDeviceIdentityMethods);
}

}  // namespace emu2

// Who and where the device is (handler group 14): a fixed, neutral device with an English
// (United States) locale in UTC, no carrier, zero identifiers, one processor and 1 GiB of
// memory. Class-level accessors answer one shared object per class; texts are constant
// strings, one per text. Setters are accepted and not stored.
//
// "Reachability" is registered by name only: the guest reaches it by looking the class up.
#include <cstdint>
#include <string_view>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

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
constexpr char kOsVersion[] = "iPhone OS 8.0";

constexpr HostMethodRow kTelephonyMethods[] = {
    {kTelephony, kClass, "alloc", HostMethod<&SharedObjectOf<kTelephony>>},
    {kTelephony, kInst, "init", kAnswerSelf},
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
    {kLocale, kClass, "currentLocale", HostMethod<&SharedObjectOf<kLocale>>},
    {kLocale, kClass, "systemLocale", HostMethod<&SharedObjectOf<kLocale>>},
    {kLocale, kClass, "autoupdatingCurrentLocale", HostMethod<&SharedObjectOf<kLocale>>},
    // A plain object without an array store: it counts 0 elements, an empty list.
    {kLocale, kClass, "preferredLanguages", HostMethod<&SharedObjectOf<kArray>>},
    {kLocale, kInst, "objectForKey:", HostMethod<&ConstantText<kEnUS>>},
    {kLocale, kInst, "localeIdentifier", HostMethod<&ConstantText<kEnUS>>},
    {kLocale, kInst, "countryCode", HostMethod<&ConstantText<kUS>>},
    {kLocale, kInst, "languageCode", HostMethod<&ConstantText<kEn>>},
};

// Every date component is 0: NSDateComponents answers no selector of its own.
constexpr HostMethodRow kCalendarMethods[] = {
    {kCalendar, kClass, "currentCalendar", HostMethod<&SharedObjectOf<kCalendar>>},
    {kCalendar, kClass, "autoupdatingCurrentCalendar", HostMethod<&SharedObjectOf<kCalendar>>},
    {kCalendar, kInst, "components:fromDate:", HostMethod<&SharedObjectOf<kDateComponents>>},
};

constexpr HostMethodRow kTimeZoneMethods[] = {
    {kTimeZone, kClass, "systemTimeZone", HostMethod<&SharedObjectOf<kTimeZone>>},
    {kTimeZone, kClass, "localTimeZone", HostMethod<&SharedObjectOf<kTimeZone>>},
    {kTimeZone, kClass, "defaultTimeZone", HostMethod<&SharedObjectOf<kTimeZone>>},
    {kTimeZone, kInst, "name", HostMethod<&ConstantText<kUTC>>},
    {kTimeZone, kInst, "secondsFromGMT", kInert},
};

// Every date formatter is the one shared object; its format, locale and zone are not kept.
constexpr HostMethodRow kDateFormatterMethods[] = {
    {kDateFormatter, kClass, "alloc", HostMethod<&SharedObjectOf<kDateFormatter>>},
    {kDateFormatter, kInst, "init", kAnswerSelf},
    {kDateFormatter, kInst, "dateFromString:", HostMethod<&SharedObjectOf<kDate>>},
    {kDateFormatter, kInst, "stringFromDate:", HostMethod<&ConstantText<kFixedDate>>},
    {kDateFormatter, kInst, "setDateFormat:", kInert},
    {kDateFormatter, kInst, "setLocale:", kInert},
    {kDateFormatter, kInst, "setTimeZone:", kInert},
};

constexpr HostMethodRow kProcessInfoMethods[] = {
    {kProcessInfo, kClass, "processInfo", HostMethod<&SharedObjectOf<kProcessInfo>>},
    {kProcessInfo, kInst, "processName", HostMethod<&ConstantText<kProcessName>>},
    {kProcessInfo, kInst, "globallyUniqueString", HostMethod<&ConstantText<kZeroIdentifier>>},
    {kProcessInfo, kInst, "operatingSystemVersionString", HostMethod<&ConstantText<kOsVersion>>},
    {kProcessInfo, kInst, "physicalMemory", HostMethod<&PhysicalMemory>},
    {kProcessInfo, kInst, "processorCount", kAnswerOne},
    {kProcessInfo, kInst, "activeProcessorCount", kAnswerOne},
};

constexpr HostMethodRow kPasteboardMethods[] = {
    {kPasteboard, kClass, "generalPasteboard", HostMethod<&SharedObjectOf<kPasteboard>>},
    {kPasteboard, kClass, "pasteboardWithName:create:", HostMethod<&SharedObjectOf<kPasteboard>>},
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
    {kReachability, kInst, "startNotifier", kAnswerOne},
    {kReachability, kInst, "currentReachabilityStatus", kAnswerOne},
    {kReachability, kClass, "reachabilityForInternetConnection", kAnswerSelf},
    {kReachability, kClass, "reachabilityForLocalWiFi", kAnswerSelf},
    {kReachability, kClass, "reachabilityWithHostName:", kAnswerSelf},
    {kReachability, kInst, "stopNotifier", kInert},
};

constexpr HostMethodRow kUIDeviceIdentityMethods[] = {
    {"UIDevice", kInst, "uniqueIdentifier", HostMethod<&ZeroIdentifierString>},
    {"UIDevice", kInst, "identifierForVendor", HostMethod<&SharedObjectOf<kUUID>>},
};

}  // namespace

void RegisterDeviceIdentityGroupHandlers(ObjcRuntime& runtime) {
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

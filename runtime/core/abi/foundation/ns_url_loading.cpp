// The Foundation classes the guest reaches for its bundle, preferences and notifications, and
// the inert answers of the URL-loading and data classes. The bundle is the root path "/" (which
// the path mapping sends to the content folder), preferences live in the keychain instead and
// notifications are never delivered. The URL-loading set-up registers the inert table first
// (sessions, cookie and credential stores, operation queues and archivers stay inert) and then
// the real URL, request, connection and data classes over it (ns_url_connection.cpp,
// ns_data.cpp); RegisterInertURLLoadingAndDataHandlers alone is the reference system's inert
// path, where data objects hold no bytes and every request and connection is nil.
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// NSBundle: a new object on every mainBundle, the path "/" for its paths.
u32 MainBundle(Emulator& emulator, u32 self, u32 /*cmd*/) {
  // `self` is the class object the class method was sent to, so the instance takes the receiver's
  // class.
  return AllocInstanceOf(emulator, self);
}
// Serves both bundlePath and resourcePath; the receiver is ignored and a guest string is made on
// each call.
u32 RootPath(Emulator& emulator, u32 /*self*/, u32 /*cmd*/) {
  return NewGuestString(emulator, "/");
}

// One shared object each for the defaults, the notification centre, URLs, data and the queue.
constexpr char kUserDefaults[] = "NSUserDefaults";
constexpr char kNotificationCenter[] = "NSNotificationCenter";
constexpr char kURL[] = "NSURL";
constexpr char kData[] = "NSData";
constexpr char kOperationQueue[] = "NSOperationQueue";

// Fixed texts answered by ConstantText for every URL and data object, whatever it was made from:
// absoluteString is "about:blank" even after URLWithString: with other text.
constexpr char kAboutBlank[] = "about:blank";
constexpr char kSlash[] = "/";
constexpr char kLocalhost[] = "localhost";
constexpr char kHttps[] = "https";
constexpr char kEmptyData[] = "<>";

// setObject:forKey: and the other setters keep nothing here, and synchronize still answers one.
constexpr HostMethodRow kBundleDefaultsNotificationMethods[] = {
    {"NSBundle", kClass, "mainBundle", HostMethod<&MainBundle>},
    {"NSBundle", kInst, "bundlePath", HostMethod<&RootPath>},
    {"NSBundle", kInst, "resourcePath", HostMethod<&RootPath>},
    {"NSBundle", kInst, "pathForResource:ofType:", kInert},
    {"NSBundle", kInst, "objectForInfoDictionaryKey:", kInert},
    {"NSUserDefaults", kClass, "standardUserDefaults", HostMethod<&SharedObjectOf<kUserDefaults>>},
    {"NSUserDefaults", kInst, "objectForKey:", kInert},
    {"NSUserDefaults", kInst, "setObject:forKey:", kInert},
    {"NSUserDefaults", kInst, "setBool:forKey:", kInert},
    {"NSUserDefaults", kInst, "boolForKey:", kInert},
    {"NSUserDefaults", kInst, "setInteger:forKey:", kInert},
    {"NSUserDefaults", kInst, "integerForKey:", kInert},
    {"NSUserDefaults", kInst, "synchronize", kAnswerOne},
    {"NSNotificationCenter", kClass, "defaultCenter",
     HostMethod<&SharedObjectOf<kNotificationCenter>>},
    {"NSNotificationCenter", kInst, "addObserver:selector:name:object:", kInert},
    {"NSNotificationCenter", kInst, "removeObserver:", kInert},
    {"NSNotificationCenter", kInst, "postNotificationName:object:", kInert},
};

// Every NSURL constructor, alloc included, answers the one shared NSURL object, and each init
// answers self. All URLs the guest makes are therefore the same object, and its accessors return
// the fixed texts above.
constexpr HostMethodRow kInertURLMethods[] = {
    {"NSURL", kClass, "URLWithString:", HostMethod<&SharedObjectOf<kURL>>},
    {"NSURL", kClass, "URLWithString:relativeToURL:", HostMethod<&SharedObjectOf<kURL>>},
    {"NSURL", kClass, "fileURLWithPath:", HostMethod<&SharedObjectOf<kURL>>},
    {"NSURL", kClass, "alloc", HostMethod<&SharedObjectOf<kURL>>},
    {"NSURL", kInst, "initWithString:", kAnswerSelf},
    {"NSURL", kInst, "initWithString:relativeToURL:", kAnswerSelf},
    {"NSURL", kInst, "initFileURLWithPath:", kAnswerSelf},
    {"NSURL", kInst, "absoluteString", HostMethod<&ConstantText<kAboutBlank>>},
    {"NSURL", kInst, "path", HostMethod<&ConstantText<kSlash>>},
    {"NSURL", kInst, "host", HostMethod<&ConstantText<kLocalhost>>},
    {"NSURL", kInst, "scheme", HostMethod<&ConstantText<kHttps>>},
};

// Registered inert on both NSURLRequest and NSMutableURLRequest. Because alloc and the factories
// are inert too, the instance selectors below only matter if the guest obtains a request some
// other way.
constexpr std::string_view kInertRequestClassSelectors[] = {
    "alloc", "requestWithURL:", "requestWithURL:cachePolicy:timeoutInterval:"};
constexpr std::string_view kInertRequestInstanceSelectors[] = {
    "initWithURL:",
    "initWithURL:cachePolicy:timeoutInterval:",
    "setHTTPMethod:",
    "setHTTPBody:",
    "setHTTPBodyStream:",
    "setValue:forHTTPHeaderField:",
    "addValue:forHTTPHeaderField:",
    "setTimeoutInterval:",
    "setURL:",
    "setCachePolicy:",
    "setNetworkServiceType:",
    "setAllHTTPHeaderFields:",
    "URL",
    "HTTPMethod",
    "HTTPBody"};

// Selectors of one class and side, expanded into inert rows. The vector keeps this type from being
// constexpr, so the table is built on each registration.
struct InertList {
  std::string_view class_name;
  MethodSide side;
  std::vector<std::string_view> selectors;
};

// NSData's 21 selectors, the same handlers for NSMutableData.
constexpr MethodEntry kDataSelectors[] = {
    {"data", HostMethod<&SharedObjectOf<kData>>},
    {"dataWithBytes:length:", HostMethod<&SharedObjectOf<kData>>},
    {"dataWithContentsOfFile:", HostMethod<&SharedObjectOf<kData>>},
    {"dataWithLength:", HostMethod<&SharedObjectOf<kData>>},
    {"dataWithCapacity:", HostMethod<&SharedObjectOf<kData>>},
    {"alloc", HostMethod<&SharedObjectOf<kData>>},
    {"initWithBytes:length:", kAnswerSelf},
    {"initWithLength:", kAnswerSelf},
    {"initWithContentsOfFile:", kAnswerSelf},
    {"initWithData:", kAnswerSelf},
    {"subdataWithRange:", HostMethod<&SharedObjectOf<kData>>},
    {"length", kInert},
    {"bytes", kInert},
    {"mutableBytes", kInert},
    {"appendBytes:length:", kInert},
    {"appendData:", kInert},
    {"setData:", kInert},
    {"setLength:", kInert},
    {"increaseLengthBy:", kInert},
    {"writeToFile:atomically:", kAnswerOne},
    {"description", HostMethod<&ConstantText<kEmptyData>>},
};
// Entries at index 0 to 5 go on the class side, the rest on the instance side. For example, k = 5
// (alloc) is kClass and k = 6 (initWithBytes:length:) is kInst. Adding or reordering class methods
// means updating this count.
constexpr size_t kDataClassSelectorCount = 6;  // the first six are class methods

}  // namespace

void RegisterBundleDefaultsNotificationHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kBundleDefaultsNotificationMethods);
}

// Registers the URL table, then one batch of rows. The batch holds 18 request rows for each
// request class (3 class, 15 instance), the inert lists, the mainQueue and archiver rows, and 21
// data rows for each data class.
void RegisterInertURLLoadingAndDataHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kInertURLMethods);
  std::vector<HostMethodRow> rows;
  for (const std::string_view cls : {"NSURLRequest", "NSMutableURLRequest"}) {
    for (const std::string_view sel : kInertRequestClassSelectors)
      rows.push_back(HostMethodRow::InertRow(cls, kClass, sel));
    for (const std::string_view sel : kInertRequestInstanceSelectors)
      rows.push_back(HostMethodRow::InertRow(cls, kInst, sel));
  }
  // The four task classes each get resume, suspend and cancel inert, so a task never runs.
  const InertList inert[] = {
      {"NSURLConnection",
       kClass,
       {"alloc",
        "connectionWithRequest:delegate:", "sendAsynchronousRequest:queue:completionHandler:",
        "sendSynchronousRequest:returningResponse:error:"}},
      {"NSURLConnection",
       kInst,
       {"initWithRequest:delegate:", "initWithRequest:delegate:startImmediately:", "start",
        "cancel", "scheduleInRunLoop:forMode:", "unscheduleFromRunLoop:forMode:"}},
      {"NSURLSession",
       kClass,
       {"sharedSession",
        "sessionWithConfiguration:", "sessionWithConfiguration:delegate:delegateQueue:"}},
      {"NSURLSession",
       kInst,
       {"dataTaskWithRequest:", "dataTaskWithRequest:completionHandler:",
        "dataTaskWithURL:completionHandler:", "downloadTaskWithRequest:",
        "uploadTaskWithRequest:fromData:"}},
      {"NSURLSessionTask", kInst, {"resume", "suspend", "cancel"}},
      {"NSURLSessionDataTask", kInst, {"resume", "suspend", "cancel"}},
      {"NSURLSessionUploadTask", kInst, {"resume", "suspend", "cancel"}},
      {"NSURLSessionDownloadTask", kInst, {"resume", "suspend", "cancel"}},
      {"NSHTTPCookieStorage", kClass, {"sharedHTTPCookieStorage"}},
      {"NSURLCredentialStorage", kClass, {"sharedCredentialStorage"}},
      {"NSOperationQueue",
       kInst,
       {"addOperation:", "addOperationWithBlock:", "cancelAllOperations"}},
      {"NSKeyedUnarchiver", kClass, {"unarchiveObjectWithData:", "unarchiveObjectWithFile:"}},
  };
  for (const InertList& list : inert)
    for (const std::string_view sel : list.selectors)
      rows.push_back(HostMethodRow::InertRow(list.class_name, list.side, sel));
  // Among the non-data rows, mainQueue and archivedDataWithRootObject: are the two that are not
  // inert. The main queue answers its shared object and archiving answers the shared NSData, while
  // unarchiving stays inert.
  static constexpr MethodEntry kMainQueue{"mainQueue",
                                          HostMethod<&SharedObjectOf<kOperationQueue>>};
  rows.emplace_back("NSOperationQueue", kClass, kMainQueue);
  static constexpr MethodEntry kArchived{"archivedDataWithRootObject:",
                                         HostMethod<&SharedObjectOf<kData>>};
  rows.emplace_back("NSKeyedArchiver", kClass, kArchived);
  // NSData and NSMutableData get identical handlers; the side of each row comes from its index in
  // kDataSelectors.
  for (const std::string_view cls : {"NSData", "NSMutableData"})
    for (size_t k = 0; k < std::size(kDataSelectors); ++k)
      rows.emplace_back(cls, k < kDataClassSelectorCount ? kClass : kInst, kDataSelectors[k]);
  RegisterHostMethods(runtime, rows);
}

// The order matters because a later registration of a selector replaces an earlier one, which is
// what tests rely on when they register the inert set afterwards. Swapping these calls would leave
// inert answers where the real ones belong.
void RegisterURLLoadingAndDataHandlers(ObjcRuntime& runtime) {
  RegisterInertURLLoadingAndDataHandlers(runtime);
  RegisterNSDataHandlers(runtime);
  RegisterURLConnectionHandlers(runtime);
}

}  // namespace emu2

/*
 * Holds the fixed list of framework class and metaclass import slots and the lookups over it. The
 * table is a constant array checked at compile time against the slot layout. FindClassImport scans
 * it linearly, and the two address helpers reduce its answer to a slot address or 0.
 * BindClassImports walks every entry once, asks the runtime for the emulated class or metaclass of
 * each name, and aliases the slot to it. Nothing here keeps state beyond the table.
 */
#include "runtime/core/runtime/class_import_table.h"

#include "runtime/core/abi/objc/objc_runtime.h"

namespace armv7re {

// Entries are in slot order: the class run first, then the metaclass run, each address the
// previous one plus 4. SlotsFollowTheImportTable fails the build for any entry whose position and
// address or kind disagree. Names repeat across the two runs (NSObject is both a class and a
// metaclass entry), so every lookup matches on kind as well as name.
constexpr ClassImportEntry ClassImportTable[kClassImportCount] = {
    {"AVAudioPlayer", 0x0023B255, kClassImportClass},
    {"CABasicAnimation", 0x0023B259, kClassImportClass},
    {"CAEAGLLayer", 0x0023B25D, kClassImportClass},
    {"CAKeyframeAnimation", 0x0023B261, kClassImportClass},
    {"CTTelephonyNetworkInfo", 0x0023B265, kClassImportClass},
    {"EAGLContext", 0x0023B269, kClassImportClass},
    {"GKAchievement", 0x0023B26D, kClassImportClass},
    {"GKLocalPlayer", 0x0023B271, kClassImportClass},
    {"GKPlayer", 0x0023B275, kClassImportClass},
    {"MFMailComposeViewController", 0x0023B279, kClassImportClass},
    {"MFMessageComposeViewController", 0x0023B27D, kClassImportClass},
    {"MPMoviePlayerController", 0x0023B281, kClassImportClass},
    {"MPMoviePlayerViewController", 0x0023B285, kClassImportClass},
    {"MPMusicPlayerController", 0x0023B289, kClassImportClass},
    {"NSArray", 0x0023B28D, kClassImportClass},
    {"NSAssertionHandler", 0x0023B291, kClassImportClass},
    {"NSAutoreleasePool", 0x0023B295, kClassImportClass},
    {"NSBundle", 0x0023B299, kClassImportClass},
    {"NSCalendar", 0x0023B29D, kClassImportClass},
    {"NSCharacterSet", 0x0023B2A1, kClassImportClass},
    {"NSData", 0x0023B2A5, kClassImportClass},
    {"NSDate", 0x0023B2A9, kClassImportClass},
    {"NSDateComponents", 0x0023B2AD, kClassImportClass},
    {"NSDateFormatter", 0x0023B2B1, kClassImportClass},
    {"NSDecimalNumber", 0x0023B2B5, kClassImportClass},
    {"NSDictionary", 0x0023B2B9, kClassImportClass},
    {"NSError", 0x0023B2BD, kClassImportClass},
    {"NSException", 0x0023B2C1, kClassImportClass},
    {"NSFileHandle", 0x0023B2C5, kClassImportClass},
    {"NSFileManager", 0x0023B2C9, kClassImportClass},
    {"NSHTTPCookieStorage", 0x0023B2CD, kClassImportClass},
    {"NSHTTPURLResponse", 0x0023B2D1, kClassImportClass},
    {"NSInvocation", 0x0023B2D5, kClassImportClass},
    {"NSKeyedArchiver", 0x0023B2D9, kClassImportClass},
    {"NSKeyedUnarchiver", 0x0023B2DD, kClassImportClass},
    {"NSLocale", 0x0023B2E1, kClassImportClass},
    {"NSLock", 0x0023B2E5, kClassImportClass},
    {"NSMutableArray", 0x0023B2E9, kClassImportClass},
    {"NSMutableCharacterSet", 0x0023B2ED, kClassImportClass},
    {"NSMutableData", 0x0023B2F1, kClassImportClass},
    {"NSMutableDictionary", 0x0023B2F5, kClassImportClass},
    {"NSMutableSet", 0x0023B2F9, kClassImportClass},
    {"NSMutableString", 0x0023B2FD, kClassImportClass},
    {"NSMutableURLRequest", 0x0023B301, kClassImportClass},
    {"NSNotificationCenter", 0x0023B305, kClassImportClass},
    {"NSNull", 0x0023B309, kClassImportClass},
    {"NSNumber", 0x0023B30D, kClassImportClass},
    {"NSNumberFormatter", 0x0023B311, kClassImportClass},
    {"NSObject", 0x0023B315, kClassImportClass},
    {"NSOperation", 0x0023B319, kClassImportClass},
    {"NSOperationQueue", 0x0023B31D, kClassImportClass},
    {"NSProcessInfo", 0x0023B321, kClassImportClass},
    {"NSRunLoop", 0x0023B325, kClassImportClass},
    {"NSScanner", 0x0023B329, kClassImportClass},
    {"NSSet", 0x0023B32D, kClassImportClass},
    {"NSString", 0x0023B331, kClassImportClass},
    {"NSThread", 0x0023B335, kClassImportClass},
    {"NSTimeZone", 0x0023B339, kClassImportClass},
    {"NSTimer", 0x0023B33D, kClassImportClass},
    {"NSURL", 0x0023B341, kClassImportClass},
    {"NSURLCache", 0x0023B345, kClassImportClass},
    {"NSURLConnection", 0x0023B349, kClassImportClass},
    {"NSURLCredential", 0x0023B34D, kClassImportClass},
    {"NSURLRequest", 0x0023B351, kClassImportClass},
    {"NSUserDefaults", 0x0023B355, kClassImportClass},
    {"NSValue", 0x0023B359, kClassImportClass},
    {"NSXMLParser", 0x0023B35D, kClassImportClass},
    {"SKPayment", 0x0023B361, kClassImportClass},
    {"SKPaymentQueue", 0x0023B365, kClassImportClass},
    {"SKProductsRequest", 0x0023B369, kClassImportClass},
    {"UIAccelerometer", 0x0023B36D, kClassImportClass},
    {"UIActionSheet", 0x0023B371, kClassImportClass},
    {"UIActivityIndicatorView", 0x0023B375, kClassImportClass},
    {"UIAlertView", 0x0023B379, kClassImportClass},
    {"UIApplication", 0x0023B37D, kClassImportClass},
    {"UIBarButtonItem", 0x0023B381, kClassImportClass},
    {"UIBezierPath", 0x0023B385, kClassImportClass},
    {"UIButton", 0x0023B389, kClassImportClass},
    {"UIColor", 0x0023B38D, kClassImportClass},
    {"UIDevice", 0x0023B391, kClassImportClass},
    {"UIFont", 0x0023B395, kClassImportClass},
    {"UIImage", 0x0023B399, kClassImportClass},
    {"UIImageView", 0x0023B39D, kClassImportClass},
    {"UILabel", 0x0023B3A1, kClassImportClass},
    {"UILocalNotification", 0x0023B3A5, kClassImportClass},
    {"UINavigationController", 0x0023B3A9, kClassImportClass},
    {"UIPasteboard", 0x0023B3AD, kClassImportClass},
    {"UIScreen", 0x0023B3B1, kClassImportClass},
    {"UIScrollView", 0x0023B3B5, kClassImportClass},
    {"UITabBarController", 0x0023B3B9, kClassImportClass},
    {"UIView", 0x0023B3BD, kClassImportClass},
    {"UIViewController", 0x0023B3C1, kClassImportClass},
    {"UIWebView", 0x0023B3C5, kClassImportClass},
    {"UIWindow", 0x0023B3C9, kClassImportClass},
    {"CABasicAnimation", 0x0023B3D5, kClassImportMetaclass},
    {"MFMailComposeViewController", 0x0023B3D9, kClassImportMetaclass},
    {"MPMoviePlayerViewController", 0x0023B3DD, kClassImportMetaclass},
    {"NSError", 0x0023B3E1, kClassImportMetaclass},
    {"NSObject", 0x0023B3E5, kClassImportMetaclass},
    {"NSOperation", 0x0023B3E9, kClassImportMetaclass},
    {"NSURLCache", 0x0023B3ED, kClassImportMetaclass},
    {"NSURLConnection", 0x0023B3F1, kClassImportMetaclass},
    {"UIButton", 0x0023B3F5, kClassImportMetaclass},
    {"UIView", 0x0023B3F9, kClassImportMetaclass},
    {"UIViewController", 0x0023B3FD, kClassImportMetaclass},
    {"UIWebView", 0x0023B401, kClassImportMetaclass},
};

namespace {

// Each run of slots is contiguous, 4 bytes apart, with bit 0 set: checked here so that an
// edit of the table cannot shift a slot unnoticed.
constexpr bool SlotsFollowTheImportTable() {
  // The number of class entries, so index 94 is the first metaclass. Adding a class entry means
  // raising this and kClassImportCount together, or every later check fails.
  constexpr size_t kClasses = 94;
  for (size_t i = 0; i < kClassImportCount; ++i) {
    const bool meta = i >= kClasses;
    // The class run ends at 0x0023B3C9 and the metaclass run starts at 0x0023B3D5; the two slots
    // between belong to no entry, so each run has its own base. Example: entry 2 (CAEAGLLayer)
    // expects 0x0023B255 + 8 = 0x0023B25D, and entry 95 (the MFMailComposeViewController
    // metaclass) expects 0x0023B3D5 + 4 = 0x0023B3D9.
    const uint32_t expected = meta ? 0x0023B3D5 + 4 * static_cast<uint32_t>(i - kClasses)
                                   : 0x0023B255 + 4 * static_cast<uint32_t>(i);
    if (ClassImportTable[i].address != expected) return false;
    // The kind must match the run as well, so a metaclass entry placed among the classes fails
    // even when its address fits.
    if (ClassImportTable[i].kind != (meta ? kClassImportMetaclass : kClassImportClass))
      return false;
  }
  return true;
}
// Evaluated by the compiler, so a misplaced entry stops the build instead of binding a slot to the
// wrong class at boot.
static_assert(SlotsFollowTheImportTable());
// Pins the last slot. Together with the loop this fixes the metaclass run at 12 entries, so an
// entry appended at the end fails here even though its address follows the run.
static_assert(ClassImportTable[kClassImportCount - 1].address == 0x0023B401);

}  // namespace

// The first entry that matches both the kind and the full name wins; within one kind no name
// repeats, so it is the only one.
const ClassImportEntry* FindClassImport(std::string_view name, uint8_t kind) {
  // 106 entries, looked up while images are built and once per entry at boot: a scan is enough
  // and needs no dynamically initialised index (the kit runs inside static initialisers).
  for (const ClassImportEntry& entry : ClassImportTable)
    if (entry.kind == kind && name == entry.name) return &entry;
  // Example: "UIButton" is found as a class and as a metaclass, but "UILabel" is found only as a
  // class and answers null as a metaclass.
  return nullptr;
}

uint32_t ClassImportAddress(std::string_view name) {
  // Example: "NSString" answers 0x0023B331. A name with no class entry answers 0, which no slot in
  // the table uses.
  const ClassImportEntry* entry = FindClassImport(name, kClassImportClass);
  return entry ? entry->address : 0;
}

uint32_t MetaclassImportAddress(std::string_view name) {
  // Only the 12 names of the metaclass run answer nonzero; "NSObject" answers 0x0023B3E5.
  const ClassImportEntry* entry = FindClassImport(name, kClassImportMetaclass);
  return entry ? entry->address : 0;
}

size_t BindClassImports(emu2::ObjcRuntime& runtime) {
  size_t bound = 0;
  // In table order, so every class entry is handled before any metaclass entry.
  for (const ClassImportEntry& entry : ClassImportTable) {
    // The runtime is asked for the class before the skip check, so this runs for every entry, even
    // one that is then left unbound.
    const uint32_t cls = entry.kind == kClassImportClass ? runtime.GetOrCreateClass(entry.name)
                                                         : runtime.GetOrCreateMetaclass(entry.name);
    // A slot of 0 cannot occur, given the compile-time check; a class of 0 from the runtime leaves
    // the slot unaliased and uncounted.
    if (entry.address == 0 || cls == 0) continue;
    // The alias key is the slot address with bit 0 set, as the guest's references hold it. A
    // metaclass entry aliases its own slot, separate from the class entry of the same name.
    runtime.SetAlias(entry.address, cls);
    ++bound;
  }
  // With every entry bound this is 106 (kClassImportCount); any smaller count means the runtime
  // answered 0 for some name.
  return bound;
}

}  // namespace armv7re

// The groups of host method handlers that the one-time emulation set-up registers, in its
// order. Each group is defined by the files of its class families (each of which opens with its
// table of rows, host_method.h) and registers those tables with the runtime. A group is listed
// here, and called by the set-up, once it exists.
//
// Set-up order: 1 to 5; then, only when the Emulator has a UIKit host, 6 to 11; then 12 to 14.
//   1  NSAutoreleasePool, NSObject, NSThread, NSLock, NSRecursiveLock, NSCondition
//   2  NSString, NSMutableString
//   3  NSNumber, NSValue, NSDate
//   4  NSArray, NSMutableArray, NSDictionary, NSFileManager, NSMutableDictionary, NSSet,
//      NSMutableSet
//   5  NSBundle, NSUserDefaults, NSNotificationCenter
//   6  UIDevice, UIScreen, UIApplication
//   7  the view family and UIAlertView
//   8  UIViewController
//   9  CALayer, CAEAGLLayer, UIImage, UIColor, CADisplayLink, NSRunLoop
//   10 _emu2_UITouchSet, _emu2_UITouch, _emu2_UIEvent
//   11 EAGLContext
//   12 MPMusicPlayerController, MPMediaLibrary, SKPaymentQueue, AVAudioSession,
//      ASIdentifierManager, CLLocationManager, NSUUID
//   13 the URL loading, operation queue, archiver and data classes
//   14 telephony, locale, calendar, time zone, date formatter, process info, pasteboard,
//      reachability, and two further UIDevice selectors
#pragma once

namespace emu2 {

class ObjcRuntime;

// Group 1: the root object, autorelease pools, threads and locks.
void RegisterFoundationCoreHandlers(ObjcRuntime& runtime);

// Group 2: NSString, NSMutableString (foundation/ns_string.cpp).
void RegisterStringHandlers(ObjcRuntime& runtime);

// Group 3: NSNumber, NSValue, NSDate (foundation/ns_number.cpp, foundation/ns_date.cpp).
void RegisterNumberValueDateHandlers(ObjcRuntime& runtime);

// Group 4, collections: NSArray, NSMutableArray, NSDictionary, NSMutableDictionary, NSSet,
// NSMutableSet (foundation/ns_array.cpp, foundation/ns_dictionary.cpp).
void RegisterCollectionHandlers(ObjcRuntime& runtime);

// Group 4, file part: NSFileManager (foundation/ns_file_manager.cpp).
void RegisterNSFileManagerHandlers(ObjcRuntime& runtime);

// Group 5: NSBundle, NSUserDefaults, NSNotificationCenter (foundation/ns_url_loading.cpp).
void RegisterBundleDefaultsNotificationHandlers(ObjcRuntime& runtime);

// Group 13: URL loading, operation queue, archivers, NSData and NSMutableData
// (foundation/ns_url_loading.cpp).
void RegisterURLLoadingAndDataHandlers(ObjcRuntime& runtime);

// Group 6: UIDevice, UIScreen, UIApplication, in that order (uikit/ui_application.cpp).
void RegisterApplicationGroupHandlers(ObjcRuntime& runtime);

// Group 7: the view family and UIAlertView (uikit/ui_view.cpp, uikit/ui_alert_view.cpp), and
// UIWindow's setRootViewController: and makeKeyAndVisible (uikit/ui_view_controller.cpp).
void RegisterViewFamilyHandlers(ObjcRuntime& runtime);
void RegisterUIWindowControllerHandlers(ObjcRuntime& runtime);

// Group 8: UIViewController (uikit/ui_view_controller.cpp).
void RegisterUIViewControllerHandlers(ObjcRuntime& runtime);

// Group 9, UIKit part: UIImage, UIColor (uikit/ui_image.cpp, uikit/ui_color.cpp).
void RegisterUIImageHandlers(ObjcRuntime& runtime);
void RegisterUIColorHandlers(ObjcRuntime& runtime);

// Group 10: _emu2_UITouchSet, _emu2_UITouch, _emu2_UIEvent (uikit/ui_touch.cpp).
void RegisterTouchHandlers(ObjcRuntime& runtime);

// Group 9, QuartzCore part: CALayer, CAEAGLLayer, CADisplayLink, NSRunLoop (quartzcore/).
void RegisterQuartzCoreHandlers(ObjcRuntime& runtime);

// Group 11: EAGLContext (quartzcore/eagl_context.cpp).
void RegisterEAGLContextHandlers(ObjcRuntime& runtime);

// Group 12: MPMusicPlayerController, MPMediaLibrary, SKPaymentQueue, AVAudioSession,
// ASIdentifierManager, CLLocationManager, NSUUID (foundation/system_services.cpp).
void RegisterSystemServicesGroupHandlers(ObjcRuntime& runtime);

// Group 14: telephony, locale, calendar, time zone, date formatter, process info, pasteboard,
// reachability, UIDevice's identifier selectors (foundation/device_identity.cpp).
void RegisterDeviceIdentityGroupHandlers(ObjcRuntime& runtime);

}  // namespace emu2

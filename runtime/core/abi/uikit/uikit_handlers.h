// The UIKit handler groups of the application, screen, device, window and view-controller
// families. Each family's file opens with its table of rows and registers it here; the
// emulation set-up calls these only when the Emulator has a UIKit host, after publishing it
// (uikit_state.h).
#pragma once

namespace emu2 {

class ObjcRuntime;

// Group 6: UIDevice, UIScreen, UIApplication, in that order.
void RegisterUIDeviceHandlers(ObjcRuntime& runtime);
void RegisterUIScreenHandlers(ObjcRuntime& runtime);
void RegisterUIApplicationHandlers(ObjcRuntime& runtime);
void RegisterApplicationGroupHandlers(ObjcRuntime& runtime);  // the three above

// UIWindow's setRootViewController: and makeKeyAndVisible (registered with the view family,
// group 7).
void RegisterUIWindowControllerHandlers(ObjcRuntime& runtime);

// Group 8: UIViewController.
void RegisterUIViewControllerHandlers(ObjcRuntime& runtime);

}  // namespace emu2

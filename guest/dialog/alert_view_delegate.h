// Native alerts for the engine, as guest code: the alert view's delegate AlertViewDelegate, a
// guest class of the application's image, and ShowNativeDialog, which builds the alert as the
// engine's NativeDialog does on the device:
//
//   AlertViewDelegate* delegate = answer ? [[AlertViewDelegate alloc] init] : nil;
//   UIAlertView* alert = [[UIAlertView alloc] initWithTitle:title message:message
//       delegate:delegate cancelButtonTitle:cancel otherButtonTitles:other1, other2, nil];
//   [alert show];
//
//   @interface AlertViewDelegate : NSObject <UIAlertViewDelegate>
//   - alertView:clickedButtonAtIndex:   the answer hears the index
//   - alertViewCancel:                  the answer hears -1
//
// The runtime shows the alert through its UIKit host (a message box when windowed, its
// scripted answer when headless) and delivers the delegate's messages as queued calls, so the
// answer always runs on the game's thread, after show has returned. The answer is a host
// object, kept as the delegate instance's host state until it has been called.
#pragma once

#include <cstdint>

#include "common/platform/device_services.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest::dialog {

inline constexpr const char* kAlertViewDelegate = "AlertViewDelegate";

// Adds AlertViewDelegate to the image; `image` answers the built image once it exists.
void AddAlertViewDelegate(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// Shows the alert from `cpu` (the game's thread); `answer` may be empty (no delegate). Without
// a CpuState nothing is shown.
void ShowNativeDialog(guestkit::CpuState* cpu, const ostrel::DialogRequest& request,
                      ostrel::DialogAnswer answer);

}  // namespace guest::dialog

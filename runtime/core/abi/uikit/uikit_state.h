// The state of the emulated UIKit that outlives a single message: the objects that the UIKit
// handlers remember (the shared application, the main screen, the current device and its
// strings), the application delegate and the root view controller, the controller-to-view map,
// and the fields that the frame loop and the view, touch and responder handlers share (the touch
// target view, the first responder, the screen colour renderbuffer, the touch-set ring, the
// event object and the all-touches set). All of it is process-wide, like the UIKit host pointer
// that the emulation set-up publishes for the handlers, and lives for the life of the process.
//
// Guest addresses are u32, 0 while unset. The fields are written on the emulator thread (the
// thread that runs the boot, the frame loop and the UIKit handlers); the remembered objects are
// made under a mutex, so a handler reached from a guest thread cannot make a second one, and the
// controller-to-view map has a lock of its own.
#pragma once

#include <cstdint>
#include <mutex>

namespace emu2 {

class Emulator;
class UIKitHost;

struct UIKitState {
  // Remembered objects and strings (made by the first call of their handler).
  uint32_t application = 0;     // UIApplication sharedApplication
  uint32_t screen = 0;          // UIScreen mainScreen
  uint32_t device = 0;          // UIDevice currentDevice
  uint32_t system_version = 0;  // UIDevice strings
  uint32_t system_name = 0;
  uint32_t model = 0;
  uint32_t device_name = 0;
  uint32_t machine = 0;  // the C string answered by UIDevice's UTF8String

  // Set by UIApplicationMain (boot) and by setDelegate:.
  uint32_t delegate = 0;
  // Set by UIWindow's setRootViewController:.
  uint32_t root_view_controller = 0;

  // Shared with the frame loop and the view, touch and responder handlers.
  uint32_t touch_target_view = 0;
  uint32_t first_responder = 0;
  uint32_t screen_colour_renderbuffer = 0;  // a host renderbuffer name
  static constexpr uint32_t kTouchSetRing = 16;
  uint32_t touch_sets[kTouchSetRing] = {};
  uint32_t next_touch_set = 0;  // 0 to 15
  uint32_t event_object = 0;
  uint32_t all_touches = 0;
};

// The process's UIKit state.
UIKitState& CurrentUIKitState();

// The UIKit host that the handlers ask: published by the emulation set-up before it registers
// the UIKit handler groups. Null until then.
void PublishUIKitHost(UIKitHost* host);
UIKitHost* PublishedUIKitHost();

// Returns `slot`, making it first with make() (under the state's mutex) while it is 0. When
// make() answers 0 (the heap is full) nothing is remembered and a later call tries again.
template <typename Make>
uint32_t RememberObject(uint32_t& slot, Make&& make);

// The view that setView: gave a controller, 0 when none.
uint32_t ViewOfController(uint32_t controller);
void SetViewOfController(uint32_t controller, uint32_t view);

// A new object of class `cls` of at least `min_size` bytes: max(min_size, the instance size that
// the Objective-C runtime records for the class; 0 for an emulated class) zero bytes from the
// guest heap with the class word set. 0 when the heap is full.
uint32_t NewObjectOfAtLeast(Emulator& emulator, uint32_t cls, uint32_t min_size);

// Clears everything above (the published host included). Only between tests.
void ResetUIKitStateForTesting();

// ---- implementation ----

std::mutex& UIKitStateMutex();

template <typename Make>
uint32_t RememberObject(uint32_t& slot, Make&& make) {
  std::lock_guard lock(UIKitStateMutex());
  if (slot == 0) slot = make();
  return slot;
}

}  // namespace emu2

// The state of the emulated UIKit that outlives a single message, one struct per class family
// in the Emulator's framework-state tree (framework_state.h): the objects that the UIKit
// handlers remember (the shared application, the main screen, the current device and its
// strings, the placeholder colour), the application delegate and the root view controller, the
// controller-to-view map, the fields that the frame loop and the view, touch and responder
// handlers share (the touch target view, the first responder, the screen colour renderbuffer,
// the touch-set ring, the event object and the all-touches set), and the alert records.
//
// Guest addresses are u32, 0 while unset. The fields are written on the emulator thread (the
// thread that runs the boot, the frame loop and the UIKit handlers); the remembered objects are
// made under the state's mutex, so a handler reached from a guest thread cannot make a second
// one, and the controller-to-view map and the alert records have locks of their own.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace emu2 {

class Emulator;

struct UIKitState {
  std::mutex mutex;  // guards the making of the remembered objects

  // Remembered objects and strings (made by the first call of their handler).
  uint32_t application = 0;     // UIApplication sharedApplication
  uint32_t screen = 0;          // UIScreen mainScreen
  uint32_t device = 0;          // UIDevice currentDevice
  uint32_t system_version = 0;  // UIDevice strings
  uint32_t system_name = 0;
  uint32_t model = 0;
  uint32_t device_name = 0;
  uint32_t machine = 0;             // the C string answered by UIDevice's UTF8String
  uint32_t placeholder_colour = 0;  // what every UIColor constructor answers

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

  // The view that setView: gave each controller.
  std::mutex controller_views_mutex;
  std::unordered_map<uint32_t, uint32_t> controller_views;
};

// What `initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:` stored for an
// alert object.
struct AlertRecord {
  std::string title;
  std::string message;
  std::string cancel_title;
  std::vector<std::string> other_titles;
  uint32_t delegate = 0;
};

// UIAlertView's records by alert object; kept after the alert was shown, replaced by a second
// initialisation of the same object.
struct UIAlertViewState {
  std::mutex mutex;
  std::unordered_map<uint32_t, AlertRecord> records;
};

// The Emulator's UIKit state (its framework-state tree's).
UIKitState& UIKitStateOf(Emulator& emulator);

// Returns `slot` (a field of `state`), making it first with make() (under the state's mutex)
// while it is 0. When make() answers 0 (the heap is full) nothing is remembered and a later
// call tries again.
template <typename Make>
uint32_t RememberObject(UIKitState& state, uint32_t& slot, Make&& make) {
  std::lock_guard lock(state.mutex);
  if (slot == 0) slot = make();
  return slot;
}

// The same for a field of the Emulator's UIKit state, named by member pointer:
//   RememberObject(emulator, &UIKitState::screen, [&] { return ...; })
template <typename Make>
uint32_t RememberObject(Emulator& emulator, uint32_t UIKitState::*field, Make&& make) {
  UIKitState& state = UIKitStateOf(emulator);
  return RememberObject(state, state.*field, std::forward<Make>(make));
}

// The view that setView: gave a controller, 0 when none.
uint32_t ViewOfController(Emulator& emulator, uint32_t controller);
void SetViewOfController(Emulator& emulator, uint32_t controller, uint32_t view);

// A new object of class `cls` of at least `min_size` bytes: max(min_size, the instance size that
// the Objective-C runtime records for the class; 0 for an emulated class) zero bytes from the
// guest heap with the class word set. 0 when the heap is full.
uint32_t NewObjectOfAtLeast(Emulator& emulator, uint32_t cls, uint32_t min_size);

}  // namespace emu2

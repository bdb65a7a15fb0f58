// The touch set, touch and event objects that the frame loop hands to the guest's touch
// methods (layouts in touch_objects.h): the set stands for an NSSet of touches, the touch for a
// UITouch, the event for the UIEvent. The guest's touch code enumerates and counts the set,
// reads each touch's position and asks the event for all touches; nothing here changes the
// objects.
#include <algorithm>
#include <cstdint>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/touch_objects.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/memory/guest_memory.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 CountByEnumerating(MethodCall& call, u32 self, u32 cmd, GuestPtr<uint32_t> state,
                       GuestPtr<uint32_t> items, u32 length);
u32 Count(MethodCall& call, u32 self, u32 cmd);
u32 AnyObject(MethodCall& call, u32 self, u32 cmd);

GuestPoint LocationInView(MethodCall& call, u32 self, u32 cmd, u32 view);
u32 Phase(u32 self, u32 cmd);
u32 TapCount(u32 self, u32 cmd);
double Timestamp(u32 self, u32 cmd);
u32 View(Emulator& emulator, u32 self, u32 cmd);

u32 AllTouches(Emulator& emulator, u32 self, u32 cmd);
u32 TouchesForView(Emulator& emulator, u32 self, u32 cmd, u32 view);  // the view is not used

constexpr HostMethodRow kTouchMethods[] = {
    {kTouchSetClassName, MethodSide::kInstance,
     "countByEnumeratingWithState:objects:count:", HostMethod<&CountByEnumerating>},
    {kTouchSetClassName, MethodSide::kInstance, "count", HostMethod<&Count>},
    {kTouchSetClassName, MethodSide::kInstance, "anyObject", HostMethod<&AnyObject>},

    {kTouchClassName, MethodSide::kInstance, "locationInView:", HostMethod<&LocationInView>},
    {kTouchClassName, MethodSide::kInstance,
     "previousLocationInView:", HostMethod<&LocationInView>},
    {kTouchClassName, MethodSide::kInstance, "phase", HostMethod<&Phase>},
    {kTouchClassName, MethodSide::kInstance, "tapCount", HostMethod<&TapCount>},
    {kTouchClassName, MethodSide::kInstance, "timestamp", HostMethod<&Timestamp>},
    {kTouchClassName, MethodSide::kInstance, "view", HostMethod<&View>},

    {kEventClassName, MethodSide::kInstance, "allTouches", HostMethod<&AllTouches>},
    {kEventClassName, MethodSide::kInstance, "touchesForView:", HostMethod<&TouchesForView>},
};

// ---- _emu2_UITouchSet ----

// The guest's fast-enumeration state record (32-bit NSFastEnumerationState).
constexpr u32 kStateWord = 0;         // the number of touches handed out so far
constexpr u32 kItemsPointer = 4;      // where this batch's items are
constexpr u32 kMutationsPointer = 8;  // a word that changes when the collection does
constexpr u32 kUnchangingWord = 16;   // one of the extra words; nothing ever writes it
constexpr u32 kStateRecordSize = 32;

// Hands out the set's touches in batches of at most `length`, continuing where the previous
// batch ended (the state word counts the touches handed out), so a guest loop with a buffer
// smaller than the set still sees every touch once, in order. The set never changes during a
// loop, so the mutation word points at a word of the state record that nothing writes.
u32 CountByEnumerating(MethodCall& call, u32 self, u32, GuestPtr<uint32_t> state,
                       GuestPtr<uint32_t> items, u32 length) {
  if (!state || !items) return 0;
  if (!GuestRangeFits(state.address(), kStateRecordSize)) return 0;
  uint8_t* mem = call.mem();
  const u32 count = TouchSetCount(mem, self);
  const u32 position = state.At<uint32_t>(kStateWord).Load(mem);
  if (position >= count) return 0;
  // Never write past the end of guest memory, whatever length the guest claims.
  const u32 room = static_cast<u32>(GuestRoomFrom(items.address()) / 4);
  const u32 n = std::min({length, count - position, room});
  if (n == 0) return 0;
  for (u32 i = 0; i < n; ++i) items.At(4 * i).Store(mem, TouchSetItem(mem, self, position + i));
  state.At<uint32_t>(kStateWord).Store(mem, position + n);
  state.At<uint32_t>(kItemsPointer).Store(mem, items.address());
  state.At<uint32_t>(kMutationsPointer).Store(mem, state.address() + kUnchangingWord);
  return n;
}

u32 Count(MethodCall& call, u32 self, u32) { return TouchSetCount(call.mem(), self); }

u32 AnyObject(MethodCall& call, u32 self, u32) { return TouchSetItem(call.mem(), self, 0); }

// ---- _emu2_UITouch ----

// Touches are in game points, which are the coordinates of the touch-target view, the only
// view the guest asks about; so the view argument is not used.
GuestPoint LocationInView(MethodCall& call, u32 self, u32, u32) {
  return TouchLocation(call.mem(), self);
}

u32 Phase(u32, u32) { return 0; }

u32 TapCount(u32, u32) { return 1; }

double Timestamp(u32, u32) { return 0.0; }

u32 View(Emulator& emulator, u32, u32) { return UIKitStateOf(emulator).touch_target_view; }

// ---- _emu2_UIEvent ----

u32 AllTouches(Emulator& emulator, u32, u32) { return UIKitStateOf(emulator).all_touches; }

// Every touch, whatever the view.
u32 TouchesForView(Emulator& emulator, u32 self, u32 cmd, u32) {
  return AllTouches(emulator, self, cmd);
}

}  // namespace

void RegisterTouchHandlers(ObjcRuntime& runtime) { RegisterHostMethods(runtime, kTouchMethods); }

}  // namespace emu2

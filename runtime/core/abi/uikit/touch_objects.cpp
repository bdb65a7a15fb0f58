/*
 * Makes the guest-heap touch, touch-set and event objects and reads and writes their fields.
 * EnsureTouchDeliveryObjects fills the UIKitState slots once, and TakeRingTouchSet then hands out
 * the ring sets in turn. FillTouchSet writes a set, and TouchSetCount and TouchSetItem read it
 * back. Every field access first checks with Fits that the object lies in guest memory.
 */
#include "runtime/core/abi/uikit/touch_objects.h"

#include <algorithm>
#include <bit>

#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

// Yields 0 when the class cannot be made or the heap has no room; the class is made on its first
// use.
uint32_t NewObjectOfClass(Emulator& emulator, std::string_view class_name, uint32_t size) {
  const uint32_t cls = emulator.objc_runtime().GetOrCreateClass(class_name);
  if (cls == 0) return 0;
  return NewObjectOfAtLeast(emulator, cls, size);
}

// Whether the `size` bytes at `object` lie inside guest memory.
bool Fits(uint32_t object, uint32_t size) { return object != 0 && GuestRangeFits(object, size); }

}  // namespace

uint32_t NewTouchObject(Emulator& emulator) {
  return NewObjectOfClass(emulator, kTouchClassName, kTouchObjectSize);
}

uint32_t NewTouchSet(Emulator& emulator) {
  return NewObjectOfClass(emulator, kTouchSetClassName, kTouchSetObjectSize);
}

uint32_t NewEventObject(Emulator& emulator) {
  return NewObjectOfClass(emulator, kEventClassName, kEventObjectSize);
}

bool EnsureTouchDeliveryObjects(Emulator& emulator, UIKitState& state) {
  bool complete = true;
  // Only slots still 0 are filled, so a retry after a partial failure makes just the missing
  // objects; complete ends false if any slot stays 0.
  auto ensure = [&](uint32_t& slot, uint32_t (*make)(Emulator&)) {
    if (slot == 0) slot = make(emulator);
    complete = complete && slot != 0;
  };
  ensure(state.event_object, &NewEventObject);
  ensure(state.all_touches, &NewTouchSet);
  for (uint32_t& set : state.touch_sets) ensure(set, &NewTouchSet);
  return complete;
}

uint32_t TakeRingTouchSet(UIKitState& state) {
  // The stored index is reduced again, so even a corrupted next_touch_set picks a valid slot. With
  // a ring of 16, index 15 returns slot 15 and stores 0.
  const uint32_t index = state.next_touch_set % UIKitState::kTouchSetRing;
  state.next_touch_set = (index + 1) % UIKitState::kTouchSetRing;
  return state.touch_sets[index];
}

void SetTouchLocation(uint8_t* mem, uint32_t touch, GuestPoint point) {
  if (!Fits(touch, kTouchObjectSize)) return;
  // The floats' raw bits are stored as words.
  StoreU32(mem, touch + kTouchXOffset, std::bit_cast<uint32_t>(point.x));
  StoreU32(mem, touch + kTouchYOffset, std::bit_cast<uint32_t>(point.y));
}

GuestPoint TouchLocation(const uint8_t* mem, uint32_t touch) {
  if (!Fits(touch, kTouchObjectSize)) return GuestPoint{0, 0};
  return GuestPoint{std::bit_cast<float>(LoadU32(mem, touch + kTouchXOffset)),
                    std::bit_cast<float>(LoadU32(mem, touch + kTouchYOffset))};
}

void FillTouchSet(uint8_t* mem, uint32_t set, std::span<const uint32_t> touches) {
  if (!Fits(set, kTouchSetObjectSize)) return;
  // For example, 20 touches store only the first 14, with count 14.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(touches.size(), kTouchSetCapacity));
  for (uint32_t i = 0; i < n; ++i) StoreU32(mem, set + kTouchSetItemsOffset + 4 * i, touches[i]);
  StoreU32(mem, set + kTouchSetCountOffset, n);
}

uint32_t TouchSetCount(const uint8_t* mem, uint32_t set) {
  if (!Fits(set, kTouchSetObjectSize)) return 0;
  return std::min(LoadU32(mem, set + kTouchSetCountOffset), kTouchSetCapacity);
}

uint32_t TouchSetItem(const uint8_t* mem, uint32_t set, uint32_t i) {
  // An unfit set gives count 0, so every index is refused here.
  if (i >= TouchSetCount(mem, set)) return 0;
  return LoadU32(mem, set + kTouchSetItemsOffset + 4 * i);
}

}  // namespace emu2

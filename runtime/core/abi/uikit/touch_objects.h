// The emulated touch, touch-set and event objects that the frame loop hands to the guest's
// touchesBegan:withEvent: (and its moved, ended and cancelled siblings), in their guest
// layouts, and the operations that make and fill them. The touch handlers (ui_touch.cpp) read
// the same layouts.
//
// Layouts (32-bit little-endian words; made in the guest heap, never freed):
//   _emu2_UITouch     64 bytes  0: class; 4: f32 x; 8: f32 y (game points); 12..63: zero
//   _emu2_UITouchSet  64 bytes  0: class; 4: u32 count (0 to 14); 8 + 4i: touch i
//   _emu2_UIEvent     16 bytes  0: class; 4..15: zero
// The classes are emulated classes of those names, made on first use.
//
// Everything here runs on the emulator thread (the frame loop and the handlers it calls).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/core/abi/uikit/uikit_types.h"

namespace emu2 {

class Emulator;
struct UIKitState;

inline constexpr std::string_view kTouchClassName = "_emu2_UITouch";
inline constexpr std::string_view kTouchSetClassName = "_emu2_UITouchSet";
inline constexpr std::string_view kEventClassName = "_emu2_UIEvent";

inline constexpr uint32_t kTouchObjectSize = 64;
inline constexpr uint32_t kTouchXOffset = 4;
inline constexpr uint32_t kTouchYOffset = 8;

inline constexpr uint32_t kTouchSetObjectSize = 64;
inline constexpr uint32_t kTouchSetCountOffset = 4;
inline constexpr uint32_t kTouchSetItemsOffset = 8;
// The most touches a set holds: (64 - 8) / 4.
inline constexpr uint32_t kTouchSetCapacity = 14;
static_assert(kTouchSetItemsOffset + 4 * kTouchSetCapacity == kTouchSetObjectSize);

inline constexpr uint32_t kEventObjectSize = 16;

// New zeroed objects of the three classes with their class word set. 0 when the heap is full.
uint32_t NewTouchObject(Emulator& emulator);
uint32_t NewTouchSet(Emulator& emulator);
uint32_t NewEventObject(Emulator& emulator);

// On the first touch event: makes the event object, the all-touches set and the 16 sets of the
// ring in `state` (each only while its field is still 0). False when the heap could not make
// all of them (a later call makes the missing ones).
bool EnsureTouchDeliveryObjects(Emulator& emulator, UIKitState& state);

// The ring set at the state's next index, and the index advanced (modulo 16). 0 before
// EnsureTouchDeliveryObjects made the ring.
uint32_t TakeRingTouchSet(UIKitState& state);

// A touch's position in game points.
void SetTouchLocation(uint8_t* mem, uint32_t touch, GuestPoint point);
GuestPoint TouchLocation(const uint8_t* mem, uint32_t touch);

// Fills a set with the first min(touches.size(), 14) touches, in order, and sets its count.
void FillTouchSet(uint8_t* mem, uint32_t set, std::span<const uint32_t> touches);

// A set's count as stored, capped at 14 so that a damaged count never reads past the set.
uint32_t TouchSetCount(const uint8_t* mem, uint32_t set);
// Touch i of a set (i below TouchSetCount).
uint32_t TouchSetItem(const uint8_t* mem, uint32_t set, uint32_t i);

}  // namespace emu2

// Guest structures of the emulated UIKit, in their 32-bit guest layouts (CGFloat is a float).
#pragma once

#include <type_traits>

namespace emu2 {

struct GuestPoint {
  float x;
  float y;
};

struct GuestSize {
  float width;
  float height;
};

// A rectangle: origin then size, four floats. Larger than 4 bytes, so a method that returns one
// is sent through the struct-returning send and its handler writes it to the caller's buffer.
struct GuestRect {
  float x;
  float y;
  float width;
  float height;
};

static_assert(sizeof(GuestPoint) == 8 && sizeof(GuestSize) == 8 && sizeof(GuestRect) == 16);
static_assert(std::is_trivially_copyable_v<GuestRect>);

}  // namespace emu2

// Touches at tile points for the client world's input tests: with the iso engine at its origin
// and scale 1, the point (tx, ty) of the tile grid is at ((tx - ty) * 28, (tx + ty) * 21).
#pragma once

#include <cstdint>

#include "common/ostrel/touch.h"
#include "tests/common/ostrel/flash/display_test_support.h"

namespace ostrel::test {

// A touch that has just begun at the tile point (tx, ty).
inline Touch touchAtTile(int32_t id, float tx, float ty) {
  return touchAt(id, (tx - ty) * 28.0f, (tx + ty) * 21.0f);
}

// Moves a touch to the tile point (tx, ty); the position it had becomes the previous one.
inline void moveTouchToTile(Touch& t, float tx, float ty) {
  moveTouchTo(t, (tx - ty) * 28.0f, (tx + ty) * 21.0f);
}

}  // namespace ostrel::test

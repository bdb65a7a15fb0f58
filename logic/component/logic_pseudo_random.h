// The per-object pseudo-random value of the simulation: ((global id + offset) * 1103515245 +
// 12345) >> 16 with wrapping 32-bit arithmetic and an arithmetic shift. It spreads the retarget
// delays of troops placed together and their attack positions without a random generator, so
// the server computes the same.
#pragma once

#include <cstdint>

#include "common/ostrel/arith32.h"

namespace ostrel {

inline int32_t logicPseudoRandom(int32_t globalId, int32_t offset) {
  return WrapAdd(WrapMul(WrapAdd(globalId, offset), 1103515245), 12345) >> 16;
}

}  // namespace ostrel

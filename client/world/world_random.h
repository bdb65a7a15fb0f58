// The one source of random numbers of the client world (shake offsets, wander points, spawn
// intervals, particle ranges). It answers like the C library's rand() (0 to 0x7FFFFFFF) but is
// an object with its own seed, so a test that seeds it sees the same sequence every run. It
// never touches the simulation, whose random numbers are its own.
#pragma once

#include <cstdint>

namespace ostrel {

class WorldRandom {
 public:
  explicit WorldRandom(uint32_t seed = 1) { setSeed(seed); }

  void setSeed(uint32_t seed) { m_state = seed == 0 ? 0x9E3779B9u : seed; }
  // xorshift32, reduced to 31 bits.
  int32_t rand() {
    uint32_t s = m_state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    m_state = s;
    return static_cast<int32_t>(s >> 1);
  }

 private:
  uint32_t m_state = 1;
};

}  // namespace ostrel

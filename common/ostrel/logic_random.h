// The simulation's xorshift random generator. Its sequence is part of the deterministic
// simulation shared with the game server.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicRandom {
 public:
  LogicRandom() = default;
  explicit LogicRandom(int32_t seed) : m_seed(seed) {}

  void setIteratedRandomSeed(int32_t seed) { m_seed = seed; }
  int32_t getIteratedRandomSeed() const { return m_seed; }

  // Steps the generator and returns a value in [0, max); 0 without stepping for max <= 0.
  int32_t rand(int32_t max);

 private:
  int32_t m_seed = 0;
};

}  // namespace ostrel

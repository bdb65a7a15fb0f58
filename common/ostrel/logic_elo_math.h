// Rating update after a battle, from a table of expected scores so that the client and the
// server compute the same integers.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicEloMath {
 public:
  // rating + k * ((won ? 10000 : 0) - expected) / 10000, where expected is the table entry
  // for the rating difference (opponent - own) limited to -1000 ... +1000; the division
  // truncates towards zero.
  static int32_t calculateNewRating(bool won, int32_t rating, int32_t opponentRating, int32_t k);

  // Expected score, in 1/10000, for a rating difference d in -1000 ... +1000:
  // floor(10000 / (1 + 10^(d / 400))).
  static int32_t expectedScore(int32_t difference);
};

}  // namespace ostrel

// LogicGameRules: the pricing and scoring formulas shared by the logic world, the commands and
// the client's menus. 32-bit integer arithmetic, divisions truncating toward zero; the prices
// read the globals table on every call.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicClientAvatar;

class LogicGameRules {
 public:
  LogicGameRules() = delete;

  // Diamonds for skipping that many seconds of waiting: piecewise linear between the globals'
  // one-minute, one-hour, one-day and one-week prices, truncated; 0 below 1 second.
  static int32_t getSpeedUpCost(int32_t seconds);
  // Diamonds for an amount of resources: piecewise linear between the six price points,
  // rounded half up; 0 below 1. The interpolation's product is computed in 64 bits, so large
  // amounts cost more than small ones (in 32 bits it wraps above about 1.5 million).
  static int32_t getResourceDiamondCost(int32_t amount);
  // The integer square root of the seconds (rounded down; -1 for a negative input).
  static int32_t getExperienceFromSeconds(int32_t seconds);
  // damagePerSecond * milliseconds / 10: an attack's damage in hundredths of hitpoints.
  static int32_t calculateDamage(int32_t damagePerSecond, int32_t milliseconds);
  // The score exchange after an attack with result stars (0 to 3): both avatars' new ratings
  // with k = 20 * max(result, 1), a loss below 1,000 points scaled by score / 1,000, neither
  // score below 0. Unless previewing, the scores are stored and both change listeners hear
  // scoreChanged. Answers the attacker's change.
  static int32_t updateScores(LogicClientAvatar* attacker, LogicClientAvatar* defender,
                              int32_t result, bool previewOnly);
};

}  // namespace ostrel

/*
 * Holds game formulas: the two prices go through to the globals table, and the rest is integer
 * arithmetic. The 32-bit products use the wrapping helpers.
 */
#include "logic/level/logic_game_rules.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_elo_math.h"
#include "common/ostrel/logic_math.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"

namespace ostrel {

namespace {

// A loss of a player below 1,000 points shrinks with the score; gains are never scaled.
int32_t scaleLoss(int32_t score, int32_t change) {
  // For example, at a score of 500 a change of -20 becomes -20 * 500 / 1000 = -10.
  if (score < 1000 && change <= -1) return WrapMul(change, score) / 1000;
  return change;
}

}  // namespace

int32_t LogicGameRules::getSpeedUpCost(int32_t seconds) {
  return LogicDataTables::getGlobals()->getSpeedUpCost(seconds);
}

int32_t LogicGameRules::getResourceDiamondCost(int32_t amount) {
  return LogicDataTables::getGlobals()->getResourceDiamondCost(amount);
}

int32_t LogicGameRules::getExperienceFromSeconds(int32_t seconds) { return LogicMath::sqrt(seconds); }

int32_t LogicGameRules::calculateDamage(int32_t damagePerSecond, int32_t milliseconds) {
  // For example, 100 damage per second over 64 ms gives 6400 / 10 = 640 hundredths, which is 6.4
  // hitpoints.
  return WrapMul(damagePerSecond, milliseconds) / 10;
}

int32_t LogicGameRules::updateScores(LogicClientAvatar* attacker, LogicClientAvatar* defender,
                                     int32_t result, bool previewOnly) {
  const int32_t a = attacker->getScore();
  const int32_t d = defender->getScore();
  // k is 20 for 0 or 1 stars, 40 for 2 and 60 for 3.
  const int32_t k = WrapMul(20, LogicMath::max(result, 1));
  const bool attackerWon = result > 0;
  // Exactly one side wins: the defender whenever the result is below 1.
  const bool defenderWon = result < 1;
  const int32_t changeA =
      scaleLoss(a, WrapSub(LogicEloMath::calculateNewRating(attackerWon, a, d, k), a));
  const int32_t changeD =
      scaleLoss(d, WrapSub(LogicEloMath::calculateNewRating(defenderWon, d, a, k), d));
  // Each score is clamped at 0 after the change. The clamped difference is what the listeners hear
  // and what is returned.
  const int32_t finalA = LogicMath::max(WrapAdd(a, changeA), 0);
  const int32_t finalD = LogicMath::max(WrapAdd(d, changeD), 0);
  if (!previewOnly) {
    attacker->setScore(finalA);
    defender->setScore(finalD);
    attacker->getChangeListener()->scoreChanged(attacker->getAllianceId(), WrapSub(finalA, a));
    defender->getChangeListener()->scoreChanged(defender->getAllianceId(), WrapSub(finalD, d));
  }
  // Returned in preview too, so a menu can show the change without storing it.
  return WrapSub(finalA, a);
}

}  // namespace ostrel

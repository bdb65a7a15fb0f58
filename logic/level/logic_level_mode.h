// LogicLevelMode: what the level and its missions ask of the game mode that drives them: the
// match it plays, the attack clock, ending the attack, starting a defence. The game mode
// (logic/command/logic_game_mode.h) implements it; it sits with the commands, above the level,
// since it owns the level and the command queue and the commands call it.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicAvatar;

class LogicLevelMode {
 public:
  // The game mode's states; the level answers for the last four.
  static constexpr int32_t kStateNone = 0;
  static constexpr int32_t kStateHome = 1;
  static constexpr int32_t kStateAttack = 2;
  static constexpr int32_t kStateDefend = 3;
  static constexpr int32_t kStateVisit = 4;

  // Match types the level records for an attack.
  static constexpr int32_t kMatchTypeMatched = 1;
  static constexpr int32_t kMatchTypeNpc = 2;
  static constexpr int32_t kMatchTypeDirect = 3;
  static constexpr int32_t kMatchTypeRevenge = 4;

  virtual int32_t getMatchType() const = 0;
  virtual int32_t getRevengeId() const = 0;
  // 0 unless an unsettled attack runs; then 1 without a clock, else at least 1.
  virtual int32_t getRemainingAttackSeconds() const = 0;
  // Settles the attack (in defend state: back to home state).
  virtual void endAttackState() = 0;
  // The computer's raid on the level starts (the avatar becomes the level's).
  virtual void startDefendState(LogicAvatar* npcAvatar) = 0;

 protected:
  LogicLevelMode() = default;
  LogicLevelMode(const LogicLevelMode&) = default;
  LogicLevelMode& operator=(const LogicLevelMode&) = default;
  // Never deleted through this interface: the game mode is owned as itself.
  ~LogicLevelMode() = default;
};

}  // namespace ostrel

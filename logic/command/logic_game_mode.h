// LogicGameMode: the logic side of one game. It owns the level and the command queue, knows
// which kind of game runs (own home, attack, defence against an NPC attack, visit), runs the
// attack clock, advances the simulation one sub-tick per update (60 per second), settles an
// attack, and computes the checksum of the logic state that every client turn carries.
//
// Each update executes the queued commands (stamped with the update's sub-tick), runs the
// level's sub-tick step and, on full ticks, its tick step, settles an attack whose clock ran
// out, and advances the clock. A settled attack freezes the world; the clock keeps running.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "logic/level/logic_timer.h"
#include "logic/level/logic_level_mode.h"

namespace ostrel {

class LogicAvatar;
class LogicClientHome;
class LogicCommandManager;
class LogicJSONObject;
class LogicLevel;

class LogicGameMode final : public LogicLevelMode {
 public:
  // The states (kStateNone, ...) and the match types (kMatchTypeMatched, ...) are
  // LogicLevelMode's.

  LogicGameMode();
  ~LogicGameMode();
  LogicGameMode(const LogicGameMode&) = delete;
  LogicGameMode& operator=(const LogicGameMode&) = delete;

  // Frees the command manager, then the level (the destructor calls it).
  void destruct();

  int32_t getState() const { return m_state; }
  bool isBattleOver() const { return m_battleOver; }
  LogicLevel* getLevel() const { return m_pLevel.get(); }
  LogicCommandManager* getCommandManager() const { return m_pCommandManager.get(); }
  int32_t getMatchType() const override { return m_matchType; }
  int32_t getRevengeId() const override { return m_revengeId; }

  // Every pointer handed to a load becomes the level's. A null home does nothing. A home
  // whose village JSON is missing or refused is logged and not loaded: the state stays 0
  // and the answer is false. village, when given, is the home's village JSON parsed already
  // (see LogicLevel::setHome).
  bool loadHomeState(LogicClientHome* home, LogicAvatar* homeOwner, int32_t secondsSinceSave,
                     const LogicJSONObject* village = nullptr);
  // The player attacks another player's village: attack clock of preparation + fighting.
  // Outside state 0 or with a home owner that is no client avatar: fatal error.
  bool loadMatchedAttackState(LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                              int32_t secondsSinceSave);
  bool loadDirectAttackState(LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                             int32_t secondsSinceSave);
  bool loadRevengeAttackState(LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                              int32_t secondsSinceSave, int32_t revengeId);
  // The player attacks a computer village: no clock; the loot the visitor already took from
  // it is subtracted from the NPC avatar's gold and elixir.
  bool loadNpcAttackState(LogicClientHome* home, LogicAvatar* npcAvatar, LogicAvatar* visitor,
                          int32_t secondsSinceSave);
  bool loadVisitState(LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                      int32_t secondsSinceSave);

  // Home <-> defend transitions: the defend state starts the computer's raid on the level
  // (LogicLevel::startNpcAttack), whose units land over the following ticks.
  void startDefendState(LogicAvatar* npcAvatar) override;
  void endDefendState();

  void update();

  // 0 unless an unsettled attack runs; then 1 without a clock, else at least 1.
  int32_t getRemainingAttackSeconds() const override;
  bool isInAttackPreparationMode() const;
  // A matched attack on a player's village (a stored one or the server's generated one) is
  // played: the battle the next-match button belongs to.
  bool isMatchedPlayerAttack() const;
  // Whether the next opponent may be searched from this battle: a matched attack on a
  // player's village still in its scouting time, no troop placed. The combat HUD asks it before
  // it sends the search and the server before it serves one, on games at the same tick.
  bool canSearchNextMatch() const;
  // During preparation the clock restarts for exactly the fighting length.
  void endAttackPreparation();
  // Settles the attack (in defend state: back to home state).
  void endAttackState() override;

  // The shield: whole seconds (truncating) until the state end sub-tick, at least 0.
  int32_t getRemainingStateSeconds() const;
  void setRemainingStateSeconds(int32_t seconds);
  int32_t getStateEndSubTick() const { return m_stateEndSubTick; }
  const LogicTimer* getAttackTimer() const {
    return m_attackTimer ? &*m_attackTimer : nullptr;
  }

  // Independent copies (owned by the caller) through the avatar wire form; null when the
  // level has no such avatar.
  LogicAvatar* cloneHomeOwnerAvatar() const;
  LogicAvatar* cloneVisitorAvatar() const;
  void saveHomeToJSON(LogicJSONObject* root) const;

  // The sum of the game mode's, avatars' and buildings' checksum values. With a dump object
  // every value is also recorded there, ending with "checksum".
  int32_t calculateChecksum() const { return calculateChecksum(nullptr); }
  int32_t calculateChecksum(LogicJSONObject* dump) const;

 private:
  void setState(int32_t state);
  bool loadPlayerAttack(const char* name, int32_t matchType, int32_t revengeId,
                        LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                        int32_t secondsSinceSave);
  // setHome, avatars, fast forward and loadingFinished; false (logged) for a refused village.
  bool finishLoad(LogicClientHome* home, LogicAvatar* homeOwner, LogicAvatar* visitor,
                  int32_t secondsSinceSave, const LogicJSONObject* village = nullptr);
  void restartAttackTimer(int32_t seconds);
  void releaseAttackTimer();
  static LogicAvatar* cloneAvatar(const LogicAvatar* source);

  int32_t m_state = kStateNone;
  bool m_battleOver = false;
  std::unique_ptr<LogicLevel> m_pLevel;
  // Queued commands may refer to the level's rows and objects: declared after the level, so
  // that the queue goes first.
  std::unique_ptr<LogicCommandManager> m_pCommandManager;
  int32_t m_stateEndSubTick = 0;
  std::optional<LogicTimer> m_attackTimer;  // running in an attack only
  int32_t m_matchType = 0;
  int32_t m_revengeId = 0;
};

}  // namespace ostrel

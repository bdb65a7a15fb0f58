// LogicCharacter (object type 1): a troop on the battlefield, deployed by an attacker or
// released by the alliance castle. It exists only during battles (the village JSON never
// holds one). A character is a point on the map (its position is its centre); it owns a
// hitpoint component (team 0 unless its creator changes it), a combat component and a
// movement component, takes its per-level values from its character row, follows its walker
// every sub-tick, counts the time since its death, leaves a tombstone where it fell, can be
// thrown off the map by a trap, and asks to be removed once its time is up.
//
// Targeting and attacking belong to its combat component, which takes the row's per-level
// attack values.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

class LogicCharacterData;
class LogicCombatComponent;
class LogicMovementComponent;

class LogicCharacter : public LogicGameObject {
 public:
  // A dead character is purged once its death time passes this (79 full ticks).
  static constexpr int32_t kDeathTimeLimit = 5000;
  // No tombstone once the level holds this many passable obstacles.
  static constexpr int32_t kMaxTombStones = 20;

  LogicCharacter(const LogicData* data, LogicLevel* level);

  const LogicCharacterData* getCharacterData() const;
  // Applies the row's values of level (a level of the row; a level outside it is fatal).
  void setUpgradeLevel(int32_t level);
  int32_t getUpgradeLevel() const { return m_upgradeLevel; }
  // Kills a ground unit by throwing it off the map (no tombstone); a flying unit is unaffected.
  void eject();
  bool isEjected() const { return m_ejected; }
  // The death time + 1 once ejected, else 0 (the client animates the throw with it).
  int32_t getEjectTime() const { return m_ejected ? m_deathTime + 1 : 0; }
  int32_t getDeathTime() const { return m_deathTime; }
  LogicMovementComponent* getMovementComponent() const;
  LogicCombatComponent* getCombatComponent() const;

  // The base behaviour, then the walker is put at (x, y) without checks.
  void setInitialPosition(int32_t x, int32_t y) override;
  // Counts 64 ms per full tick while dead.
  void tick() override;
  // Walks one sub-tick and follows the walker.
  void subTick() override;
  // Releases a castle defender from the home owner's list, leaves a tombstone, tells the view.
  void onDestroyed() override;
  int32_t getMidX() const override { return getX(); }
  int32_t getMidY() const override { return getY(); }
  int32_t getWidthInTiles() const override { return 1; }
  int32_t getHeightInTiles() const override { return 1; }
  int32_t getType() const override { return kTypeCharacter; }
  bool isPassable() const override { return true; }
  // Used up, outside a battle, or dead for more than 5000 ms.
  bool shouldBeRemoved() const override;
  void destruct() override;
  // A character does not occupy tiles of the tile map.
  bool isStaticObject() const override { return false; }
  int32_t getDirection() const override;

 private:
  void placeTombStone();
  // The count of attacks the combat component has made.
  int32_t combatAttackCount() const;

  bool m_ejected = false;
  int32_t m_deathTime = 0;
  int32_t m_upgradeLevel = 0;
};

}  // namespace ostrel

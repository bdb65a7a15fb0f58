// LogicNpcAttack: a computer village's attack on the player's own home (the defend state). It
// chooses one drop spot in the rows above the play area, nearest the top middle of the map,
// and drops the computer avatar's units there one at a time, the first at the first full tick
// and each further one four full ticks later, until the avatar has none left.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicAvatar;
class LogicBuildingClassData;
class LogicCharacterData;
class LogicLevel;

class LogicNpcAttack {
 public:
  // The attacker is the level's visitor avatar. Without a "Defense" building class: fatal
  // error "LogicNpcAttack - Unable to find Defense building class".
  explicit LogicNpcAttack(LogicLevel* level);
  virtual ~LogicNpcAttack() = default;
  LogicNpcAttack(const LogicNpcAttack&) = delete;
  LogicNpcAttack& operator=(const LogicNpcAttack&) = delete;

  // Positions -1, every other field 0 or null.
  virtual void destruct();

  // Every full tick: counts the cooldown down by 64 and, once it is used up, drops a unit and
  // waits 200 again; the attack is finished when no unit was left.
  void update();
  // Drops one unit of the first kind the attacker still has at the drop spot (chosen at the
  // first call); false when no unit is left. No passable tile in the top rows is the fatal
  // error "LogicNpcAttack::placeOneUnit - No attack position found!".
  bool placeOneUnit();

  bool isFinished() const { return m_finished; }
  bool isFirstUnitPlaced() const { return m_firstUnitPlaced; }
  int32_t getAttackPositionX() const { return m_attackPositionX; }
  int32_t getAttackPositionY() const { return m_attackPositionY; }
  const LogicBuildingClassData* getDefenseClass() const { return m_pDefenseClass; }

 private:
  void chooseAttackPosition();
  // One unit leaves the avatar's army and enters the map at (x, y) in map units.

  const LogicBuildingClassData* m_pDefenseClass = nullptr;
  LogicAvatar* m_pNpcAvatar = nullptr;
  LogicLevel* m_pLevel = nullptr;
  int32_t m_placeCooldown = 0;
  bool m_finished = false;
  bool m_firstUnitPlaced = false;
  int32_t m_attackPositionX = -1;
  int32_t m_attackPositionY = -1;
};

}  // namespace ostrel

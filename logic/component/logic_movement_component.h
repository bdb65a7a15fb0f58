// LogicMovementComponent (component kind 4): the walking of a character. It owns the
// character's movement system, chooses where to walk to reach the combat target (a point on
// the outline of a building grown by the attack range, or the target itself when it is a
// unit), plans again when a moving target moves on, stops the character when it starts
// attacking, hands a wall that blocks the way to the combat component, and lets the traps
// around a walking ground unit test it. It saves nothing and adds nothing to the checksum.
//
// The combat component and the traps' trigger component are reached through the private
// members at the end of the class. Without a combat component the steps driven by the combat
// target are skipped and the character walks the paths it is given.
#pragma once

#include <cstdint>
#include <memory>

#include "logic/component/logic_component.h"

namespace ostrel {

class LogicCombatComponent;
class LogicMovementSystem;

class LogicMovementComponent : public LogicComponent {
 public:
  // speed in map units per second.
  LogicMovementComponent(LogicGameObject* parent, int32_t speed, bool flying);
  ~LogicMovementComponent() override;

  void destruct() override;
  // Full tick: drops the path when the target is gone, plans again when the timer runs out,
  // offers a walking ground unit to the traps around it.
  void tick() override;
  // Every sub-tick, from the character's own sub-tick: stops an attacking unit, then walks (or
  // is pushed); after a push it plans again towards its target once it is not attacking.
  void subTick() override;
  // The walker's planned wall is dropped when that wall leaves the level.
  void removeGameObjectReferences(LogicGameObject* gameObject) override;
  int32_t getComponentType() const override { return kTypeMovement; }

  LogicMovementSystem* getMovementSystem() const { return m_pMovementSystem.get(); }
  bool isFlying() const { return m_flying; }

  // The combat component chose a new target (or the timer to plan again ran out): walk to it,
  // and make a wall on the way the target instead.
  void newTargetFound();
  // Plans the walk towards target.
  void moveToTarget(LogicGameObject* target);
  // Plans towards target and returns the path length with a wall penalty: 2147483647 for a
  // defender whose path crosses a wall, else the length plus 3584 per path point on a wall.
  int32_t getPathCostTo(LogicGameObject* target);
  // Chooses the attack position around target at distance range; true when one was found.
  bool findAttackPosition(LogicGameObject* target, int32_t range, bool stopAtFirst);

  int32_t getAttackPositionX() const { return m_attackPositionX; }
  int32_t getAttackPositionY() const { return m_attackPositionY; }
  bool isMovingToTarget() const { return m_movingToTarget; }
  int32_t getRetargetTimer() const { return m_retargetTimer; }

 private:
  void checkAttackPositionLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               const LogicGameObject* target, bool stopAtFirst);
  void evaluateAttackPosition(int32_t x, int32_t y);

  // The character's combat component (kind 1), or null for a character without one.
  LogicCombatComponent* combat() const;
  // Hook of the traps' trigger component (kind 8): trigger tests the character.
  void offerToTrigger(LogicComponent* trigger);

  bool m_flying;
  std::unique_ptr<LogicMovementSystem> m_pMovementSystem;  // null after destruct
  int32_t m_attackPositionX = -1;
  int32_t m_attackPositionY = -1;
  int32_t m_attackPositionScore = 0;
  bool m_movingToTarget = false;
  int32_t m_retargetTimer = 0;
  // A push has ended since the last planning: plan again once the unit is not attacking.
  bool m_replanAfterPush = false;
};

}  // namespace ostrel

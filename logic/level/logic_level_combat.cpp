// The level's area damage: splash attacks, projectiles with a radius and traps.
#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"

namespace ostrel {

void LogicLevel::areaDamage(int32_t x, int32_t y, int32_t radius, int32_t damage,
                            const LogicBuildingClassData* preferredClass, int32_t preferredPercent,
                            int32_t team, bool airTargets, bool pushBack) {
  const LogicArrayList<LogicComponent*>& components =
      getComponentManager()->getComponents(LogicComponent::kTypeHitpoint);
  const uint32_t radiusSquared = static_cast<uint32_t>(radius) * static_cast<uint32_t>(radius);
  // A hit may kill an object, but objects only leave the lists at the next full tick.
  for (int32_t i = 0; i < components.size(); ++i) {
    auto* hitpoints = static_cast<LogicHitpointComponent*>(components.get(i));
    if (hitpoints->getHitpoints() == 0) continue;
    if (hitpoints->getTeam() == team ? damage > 0 : damage < 0) continue;
    LogicGameObject* object = hitpoints->getParent();
    int32_t dx = WrapSub(x, object->getMidX());
    int32_t dy = WrapSub(y, object->getMidY());
    if (radius < 0 || UnsignedAbs(dx) > static_cast<uint32_t>(radius) ||
        UnsignedAbs(dy) > static_cast<uint32_t>(radius)) {
      continue;
    }
    auto* movement =
        static_cast<LogicMovementComponent*>(object->getComponent(LogicComponent::kTypeMovement));
    if (movement ? movement->isFlying() != airTargets : airTargets) continue;
    uint32_t distanceSquared = static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                               static_cast<uint32_t>(dy) * static_cast<uint32_t>(dy);
    if (distanceSquared >= radiusSquared) continue;
    int32_t hit = damage;
    if (LogicCombatComponent::isPreferredTarget(preferredClass, object)) {
      hit = WrapMul(damage, preferredPercent) / 100;
    }
    hitpoints->causeDamage(hit);
    if (pushBack && movement) {
      // Away from the blast centre, one tile long; an object standing on the centre goes
      // towards -x.
      LogicVector2 direction(WrapNeg(dx), WrapNeg(dy));
      if (dx == 0 && dy == 0) direction.set(-1, 0);
      direction.normalize(512);
      movement->getMovementSystem()->pushBack(direction.getX(), direction.getY(), hit);
    }
  }
}

}  // namespace ostrel

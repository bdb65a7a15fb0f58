/*
 * Flies a projectile toward a followed object or a fixed point and applies its damage on arrival.
 * setTarget or setTargetPosition must come first, because setInitialPosition aims its start offset
 * at that point. subTick then moves the projectile by getSpeed each step until it is within one
 * step. At that point hit damages the target directly or, without one, splashes the area. Once hit
 * is set, subTick does nothing more.
 */
#include "logic/gameobject/logic_projectile.h"

#include "common/ostrel/arith32.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicProjectile::LogicProjectile(const LogicData* data, LogicLevel* level)
    : LogicGameObject(data, level) {}

LogicProjectile::~LogicProjectile() = default;

const LogicProjectileData* LogicProjectile::getProjectileData() const {
  return static_cast<const LogicProjectileData*>(m_pData);
}

int32_t LogicProjectile::getSpeed() const {
  // The row speed scaled by 16/1000, so a speed of 500 gives 8 units per subtick.
  return WrapMul(getProjectileData()->getSpeed(), 16) / 1000;
}

void LogicProjectile::setTarget(LogicGameObject* target) {
  m_pTarget = target;
  m_targetPosition.set(target->getMidX(), target->getMidY());
  const auto* movement =
      static_cast<const LogicMovementComponent*>(target->getComponent(LogicComponent::kTypeMovement));
  // Only a flying target raises the aim height; otherwise the earlier height stays.
  if (movement && movement->isFlying()) m_targetHeight = kAirTargetHeight;
}

void LogicProjectile::setTargetPosition(int32_t x, int32_t y, int32_t team, bool airTarget) {
  m_team = team;
  m_airTarget = airTarget;
  m_targetHeight = airTarget ? kAirTargetHeight : 0;
  m_targetPosition.set(x, y);
}

void LogicProjectile::setInitialPosition(int32_t x, int32_t y) {
  m_delta.set(WrapSub(m_targetPosition.getX(), x), WrapSub(m_targetPosition.getY(), y));
  // The start sits at the start offset times 512/100 along the line to the target, so an offset of
  // 50 puts it 256 units out.
  m_delta.normalize(WrapMul(getProjectileData()->getStartOffset(), 512) / 100);
  LogicGameObject::setInitialPosition(WrapAdd(x, m_delta.getX()), WrapAdd(y, m_delta.getY()));
}

void LogicProjectile::subTick() {
  if (m_hit) return;
  // Follows a living target. After removeGameObjectReferences clears it, the projectile flies on
  // to the last recorded position.
  if (m_pTarget) m_targetPosition.set(m_pTarget->getMidX(), m_pTarget->getMidY());
  m_delta.set(WrapSub(m_targetPosition.getX(), getX()), WrapSub(m_targetPosition.getY(), getY()));
  int32_t step = getSpeed();
  // Compares squared lengths, so no root is needed. With a step of 8, anything within 8 units
  // counts as arrived and hits.
  if (m_delta.getLengthSquared() > WrapMul(step, step)) {
    m_delta.normalize(step);
    setPositionXY(WrapAdd(getX(), m_delta.getX()), WrapAdd(getY(), m_delta.getY()));
  } else {
    hit();
  }
}

void LogicProjectile::hit() {
  if (m_pTarget) {
    if (LogicHitpointComponent* hitpoints = m_pTarget->getHitpointComponent()) {
      if (m_pHitEffect) m_pTarget->getListener()->effectTriggered(m_pHitEffect);
      int32_t damage = m_damage;
      if (LogicCombatComponent::isPreferredTarget(m_pPreferredTarget, m_pTarget)) {
        // A damage of 40 at 200 percent on a preferred target gives 80.
        damage = WrapMul(m_damage, m_preferredTargetDamagePercent) / 100;
      }
      hitpoints->causeDamage(damage);
    }
  } else if (m_splashRadius >= 1) {
    m_pLevel->areaDamage(m_targetPosition.getX(), m_targetPosition.getY(), m_splashRadius, m_damage,
                         m_pPreferredTarget, m_preferredTargetDamagePercent, m_team, m_airTarget,
                         m_pushBack);
    m_pListener->effectTriggered(m_pHitEffect);
  }
  m_hit = true;
}

void LogicProjectile::removeGameObjectReferences(LogicGameObject* gameObject) {
  if (m_pTarget == gameObject) m_pTarget = nullptr;
}

void LogicProjectile::destruct() {
  // The fields die with the object.
  LogicGameObject::destruct();
}

}  // namespace ostrel

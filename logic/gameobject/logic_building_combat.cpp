// A defence's combat: its combat component, created from the row's level-0 attack values and
// set from each level's, and the turret that turns towards the component's target.
#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_math.h"
#include "logic/component/logic_combat_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

namespace {

// Turret speed: 8 degrees per sub-tick, in thousandths of a degree.
constexpr int32_t kTurretStep = 8000;
// Angles are kept in thousandths of a degree, and after each sub-tick m_direction lies in 0 ..
// kFullTurn - 1.
constexpr int32_t kFullTurn = 360000;

}  // namespace

LogicCombatComponent* LogicBuilding::getCombatComponent() const {
  return static_cast<LogicCombatComponent*>(getComponent(LogicComponent::kTypeCombat));
}

// Only a row whose level-0 damage is at least 1 gets a combat component. It starts disabled, and
// applyUpgradeLevel enables it once no construction timer runs.
void LogicBuilding::addCombatComponent() {
  const LogicBuildingData* row = getBuildingData();
  if (row->getDamagePerAttack(0) < 1) return;
  auto* combat = new LogicCombatComponent(this, row->getAttackSpeed(0), row->getAttackRange(0),
                                          row->getDamagePerAttack(0), row->hasPushBack());
  combat->setProjectile(row->getProjectile(0));
  combat->setEffects(row->getAttackEffect(0), row->getHitEffect(0));
  combat->setTargetTypes(row->getAirTargets(), row->getGroundTargets());
  combat->setMinAttackRange(row->getMinAttackRange());
  combat->setDamageRadius(row->getDamageRadius(0));
  combat->setEnabled(false);
  addComponent(combat);
}

// Only level-dependent values are refreshed here. Target types and the minimum range keep their
// creation values, and a building without a combat component is left untouched.
void LogicBuilding::applyCombatLevel() {
  LogicCombatComponent* combat = getCombatComponent();
  if (!combat) return;
  const LogicBuildingData* row = getBuildingData();
  combat->setAttackValues(row->getAttackSpeed(m_upgradeLevel), row->getAttackRange(m_upgradeLevel),
                          row->getDamagePerAttack(m_upgradeLevel));
  combat->setProjectile(row->getProjectile(m_upgradeLevel));
  combat->setEffects(row->getAttackEffect(m_upgradeLevel), row->getHitEffect(m_upgradeLevel));
  combat->setDamageRadius(row->getDamageRadius(m_upgradeLevel));
}

// The turret steps 8 degrees toward the target, and a sign flip of the error means it overshot.
// Example: direction 10, target at 14, error 4; the step gives 18 and error -4, so the direction
// becomes (18 - 4) * 1000 = 14000.
void LogicBuilding::subTick() {
  const LogicCombatComponent* combat = getCombatComponent();
  if (!combat || !combat->getTarget()) return;
  int32_t before = getAngleToTarget();
  if (before > 0) m_direction = WrapAdd(m_direction, kTurretStep);
  if (before < 0) m_direction = WrapSub(m_direction, kTurretStep);
  int32_t after = getAngleToTarget();
  // Overshot: point exactly at the target.
  if ((before > 0 && after < 0) || (before < 0 && after > 0)) {
    m_direction = WrapMul(WrapAdd(getDirection(), after), 1000);
  }
  // Wrap back into one turn, e.g. 362000 becomes 2000 and -3000 becomes 357000.
  if (m_direction > kFullTurn - 1) m_direction = WrapSub(m_direction, kFullTurn);
  if (m_direction < 0) m_direction = WrapAdd(m_direction, kFullTurn);
}

// Works in whole degrees from getDirection and folds the error into -180 .. 179. Example: target
// bearing 350 with direction 10 gives 340, which becomes -20; bearing 10 with direction 350 gives
// -340 % 360 = -340, which becomes 20.
int32_t LogicBuilding::getAngleToTarget() const {
  const LogicCombatComponent* combat = getCombatComponent();
  if (!combat) return 0;
  const LogicGameObject* target = combat->getTarget();
  if (!target) return 0;
  int32_t dx = WrapSub(target->getMidX(), getMidX());
  int32_t dy = WrapSub(target->getMidY(), getMidY());
  // A target on the same midpoint has no bearing, so it counts as already aimed at.
  if (dx == 0 && dy == 0) return 0;
  int32_t angle = WrapSub(LogicMath::getAngle(dx, dy), getDirection()) % 360;
  if (angle < 0) angle += 360;
  if (angle > 179) angle -= 360;
  return angle;
}

}  // namespace ostrel

// LogicCombatComponent (component kind 1): what makes a defence or a troop fight. It picks a
// target among the living objects of the other team (a healer: among the wounded of its own
// team), keeps it while it stays valid, waits out the attack timing and then deals its damage
// to the target, as a splash around itself, or by launching a projectile. The component
// manager ticks it only while the level is in a combat state.
//
// Timing: an attack of speed S is min(S, 1500) ms of progress (min(S, 200) for a healer),
// the hit, then S - 1500 (S - 200) ms of cool-down when S is larger. Progress grows by 64 per
// full tick; the excess over the hit delay is carried into the next attack.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_target_list.h"

namespace ostrel {

class LogicBuildingClassData;
class LogicComponentFilter;
class LogicEffectData;
class LogicProjectileData;

class LogicCombatComponent : public LogicComponent {
 public:
  // The alert that a hit by a defender raises makes troops prefer enemy troops this long.
  static constexpr int32_t kAlertTime = 10000;
  // Delay before the next search after one (found or not).
  static constexpr int32_t kSearchInterval = 500;

  // Fatal without an enabled hitpoint component, or when the hit delay is 63 ms or less.
  LogicCombatComponent(LogicGameObject* parent, int32_t attackSpeed, int32_t attackRange,
                       int32_t damage, bool pushBack);
  ~LogicCombatComponent() override;

  void destruct() override;
  void tick() override;
  int32_t getComponentType() const override { return kTypeCombat; }
  void removeGameObjectReferences(LogicGameObject* gameObject) override;

  // A new level's values; the filter and the speed check are not touched.
  void setAttackValues(int32_t attackSpeed, int32_t attackRange, int32_t damage);
  void setProjectile(const LogicProjectileData* projectile) { m_pProjectileData = projectile; }
  void setEffects(const LogicEffectData* attackEffect, const LogicEffectData* hitEffect) {
    m_pAttackEffect = attackEffect;
    m_pHitEffect = hitEffect;
  }
  void setPreferredTarget(const LogicBuildingClassData* buildingClass, int32_t percent) {
    m_pPreferredTargetClass = buildingClass;
    m_preferredTargetPercent = percent;
  }
  void setTargetTypes(bool airTargets, bool groundTargets) {
    m_airTargets = airTargets;
    m_groundTargets = groundTargets;
  }
  void setMinAttackRange(int32_t range) { m_minAttackRange = range; }
  void setDamageRadius(int32_t radius) { m_damageRadius = radius; }

  LogicGameObject* getTarget() const { return m_pTarget; }
  int32_t getAttackRange() const { return m_attackRange; }
  int32_t getMinAttackRange() const { return m_minAttackRange; }
  int32_t getDamage() const { return m_damage; }
  int32_t getDamageRadius() const { return m_damageRadius; }
  int32_t getHitDelay() const { return m_hitDelay; }
  int32_t getRestTime() const { return m_restTime; }
  int32_t getAttackTime() const { return m_attackTime; }
  int32_t getCooldownTimer() const { return m_cooldownTimer; }
  int32_t getRetargetTimer() const { return m_retargetTimer; }
  int32_t getAlertTimer() const { return m_alertTimer; }
  int32_t getPreferredTargetPercent() const { return m_preferredTargetPercent; }
  const LogicBuildingClassData* getPreferredTargetClass() const { return m_pPreferredTargetClass; }
  const LogicProjectileData* getProjectileData() const { return m_pProjectileData; }
  bool isAttacking() const { return m_attacking; }
  int32_t getHitCount() const { return m_hitCount; }

  // Stops the attack under way (the movement system, when the unit moves on).
  void resetAttack() {
    m_attacking = false;
    m_attackTime = 0;
  }
  // Drops the target at the next update (a wall the troop attacked fell).
  void forceNewTarget() { m_forceNewTarget = true; }
  // target when it is a valid one; otherwise no target and a search in 2500 ms.
  void setTarget(LogicGameObject* target);
  // ((global id + offset) * 1103515245 + 12345) >> 16, wrapping.
  int32_t getPseudoRandom(int32_t offset) const;

  bool isValidTarget(const LogicGameObject* target) const;
  // Against a character or from a flying unit: centre to centre with half a tile added and
  // the minimum range applied; otherwise to the target's footprint shrunk by its border.
  bool isInRange(const LogicGameObject* target) const;
  bool isPreferred(const LogicGameObject* candidate) const;
  // Whether gameObject is a building of buildingClass (false when either is null).
  static bool isPreferredTarget(const LogicBuildingClassData* buildingClass,
                                const LogicGameObject* gameObject);
  // On the attacked object's component: a troop hit by a defender's troop alerts the team-0
  // troops around it, itself included.
  void beingAttacked(const LogicGameObject* attacker);

 private:
  static bool isAimReady(const LogicGameObject* target);
  void updateTarget();
  void selectTarget();
  void attack();
  void setFilterTeam();
  int32_t ownTeam() const;

  int32_t m_alertTimer = 0;
  LogicGameObject* m_pTarget = nullptr;
  std::unique_ptr<LogicComponentFilter> m_pEnemyFilter;
  int32_t m_restTime = 0;
  int32_t m_hitDelay = 0;
  int32_t m_attackRange = 0;
  int32_t m_minAttackRange = 0;
  int32_t m_damage = 0;
  int32_t m_damageRadius = 0;
  const LogicProjectileData* m_pProjectileData = nullptr;
  const LogicEffectData* m_pHitEffect = nullptr;
  const LogicEffectData* m_pAttackEffect = nullptr;
  std::unique_ptr<LogicTargetList> m_pPreferredTargetList;
  std::unique_ptr<LogicTargetList> m_pTargetList;
  bool m_pushBack = false;
  int32_t m_hitCount = 0;
  int32_t m_attackTime = 0;
  int32_t m_cooldownTimer = 0;
  int32_t m_retargetTimer = 0;
  bool m_attacking = false;
  std::unique_ptr<LogicArrayList<LogicGameObject*>> m_pCandidates;
  const LogicBuildingClassData* m_pPreferredTargetClass = nullptr;
  int32_t m_preferredTargetPercent = 100;
  bool m_groundTargets = true;
  bool m_airTargets = false;
  bool m_forceNewTarget = false;
};

}  // namespace ostrel

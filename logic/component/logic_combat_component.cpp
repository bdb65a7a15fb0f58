/*
 * Runs one unit's fighting each tick. tick refreshes the target through updateTarget, counts the
 * retarget, cooldown and alert timers down by 64 ms, and grows attack progress while the target is
 * in range and aimed at. Once progress reaches the hit delay, tick calls attack. selectTarget
 * fills a preferred and an ordinary target list from the objects the team filter passes, and the
 * preferred list's best target wins. attack deals damage by projectile, by splash or directly,
 * then calls beingAttacked on the target's combat component, which can put nearby team-0 troops on
 * alert.
 */
#include "logic/component/logic_combat_component.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/logic_vector2.h"
#include "common/ostrel/string.h"
#include "logic/component/logic_component_filter.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_pseudo_random.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_projectile_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_factory.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/gameobject/logic_projectile.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Longest hit delay for a damaging unit; any attack speed above it becomes rest time after the
// hit.
constexpr int32_t kHitDelayLimit = 1500;
// Longest hit delay for a healer, a unit with negative damage.
constexpr int32_t kHealerHitDelayLimit = 200;
// Milliseconds per full tick, used both for counting timers down and for growing attack progress.
constexpr int32_t kTickTime = 64;
// A target set by the movement component that is not valid: search again after this.
constexpr int32_t kInvalidTargetDelay = 2500;
// The turret must point within this many degrees of its target before a troop's hit on the
// building counts as aimed.
constexpr int32_t kAimTolerance = 5;

// Null when the object has no movement component, which is how the code tells static defences from
// troops.
LogicMovementComponent* movementOf(const LogicGameObject* gameObject) {
  return static_cast<LogicMovementComponent*>(gameObject->getComponent(LogicComponent::kTypeMovement));
}

// An object without a movement component counts as ground.
bool isFlying(const LogicGameObject* gameObject) {
  const LogicMovementComponent* movement = movementOf(gameObject);
  return movement && movement->isFlying();
}

// Zero damage counts as an attacker, not a healer.
int32_t hitDelayLimit(int32_t damage) { return damage >= 0 ? kHitDelayLimit : kHealerHitDelayLimit; }

}  // namespace

LogicCombatComponent::LogicCombatComponent(LogicGameObject* parent, int32_t attackSpeed,
                                           int32_t attackRange, int32_t damage, bool pushBack)
    : LogicComponent(parent) {
  // Both checks come before anything is allocated, so a failed construction leaves nothing.
  if (!parent->getHitpointComponent()) {
    // Raised first so the error names the missing hitpoint component before any attack values are
    // set.
    Debugger::error(
        "LogicCombatComponent::constructor - Enemy filter works only if Hitpoint component is "
        "initialized!");
  }
  m_pushBack = pushBack;
  setAttackValues(attackSpeed, attackRange, damage);
  // 63 ms or less is below one 64 ms tick, so progress would pass the hit delay on every tick.
  if (m_hitDelay <= 63) {
    const LogicData* row = parent->getData();
    Debugger::error((row ? row->getName() : String()) + " has too fast attack speed!");
  }
  m_pPreferredTargetList.reset(new LogicTargetList(3));
  m_pTargetList.reset(new LogicTargetList(3));
  m_pEnemyFilter.reset(new LogicComponentFilter(kTypeHitpoint));
  // Must follow setAttackValues, because the sign of m_damage decides whether the filter passes
  // enemies or friends.
  setFilterTeam();
  m_pCandidates.reset(new LogicArrayList<LogicGameObject*>(20));
}

LogicCombatComponent::~LogicCombatComponent() = default;

// Resets every attack value to the defaults of a fresh component; the filter, the target lists and
// the candidate list stay allocated.
void LogicCombatComponent::destruct() {
  LogicComponent::destruct();
  m_alertTimer = 0;
  m_pTarget = nullptr;
  m_restTime = 0;
  m_hitDelay = 0;
  m_attackRange = 0;
  m_minAttackRange = 0;
  m_damage = 0;
  m_damageRadius = 0;
  m_pProjectileData = nullptr;
  m_pHitEffect = nullptr;
  m_pAttackEffect = nullptr;
  m_pushBack = false;
  m_hitCount = 0;
  m_attackTime = 0;
  m_cooldownTimer = 0;
  m_retargetTimer = 0;
  m_attacking = false;
  m_pPreferredTargetClass = nullptr;
  m_preferredTargetPercent = 100;
  m_groundTargets = true;
  m_airTargets = false;
  m_forceNewTarget = false;
}

void LogicCombatComponent::removeGameObjectReferences(LogicGameObject* gameObject) {
  // Attack progress is cleared with the target, so a half-finished attack never lands on the next
  // target.
  if (m_pTarget == gameObject) {
    m_pTarget = nullptr;
    m_attackTime = 0;
  }
}

// Worked example for a damaging unit with S = 2000: the limit is 1500, so m_restTime = 500 and
// m_hitDelay = 1500. For a healer with S = 1000: the limit is 200, so m_restTime = 800 and
// m_hitDelay = 200.
void LogicCombatComponent::setAttackValues(int32_t attackSpeed, int32_t attackRange, int32_t damage) {
  int32_t limit = hitDelayLimit(damage);
  if (attackSpeed > limit) {
    m_restTime = WrapSub(attackSpeed, limit);
    m_hitDelay = limit;
  } else {
    m_hitDelay = attackSpeed;
  }
  m_attackRange = attackRange;
  m_damage = damage;
}

void LogicCombatComponent::setTarget(LogicGameObject* target) {
  if (isValidTarget(target)) {
    m_pTarget = target;
  } else {
    m_pTarget = nullptr;
    // An invalid target also delays the next search by 2500 ms.
    m_retargetTimer = kInvalidTargetDelay;
  }
}

int32_t LogicCombatComponent::getPseudoRandom(int32_t offset) const {
  // Depends only on the parent's global id and the offset, so the same object gets the same value
  // on every run of the simulation.
  return logicPseudoRandom(m_pParent->getGlobalID(), offset);
}

int32_t LogicCombatComponent::ownTeam() const {
  const LogicHitpointComponent* hitpoints = m_pParent->getHitpointComponent();
  // -1 stands for no team when the parent has no hitpoint component.
  return hitpoints ? hitpoints->getTeam() : -1;
}

// Called again at every updateTarget, so a change of damage sign through setAttackValues switches
// the filter before the next search.
void LogicCombatComponent::setFilterTeam() {
  if (!m_pEnemyFilter) return;
  if (m_damage >= 0) {
    m_pEnemyFilter->passEnemyOnly(m_pParent);
  } else {
    m_pEnemyFilter->passFriendlyOnly(m_pParent);
  }
}

void LogicCombatComponent::tick() {
  // A dead parent drops its target and its progress, but its timers stop where they are.
  if (!m_pParent->isAlive()) {
    m_attackTime = 0;
    m_pTarget = nullptr;
    return;
  }
  updateTarget();
  // Each timer stops at 0 rather than going negative.
  m_retargetTimer = LogicMath::max(WrapSub(m_retargetTimer, kTickTime), 0);
  m_cooldownTimer = LogicMath::max(WrapSub(m_cooldownTimer, kTickTime), 0);
  m_alertTimer = LogicMath::max(WrapSub(m_alertTimer, kTickTime), 0);
  m_attacking = false;
  if (!m_pTarget) {
    m_attackTime = 0;
    return;
  }
  bool ready = isInRange(m_pTarget) && isAimReady(m_pTarget);
  // An attack only starts when the target is in range and aimed at. Once progress is above 0, the
  // attack keeps running until the hit even if the target leaves range.
  if (m_attackTime <= 0 && !ready) {
    m_attackTime = 0;
    return;
  }
  m_attacking = true;
  // Progress grows only while the rest time after the previous hit has run out.
  if (m_cooldownTimer == 0) m_attackTime = WrapAdd(m_attackTime, kTickTime);
  if (m_attackTime < m_hitDelay) return;
  attack();
  m_cooldownTimer = m_restTime;
  // Excess progress is carried into the next attack, capped at one hit delay. With a hit delay of
  // 1000, the sixteenth tick reaches 1024, lands the hit and keeps 24. When the target is no
  // longer ready at the hit, progress restarts from 0.
  m_attackTime = ready ? LogicMath::min(WrapSub(m_attackTime, m_hitDelay), m_hitDelay) : 0;
}

bool LogicCombatComponent::isAimReady(const LogicGameObject* target) {
  // Only building targets are checked for aim; any other target always counts as aimed at.
  if (target->getType() != LogicGameObject::kTypeBuilding) return true;
  // Passes for angles -4 to 4; 5 or more either way waits.
  return LogicMath::abs(static_cast<const LogicBuilding*>(target)->getAngleToTarget()) < kAimTolerance;
}

void LogicCombatComponent::updateTarget() {
  setFilterTeam();
  if (m_forceNewTarget) {
    m_pTarget = nullptr;
    m_forceNewTarget = false;
    // A forced drop waits 0 to 799 ms before the next search, the same for each object because the
    // delay comes from its global id.
    m_retargetTimer = static_cast<int32_t>(UnsignedAbs(getPseudoRandom(0)) % 800u);
  }
  if (m_pTarget && !isValidTarget(m_pTarget)) {
    m_pTarget = nullptr;
    // A character that deals damage waits 200 to 999 ms after losing its target. Other units keep
    // whatever retarget time they had.
    if (m_pParent->getType() == LogicGameObject::kTypeCharacter && m_damage >= 0) {
      m_retargetTimer = static_cast<int32_t>(UnsignedAbs(getPseudoRandom(0)) % 800u) + 200;
    }
  }
  if (m_pTarget) return;
  if (m_retargetTimer != 0) return;
  // A new search also discards any attack progress.
  m_attackTime = 0;
  selectTarget();
  if (m_pTarget) {
    // The chosen target is checked again with the full validity rules, and the movement component
    // only hears about a target that passes.
    if (isValidTarget(m_pTarget)) {
      if (LogicMovementComponent* movement = movementOf(m_pParent)) movement->newTargetFound();
    } else {
      m_pTarget = nullptr;
    }
  }
  // Set after every search, found or not, so a unit with nothing in reach searches at most every
  // 500 ms.
  m_retargetTimer = kSearchInterval;
}

bool LogicCombatComponent::isValidTarget(const LogicGameObject* target) const {
  if (!target) return false;
  const LogicHitpointComponent* hitpoints = target->getHitpointComponent();
  if (!hitpoints) return false;
  const LogicHitpointComponent* own = m_pParent->getHitpointComponent();
  // A damaging unit needs a living target on another team. A troop accepts it at any distance, but
  // a static defence only accepts it while it is in range.
  if (m_damage >= 0) {
    if (hitpoints->getHitpoints() <= 0 || !own || hitpoints->getTeam() == own->getTeam()) {
      return false;
    }
    if (movementOf(m_pParent)) return true;
    return isInRange(target);
  }
  // A healer needs a living target on its own team that is below its maximum hitpoints.
  if (!own || hitpoints->getTeam() != own->getTeam() || !target->isAlive()) return false;
  return hitpoints->getHitpoints() != hitpoints->getMaxHitpoints();
}

bool LogicCombatComponent::isInRange(const LogicGameObject* target) const {
  // Centre to centre, with a minimum range and a reach of attack range plus half a tile. For
  // attack range 1024, the reach is 1280, so the target counts up to 1280 * 1280 squared units and
  // below minAttackRange squared it does not.
  if (isFlying(m_pParent) || target->getType() == LogicGameObject::kTypeCharacter) {
    LogicVector2 own(m_pParent->getMidX(), m_pParent->getMidY());
    int32_t d = own.getDistanceSquaredTo(target->getMidX(), target->getMidY());
    if (d < WrapMul(m_minAttackRange, m_minAttackRange)) return false;
    int32_t reach = WrapAdd(m_attackRange, 256);
    return d <= WrapMul(reach, reach);
  }
  // Footprint case: a 3 by 3 building at x = 0 with border 1 spans x from 256 to 1536 - 256 =
  // 1280. The parent's position, not its centre, is clamped into that rectangle.
  int32_t border = WrapMul(target->getPassableBorder(), 256);
  int32_t left = WrapAdd(target->getX(), border);
  int32_t right = WrapAdd(WrapSub(target->getX(), border), WrapMul(target->getWidthInTiles(), 512));
  int32_t top = WrapAdd(target->getY(), border);
  int32_t bottom = WrapAdd(WrapSub(target->getY(), border), WrapMul(target->getHeightInTiles(), 512));
  int32_t nearestX = LogicMath::clamp(m_pParent->getX(), left, right);
  int32_t nearestY = LogicMath::clamp(m_pParent->getY(), top, bottom);
  int32_t d = m_pParent->getPosition()->getDistanceSquaredTo(nearestX, nearestY);
  // Strictly less than the range here, while the centre-to-centre case accepts a distance equal to
  // the reach.
  return d < WrapMul(m_attackRange, m_attackRange);
}

bool LogicCombatComponent::isPreferredTarget(const LogicBuildingClassData* buildingClass,
                                             const LogicGameObject* gameObject) {
  if (!buildingClass || !gameObject) return false;
  const LogicData* row = gameObject->getData();
  // Only building rows can belong to a building class; any other object is never preferred this
  // way.
  if (!row || row->getDataType() != LogicDataType::kBuilding) return false;
  return static_cast<const LogicBuildingData*>(row)->getBuildingClass() == buildingClass;
}

bool LogicCombatComponent::isPreferred(const LogicGameObject* candidate) const {
  if (m_pPreferredTargetClass) return isPreferredTarget(m_pPreferredTargetClass, candidate);
  // Without a preferred class, characters are preferred only while the alert timer runs.
  return m_alertTimer >= 1 && candidate->getType() == LogicGameObject::kTypeCharacter;
}

void LogicCombatComponent::selectTarget() {
  m_pPreferredTargetList->clear();
  m_pTargetList->clear();
  m_pCandidates->clear();
  // The filter already limits candidates to objects with a hitpoint component on the right team
  // for attacker or healer.
  m_pParent->getLevel()->getGameObjectManager()->getGameObjects(*m_pCandidates, *m_pEnemyFilter);
  bool preferWall = m_pPreferredTargetClass && m_pPreferredTargetClass->isWall();
  int32_t ownX = m_pParent->getMidX();
  int32_t ownY = m_pParent->getMidY();
  for (int32_t i = 0; i < m_pCandidates->size(); ++i) {
    LogicGameObject* candidate = m_pCandidates->get(i);
    bool flying = isFlying(candidate);
    if (flying ? !m_airTargets : !m_groundTargets) continue;
    // The minimum range only costs a range test when it is set; without it, distant candidates
    // stay in the lists.
    if (m_minAttackRange >= 1 && !isInRange(candidate)) continue;
    if (m_damage < 0) {
      // A healer never picks itself, a dead object or an object at full hitpoints.
      if (candidate == m_pParent || !candidate->isAlive()) continue;
      const LogicHitpointComponent* hitpoints = candidate->getHitpointComponent();
      if (hitpoints && hitpoints->getHitpoints() == hitpoints->getMaxHitpoints()) continue;
    }
    // Walls are skipped unless the preferred class is a wall class, and then they can still land
    // in either list.
    if (candidate->isWall() && !preferWall) continue;
    // Squared whole-tile distance: each difference is shifted to tiles before squaring.
    int32_t dx = WrapSub(candidate->getMidX(), ownX) >> 9;
    int32_t dy = WrapSub(candidate->getMidY(), ownY) >> 9;
    int32_t distance = WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy));
    if (isPreferred(candidate)) {
      m_pPreferredTargetList->addCandidate(candidate, distance);
    } else {
      m_pTargetList->addCandidate(candidate, distance);
    }
  }
  LogicMovementComponent* movement = movementOf(m_pParent);
  // Any preferred target wins over every ordinary one, whatever its distance.
  m_pTarget = m_pPreferredTargetList->getBestTarget(movement);
  if (!m_pTarget) m_pTarget = m_pTargetList->getBestTarget(movement);
}

void LogicCombatComponent::attack() {
  LogicGameObject* target = m_pTarget;
  if (!target) return;
  if (m_pAttackEffect) m_pParent->getListener()->effectTriggered(m_pAttackEffect);
  bool targetFlying = isFlying(target);
  LogicLevel* level = m_pParent->getLevel();
  // A projectile carries all of the hit's values and deals the damage when it arrives, not at this
  // call.
  if (m_pProjectileData) {
    // The factory takes the row as a plain data row; the projectile only reads it.
    LogicGameObject* created = LogicGameObjectFactory::createGameObject(
        const_cast<LogicProjectileData*>(m_pProjectileData), level);
    if (created && created->getType() == LogicGameObject::kTypeProjectile) {
      auto* projectile = static_cast<LogicProjectile*>(created);
      // With a splash radius, the projectile flies to the target's position at launch and hits
      // that spot. Otherwise it follows the target.
      if (m_damageRadius != 0) {
        projectile->setTargetPosition(target->getMidX(), target->getMidY(), ownTeam(), targetFlying);
      } else {
        projectile->setTarget(target);
      }
      projectile->setInitialPosition(m_pParent->getMidX(), m_pParent->getMidY());
      projectile->setDamage(m_damage);
      projectile->setPreferredTarget(m_pPreferredTargetClass, m_preferredTargetPercent);
      projectile->setSplashRadius(m_damageRadius);
      projectile->setPushBack(m_pushBack);
      projectile->setHitEffect(m_pHitEffect);
      level->getGameObjectManager()->addGameObject(projectile);
    }
  } else if (m_damageRadius > 0) {
    // The splash is centred on the attacker and hits what shares the target's flying state.
    m_pParent->getListener()->effectTriggered(m_pHitEffect);
    level->areaDamage(m_pParent->getMidX(), m_pParent->getMidY(), m_damageRadius, m_damage,
                      m_pPreferredTargetClass, m_preferredTargetPercent, ownTeam(), targetFlying,
                      m_pushBack);
  } else {
    int32_t hit = m_damage;
    if (isPreferredTarget(m_pPreferredTargetClass, target)) {
      // Damage 100 with percent 200 on a preferred building gives 200; the division by 100
      // truncates toward zero.
      hit = WrapMul(m_damage, m_preferredTargetPercent) / 100;
    }
    target->getListener()->effectTriggered(m_pHitEffect);
    if (LogicHitpointComponent* hitpoints = target->getHitpointComponent()) {
      hitpoints->causeDamage(hit);
    }
  }
  // The hit may have removed references to the target (it died): it is read again.
  if (m_pTarget) {
    // The target's own combat component reacts to the hit, which can raise an alert around the
    // target.
    if (auto* victim = static_cast<LogicCombatComponent*>(m_pTarget->getComponent(kTypeCombat))) {
      victim->beingAttacked(m_pParent);
    }
  }
  m_hitCount = WrapAdd(m_hitCount, 1);
}

void LogicCombatComponent::beingAttacked(const LogicGameObject* attacker) {
  // A defender (team 1) hit does nothing here, and neither does a unit already on alert.
  if (ownTeam() == 1 || m_alertTimer > 0) return;
  if (!attacker || attacker->getType() != LogicGameObject::kTypeCharacter) return;
  LogicVector2 centre(m_pParent->getMidX(), m_pParent->getMidY());
  int32_t radius = LogicDataTables::getGlobals()->getAlertRadius();
  int32_t radiusSquared = WrapMul(radius, radius);
  const LogicArrayList<LogicGameObject*>& characters =
      m_pParent->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
  for (int32_t i = 0; i < characters.size(); ++i) {
    LogicGameObject* character = characters.get(i);
    // The radius is measured from this object's centre to each troop's position, strictly less
    // than the global alert radius.
    if (centre.getDistanceSquared(*character->getPosition()) >= radiusSquared) continue;
    const LogicHitpointComponent* hitpoints = character->getHitpointComponent();
    if (!hitpoints || hitpoints->getTeam() != 0) continue;
    auto* combat = static_cast<LogicCombatComponent*>(character->getComponent(kTypeCombat));
    if (!combat || combat->m_alertTimer > 0) continue;
    combat->m_pTarget = nullptr;
    combat->m_alertTimer = kAlertTime;
    // Retarget 0 lets the alerted troop search on its next update, and while alerted it prefers
    // enemy characters.
    combat->m_retargetTimer = 0;
  }
}

}  // namespace ostrel

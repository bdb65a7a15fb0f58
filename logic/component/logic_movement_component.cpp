#include "logic/component/logic_movement_component.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/component/logic_pseudo_random.h"
#include "logic/component/logic_trigger_component.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

constexpr int32_t kNoScore = 134217727;  // 2^27 - 1
constexpr int32_t kBlockedCost = 0x7FFFFFFF;
// The path cost of one planned point on a wall tile for an attacker: 7 tiles.
constexpr int32_t kWallPointCost = 3584;

}  // namespace

LogicMovementComponent::LogicMovementComponent(LogicGameObject* parent, int32_t speed, bool flying)
    : LogicComponent(parent),
      m_flying(flying),
      m_pMovementSystem(new LogicMovementSystem(speed, this, nullptr)) {}

LogicMovementComponent::~LogicMovementComponent() = default;

void LogicMovementComponent::destruct() {
  // The path goes before the component leaves the manager, as it always has.
  m_pMovementSystem.reset();
  LogicComponent::destruct();
  m_retargetTimer = 0;
  m_replanAfterPush = false;
  m_flying = false;
  m_movingToTarget = false;
  m_attackPositionScore = 0;
  m_attackPositionX = -1;
  m_attackPositionY = -1;
}

void LogicMovementComponent::tick() {
  if (const LogicCombatComponent* fighter = combat()) {
    if (!fighter->getTarget()) {
      m_movingToTarget = false;
      m_pMovementSystem->clearPath();
    }
    if (m_movingToTarget && m_retargetTimer >= 1) {
      m_retargetTimer = LogicMath::max(m_retargetTimer - 64, 0);
      if (m_retargetTimer == 0) newTargetFound();
    }
  }
  if (m_pMovementSystem->isPathEmpty() || m_flying) return;
  // The traps on the nine tiles around a walking ground unit test it, in tile order.
  const LogicTileMap* map = m_pParent->getLevel()->getTileMap();
  const LogicVector2& position = m_pMovementSystem->getPosition();
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      const LogicTile* tile = map->getTile((position.getX() >> 9) + dx, (position.getY() >> 9) + dy);
      if (!tile) continue;
      const LogicTile::GameObjects objects = tile->getGameObjects();
      for (int32_t i = 0; i < objects.size(); ++i) {
        if (LogicComponent* trigger = objects.get(i)->getComponent(kTypeTrigger)) {
          offerToTrigger(trigger);
        }
      }
    }
  }
}

void LogicMovementComponent::subTick() {
  LogicCombatComponent* fighter = combat();
  if (fighter && fighter->isAttacking() && m_movingToTarget) {
    const LogicVector2& position = m_pMovementSystem->getPosition();
    if (m_pParent->getLevel()->getTileMap()->isPassablePathFinderTile(position.getX() >> 8,
                                                                       position.getY() >> 8)) {
      // A unit that starts attacking stops where it stands and faces its target; a unit target
      // is planned for again after 100 ms.
      LogicGameObject* target = fighter->getTarget();
      if (!target) {
        m_pMovementSystem->clearPath();
        m_movingToTarget = false;
      } else {
        m_pMovementSystem->setDirection(
            LogicMath::getAngle(WrapSub(target->getMidX(), position.getX()),
                                WrapSub(target->getMidY(), position.getY())));
        m_pMovementSystem->clearPath();
        if (target->getComponent(kTypeMovement)) m_retargetTimer = 100;
      }
    }
  }
  if (!m_pParent->isAlive()) return;
  const bool pushed = m_pMovementSystem->getPushBackTime() > 0;
  m_pMovementSystem->update();
  // A push may have carried the unit off its path or out of its attack range, where a unit
  // that walks to a building would stand for good: once the push has ended and the unit is
  // not in the middle of an attack, the move towards the target is planned again from where
  // it landed.
  if (pushed && m_pMovementSystem->getPushBackTime() == 0) m_replanAfterPush = true;
  if (m_replanAfterPush && m_movingToTarget && fighter && !fighter->isAttacking()) {
    newTargetFound();
  }
}

void LogicMovementComponent::removeGameObjectReferences(LogicGameObject* gameObject) {
  if (m_pMovementSystem) m_pMovementSystem->removeGameObjectReferences(gameObject);
}

void LogicMovementComponent::newTargetFound() {
  m_replanAfterPush = false;
  LogicCombatComponent* fighter = combat();
  LogicGameObject* target = fighter ? fighter->getTarget() : nullptr;
  if (!target) return;
  moveToTarget(target);
  if (LogicGameObject* wall = m_pMovementSystem->getWall()) fighter->setTarget(wall);
}

void LogicMovementComponent::moveToTarget(LogicGameObject* target) {
  m_movingToTarget = true;
  const LogicTileMap* map = m_pParent->getLevel()->getTileMap();
  if (target->getComponent(kTypeMovement)) {
    // A unit: walk to it, and plan again after 250 ms per tile of path.
    if (m_flying) {
      m_pMovementSystem->clearPath();
      m_pMovementSystem->addPathPoint(target->getMidX(), target->getMidY());
    } else {
      m_pMovementSystem->moveTo(target->getMidX(), target->getMidY(), map, true);
    }
    m_retargetTimer = LogicMath::max(WrapMul(m_pMovementSystem->getPathLength(), 250) / 512, 1);
    return;
  }
  const LogicCombatComponent* fighter = combat();
  int32_t range = LogicMath::max(32, WrapSub(fighter ? fighter->getAttackRange() : 0, 32));
  if (findAttackPosition(target, range, false)) {
    if (m_flying) {
      m_pMovementSystem->clearPath();
      m_pMovementSystem->addPathPoint(m_attackPositionX, m_attackPositionY);
    } else {
      m_pMovementSystem->moveTo(m_attackPositionX, m_attackPositionY, map, true);
    }
  }
  // A static target is not planned for again.
  m_retargetTimer = 0;
}

int32_t LogicMovementComponent::getPathCostTo(LogicGameObject* target) {
  moveToTarget(target);
  int32_t length = m_pMovementSystem->getPathLength();
  int32_t walls = m_pMovementSystem->getWallCount();
  const LogicHitpointComponent* hitpoints = m_pParent->getHitpointComponent();
  if (hitpoints && hitpoints->getTeam() == 1) return walls > 0 ? kBlockedCost : length;
  return WrapAdd(length, WrapMul(walls, kWallPointCost));
}

bool LogicMovementComponent::findAttackPosition(LogicGameObject* target, int32_t range,
                                                bool stopAtFirst) {
  if (m_flying) {
    // On the line from the target's centre towards the unit, at distance range.
    LogicVector2 offset(WrapSub(m_pParent->getMidX(), target->getMidX()),
                        WrapSub(m_pParent->getMidY(), target->getMidY()));
    offset.normalize(range);
    m_attackPositionX = WrapAdd(target->getMidX(), offset.getX());
    m_attackPositionY = WrapAdd(target->getMidY(), offset.getY());
    return true;
  }
  m_attackPositionScore = kNoScore;
  m_attackPositionX = -1;
  m_attackPositionY = -1;
  // Half the footprint less the walkable border, grown by range: the three segments and their
  // mirror images walk the whole outline, with cut corners.
  int32_t border = WrapMul(target->getPassableBorder(), 256);
  int32_t hw = WrapSub(WrapMul(target->getWidthInTiles(), 256), border);
  int32_t hh = WrapSub(WrapMul(target->getHeightInTiles(), 256), border);
  int32_t outerX = WrapAdd(hw, range);
  int32_t outerY = WrapAdd(hh, range);
  checkAttackPositionLine(0, outerY, hw, outerY, target, stopAtFirst);
  checkAttackPositionLine(hw, outerY, outerX, hh, target, stopAtFirst);
  checkAttackPositionLine(outerX, hh, outerX, 0, target, stopAtFirst);
  return m_attackPositionX != -1;
}

void LogicMovementComponent::checkAttackPositionLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                     const LogicGameObject* target,
                                                     bool stopAtFirst) {
  if (stopAtFirst && m_attackPositionX != -1) return;
  int32_t dx = WrapSub(x1, x0);
  int32_t dy = WrapSub(y1, y0);
  // One sample per tile of segment length, to the nearest tile.
  int32_t lengthSquared = WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy));
  int32_t count = LogicMath::max(1, WrapAdd(LogicMath::sqrt(lengthSquared), 256) / 512);
  int32_t cx = target->getMidX();
  int32_t cy = target->getMidY();
  for (int32_t i = 1; i <= count; ++i) {
    // The middle of the i-th piece.
    int32_t px = WrapAdd(x0, WrapMul(2 * i - 1, dx) / count / 2);
    int32_t py = WrapAdd(y0, WrapMul(2 * i - 1, dy) / count / 2);
    const int32_t mirrors[4][2] = {{WrapAdd(cx, px), WrapAdd(cy, py)},
                                   {WrapSub(cx, px), WrapAdd(cy, py)},
                                   {WrapAdd(cx, px), WrapSub(cy, py)},
                                   {WrapSub(cx, px), WrapSub(cy, py)}};
    for (const auto& point : mirrors) {
      evaluateAttackPosition(point[0], point[1]);
      if (stopAtFirst && m_attackPositionX != -1) return;
    }
  }
}

void LogicMovementComponent::evaluateAttackPosition(int32_t x, int32_t y) {
  const LogicTileMap* map = m_pParent->getLevel()->getTileMap();
  int32_t cellX = x >> 8;
  int32_t cellY = y >> 8;
  if (cellX < 0 || cellY < 0 || cellX >= 2 * map->getWidth() || cellY >= 2 * map->getHeight()) {
    return;
  }
  int32_t penalty = 0;
  if (!m_flying) {
    int32_t cost = map->getPathFinderCost(cellX, cellY);
    if (cost == kBlockedCost) return;
    // A wall or another crossable obstacle: the width of the path-finder grid.
    if (cost != 0) penalty = 2 * map->getWidth();
  }
  // Jitter of 0 to 7 cells from the per-object pseudo-random value spreads units of one kind.
  const LogicVector2& position = m_pMovementSystem->getPosition();
  int32_t globalId = m_pParent->getGlobalID();
  int32_t ex = WrapAdd(WrapSub(position.getX(), x) >> 8,
                       logicPseudoRandom(globalId, WrapAdd(WrapAdd(x, y), 1)) & 7);
  int32_t ey = WrapAdd(WrapSub(position.getY(), y) >> 8, logicPseudoRandom(globalId, WrapAdd(x, y)) & 7);
  int32_t score = WrapAdd(WrapAdd(WrapMul(penalty, penalty), WrapMul(ex, ex)), WrapMul(ey, ey));
  if (score < m_attackPositionScore) {
    m_attackPositionX = x;
    m_attackPositionY = y;
    m_attackPositionScore = score;
  }
}

// The character's combat component (kind 1), or null for a character without one.
LogicCombatComponent* LogicMovementComponent::combat() const {
  return static_cast<LogicCombatComponent*>(m_pParent->getComponent(kTypeCombat));
}

// A trap's trigger component (kind 8) tests the unit.
void LogicMovementComponent::offerToTrigger(LogicComponent* trigger) {
  static_cast<LogicTriggerComponent*>(trigger)->triggeredBy(m_pParent);
}

}  // namespace ostrel

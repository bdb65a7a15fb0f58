#include "logic/component/logic_movement_system.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_level.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// One sub-tick's distance of a speed in map units per second (16 ms per sub-tick).
int32_t speedPerSubTick(int32_t speed) { return WrapMul(speed, 16) / 1000; }

}  // namespace

LogicMovementSystem::LogicMovementSystem(int32_t speed, LogicMovementComponent* parent,
                                         LogicPathFinder* pathFinder)
    : m_pParent(parent), m_pPathFinder(pathFinder), m_speed(speedPerSubTick(speed)) {
  Debugger::doAssert(parent == nullptr || pathFinder == nullptr,
                     "LogicMovementSystem: both m_pParent and m_pPathFinder cant be used");
}

LogicMovementSystem::~LogicMovementSystem() { clearPath(); }

void LogicMovementSystem::setSpeed(int32_t speed) { m_speed = speedPerSubTick(speed); }

const LogicTileMap* LogicMovementSystem::parentTileMap() const {
  return m_pParent->getParent()->getLevel()->getTileMap();
}

void LogicMovementSystem::clearPath() {
  m_wallCount = 0;
  m_pWall = nullptr;
  m_pathPoints.clear();
}

void LogicMovementSystem::removeLastPathPoint() { m_pathPoints.remove(m_pathPoints.size() - 1); }

void LogicMovementSystem::addPathPoint(int32_t x, int32_t y) {
  m_pathPoints.add(LogicVector2(x, y));
  updateDirection();
}

void LogicMovementSystem::updateDirection() {
  const LogicVector2& next = m_pathPoints.get(m_pathPoints.size() - 1);
  m_direction = LogicMath::getAngle(WrapSub(next.getX(), m_position.getX()),
                                    WrapSub(next.getY(), m_position.getY()));
}

int32_t LogicMovementSystem::getPathLength() const {
  int32_t count = m_pathPoints.size();
  if (count == 0) return 0;
  int32_t length = m_position.getDistance(m_pathPoints.get(count - 1));
  for (int32_t i = 0; i + 1 < count; ++i) {
    length = WrapAdd(length, m_pathPoints.get(i).getDistance(m_pathPoints.get(i + 1)));
  }
  return length;
}

bool LogicMovementSystem::moveTo(int32_t x, int32_t y, const LogicTileMap* tileMap, bool exactEnd) {
  clearPath();
  m_pathStart.set(m_position.getX() >> 8, m_position.getY() >> 8);
  m_pathEnd.set(x >> 8, y >> 8);
  // A point in the walker's own cell: it does not move within its cell.
  if (m_pathStart.getX() == m_pathEnd.getX() && m_pathStart.getY() == m_pathEnd.getY()) return true;

  LogicPathFinder* finder = m_pPathFinder;
  if (m_pParent) {
    finder = (tileMap ? tileMap : parentTileMap())->getPathFinder();
    // Defending troops weigh walls three times as heavily as attackers do.
    const LogicHitpointComponent* hitpoints = m_pParent->getParent()->getHitpointComponent();
    if (hitpoints && hitpoints->getTeam() == 1) {
      finder->setCostMode(true, 768);
    } else {
      finder->resetCostMode();
    }
  } else {
    finder->setCostMode(true, 2560);
  }

  finder->findPath(m_pathStart, m_pathEnd, true);
  int32_t count = finder->getPathLength();
  if (exactEnd && count != 0) {
    checkWallAt(x, y);
    m_pathPoints.add(LogicVector2(x, y));
  }
  // The finder lists cells from the destination (0) back to the start; the start's own cell is
  // left out and the destination's cell is the exact point.
  LogicVector2 cell;
  for (int32_t i = 0; i < count; ++i) {
    finder->getPathPoint(&cell, i);
    int32_t px;
    int32_t py;
    if (i == count - 1 && cell.getX() == m_pathStart.getX() && cell.getY() == m_pathStart.getY()) {
      continue;
    }
    if (i == 0 && cell.getX() == m_pathEnd.getX() && cell.getY() == m_pathEnd.getY()) {
      px = x;
      py = y;
    } else {
      px = cell.getX() * 256 + 128;
      py = cell.getY() * 256 + 128;
    }
    checkWallAt(px, py);
    m_pathPoints.add(LogicVector2(px, py));
  }
  if (isPathEmpty()) return false;
  updateDirection();
  return true;
}

void LogicMovementSystem::checkWallAt(int32_t x, int32_t y) {
  if (!m_pParent) return;
  const LogicTile* tile = parentTileMap()->getTile(x >> 9, y >> 9);
  if (!tile) return;
  const LogicTile::GameObjects objects = tile->getGameObjects();
  for (int32_t i = 0; i < objects.size(); ++i) {
    LogicGameObject* object = objects.get(i);
    if (object->isWall() && object->isAlive()) {
      m_pWall = object;
      ++m_wallCount;
    }
  }
}

void LogicMovementSystem::pushBack(int32_t dx, int32_t dy, int32_t strength) {
  if (strength < 0) return;
  m_pushBackTime = kPushBackTime;
  m_pushBackStepX = dx / (kPushBackTime / 16);
  m_pushBackStepY = dy / (kPushBackTime / 16);
}

void LogicMovementSystem::update() {
  if (m_pushBackTime > 0) {
    m_pushBackTime -= 16;
    stepTo(WrapAdd(m_position.getX(), m_pushBackStepX), WrapAdd(m_position.getY(), m_pushBackStepY));
    return;
  }
  int32_t budget = m_speed;
  while (budget >= 1 && !isPathEmpty()) {
    const LogicVector2& next = m_pathPoints.get(m_pathPoints.size() - 1);
    int32_t dx = WrapSub(next.getX(), m_position.getX());
    int32_t dy = WrapSub(next.getY(), m_position.getY());
    int32_t lengthSquared = LogicVector2::guardedLengthSquared(dx, dy);
    if (lengthSquared > WrapMul(budget, budget)) {
      // Part of the way: the step is scaled to the budget and the sub-tick ends. The length is
      // at least the budget, so it is never 0.
      int32_t length = LogicMath::sqrt(lengthSquared);
      stepTo(WrapAdd(m_position.getX(), WrapMul(dx, budget) / length),
             WrapAdd(m_position.getY(), WrapMul(dy, budget) / length));
      return;
    }
    // The waypoint is reached. The walker goes on in this sub-tick only while the next segment,
    // measured from where it stands, is shorter than what is left of the budget.
    stepTo(next.getX(), next.getY());
    removeLastPathPoint();
    if (isPathEmpty()) return;
    const LogicVector2& following = m_pathPoints.get(m_pathPoints.size() - 1);
    dx = WrapSub(following.getX(), m_position.getX());
    dy = WrapSub(following.getY(), m_position.getY());
    m_direction = LogicMath::getAngle(dx, dy);
    budget = WrapSub(budget, LogicMath::sqrt(LogicVector2::guardedLengthSquared(dx, dy)));
  }
}

void LogicMovementSystem::stepTo(int32_t x, int32_t y) {
  // A ground walker never enters an impassable cell: it slides along the border of its own.
  if (m_pParent && !m_pParent->isFlying() && ((x >> 8) != (m_position.getX() >> 8) ||
                                              (y >> 8) != (m_position.getY() >> 8)) &&
      !parentTileMap()->isPassablePathFinderTile(x >> 8, y >> 8)) {
    x = LogicMath::clamp(x, m_position.getX() & ~0xFF, m_position.getX() | 0xFF);
    y = LogicMath::clamp(y, m_position.getY() & ~0xFF, m_position.getY() | 0xFF);
  }
  m_position.set(x, y);
}

}  // namespace ostrel

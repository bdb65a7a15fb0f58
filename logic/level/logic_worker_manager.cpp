/*
 * Tracks the worker total and the list of game objects that each hold one worker; free workers are
 * the difference. The shortest-task helpers scan that list for the constructing building or
 * clearing obstacle that ends soonest. The speed-up cost and finish methods then act only on that
 * one object and ask it again for its state.
 */
#include "logic/level/logic_worker_manager.h"

#include "common/ostrel/debugger.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_rules.h"

namespace ostrel {

LogicWorkerManager::~LogicWorkerManager() {
  m_allocatedTargets.release();
  m_workerCount = 0;
  m_pLevel = nullptr;
}

void LogicWorkerManager::decrementWorkerCount() {
  // The check comes before the decrement, so going from 1 to 0 is allowed, and the error fires
  // only when the count is already 0 or below.
  if (m_workerCount <= 0) Debugger::error("LogicWorkerManager - Total worker count below 0");
  --m_workerCount;
}

void LogicWorkerManager::allocateWorker(LogicGameObject* gameObject) {
  // The linear scan keeps each target in the list at most once, so one object never holds two
  // workers and getFreeWorkers stays consistent.
  for (int32_t i = 0; i < m_allocatedTargets.size(); ++i) {
    if (m_allocatedTargets.get(i) == gameObject) {
      Debugger::warning("LogicWorkerManager::allocateWorker called twice for same target!");
      return;
    }
  }
  m_allocatedTargets.add(gameObject);
}

void LogicWorkerManager::deallocateWorker(LogicGameObject* gameObject) {
  // Only the first match is removed, which is enough because allocateWorker never adds a
  // duplicate. A target not in the list is ignored.
  for (int32_t i = 0; i < m_allocatedTargets.size(); ++i) {
    if (m_allocatedTargets.get(i) == gameObject) {
      m_allocatedTargets.remove(i);
      return;
    }
  }
}

LogicGameObject* LogicWorkerManager::getShortestTaskGameObject() const {
  LogicGameObject* shortest = nullptr;
  int32_t shortestTime = 0;
  for (int32_t i = 0; i < m_allocatedTargets.size(); ++i) {
    LogicGameObject* object = m_allocatedTargets.get(i);
    // An object that is neither constructing nor clearing keeps 0 time left, so such an entry wins
    // the scan over any real task.
    int32_t time = 0;
    if (object->getType() == LogicGameObject::kTypeBuilding) {
      const auto* building = static_cast<const LogicBuilding*>(object);
      if (building->isConstructing()) {
        time = building->getRemainingConstructionTime();
      } else {
        Debugger::warning("LogicWorkerManager - Worker allocated to building with remaining construction time 0");
      }
    } else if (object->getType() == LogicGameObject::kTypeObstacle) {
      const auto* obstacle = static_cast<const LogicObstacle*>(object);
      if (obstacle->isClearingOnGoing()) {
        time = obstacle->getRemainingClearingTime();
      } else {
        Debugger::warning("LogicWorkerManager - Worker allocated to obstacle with remaining clearing time 0");
      }
    }
    // Strict less-than keeps the earliest entry on a tie: of two tasks with 30 seconds left, the
    // first in the list stays.
    if (!shortest || time < shortestTime) {
      shortest = object;
      shortestTime = time;
    }
  }
  return shortest;
}

int32_t LogicWorkerManager::getShortestTaskSpeedUpCost() const {
  const LogicGameObject* object = getShortestTaskGameObject();
  if (!object) return 0;
  // Kind and state are checked again because the chosen object may be one the scan kept at 0 time;
  // such an object costs 0.
  if (object->getType() == LogicGameObject::kTypeBuilding) {
    const auto* building = static_cast<const LogicBuilding*>(object);
    if (building->isConstructing()) {
      return LogicGameRules::getSpeedUpCost(building->getRemainingConstructionTime());
    }
  } else if (object->getType() == LogicGameObject::kTypeObstacle) {
    const auto* obstacle = static_cast<const LogicObstacle*>(object);
    if (obstacle->isClearingOnGoing()) {
      return LogicGameRules::getSpeedUpCost(obstacle->getRemainingClearingTime());
    }
  }
  return 0;
}

bool LogicWorkerManager::finishShortestTask() {
  LogicGameObject* object = getShortestTaskGameObject();
  if (!object) return false;
  if (object->getType() == LogicGameObject::kTypeBuilding) {
    auto* building = static_cast<LogicBuilding*>(object);
    // The result is whatever the building's own speed-up returns.
    if (building->isConstructing()) return building->speedUpConstruction();
  } else if (object->getType() == LogicGameObject::kTypeObstacle) {
    auto* obstacle = static_cast<LogicObstacle*>(object);
    if (obstacle->isClearingOnGoing()) return obstacle->speedUpClearing();
  }
  return false;
}

}  // namespace ostrel

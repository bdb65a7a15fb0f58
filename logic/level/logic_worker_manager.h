// LogicWorkerManager: the village's workers (one per worker building on the map) and the
// buildings and obstacles whose construction, upgrade or clearing currently occupies one.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicGameObject;
class LogicLevel;

class LogicWorkerManager {
 public:
  explicit LogicWorkerManager(LogicLevel* level = nullptr) : m_pLevel(level) {}
  LogicWorkerManager(const LogicWorkerManager&) = delete;
  LogicWorkerManager& operator=(const LogicWorkerManager&) = delete;
  virtual ~LogicWorkerManager();

  // Total workers minus the busy ones; below 0 when a worker building went while busy.
  int32_t getFreeWorkers() const { return m_workerCount - m_allocatedTargets.size(); }
  int32_t getTotalWorkers() const { return m_workerCount; }
  // Sets the total directly (a level without worker buildings priced as if it had them).
  void setTotalWorkers(int32_t count) { m_workerCount = count; }
  void incrementWorkerCount() { ++m_workerCount; }
  // Fatal at 0 or below ("LogicWorkerManager - Total worker count below 0").
  void decrementWorkerCount();
  // A target already holding a worker gives a warning and keeps its one entry.
  void allocateWorker(LogicGameObject* gameObject);
  void deallocateWorker(LogicGameObject* gameObject);
  virtual void removeGameObjectReferences(LogicGameObject* gameObject) { deallocateWorker(gameObject); }
  const LogicArrayList<LogicGameObject*>& getAllocatedTargets() const { return m_allocatedTargets; }

  // The allocated building or obstacle whose task ends first (the earliest on a tie), or null.
  LogicGameObject* getShortestTaskGameObject() const;
  // The diamond price of finishing that task now; 0 without one or for another kind.
  int32_t getShortestTaskSpeedUpCost() const;
  // Speeds that task up for diamonds (the building's or obstacle's own speed-up, which frees
  // the worker); false without a task, for another kind, or without the diamonds.
  bool finishShortestTask();

 private:
  LogicArrayList<LogicGameObject*> m_allocatedTargets;
  int32_t m_workerCount = 0;
  LogicLevel* m_pLevel;
};

}  // namespace ostrel

// LogicLevel: the logic world's village, as far as the data tables' rules need it.
#pragma once

#include "logic/level/logic_worker_manager.h"

namespace ostrel {

class LogicLevel {
 public:
  LogicWorkerManager* getWorkerManager() { return &m_workerManager; }
  const LogicWorkerManager* getWorkerManager() const { return &m_workerManager; }

 private:
  LogicWorkerManager m_workerManager;
};

}  // namespace ostrel

// LogicWorkerManager: the village's workers, as far as the prices of new workers need them.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicWorkerManager {
 public:
  // Every worker the village owns, busy or free.
  int32_t getTotalWorkers() const { return m_totalWorkers; }
  void setTotalWorkers(int32_t count) { m_totalWorkers = count; }

 private:
  int32_t m_totalWorkers = 0;
};

}  // namespace ostrel

// LogicPathCacheEntry: one remembered route of the path finder, keyed by its start and end
// cells. It holds at most its capacity of cells; a longer route leaves the entry as it was.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class LogicPathCacheEntry {
 public:
  explicit LogicPathCacheEntry(int32_t capacity);
  LogicPathCacheEntry(const LogicPathCacheEntry&) = delete;
  LogicPathCacheEntry& operator=(const LogicPathCacheEntry&) = delete;
  ~LogicPathCacheEntry() = default;

  // Stores the route when count fits the capacity (use count back to 0); otherwise nothing.
  void set(const int32_t* cells, int32_t count, int32_t startCell, int32_t endCell);
  bool matches(int32_t startCell, int32_t endCell) const {
    return m_startCell == startCell && m_endCell == endCell;
  }
  // Copies the stored cells into cells (room for getCellCount) and counts the use.
  void copyTo(int32_t* cells);
  int32_t getCellCount() const { return m_cellCount; }
  int32_t getUseCount() const { return m_useCount; }
  int32_t getCapacity() const { return m_capacity; }

 private:
  int32_t m_useCount = 0;
  int32_t m_startCell = -1;
  int32_t m_endCell = -1;
  int32_t m_cellCount = 0;
  int32_t m_capacity;
  std::unique_ptr<int32_t[]> m_pCells;  // capacity cells, made for the first route stored
};

}  // namespace ostrel

#include "logic/tilemap/logic_path_cache_entry.h"

#include <algorithm>
#include <cstddef>

namespace ostrel {

LogicPathCacheEntry::LogicPathCacheEntry(int32_t capacity)
    : m_capacity(capacity < 0 ? 0 : capacity), m_pCells(nullptr) {}

LogicPathCacheEntry::~LogicPathCacheEntry() {
  delete[] m_pCells;
  m_pCells = nullptr;
  m_useCount = 0;
  m_startCell = -1;
  m_endCell = -1;
  m_cellCount = 0;
  m_capacity = 0;
}

void LogicPathCacheEntry::set(const int32_t* cells, int32_t count, int32_t startCell,
                              int32_t endCell) {
  if (count < 0 || count > m_capacity) return;
  // The cells are made for the first route stored: an entry never used costs nothing.
  if (m_pCells == nullptr) m_pCells = new int32_t[static_cast<size_t>(m_capacity)]();
  std::copy(cells, cells + count, m_pCells);
  m_cellCount = count;
  m_startCell = startCell;
  m_endCell = endCell;
  m_useCount = 0;
}

void LogicPathCacheEntry::copyTo(int32_t* cells) {
  std::copy(m_pCells, m_pCells + m_cellCount, cells);
  ++m_useCount;
}

}  // namespace ostrel

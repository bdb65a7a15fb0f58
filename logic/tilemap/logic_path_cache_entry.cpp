#include "logic/tilemap/logic_path_cache_entry.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace ostrel {

LogicPathCacheEntry::LogicPathCacheEntry(int32_t capacity)
    : m_capacity(capacity < 0 ? 0 : capacity) {}

void LogicPathCacheEntry::set(const int32_t* cells, int32_t count, int32_t startCell,
                              int32_t endCell) {
  if (count < 0 || count > m_capacity) return;
  // The cells are made for the first route stored: an entry never used costs nothing.
  if (m_pCells == nullptr) m_pCells = std::make_unique<int32_t[]>(static_cast<size_t>(m_capacity));
  std::copy(cells, cells + count, m_pCells.get());
  m_cellCount = count;
  m_startCell = startCell;
  m_endCell = endCell;
  m_useCount = 0;
}

void LogicPathCacheEntry::copyTo(int32_t* cells) {
  std::copy(m_pCells.get(), m_pCells.get() + m_cellCount, cells);
  ++m_useCount;
}

}  // namespace ostrel

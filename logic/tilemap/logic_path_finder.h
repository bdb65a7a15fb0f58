// LogicPathFinder: walking routes over the half-tile cells of a tile map (two cells per tile on
// each axis). A request tries a straight line first, then a best-first grid search whose keys
// let routes cross costly cells (walls) at a price. The last 30 searched routes are remembered
// by (start cell, end cell) and answered again without searching; the cache is never
// invalidated when the map changes, so a unit sent along a remembered route walks it as it was.
//
// A route is stored from its end to its start: entry 0 is the end cell, the last entry the
// start cell. Cell index = y * grid width + x.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace ostrel {

class LogicPathCacheEntry;
class LogicTileMap;
class LogicVector2;

class LogicPathFinder {
 public:
  static constexpr int32_t kCacheSize = 30;
  // The cost of a cell that can never be entered.
  static constexpr int32_t kBlockedCost = 0x7FFFFFFF;

  // The grid is twice the tile map's size on each axis; 3 by 4 cells without a tile map.
  explicit LogicPathFinder(const LogicTileMap* tileMap);
  LogicPathFinder(const LogicPathFinder&) = delete;
  LogicPathFinder& operator=(const LogicPathFinder&) = delete;
  virtual ~LogicPathFinder();

  // allowCostlyCells: cells of any cost below the blocked cost may be entered (else only cost
  // 0); costWeight scales a cell's cost in 1/256 units.
  void setCostMode(bool allowCostlyCells, int32_t costWeight);
  void resetCostMode() { setCostMode(true, 256); }

  // The route from cell start to cell end into the path; the number of its cells minus one,
  // 0 when there is none. With allowNearest an end that cannot be entered is replaced by the
  // enterable cell nearest to the start within the square of half-width |end - start|.
  int32_t findPath(const LogicVector2& start, const LogicVector2& end, bool allowNearest);
  int32_t getPathLength() const { return m_pathLength; }
  // Cell coordinates of route entry index; fatal ("illegal path index") outside the route.
  void getPathPoint(LogicVector2* out, int32_t index) const;

  int32_t getGridWidth() const { return m_gridWidth; }
  int32_t getGridHeight() const { return m_gridHeight; }
  // Statistics; they never change a route.
  int32_t getLineCellChecks() const { return m_lineCellChecks; }
  int32_t getOpenedCount() const { return m_openedCount; }
  int32_t getMaxOpenSize() const { return m_maxOpenSize; }
  int32_t getSearchCount() const { return m_searchCount; }
  int32_t getCacheHits() const { return m_cacheHits; }

 private:
  bool isWalkable(int32_t x, int32_t y);
  int32_t getCost(int32_t x, int32_t y) const;
  // The cell costs of the grid, y * grid width + x: the tile map's flat copy, or all 0.
  const int32_t* cellCosts() const;
  int32_t costLimit() const { return m_allowCostlyCells ? kBlockedCost : 1; }
  bool lineOfSight(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool isLineClear(int32_t ax, int32_t ay, int32_t bx, int32_t by);
  void search(int32_t startCell, int32_t endCell);
  // Makes the arrays of the search, the route and the cell states, and the route cache's
  // entries (first route asked for).
  void allocateBuffers();
  void resetCellStates();
  int32_t stateIndex(int32_t cell) const {
    return (cell / m_gridWidth + 1) * m_stateStride + cell % m_gridWidth + 1;
  }
  // What one search works with, copied out of the members into a local of the search, so that
  // the byte-wide cell-state stores (which may alias anything) cannot make the compiler read
  // the heap, its size or the grid's figures again after every store; see the .cpp.
  struct SearchFrame;
  // Opens the untouched neighbours of cell (x, y) whose key is parentKey; answers how many.
  template <bool kPacked>
  static int32_t expand(SearchFrame& frame, int32_t x, int32_t y, int32_t parentKey);
  // Pops and expands open cells until the end (whose state byte is endState) is opened or
  // none is left.
  template <bool kPacked>
  static void searchOpen(SearchFrame& frame, const uint8_t* endState);
  // Takes the open cell with the smallest key (as packed by packCell) and its key; false when
  // the heap is empty.
  static bool heapPop(SearchFrame& frame, int32_t* packedCell, int32_t* key);

  int32_t m_lineCellChecks = 0;
  int32_t m_openedCount = 0;
  int32_t m_maxOpenSize = 0;
  int32_t m_searchCount = 0;
  int32_t m_cacheHits = 0;
  bool m_allowCostlyCells = true;
  int32_t m_costWeight = 256;
  const LogicTileMap* m_pTileMap;  // borrowed: the tile map owns this path finder
  // The search's arrays below (cell states, start states, path, the 64-byte aligned open heap)
  // and the cache entries are made together for the first route asked for.
  // 0 untouched; 1 + d opened by move d from its parent (popped cells stay so: the state is
  // all the route needs of a cell); closed (the start, the cells the cost mode forbids). One
  // row and column of closed cells frame the grid.
  std::unique_ptr<uint8_t[]> m_pCellState;
  // The cell states a search starts from, for the cost limit and the tile map's cell version
  // they were made for (valid once made).
  std::unique_ptr<uint8_t[]> m_pStartState;
  bool m_startStateValid = false;
  int32_t m_startStateLimit = 0;
  uint64_t m_startStateVersion = 0;
  int32_t m_stateStride = 0;
  std::unique_ptr<int32_t[]> m_pPath;
  // The cell costs of a grid without a tile map: all 0.
  std::unique_ptr<int32_t[]> m_pZeroCosts;
  bool m_packedCells = false;
  int32_t m_pathLength = 0;
  int32_t m_gridWidth;
  int32_t m_gridHeight;
  int32_t m_endX = -1;
  int32_t m_endY = -1;
  // The open heap keeps each cell's key beside it, so that sifting reads one array.
  struct HeapEntry {
    int32_t key;
    int32_t cell;
  };
  // Frees the heap with the alignment it was made with.
  struct AlignedHeapDelete {
    void operator()(HeapEntry* heap) const { operator delete[](heap, std::align_val_t(64)); }
  };
  std::unique_ptr<HeapEntry[], AlignedHeapDelete> m_pOpenHeap;
  int32_t m_openHeapSize = 0;
  std::unique_ptr<LogicPathCacheEntry> m_pCache[kCacheSize];  // made with the search's arrays
  int32_t m_cacheIndex = 0;
};

}  // namespace ostrel

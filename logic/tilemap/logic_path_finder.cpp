#include "logic/tilemap/logic_path_finder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/logic_vector2.h"
#include "logic/tilemap/logic_path_cache_entry.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// A cell's state: 0 untouched, 1 + d opened by move d of kMoves from its parent (so the state
// also names the parent), or closed.
constexpr uint8_t kStateClosed = 9;
// The neighbours in the order they are opened (which decides the heap's order among equal
// keys): the four straight steps, then the diagonals. A diagonal step does not look at the two
// cells it passes between.
struct Move {
  int32_t dx;
  int32_t dy;
  int32_t stepCost;
};
constexpr Move kMoves[8] = {{0, -1, 100}, {0, 1, 100},   {-1, 0, 100}, {1, 0, 100},
                            {-1, -1, 141}, {-1, 1, 141}, {1, 1, 141},  {1, -1, 141}};
// The best distance a replacement end starts from (2^27 - 1).
constexpr int32_t kNoNearestDistance = 134217727;

int32_t sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

LogicPathFinder::LogicPathFinder(const LogicTileMap* tileMap)
    : m_pTileMap(tileMap),
      m_gridWidth(tileMap ? 2 * tileMap->getWidth() : 3),
      m_gridHeight(tileMap ? 2 * tileMap->getHeight() : 4) {
  size_t cells = static_cast<size_t>(m_gridWidth) * static_cast<size_t>(m_gridHeight);
  m_stateStride = m_gridWidth + 2;
  if (!tileMap) m_pZeroCosts = std::make_unique<int32_t[]>(cells);
  m_packedCells = m_gridWidth <= 0x7FFF && m_gridHeight <= 0xFFFF;
}

void LogicPathFinder::allocateBuffers() {
  // The search's arrays (about 150 KB on a 44 by 44 map) and the route cache's entries are
  // made for the first route asked for: many games never route a walker (a village without an
  // army at home), and the game server keeps one game per player online and makes one at
  // every login, attack and visit.
  for (std::unique_ptr<LogicPathCacheEntry>& entry : m_pCache) {
    entry = std::make_unique<LogicPathCacheEntry>(m_gridWidth * 4);
  }
  size_t cells = static_cast<size_t>(m_gridWidth) * static_cast<size_t>(m_gridHeight);
  size_t states = static_cast<size_t>(m_stateStride) * static_cast<size_t>(m_gridHeight + 2);
  m_pCellState = std::make_unique<uint8_t[]>(states);
  m_pStartState = std::make_unique<uint8_t[]>(states);
  m_pPath = std::make_unique<int32_t[]>(cells);
  // Entries sit at 1 to size (index 0 unused), on a 64-byte boundary: the four grandchildren
  // 4i to 4i + 3 of an entry share one cache line. Two entries past the end may be read unused.
  m_pOpenHeap.reset(new (std::align_val_t(64)) HeapEntry[cells + 3]());
}

LogicPathFinder::~LogicPathFinder() = default;

void LogicPathFinder::setCostMode(bool allowCostlyCells, int32_t costWeight) {
  m_allowCostlyCells = allowCostlyCells;
  m_costWeight = costWeight;
}

const int32_t* LogicPathFinder::cellCosts() const {
  return m_pTileMap ? m_pTileMap->getCellCosts() : m_pZeroCosts.get();
}

bool LogicPathFinder::isWalkable(int32_t x, int32_t y) {
  if (!m_pTileMap) return true;
  ++m_lineCellChecks;
  if (x < 0 || y < 0 || x >= m_gridWidth || y >= m_gridHeight) return false;
  return m_pTileMap->isPassableCell(y * m_gridWidth + x);
}

int32_t LogicPathFinder::getCost(int32_t x, int32_t y) const {
  // A cell off the grid is blocked. (The tile map's own query answers a wall's cost for
  // x = -1 beside a wall tile; as an end cell that would index outside the grid.)
  if (x < 0 || y < 0 || x >= m_gridWidth || y >= m_gridHeight) return kBlockedCost;
  return cellCosts()[y * m_gridWidth + x];
}

int32_t LogicPathFinder::findPath(const LogicVector2& start, const LogicVector2& end,
                                  bool allowNearest) {
  m_lineCellChecks = 0;
  m_openedCount = 0;
  m_maxOpenSize = 0;
  m_pathLength = 0;

  int32_t startX = start.getX();
  int32_t startY = start.getY();
  // Every cell the search touches lies on the grid: a start off it (only possible without a
  // tile map, which calls every cell walkable) has no route instead of indexing past the arrays.
  if (startX < 0 || startY < 0 || startX >= m_gridWidth || startY >= m_gridHeight) return 0;
  if (m_pTileMap && !m_pTileMap->isPassableCell(startY * m_gridWidth + startX)) return 0;

  int32_t endX = end.getX();
  int32_t endY = end.getY();
  int32_t limit = costLimit();
  if (getCost(endX, endY) >= limit) {
    if (!allowNearest) return 0;
    int32_t radius = LogicMath::sqrt(LogicVector2::guardedLengthSquared(WrapSub(endX, startX),
                                                                        WrapSub(endY, startY)));
    // 64-bit bounds: an end far off the map must not wrap its square around the grid.
    int32_t minX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{endX} - radius, 0, m_gridWidth));
    int32_t maxX = static_cast<int32_t>(std::clamp<int64_t>(int64_t{endX} + radius, 0, m_gridWidth)) - 1;
    int32_t minY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{endY} - radius, 0, m_gridHeight));
    int32_t maxY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{endY} + radius, 0, m_gridHeight)) - 1;
    if (minX > maxX) return 0;
    int32_t best = kNoNearestDistance;
    int32_t bestX = -1;
    int32_t bestY = -1;
    for (int32_t x = minX; x <= maxX; ++x) {
      for (int32_t y = minY; y <= maxY; ++y) {
        if (getCost(x, y) >= limit) continue;
        int32_t distance = LogicMath::sqrt(LogicVector2::guardedLengthSquared(x - startX, y - startY));
        if (distance < best) {
          best = distance;
          bestX = x;
          bestY = y;
        }
      }
    }
    if (bestX < 0) return 0;
    endX = bestX;
    endY = bestY;
  }

  if (m_pPath == nullptr) allocateBuffers();
  int32_t startCell = startY * m_gridWidth + startX;
  int32_t endCell = endY * m_gridWidth + endX;
  if (lineOfSight(startX, startY, endX, endY)) {
    m_pPath[0] = endCell;
    m_pPath[1] = startCell;
    m_pathLength = 2;
    return 1;
  }
  search(startCell, endCell);
  if (m_pathLength < 1) {
    m_pathLength = 0;
    return 0;
  }
  m_pPath[m_pathLength] = startCell;
  return m_pathLength++;
}

void LogicPathFinder::getPathPoint(LogicVector2* out, int32_t index) const {
  if (index < 0 || index >= m_pathLength) Debugger::error("illegal path index");
  int32_t cell = m_pPath[index];
  out->set(cell % m_gridWidth, cell / m_gridWidth);
}

bool LogicPathFinder::lineOfSight(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The two extra lines run one cell to either side of the first, so that a walker of some
  // width does not cut the corner of an obstacle.
  int32_t sx = sign(x1 - x0);
  int32_t sy = sign(y1 - y0);
  return isLineClear(x0, y0, x1, y1) && isLineClear(x0 + sx, y0, x1, y1 - sy) &&
         isLineClear(x0, y0 + sy, x1 - sx, y1);
}

bool LogicPathFinder::isLineClear(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  // 4-connected steps: every cell the line touches is tested, dx + dy + 1 of them.
  int32_t dx = LogicMath::abs(bx - ax);
  int32_t dy = LogicMath::abs(by - ay);
  int32_t err = dx - dy;
  int32_t stepX = bx > ax ? 1 : -1;
  int32_t stepY = by > ay ? 1 : -1;
  int32_t x = ax;
  int32_t y = ay;
  for (int32_t n = dx + dy + 1; n > 0; --n) {
    if (!isWalkable(x, y)) return false;
    if (err >= 1) {
      x += stepX;
      err -= 2 * dy;
    } else {
      y += stepY;
      err += 2 * dx;
    }
  }
  return true;
}

void LogicPathFinder::resetCellStates() {
  // Every cell starts untouched, except that the cells the cost mode forbids and the frame of
  // cells around the grid start closed: a neighbour then needs no bounds or cost test. A closed
  // cell is skipped exactly as a forbidden or off-grid one would be, and the end cell, which
  // can always be entered, is never among them. These start states depend only on the cost
  // limit and the cells, so they are made again only when one of those changed, and copied.
  const int32_t limit = costLimit();
  const uint64_t version = m_pTileMap ? m_pTileMap->getCellVersion() : 0;
  const size_t size = static_cast<size_t>(m_stateStride) * static_cast<size_t>(m_gridHeight + 2);
  if (!m_startStateValid || m_startStateLimit != limit || m_startStateVersion != version) {
    const int32_t width = m_gridWidth;
    const int32_t* costs = cellCosts();
    uint8_t* states = m_pStartState.get();
    std::fill(states, states + m_stateStride, kStateClosed);
    for (int32_t y = 0; y < m_gridHeight; ++y) {
      uint8_t* row = states + static_cast<size_t>(y + 1) * static_cast<size_t>(m_stateStride);
      const int32_t* rowCosts = costs + static_cast<size_t>(y) * static_cast<size_t>(width);
      row[0] = kStateClosed;
      for (int32_t x = 0; x < width; ++x) {
        row[x + 1] = static_cast<uint8_t>(rowCosts[x] >= limit ? kStateClosed : 0);
      }
      row[width + 1] = kStateClosed;
    }
    uint8_t* last = states + static_cast<size_t>(m_gridHeight + 1) * static_cast<size_t>(m_stateStride);
    std::fill(last, last + m_stateStride, kStateClosed);
    m_startStateValid = true;
    m_startStateLimit = limit;
    m_startStateVersion = version;
  }
  std::memcpy(m_pCellState.get(), m_pStartState.get(), size);
}

struct LogicPathFinder::SearchFrame {
  int32_t gridWidth;
  int32_t stride;
  const int32_t* costs;
  int32_t costWeight;
  int32_t endX;
  int32_t endY;
  bool packedCells;
  uint8_t* states;  // the cell states, framed (stateIndex)
  HeapEntry* heap;
  int32_t size;     // the open heap's size
  int32_t maxSize;  // the largest size it reached
  int32_t opened;   // cells opened
  // The index steps of the moves (kMoves) in the cell states and in the grid.
  int32_t stateStep[8];
  int32_t cellStep[8];

  // The open heap's entries carry a cell as its two coordinates when the grid is small enough
  // (x in the low 15 bits), so that a popped cell needs no division; else as its index.
  // kPacked is packedCells, fixed per search loop (one loop for each).
  template <bool kPacked>
  int32_t packCell(int32_t x, int32_t y) const {
    return kPacked ? (y << 15 | x) : y * gridWidth + x;
  }
  template <bool kPacked>
  void unpackCell(int32_t packed, int32_t* x, int32_t* y) const {
    if (kPacked) {
      *x = packed & 0x7FFF;
      *y = packed >> 15;
    } else {
      *x = packed % gridWidth;
      *y = packed / gridWidth;
    }
  }
};

template <bool kPacked>
[[gnu::always_inline]] inline int32_t LogicPathFinder::expand(SearchFrame& frame, int32_t x,
                                                             int32_t y, int32_t parentKey) {
  const int32_t gridWidth = frame.gridWidth;
  const int32_t stride = frame.stride;
  const int32_t cell = y * gridWidth + x;
  const int32_t* costs = frame.costs;
  const int32_t costWeight = frame.costWeight;
  const int32_t endX = frame.endX;
  const int32_t endY = frame.endY;
  HeapEntry* heap = frame.heap;
  int32_t size = frame.size;
  uint8_t* state = frame.states + (y + 1) * stride + x + 1;
  // A neighbour is opened when untouched: a closed one covers cells off the grid and cells the
  // cost mode forbids, and an open one keeps its first parent and key. The eight states are read
  // at once into a mask (bit d for move d): the neighbours are distinct cells, so opening one
  // never changes another's state, and the cells come out in the same order as tested one by
  // one, with one branch per opened cell instead of a hard-to-predict one per neighbour.
  const uint8_t* above = state - stride;
  const uint8_t* below = state + stride;
  uint32_t untouched = static_cast<uint32_t>(above[0] == 0) |
                       static_cast<uint32_t>(below[0] == 0) << 1 |
                       static_cast<uint32_t>(state[-1] == 0) << 2 |
                       static_cast<uint32_t>(state[1] == 0) << 3 |
                       static_cast<uint32_t>(above[-1] == 0) << 4 |
                       static_cast<uint32_t>(below[-1] == 0) << 5 |
                       static_cast<uint32_t>(below[1] == 0) << 6 |
                       static_cast<uint32_t>(above[1] == 0) << 7;
  int32_t opened = 0;
  while (untouched != 0) {
    ++opened;
    const int32_t d = std::countr_zero(untouched);
    const Move move = kMoves[d];
    untouched &= untouched - 1;
    const int32_t nx = x + move.dx;
    const int32_t ny = y + move.dy;
    state[frame.stateStep[d]] = static_cast<uint8_t>(1 + d);
    const int32_t next = cell + frame.cellStep[d];
    const int32_t ex = endX - nx;
    const int32_t ey = endY - ny;
    // The key sums the heuristic of every cell on the way, not only the last one's.
    const int32_t heuristic = 10 * ((ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey));
    const int32_t key = WrapAdd(
        WrapAdd(WrapAdd(parentKey, move.stepCost), WrapMul(costWeight, costs[next]) >> 8),
        heuristic);
    // Push: the hole moves up while the new key is strictly smaller than its parent's.
    int32_t i = ++size;
    while (i > 1) {
      const int32_t parent = i / 2;
      if (key >= heap[parent].key) break;
      heap[i] = heap[parent];
      i = parent;
    }
    heap[i] = HeapEntry{key, frame.packCell<kPacked>(nx, ny)};
  }
  frame.size = size;
  // The heap only grows within one expansion: its size now is the largest it reached.
  if (size > frame.maxSize) frame.maxSize = size;
  frame.opened += opened;
  return opened;
}

[[gnu::always_inline]] inline bool LogicPathFinder::heapPop(SearchFrame& frame,
                                                           int32_t* packedCell, int32_t* key) {
  if (frame.size == 0) return false;
  HeapEntry* heap = frame.heap;
  *packedCell = heap[1].cell;
  *key = heap[1].key;
  HeapEntry moving = heap[frame.size--];
  const int32_t size = frame.size;
  // The last entry sinks from the top: at each level the smaller child moves up, the right one
  // on equal keys, as long as it is strictly smaller than the moving entry. Done bottom-up: the
  // hole first runs down the smaller children to a leaf, then climbs back while the entry above
  // is not strictly smaller than the moving one. Keys grow down the path, so the moving entry
  // lands where the top-down sift would stop, without a hard-to-predict test at every level.
  // The way down takes two levels per step while all six entries below the hole exist: the
  // keys of both children and all four grandchildren are read at once, so the step waits for
  // one memory read instead of two; the choices are the same comparisons as level by level.
  // The last levels go one at a time.
  // Unsigned indices: a 32-bit result is already zero-extended for the address, so the way
  // down needs no sign extension between a comparison and the next read.
  const uint32_t count = static_cast<uint32_t>(size);
  uint32_t i = 1;
  while (4 * i + 3 <= count) {
    const uint32_t left = 2 * i;
    const uint32_t grand = 4 * i;
    const int32_t keyLeft = heap[left].key;
    const int32_t keyRight = heap[left + 1].key;
    const int32_t g0 = heap[grand].key;
    const int32_t g1 = heap[grand + 1].key;
    const int32_t g2 = heap[grand + 2].key;
    const int32_t g3 = heap[grand + 3].key;
    const uint32_t takeRight = keyRight <= keyLeft;
    const uint32_t child = left + takeRight;
    const int32_t keyFirst = takeRight ? g2 : g0;
    const int32_t keySecond = takeRight ? g3 : g1;
    const uint32_t grandchild = grand + 2 * takeRight + (keySecond <= keyFirst);
    heap[i] = heap[child];
    heap[child] = heap[grandchild];
    i = grandchild;
  }
  for (uint32_t left = 2 * i; left <= count; left = 2 * i) {
    const uint32_t right = left + 1;
    const uint32_t takeRight = (right <= count) & (heap[right].key <= heap[left].key);
    const uint32_t child = left + takeRight;
    heap[i] = heap[child];
    i = child;
  }
  while (i > 1) {
    const uint32_t parent = i / 2;
    if (heap[parent].key < moving.key) break;
    heap[i] = heap[parent];
    i = parent;
  }
  heap[i] = moving;
  return true;
}

template <bool kPacked>
void LogicPathFinder::searchOpen(SearchFrame& caller, const uint8_t* endState) {
  // The loop works on a local copy of the frame, written back at the end: the cell-state byte
  // stores may alias anything the caller's frame could be, so working on it would read the
  // heap, its size and the grid's figures again after every store.
  SearchFrame frame = caller;
  // A cell is opened once and its state (which names its parent) never changes after, so the
  // route to the end is fixed the moment the end is opened: the cells the search would still
  // pop before the end (every open cell with a smaller key) cannot change it. The search stops
  // there. A popped cell keeps its opened state.
  int32_t packed = 0;
  int32_t key = 0;
  while (heapPop(frame, &packed, &key)) {
    int32_t x = 0;
    int32_t y = 0;
    frame.unpackCell<kPacked>(packed, &x, &y);
    // An open cell's key is the one it was pushed with: cells are opened once, never updated.
    if (expand<kPacked>(frame, x, y, key) != 0 && *endState != 0) break;
  }
  caller = frame;
}

void LogicPathFinder::search(int32_t startCell, int32_t endCell) {
  for (const std::unique_ptr<LogicPathCacheEntry>& entry : m_pCache) {
    if (entry->matches(startCell, endCell)) {
      entry->copyTo(m_pPath.get());
      m_pathLength = entry->getCellCount();
      ++m_cacheHits;
      return;
    }
  }

  ++m_searchCount;
  m_endX = endCell % m_gridWidth;
  m_endY = endCell / m_gridWidth;
  m_openHeapSize = 0;
  resetCellStates();

  // The start opens its neighbours with key 0 and is closed; without a neighbour to open there
  // is no route (and nothing is cached).
  m_pathLength = 0;
  SearchFrame frame{m_gridWidth, m_stateStride, cellCosts(), m_costWeight, m_endX, m_endY,
                    m_packedCells, m_pCellState.get(), m_pOpenHeap.get(), 0, m_maxOpenSize,
                    0, {}, {}};
  for (int32_t d = 0; d < 8; ++d) {
    frame.stateStep[d] = kMoves[d].dy * m_stateStride + kMoves[d].dx;
    frame.cellStep[d] = kMoves[d].dy * m_gridWidth + kMoves[d].dx;
  }
  const int32_t startX = startCell % m_gridWidth;
  const int32_t startY = startCell / m_gridWidth;
  const int32_t opened = m_packedCells ? expand<true>(frame, startX, startY, 0)
                                       : expand<false>(frame, startX, startY, 0);
  m_pCellState[stateIndex(startCell)] = kStateClosed;
  const uint8_t* endState = m_pCellState.get() + stateIndex(endCell);
  if (opened != 0 && *endState == 0) {
    if (m_packedCells) {
      searchOpen<true>(frame, endState);
    } else {
      searchOpen<false>(frame, endState);
    }
  }
  m_openHeapSize = frame.size;
  m_maxOpenSize = frame.maxSize;
  m_openedCount += frame.opened;
  if (opened == 0) return;

  // The route runs back from the end, when it was opened, through the cells' parents (named
  // by their states) to the start. Every cell on the way was opened; the start is closed.
  int32_t framed = stateIndex(endCell);
  if (m_pCellState[framed] != 0 && m_pCellState[framed] != kStateClosed) {
    for (int32_t cell = endCell; cell != startCell;) {
      m_pPath[m_pathLength++] = cell;
      const int32_t d = m_pCellState[framed] - 1;
      cell -= frame.cellStep[d];
      framed -= frame.stateStep[d];
    }
  }
  m_cacheIndex = m_cacheIndex + 1 < kCacheSize ? m_cacheIndex + 1 : 0;
  m_pCache[m_cacheIndex]->set(m_pPath.get(), m_pathLength, startCell, endCell);
}

}  // namespace ostrel

// One path-finder search across a village-like map against a plain A* over the same grid.
//
// The map is the 44 by 44 tile map with a ring of walls (path cost 4000, as a wall at full
// health) around tiles 8 to 35, 25 impassable 3 by 3 buildings inside it (a walkable ring of
// half-tile cells at their edges) and three inner wall lines. Each iteration finds one route from
// the left edge to the right edge with the attackers' cost mode (walls crossable at their cost),
// cycling through 32 start/end pairs so that the path finder's 30-route cache never answers.
//
// "path_finder/search": LogicPathFinder::findPath (its straight-line test fails on every pair).
// "path_finder/baseline": a plain A* written here over a flat copy of the same cell costs: the
// same 8 moves at 100 and 141, the same weighted cell costs, an octile-distance heuristic and a
// binary heap with lazy deletion (std::priority_queue). Goal: search at most 1.5x baseline.
// "path_finder/baseline_tuned": the same search as a careful engineer writes it for speed: the
// grid padded with a blocked border (no bounds checks), neighbour offsets precomputed, an
// indexed binary heap with decrease-key (each cell in the heap at most once), and a search
// stamp per cell instead of clearing the arrays before each search. Before its timing it checks
// that it finds the plain A*'s route costs on every pair.
// "max_open" is the largest the path finder's open heap grew in a search (about 190 entries).
// The counters show the work: the path finder's keys add the heuristic of every cell on the way,
// so on this walled map it opens most of the grid (about 6,500 cells) where the A* expands about
// 1,700; per cell it is the faster of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "common/ostrel/logic_vector2.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"

using namespace ostrel;

namespace {

constexpr int32_t kTiles = 44;
constexpr int32_t kCells = 2 * kTiles;
constexpr int32_t kPairs = 32;
constexpr int32_t kBlocked = 0x7FFFFFFF;

// A static object standing on the map: a wall (1 by 1, crossable at a cost) or a building.
class Block : public LogicGameObject {
 public:
  Block(int32_t tileX, int32_t tileY, int32_t size, int32_t pathCost)
      : LogicGameObject(nullptr, nullptr), m_size(size), m_pathCost(pathCost) {
    setInitialPosition(tileX * 512, tileY * 512);
  }
  int32_t getWidthInTiles() const override { return m_size; }
  int32_t getHeightInTiles() const override { return m_size; }
  bool isPassable() const override { return false; }
  int32_t getPathCost() const override { return m_pathCost; }
  int32_t getType() const override { return kTypeBuilding; }

 private:
  int32_t m_size;
  int32_t m_pathCost;
};

struct Village {
  Village() : map(kTiles, kTiles) {
    auto add = [&](int32_t x, int32_t y, int32_t size, int32_t cost) {
      blocks.push_back(std::make_unique<Block>(x, y, size, cost));
      map.addGameObject(blocks.back().get());
    };
    for (int32_t i = 8; i <= 35; ++i) {
      add(i, 8, 1, 4000);
      add(i, 35, 1, 4000);
      if (i > 8 && i < 35) {
        add(8, i, 1, 4000);
        add(35, i, 1, 4000);
      }
    }
    for (int32_t i = 0; i < 5; ++i) {
      for (int32_t j = 0; j < 5; ++j) add(10 + 5 * i, 10 + 5 * j, 3, 0);
    }
    for (int32_t i = 10; i <= 30; ++i) {
      add(14, i, 1, 4000);
      add(24, i + 3, 1, 4000);
      add(i + 2, 22, 1, 4000);
    }
    for (int32_t y = 0; y < kCells; ++y) {
      for (int32_t x = 0; x < kCells; ++x) costs.push_back(map.getPathFinderCost(x, y));
    }
    for (int32_t k = 0; k < kPairs; ++k) {
      starts.emplace_back(1, 12 + 2 * k);
      ends.emplace_back(86, 76 - 2 * k);
    }
  }
  ~Village() {
    for (auto& block : blocks) {
      map.removeGameObject(block.get());
      block->destruct();
    }
  }

  LogicTileMap map;
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<int32_t> costs;
  std::vector<LogicVector2> starts;
  std::vector<LogicVector2> ends;
};


// Plain A*: g = steps and weighted cell costs, h = octile distance, lazy deletion.
class PlainAStar {
 public:
  explicit PlainAStar(const std::vector<int32_t>& costs)
      : m_costs(costs), m_g(costs.size()), m_parent(costs.size()), m_closed(costs.size()) {}

  int64_t expanded() const { return m_expanded; }
  // The cost of the last route found (INT32_MAX when there was none).
  int32_t cost() const { return m_cost; }

  int32_t find(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    std::fill(m_g.begin(), m_g.end(), INT32_MAX);
    std::fill(m_closed.begin(), m_closed.end(), 0);
    using Entry = std::pair<int32_t, int32_t>;  // f, cell
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    int32_t start = sy * kCells + sx;
    int32_t end = ey * kCells + ex;
    m_g[static_cast<size_t>(start)] = 0;
    m_parent[static_cast<size_t>(start)] = -1;
    open.emplace(heuristic(sx, sy, ex, ey), start);
    static constexpr int32_t kDx[8] = {0, 0, -1, 1, -1, -1, 1, 1};
    static constexpr int32_t kDy[8] = {-1, 1, 0, 0, -1, 1, 1, -1};
    while (!open.empty()) {
      int32_t cell = open.top().second;
      open.pop();
      auto c = static_cast<size_t>(cell);
      if (m_closed[c]) continue;
      m_closed[c] = 1;
      ++m_expanded;
      if (cell == end) break;
      int32_t x = cell % kCells;
      int32_t y = cell / kCells;
      for (int32_t d = 0; d < 8; ++d) {
        int32_t nx = x + kDx[d];
        int32_t ny = y + kDy[d];
        if (nx < 0 || ny < 0 || nx >= kCells || ny >= kCells) continue;
        auto n = static_cast<size_t>(ny * kCells + nx);
        int32_t cost = m_costs[n];
        if (m_closed[n] || cost == kBlocked) continue;
        int32_t g = m_g[c] + (d < 4 ? 100 : 141) + ((256 * cost) >> 8);
        if (g < m_g[n]) {
          m_g[n] = g;
          m_parent[n] = cell;
          open.emplace(g + heuristic(nx, ny, ex, ey), static_cast<int32_t>(n));
        }
      }
    }
    int32_t length = 0;
    m_cost = m_closed[static_cast<size_t>(end)] ? m_g[static_cast<size_t>(end)] : INT32_MAX;
    if (m_closed[static_cast<size_t>(end)]) {
      for (int32_t cell = end; cell != -1; cell = m_parent[static_cast<size_t>(cell)]) ++length;
    }
    return length;
  }

 private:
  static int32_t heuristic(int32_t x, int32_t y, int32_t ex, int32_t ey) {
    int32_t dx = std::abs(ex - x);
    int32_t dy = std::abs(ey - y);
    return 100 * std::max(dx, dy) + 41 * std::min(dx, dy);
  }

  const std::vector<int32_t>& m_costs;
  std::vector<int32_t> m_g;
  std::vector<int32_t> m_parent;
  std::vector<uint8_t> m_closed;
  int64_t m_expanded = 0;
  int32_t m_cost = INT32_MAX;
};

// The same search tuned: a grid with a one-cell blocked border, so that no move needs a bounds
// check; an indexed binary heap of cells keyed by f with decrease-key; per-cell state valid only
// when its stamp is the current search's.
class TunedAStar {
 public:
  explicit TunedAStar(const std::vector<int32_t>& costs)
      : m_cost(static_cast<size_t>(kPadded * kPadded), kBlocked),
        m_g(m_cost.size()),
        m_parent(m_cost.size()),
        m_heapIndex(m_cost.size()),
        m_stamp(m_cost.size(), 0) {
    for (int32_t y = 0; y < kCells; ++y) {
      for (int32_t x = 0; x < kCells; ++x) {
        m_cost[static_cast<size_t>(padded(x, y))] = costs[static_cast<size_t>(y * kCells + x)];
      }
    }
    m_heap.reserve(m_cost.size());
  }

  int64_t expanded() const { return m_expanded; }
  int32_t cost() const { return m_routeCost; }

  int32_t find(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    static constexpr int32_t kStep[8] = {-kPadded, kPadded, -1, 1,
                                         -kPadded - 1, kPadded - 1, kPadded + 1, -kPadded + 1};
    ++m_search;
    m_heap.clear();
    const int32_t start = padded(sx, sy);
    const int32_t end = padded(ex, ey);
    touch(start, 0, -1);
    push(start, heuristic(start, ex, ey));
    m_routeCost = INT32_MAX;
    while (!m_heap.empty()) {
      const int32_t cell = pop();
      ++m_expanded;
      if (cell == end) {
        m_routeCost = m_g[static_cast<size_t>(cell)];
        break;
      }
      const int32_t g0 = m_g[static_cast<size_t>(cell)];
      for (int32_t d = 0; d < 8; ++d) {
        const int32_t n = cell + kStep[d];
        const auto un = static_cast<size_t>(n);
        const int32_t cost = m_cost[un];
        if (cost == kBlocked) continue;
        const int32_t g = g0 + (d < 4 ? 100 : 141) + cost;
        if (m_stamp[un] != m_search) {
          touch(n, g, cell);
          push(n, g + heuristic(n, ex, ey));
        } else if (g < m_g[un] && m_heapIndex[un] != kClosed) {
          m_g[un] = g;
          m_parent[un] = cell;
          decrease(n, g + heuristic(n, ex, ey));
        }
      }
    }
    int32_t length = 0;
    if (m_routeCost != INT32_MAX) {
      for (int32_t cell = end; cell != -1; cell = m_parent[static_cast<size_t>(cell)]) ++length;
    }
    return length;
  }

 private:
  static constexpr int32_t kPadded = kCells + 2;
  static constexpr int32_t kClosed = -1;

  struct Node {
    int32_t f;
    int32_t cell;
  };

  static int32_t padded(int32_t x, int32_t y) { return (y + 1) * kPadded + x + 1; }
  static int32_t heuristic(int32_t cell, int32_t ex, int32_t ey) {
    const int32_t dx = std::abs(ex - (cell % kPadded - 1));
    const int32_t dy = std::abs(ey - (cell / kPadded - 1));
    return 100 * std::max(dx, dy) + 41 * std::min(dx, dy);
  }

  void touch(int32_t cell, int32_t g, int32_t parent) {
    const auto c = static_cast<size_t>(cell);
    m_stamp[c] = m_search;
    m_g[c] = g;
    m_parent[c] = parent;
  }
  void place(size_t i, Node node) {
    m_heap[i] = node;
    m_heapIndex[static_cast<size_t>(node.cell)] = static_cast<int32_t>(i);
  }
  void siftUp(size_t i, Node node) {
    while (i > 0) {
      const size_t up = (i - 1) / 2;
      if (m_heap[up].f <= node.f) break;
      place(i, m_heap[up]);
      i = up;
    }
    place(i, node);
  }
  void push(int32_t cell, int32_t f) {
    m_heap.push_back({});
    siftUp(m_heap.size() - 1, Node{f, cell});
  }
  void decrease(int32_t cell, int32_t f) {
    siftUp(static_cast<size_t>(m_heapIndex[static_cast<size_t>(cell)]), Node{f, cell});
  }
  int32_t pop() {
    const int32_t top = m_heap.front().cell;
    m_heapIndex[static_cast<size_t>(top)] = kClosed;
    const Node last = m_heap.back();
    m_heap.pop_back();
    const size_t n = m_heap.size();
    if (n > 0) {
      size_t i = 0;
      for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && m_heap[child + 1].f < m_heap[child].f) ++child;
        if (last.f <= m_heap[child].f) break;
        place(i, m_heap[child]);
        i = child;
      }
      place(i, last);
    }
    return top;
  }

  std::vector<int32_t> m_cost;
  std::vector<int32_t> m_g;
  std::vector<int32_t> m_parent;
  std::vector<int32_t> m_heapIndex;  // position in m_heap, or kClosed once expanded
  std::vector<uint32_t> m_stamp;
  std::vector<Node> m_heap;
  uint32_t m_search = 0;
  int64_t m_expanded = 0;
  int32_t m_routeCost = INT32_MAX;
};

void pathFinderSearch(benchmark::State& state) {
  Village v;
  LogicPathFinder finder(&v.map);
  finder.resetCostMode();
  size_t k = 0;
  int64_t opened = 0;
  int64_t maxOpen = 0;
  for (auto _ : state) {
    int32_t length = finder.findPath(v.starts[k], v.ends[k], true);
    benchmark::DoNotOptimize(length);
    opened += finder.getOpenedCount();
    maxOpen += finder.getMaxOpenSize();
    k = (k + 1) % v.starts.size();
  }
  state.counters["cells_opened"] =
      benchmark::Counter(static_cast<double>(opened), benchmark::Counter::kAvgIterations);
  state.counters["max_open"] =
      benchmark::Counter(static_cast<double>(maxOpen), benchmark::Counter::kAvgIterations);
  if (finder.getCacheHits() != 0 || finder.getSearchCount() == 0) {
    state.SkipWithError("the cache answered or no search ran");
  }
}
BENCHMARK(pathFinderSearch)->Name("path_finder/search")->Unit(benchmark::kMicrosecond);

void pathFinderBaseline(benchmark::State& state) {
  const Village v;
  PlainAStar astar(v.costs);
  size_t k = 0;
  for (auto _ : state) {
    int32_t length =
        astar.find(v.starts[k].getX(), v.starts[k].getY(), v.ends[k].getX(), v.ends[k].getY());
    benchmark::DoNotOptimize(length);
    k = (k + 1) % v.starts.size();
  }
  state.counters["cells_expanded"] =
      benchmark::Counter(static_cast<double>(astar.expanded()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(pathFinderBaseline)->Name("path_finder/baseline")->Unit(benchmark::kMicrosecond);

void pathFinderTunedBaseline(benchmark::State& state) {
  const Village v;
  PlainAStar plain(v.costs);
  TunedAStar tuned(v.costs);
  for (size_t k = 0; k < v.starts.size(); ++k) {
    const int32_t sx = v.starts[k].getX(), sy = v.starts[k].getY();
    const int32_t ex = v.ends[k].getX(), ey = v.ends[k].getY();
    plain.find(sx, sy, ex, ey);
    tuned.find(sx, sy, ex, ey);
    if (plain.cost() != tuned.cost() || tuned.cost() == INT32_MAX) {
      state.SkipWithError("the tuned A* found another route cost than the plain one");
      return;
    }
  }
  const int64_t expandedBefore = tuned.expanded();
  size_t k = 0;
  for (auto _ : state) {
    int32_t length =
        tuned.find(v.starts[k].getX(), v.starts[k].getY(), v.ends[k].getX(), v.ends[k].getY());
    benchmark::DoNotOptimize(length);
    k = (k + 1) % v.starts.size();
  }
  state.counters["cells_expanded"] = benchmark::Counter(
      static_cast<double>(tuned.expanded() - expandedBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(pathFinderTunedBaseline)
    ->Name("path_finder/baseline_tuned")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// A whole battle on the simulation: the battle scenario of tests/logic/level/battle_scenario.h
// (a walled village of 150 objects from the project's data set: defences, walls, traps,
// storages; 50 troops of every kind placed with the attacker's placement command, one every 6
// updates round the map's edges) from the attack's load to its end.
//
// "battle/full": per iteration, one matched attack on a freshly loaded village (the load is
// outside the timing), updated until the game mode has settled it: the level ends the battle
// when no non-wall building stands or every troop is down, the attack clock at the latest.
// Counters: "x_realtime", simulated seconds over CPU seconds (goal: at least 4,000; "x_goal" is
// 4,000 over it, so that 1 or below meets the goal), the battle's length in simulated seconds,
// what was left standing, and the path finder's searches and route-cache answers in the
// battle, and the heap allocations it made. It has no
// native baseline: no plain loop does the battle's work (targeting, paths, projectiles, damage),
// and one doing other work would give a ratio that says nothing; x_realtime is its figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/alloc_counter.h"
#include "bench/project_data_set.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/tilemap/logic_path_finder.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/level/battle_scenario.h"

using namespace ostrel;

namespace {

namespace scenario = battle_scenario;

// Simulated seconds per CPU second that the battle should reach.
constexpr double kGoalRealtime = 4000;

std::unique_ptr<LogicGameMode> loadBattle() {
  auto game = std::make_unique<LogicGameMode>();
  if (!game->loadMatchedAttackState(scenario::home(), scenario::homeOwner(), scenario::attacker(),
                                    0)) {
    return nullptr;
  }
  return game;
}

// The result of one battle.
struct Outcome {
  int32_t updates = 0;
  int32_t buildingsLeft = 0;
  int32_t searches = 0;
  int32_t cacheHits = 0;
  uint64_t allocations = 0;
};

Outcome runBattle(LogicGameMode& game) {
  Outcome outcome;
  const uint64_t allocationsBefore = bench::ThreadAllocations();
  outcome.updates = scenario::run(game, [](int32_t) {});
  outcome.allocations = bench::ThreadAllocations() - allocationsBefore;
  outcome.buildingsLeft = game.getLevel()->getBuildingCount(false);
  const LogicPathFinder* finder = game.getLevel()->getTileMap()->getPathFinder();
  outcome.searches = finder->getSearchCount();
  outcome.cacheHits = finder->getCacheHits();
  return outcome;
}

void fullBattle(benchmark::State& state) {
  const bench::ScopedDataSet dataSet;
  if (!dataSet.loaded()) {
    state.SkipWithError("content/csv could not be read");
    return;
  }
  int64_t updates = 0;
  Outcome last;
  int32_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<LogicGameMode> game = loadBattle();
    if (!game) {
      state.SkipWithError("the battle's village was refused");
      return;
    }
    objects = 0;
    for (int32_t type = 0; type < 7; ++type) {
      objects += game->getLevel()->getGameObjectManager()->getGameObjects(type).size();
    }
    state.ResumeTiming();
    last = runBattle(*game);
    benchmark::DoNotOptimize(game->getLevel());
    state.PauseTiming();
    updates += last.updates;
    game.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
  state.counters["battle_s"] = last.updates / static_cast<double>(LogicTime::kSubTicksPerSecond);
  state.counters["buildings_left"] = last.buildingsLeft;
  state.counters["path_searches"] = last.searches;
  state.counters["path_cache_hits"] = last.cacheHits;
  state.counters["allocs"] = static_cast<double>(last.allocations);
  // Simulated seconds per second of CPU time.
  const double simulated = static_cast<double>(updates) / LogicTime::kSubTicksPerSecond;
  state.counters["x_realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  // The goal over the figure: seconds / (simulated / goal).
  state.counters["x_goal"] = benchmark::Counter(
      simulated / kGoalRealtime, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(fullBattle)->Name("battle/full")->Unit(benchmark::kMillisecond);

}  // namespace

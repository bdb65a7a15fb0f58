// The simulation's main road on an idle home of about 80 objects (the sample village of
// tools/logic_replay: town hall, a ring of walls, huts, storages, obstacles) with the
// project's data set.
//
// "game_mode/fast_forward_10min": 36,000 updates (10 minutes of game time) on a freshly loaded
// home per iteration (the load is outside the timing); the counter "x_realtime" is game time
// over wall time (goal: at least 5,000, i.e. 10 minutes in under 120 ms).
// "game_mode/checksum": one calculateChecksum without a dump on the same home.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/project_data_set.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/support/project_paths.h"

using namespace ostrel;

namespace {

std::unique_ptr<LogicGameMode> loadSampleHome() {
  std::ifstream in(test_support::projectSourceDir() + "/tools/logic_replay/sample/home.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  auto game = std::make_unique<LogicGameMode>();
  if (!game->loadHomeState(home, new LogicClientAvatar(), 0)) return nullptr;
  return game;
}

void fastForward10Minutes(benchmark::State& state) {
  const bench::ScopedDataSet dataSet;
  if (!dataSet.loaded()) {
    state.SkipWithError("content/csv could not be read");
    return;
  }
  constexpr int kUpdates = 36000;
  int32_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<LogicGameMode> game = loadSampleHome();
    if (!game) {
      state.SkipWithError("the sample home was refused");
      return;
    }
    objects = 0;
    for (int32_t type = 0; type < 7; ++type) {
      objects += game->getLevel()->getGameObjectManager()->getGameObjects(type).size();
    }
    state.ResumeTiming();
    for (int i = 0; i < kUpdates; ++i) game->update();
    benchmark::DoNotOptimize(game->getLevel());
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
  // Seconds of game time per second of wall time.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 600.0, benchmark::Counter::kIsRate);
}
BENCHMARK(fastForward10Minutes)->Name("game_mode/fast_forward_10min")->Unit(benchmark::kMillisecond);

void checksum(benchmark::State& state) {
  const bench::ScopedDataSet dataSet;
  if (!dataSet.loaded()) {
    state.SkipWithError("content/csv could not be read");
    return;
  }
  std::unique_ptr<LogicGameMode> game = loadSampleHome();
  if (!game) {
    state.SkipWithError("the sample home was refused");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(game->calculateChecksum());
}
BENCHMARK(checksum)->Name("game_mode/checksum")->Unit(benchmark::kMicrosecond);

}  // namespace

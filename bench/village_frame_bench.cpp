// The home village's frame on Mesa's llvmpipe at 1136 x 640 ("village_frame/llvmpipe"): the
// project's starting village with its first wanderers and builders, drawn as the game's frame
// draws it (clear, ground, depth sort, Stage; see tests/client/world/home_village_scene.h; the
// HUD's layer is drawn too, empty until the game has a HUD) and finished with glFinish. Its time
// is the whole process's CPU time per frame (CLOCK_PROCESS_CPUTIME_ID: the driver rasterises on
// its own threads), the table's wall time beside it.
//
// Goal: at most 16.7 ms of CPU per frame (one frame at 60 Hz). Counters: "cpu_ms" (process CPU
// per frame) and "x_goal" (cpu_ms / 16.7); the driver prints the goal line with the median of
// the repetitions and their spread:
//   env -u DISPLAY LP_NUM_THREADS=4 build/bench/varko_bench --benchmark_filter=village_frame
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true  (one line)
// LP_NUM_THREADS sets llvmpipe's rasteriser threads (read once, when the first benchmark that
// draws starts the driver; default one per core); the counter "lp_threads" echoes the setting
// (-1: unset). The machine is shared: quote medians of repetitions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "bench/llvmpipe_context.h"
#include "common/ostrel/flash/gl_api.h"
#include "tests/client/world/home_village_scene.h"

namespace {

constexpr double kGoalSeconds = 1.0 / 60.0;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_VillageFrameLlvmpipe(benchmark::State& state) {
  emu2::LinuxGLBackend* backend = bench::Llvmpipe();
  if (backend == nullptr) return state.SkipWithError("no headless GL context");
  backend->MakeCurrent();
  ostrel::ScopedGlApi scope(&ostrel::hostGlApi());
  ostrel::test::HomeVillageScene scene;
  if (!scene.ok()) return state.SkipWithError(scene.failure().c_str());
  // Warm frames: textures uploaded, programs compiled, buffers grown.
  for (int warm = 0; warm < 5; ++warm) scene.drawFrame(1.0f / 60.0f);
  glFinish();
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    scene.drawFrame(1.0f / 60.0f);
    glFinish();
  }
  const double perFrame =
      (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = perFrame * 1e3;
  state.counters["x_goal"] = perFrame / kGoalSeconds;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["lp_threads"] = threads != nullptr ? std::atof(threads) : -1.0;
}

BENCHMARK(BM_VillageFrameLlvmpipe)
    ->Name("village_frame/llvmpipe")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

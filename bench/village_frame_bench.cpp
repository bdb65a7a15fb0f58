// The home village's frame on Mesa's llvmpipe at 1136 x 640 ("village_frame/llvmpipe"): the
// project's starting village with its first wanderers and builders, drawn as the game's frame
// draws it (clear, ground, depth sort, Stage; see tests/client/world/home_village_scene.h; the
// HUD's layer is drawn too, empty until the game has a HUD) and finished with glFinish. Its time
// is the whole process's CPU time per frame (CLOCK_PROCESS_CPUTIME_ID: the driver rasterises on
// its own threads), the table's wall time beside it.
//
// Goal: at most 16.7 ms of CPU per frame (one frame at 60 Hz). Counters: "cpu_ms" (process CPU
// per frame) and "x_goal" (cpu_ms / 16.7); the driver prints the goal line with the median of
// the repetitions and their spread. After the timed frames one more frame is drawn through a
// GL table that measures the Stage's triangles clipped to the screen: "stage_screens" (the area
// they cover, in screens: the fragments the Stage has shaded) and "blended_screens" (the part
// drawn with blending on).
//   env -u DISPLAY LP_NUM_THREADS=4 build/bench/varko_bench --benchmark_filter=village_frame
//     --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true  (one line)
// LP_NUM_THREADS sets llvmpipe's rasteriser threads (read once, when the first benchmark that
// draws starts the driver; default one per core); the counter "lp_threads" echoes the setting
// (-1: unset). The machine is shared: quote medians of repetitions. Measured on 8 cores under a
// load of about 37, default threads, medians of 9: 16.9 to 17.2 ms with one rectangle per
// picture and the strips drawn every frame, 12.0 to 13.1 ms with the picture covers, opaque
// parts unblended and the still ground from its cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/llvmpipe_context.h"
#include "common/ostrel/flash/gl_api.h"
#include "tests/client/world/home_village_scene.h"

namespace {

constexpr double kGoalSeconds = 1.0 / 60.0;

// --- The Stage's shaded area: a GL table that forwards every call and measures the triangles ----

struct ShadedArea {
  std::vector<uint8_t> vertices;  // the last vertex upload
  uintptr_t offset = 0;           // attribute 0's offset into it
  GLsizei stride = 0;
  bool blending = true;
  double total = 0;
  double blended = 0;
};
ShadedArea g_area;

// The area of a triangle clipped to [0, w] x [0, h].
double ClippedArea(const float (&tri)[6], float w, float h) {
  std::vector<std::pair<float, float>> poly = {{tri[0], tri[1]}, {tri[2], tri[3]}, {tri[4], tri[5]}};
  // Each edge of the screen as (axis, bound, keep below).
  const struct {
    int axis;
    float bound;
    bool below;
  } planes[] = {{0, 0, false}, {0, w, true}, {1, 0, false}, {1, h, true}};
  for (const auto& p : planes) {
    std::vector<std::pair<float, float>> out;
    auto inside = [&](const std::pair<float, float>& v) {
      const float c = p.axis == 0 ? v.first : v.second;
      return p.below ? c <= p.bound : c >= p.bound;
    };
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const float ca = p.axis == 0 ? a.first : a.second;
        const float cb = p.axis == 0 ? b.first : b.second;
        const float t = (p.bound - ca) / (cb - ca);
        out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
      }
    }
    poly = std::move(out);
    if (poly.empty()) return 0;
  }
  double twice = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    twice += static_cast<double>(a.first) * b.second - static_cast<double>(b.first) * a.second;
  }
  return std::abs(twice) / 2;
}

ostrel::GlApi MeasuringGl() {
  ostrel::GlApi api = ostrel::hostGlApi();
  api.BufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (target == GL_ARRAY_BUFFER && data != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      g_area.vertices.assign(bytes, bytes + size);
    }
    ostrel::hostGlApi().BufferData(target, size, data, usage);
  };
  api.VertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized,
                               GLsizei stride, const void* pointer) {
    if (index == 0) {
      g_area.offset = reinterpret_cast<uintptr_t>(pointer);
      g_area.stride = stride;
    }
    ostrel::hostGlApi().VertexAttribPointer(index, size, type, normalized, stride, pointer);
  };
  api.Enable = [](GLenum cap) {
    if (cap == GL_BLEND) g_area.blending = true;
    ostrel::hostGlApi().Enable(cap);
  };
  api.Disable = [](GLenum cap) {
    if (cap == GL_BLEND) g_area.blending = false;
    ostrel::hostGlApi().Disable(cap);
  };
  // The Stage's quads: vertices v..v+3 as triangles (0, 1, 2) and (2, 3, 0).
  api.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
    for (GLsizei q = 0; q + 6 <= count; q += 6) {
      float corner[4][2];
      bool complete = true;
      for (int k = 0; k < 4; ++k) {
        const size_t at = g_area.offset + static_cast<size_t>(q / 6 * 4 + k) *
                                              static_cast<size_t>(g_area.stride);
        if (at + 8 > g_area.vertices.size()) {
          complete = false;
          break;
        }
        std::memcpy(corner[k], &g_area.vertices[at], 8);
      }
      if (!complete) break;
      const float w = bench::kLlvmpipeWidth, h = bench::kLlvmpipeHeight;
      const float a[6] = {corner[0][0], corner[0][1], corner[1][0], corner[1][1], corner[2][0], corner[2][1]};
      const float b[6] = {corner[2][0], corner[2][1], corner[3][0], corner[3][1], corner[0][0], corner[0][1]};
      const double area = ClippedArea(a, w, h) + ClippedArea(b, w, h);
      g_area.total += area;
      if (g_area.blending) g_area.blended += area;
    }
    ostrel::hostGlApi().DrawElements(mode, count, type, indices);
  };
  return api;
}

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
  // One more frame, its Stage part measured.
  {
    static const ostrel::GlApi measuring = MeasuringGl();
    scene.drawGround();
    g_area = ShadedArea{};
    ostrel::ScopedGlApi measure(&measuring);
    scene.drawWorld(1.0f / 60.0f);
  }
  const double screen = double{bench::kLlvmpipeWidth} * bench::kLlvmpipeHeight;
  state.counters["stage_screens"] = g_area.total / screen;
  state.counters["blended_screens"] = g_area.blended / screen;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["lp_threads"] = threads != nullptr ? std::atof(threads) : -1.0;
}

BENCHMARK(BM_VillageFrameLlvmpipe)
    ->Name("village_frame/llvmpipe")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

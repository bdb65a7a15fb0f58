// One Stage frame of 10,000 sprites over 4 textures: the display tree walked, every quad
// sorted into buckets and drawn, on a GL table whose calls do nothing ("stage_frame/noop_gl_*")
// and on Mesa's llvmpipe through a headless EGL context ("stage_frame/llvmpipe_*", each frame
// finished by reading back one pixel; its CPU time is the whole process's, since the driver's
// own threads rasterise, and the table shows the wall time beside it). The baseline transforms
// the same 10,000 quads' corners into a vertex array, the least work a frame can do.
//
// Layouts: "grouped" - 100 layers of 100 sprites, each layer of one texture; "interleaved" -
// a grid in which neighbours differ in texture and nothing overlaps (4 buckets); "overlapping"
// - 32-pixel sprites at random places, neighbours differing in texture (many buckets).
// Counters: allocs_per_frame (operator new on the frame's thread), draw_calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/llvmpipe_context.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"

namespace {

using ostrel::ColorTransform;
using ostrel::DisplayObject;
using ostrel::GlApi;
using ostrel::Matrix2x3;
using ostrel::Sprite;
using ostrel::Stage;
using ostrel::Texture;

constexpr int32_t kWidth = 1136;
constexpr int32_t kHeight = 640;
constexpr int kSprites = 10000;

// A leaf drawing one textured quad, as a shape's bitmap command does.
class BenchQuad : public DisplayObject {
 public:
  BenchQuad(float w, float h, Texture* texture) : m_w(w), m_h(h), m_texture(texture) {}
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor, uint32_t flags,
              float dt) override {
    DisplayObject::render(parentMatrix, parentColor, flags, dt);
    const uint32_t f = flags | m_renderFlags | m_worldColorTransform.flags;
    const float xy[8] = {0, 0, m_w, 0, m_w, m_h, 0, m_h};
    static const uint16_t uv[8] = {0, 0, 65535, 0, 65535, 65535, 0, 65535};
    const bool drawn =
        Stage::getInstance()->drawQuad(m_worldMatrix, m_worldColorTransform, xy, uv, m_texture, f);
    if (drawn) m_renderStamp = f & ~0xFFu;
    return drawn;
  }

 private:
  float m_w;
  float m_h;
  Texture* m_texture;
};

// --- A GL table whose calls do nothing (names are handed out; shaders compile) ------------

uint64_t g_drawCalls = 0;

GlApi MakeNoopGl() {
  GlApi api = ostrel::noopGlApi();
  api.DrawElements = [](GLenum, GLsizei, GLenum, const void*) { ++g_drawCalls; };
  return api;
}

// --- The scene -----------------------------------------------------------------------------

struct Scene {
  Texture textures[4];
  std::vector<std::unique_ptr<Sprite>> layers;
  std::vector<std::unique_ptr<BenchQuad>> quads;

  explicit Scene(int layout) {
    static const uint8_t kPixels[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    for (int t = 0; t < 4; ++t) textures[t].create(1, 1, 4, kPixels[t], 1, 1);
    std::mt19937 random(7);
    for (int l = 0; l < 100; ++l) {
      layers.push_back(std::make_unique<Sprite>(100));
      Stage::getInstance()->addChild(layers.back().get());
    }
    for (int i = 0; i < kSprites; ++i) {
      const int layer = i / 100;
      int texture = i % 4;
      float x = static_cast<float>(i % 100) * (kWidth / 100.0f);
      float y = static_cast<float>(i / 100) * (kHeight / 100.0f);
      float w = 10.0f;
      float h = 5.0f;
      if (layout == 0) texture = layer % 4;
      if (layout == 2) {
        x = static_cast<float>(random() % (kWidth - 32));
        y = static_cast<float>(random() % (kHeight - 32));
        w = h = 32.0f;
      }
      quads.push_back(std::make_unique<BenchQuad>(w, h, &textures[texture]));
      quads.back()->setXY(x, y);
      layers[static_cast<size_t>(layer)]->addChild(quads.back().get());
    }
  }
  ~Scene() { Stage::getInstance()->getRoot()->removeAllChildren(); }
};

void StageFrame(Stage* stage) {
  stage->beginFrame(0, 0, kWidth, kHeight);
  stage->render(1.0f / 60.0f, true);
  stage->endFrame();
}

void RunFrames(benchmark::State& state, bool readBack) {
  Stage::createInstance();
  Stage* stage = Stage::getInstance();
  {
    Scene scene(static_cast<int>(state.range(0)));
    for (int warm = 0; warm < 3; ++warm) StageFrame(stage);
    const uint64_t allocsBefore = bench::ThreadAllocations();
    const uint64_t drawsBefore = g_drawCalls;
    uint8_t pixel[4];
    for (auto _ : state) {
      StageFrame(stage);
      if (readBack) ostrel::gl().ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::ThreadAllocations() - allocsBefore) / frames;
    if (!readBack) {
      state.counters["draw_calls"] = static_cast<double>(g_drawCalls - drawsBefore) / frames;
    }
  }
  Stage::destroyInstance();
}

void BM_StageFrameNoopGl(benchmark::State& state) {
  static const GlApi noop = MakeNoopGl();
  ostrel::ScopedGlApi scope(&noop);
  RunFrames(state, false);
}

void BM_StageFrameLlvmpipe(benchmark::State& state) {
  emu2::LinuxGLBackend* backend = bench::Llvmpipe();
  if (backend == nullptr) return state.SkipWithError("no headless GL context");
  backend->MakeCurrent();
  ostrel::ScopedGlApi scope(&ostrel::hostGlApi());
  RunFrames(state, true);
}

// The least work of a frame: 10,000 quads' corners through their matrices into vertices.
void BM_StageFrameBaseline(benchmark::State& state) {
  std::vector<Matrix2x3> matrices(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    matrices[static_cast<size_t>(i)].tx = static_cast<float>(i % 100);
    matrices[static_cast<size_t>(i)].ty = static_cast<float>(i / 100);
  }
  std::vector<ostrel::StageVertex> vertices(kSprites * 4);
  const float xy[8] = {0, 0, 10, 0, 10, 5, 0, 5};
  for (auto _ : state) {
    ostrel::StageVertex* v = vertices.data();
    for (const Matrix2x3& m : matrices) {
      for (int k = 0; k < 4; ++k) {
        *v++ = ostrel::StageVertex{m.transformX(xy[2 * k], xy[2 * k + 1]),
                                   m.transformY(xy[2 * k], xy[2 * k + 1]),
                                   255,
                                   255,
                                   255,
                                   255,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_StageFrameBaseline)->Name("stage_frame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameNoopGl)
    ->Name("stage_frame/noop_gl")
    ->ArgName("layout")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameLlvmpipe)
    ->Name("stage_frame/llvmpipe")
    ->ArgName("layout")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of the client world's isometric engine with a village of 300 objects (buildings in
// layer 4, obstacles and decorations in layer 3, sizes 1 to 3 tiles, one quad each) spread over
// the 44 by 44 tile map as a village is: placed at random (fixed seed) where they do not overlap,
// so that they stand on every row and column: the depth sort of the layers and the draw of the
// Stage, on a GL table whose calls do nothing.
// "iso_frame/still": nothing moves; "iso_frame/moving": one object changes tile every frame.
// The baseline sorts the same 300 objects' keys with std::sort, the least a depth sort can do.
// Counters: allocs_per_frame (operator new on the frame's thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/alloc_counter.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"

namespace {

using ostrel::IsoEngine;
using ostrel::IsoObject;
using ostrel::Stage;

constexpr int kObjects = 300;
constexpr int kMapTiles = 44;

struct Placement {
  int size, x, y;
};

// Object i is 1 + i % 3 tiles square, at a random free place of the map; if the map has no
// free place left for it after many tries, it overlaps another.
const std::vector<Placement>& villageLayout() {
  static const std::vector<Placement> layout = [] {
    std::vector<Placement> placed;
    std::vector<bool> taken(kMapTiles * kMapTiles, false);
    std::mt19937 random(20240611);
    auto tile = [&](const Placement& p, int dx, int dy) {
      return taken.begin() + (p.y + dy) * kMapTiles + p.x + dx;
    };
    auto fits = [&](const Placement& p) {
      for (int dy = 0; dy < p.size; ++dy) {
        for (int dx = 0; dx < p.size; ++dx) {
          if (*tile(p, dx, dy)) return false;
        }
      }
      return true;
    };
    for (int i = 0; i < kObjects; ++i) {
      const int size = 1 + i % 3;
      std::uniform_int_distribution<int> at(0, kMapTiles - size);
      Placement p{size, at(random), at(random)};
      for (int attempt = 0; attempt < 1000 && !fits(p); ++attempt) {
        p = {size, at(random), at(random)};
      }
      for (int dy = 0; dy < size; ++dy) {
        for (int dx = 0; dx < size; ++dx) *tile(p, dx, dy) = true;
      }
      placed.push_back(p);
    }
    return placed;
  }();
  return layout;
}

class IsoQuad : public ostrel::DisplayObject {
 public:
  IsoQuad(float size, ostrel::Texture* texture) : m_size(size), m_texture(texture) {}
  bool render(const ostrel::Matrix2x3& parentMatrix, const ostrel::ColorTransform& parentColor,
              uint32_t flags, float dt) override {
    DisplayObject::render(parentMatrix, parentColor, flags, dt);
    const float h = m_size * 21.0f;
    const float w = m_size * 28.0f;
    const float xy[8] = {-w, 0, 0, -h, w, 0, 0, h};
    static const uint16_t uv[8] = {0, 0, 65535, 0, 65535, 65535, 0, 65535};
    return Stage::getInstance()->drawQuad(m_worldMatrix, m_worldColorTransform, xy, uv,
                                          m_texture, flags | m_worldColorTransform.flags);
  }

 private:
  float m_size;
  ostrel::Texture* m_texture;
};

struct IsoVillage {
  ostrel::Texture texture;
  std::unique_ptr<IsoEngine> engine = std::make_unique<IsoEngine>();
  std::vector<std::unique_ptr<IsoObject>> objects;

  IsoVillage() {
    static const uint8_t kPixel[4] = {200, 120, 60, 255};
    texture.create(1, 1, 4, kPixel, 1, 1);
    Stage::getInstance()->addChild(engine.get());
    engine->setPositionAndScale(568.0f, 40.0f, 0.5f);
    for (const Placement& p : villageLayout()) {
      auto o = std::make_unique<IsoObject>(nullptr);
      o->setSprite(new IsoQuad(static_cast<float>(p.size), &texture));
      o->setSizeInTiles(p.size, p.size);
      o->setPosition(static_cast<float>(p.x), static_cast<float>(p.y));
      engine->getLayer(p.size == 3 ? 4 : 3)->addChild(o.get());
      objects.push_back(std::move(o));
    }
  }
  ~IsoVillage() {
    objects.clear();
    engine->removeFromParent();
    engine.reset();
  }
};

void IsoFrame(Stage* stage, IsoEngine* engine) {
  engine->sortLayers();
  stage->beginFrame(0, 0, 1136, 640);
  stage->render(1.0f / 60.0f, true);
  stage->endFrame();
}

void BM_IsoFrame(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  static const ostrel::GlApi noop = ostrel::noopGlApi();
  ostrel::ScopedGlApi scope(&noop);
  Stage::createInstance();
  Stage* stage = Stage::getInstance();
  {
    IsoVillage village;
    for (int warm = 0; warm < 3; ++warm) IsoFrame(stage, village.engine.get());
    const uint64_t before = bench::ThreadAllocations();
    int frame = 0;
    for (auto _ : state) {
      if (moving) {
        IsoObject* o = village.objects[static_cast<size_t>(frame % kObjects)].get();
        o->setPosition(static_cast<float>((frame * 13) % kMapTiles), o->getTileY());
        ++frame;
      }
      IsoFrame(stage, village.engine.get());
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::ThreadAllocations() - before) /
        static_cast<double>(state.iterations());
  }
  Stage::destroyInstance();
}

void BM_IsoSortBaseline(benchmark::State& state) {
  struct Key {
    float y, x;
    int index;
  };
  const std::vector<Placement>& layout = villageLayout();
  std::vector<Key> keys(kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      const Placement& p = layout[static_cast<size_t>(i)];
      keys[static_cast<size_t>(i)] = {static_cast<float>(p.y), static_cast<float>(p.x), i};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    benchmark::DoNotOptimize(keys.data());
  }
}

BENCHMARK(BM_IsoSortBaseline)->Name("iso_frame/baseline_sort")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsoFrame)
    ->Name("iso_frame/noop_gl")
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

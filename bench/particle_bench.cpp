// The client world's particles: 2,000 live particles updated and drawn per frame, on a GL table
// whose calls do nothing. Twenty looping emitters (each emitting one particle per 10 ms, each
// particle living 1 s, so about 100 alive per emitter) are updated with a 1/60 s frame and drawn
// by the Stage, their particle clips being one textured quad each.
// "particle_frame/emitters": the ParticleEmitter path (clips, display tree, reuse of dead
// records). "particle_frame/baseline": the same 2,000 particles as plain records in one array,
// the same flight (gravity, position, scale and fade), each drawn as one quad straight through
// the Stage, the least a particle frame can do.
// Counters: allocs_per_frame (operator new on the frame's thread, after a warm-up of 3 s of
// frames), live (particles alive at the end).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "client/world/game_object.h"
#include "client/world/particle_emitter.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/logic_string_util.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "tools/contentkit/sc_writer.h"

namespace {

using namespace ostrel;

constexpr int kEmitters = 20;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmFrames = 180;

const char kEmitterCsv[] =
    "Name,ParticleCount,EmissionTime,MinLife,MaxLife,MinHorizAngle,MaxHorizAngle,MinVertAngle,"
    "MaxVertAngle,MinSpeed,MaxSpeed,StartZ,Gravity,ParticleSwf,ParticleExportName,StartScale,"
    "EndScale,MinRotate,MaxRotate,FadeOutTime\n"
    "String,int,int,int,int,int,int,int,int,int,int,int,int,String,String,int,int,int,int,int\n"
    "Fountain,100,1000,1000,1000,0,360,40,80,100,200,,200,sc/fx.sc,dot,100,40,-30,30,300\n";

// The emitter row, loaded into the data tables for the benchmark's run.
struct EmitterTable {
  std::unique_ptr<CSVNode> node;
  const LogicParticleEmitterData* row = nullptr;
  EmitterTable() {
    std::unique_ptr<LogicArrayList<String>> lines(
        LogicStringUtil::split(String(kEmitterCsv), String("\n")));
    node = std::make_unique<CSVNode>(lines.get(), String("csv/particle_emitters.csv"));
    LogicDataTables::init();
    LogicDataTables::initDataTable(node.get(), LogicDataType::kParticleEmitter);
    LogicDataTables::createReferences();
    row = LogicDataTables::getParticleEmitterByName(String("Fountain"), nullptr);
  }
  ~EmitterTable() { LogicDataTables::destruct(); }
};

// "sc/fx.sc" with one clip "dot": a 16 x 16 textured quad.
std::unique_ptr<HalvaneSWF> dotFile() {
  contentkit::ScFile file;
  contentkit::ScTexture texture;
  texture.width = texture.height = 4;
  texture.pixels.assign(4 * 4 * 4, 255);
  file.textures.push_back(texture);
  contentkit::ScShape shape;
  shape.id = 1;
  contentkit::ScBitmapCommand quad;
  const int32_t xy[8] = {-160, -160, 160, -160, 160, 160, -160, 160};
  const int16_t uv[8] = {0, 0, 4, 0, 4, 4, 0, 4};
  std::copy(xy, xy + 8, quad.xy);
  std::copy(uv, uv + 8, quad.uv);
  shape.commands.push_back(quad);
  file.shapes.push_back(shape);
  contentkit::ScMovieClip clip;
  clip.id = 2;
  clip.children.push_back({1, std::nullopt});
  clip.frames.resize(1);
  clip.frames[0].placements.push_back({0, -1, -1});
  file.movieClips.push_back(clip);
  file.exports.push_back({"dot", 2});
  const std::vector<uint8_t> content = contentkit::scContent(file);
  auto swf = std::make_unique<HalvaneSWF>();
  swf->loadContent("sc/fx.sc", content.data(), content.size());
  return swf;
}

void ParticleFrame(Stage* stage) {
  stage->beginFrame(0, 0, 1136, 640);
  stage->render(kFrame, true);
  stage->endFrame();
}

// Warms up with kWarmFrames steps, then times one step per iteration and reports the heap
// allocations per frame.
template <typename Step>
void RunFrames(benchmark::State& state, Step& step) {
  for (int warm = 0; warm < kWarmFrames; ++warm) step();
  const uint64_t before = bench::ThreadAllocations();
  for (auto _ : state) step();
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::ThreadAllocations() - before) /
      static_cast<double>(state.iterations());
}

void BM_ParticleFrame(benchmark::State& state) {
  static const GlApi noop = noopGlApi();
  ScopedGlApi scope(&noop);
  Stage::createInstance();
  Stage* stage = Stage::getInstance();
  {
    EmitterTable table;
    std::unique_ptr<HalvaneSWF> swf = dotFile();
    WorldServices services;
    WorldRandom random(1);
    GameObject parent(services, nullptr, false, false);
    FxClipSource clips = [&swf](const String&, const String& name) {
      return swf->createMovieClip(name.c_str());
    };
    std::vector<std::unique_ptr<ParticleEmitter>> emitters;
    for (int i = 0; i < kEmitters; ++i) {
      emitters.push_back(
          std::make_unique<ParticleEmitter>(table.row, true, &parent, random, clips));
      emitters.back()->setXY(static_cast<float>(60 + (i % 5) * 240),
                             static_cast<float>(120 + (i / 5) * 140));
      stage->addChild(emitters.back().get());
    }
    auto step = [&] {
      for (auto& e : emitters) e->update(kFrame);
      ParticleFrame(stage);
    };
    RunFrames(state, step);
    int32_t live = 0;
    for (auto& e : emitters) live += e->getAliveCount();
    state.counters["live"] = live;
    for (auto& e : emitters) e->removeFromParent();
  }
  Stage::destroyInstance();
}

// One plain particle and its quad leaf.
struct PlainParticle {
  float vx, vy, vz, x, y, z, age, life;
};

class PlainCloud : public DisplayObject {
 public:
  PlainCloud(Texture* texture, WorldRandom& random) : m_texture(texture), m_random(random) {
    m_particles.resize(100);
    for (size_t i = 0; i < m_particles.size(); ++i) spawn(m_particles[i], static_cast<float>(i) * 0.01f);
  }
  void update(float dt) {
    const float g = 200.0f * 5.12f / 512.0f * dt;
    for (PlainParticle& p : m_particles) {
      if (p.age >= p.life) spawn(p, 0.0f);
      p.age += dt;
      p.vz -= g;
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      p.z += p.vz * dt;
    }
  }
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor, uint32_t flags,
              float dt) override {
    DisplayObject::render(parentMatrix, parentColor, flags, dt);
    static const uint16_t uv[8] = {0, 0, 65535, 0, 65535, 65535, 0, 65535};
    for (const PlainParticle& p : m_particles) {
      const float t = p.age / p.life;
      const float s = 8.0f * (1.0f - 0.6f * t);
      const float sx = (p.x - p.y) * 28.0f, sy = (p.x + p.y) * 21.0f - p.z * 42.0f;
      const float xy[8] = {sx - s, sy - s, sx + s, sy - s, sx + s, sy + s, sx - s, sy + s};
      ColorTransform color = m_worldColorTransform;
      color.mulAlpha = static_cast<uint8_t>(255.0f * std::fmin(1.0f, (p.life - p.age) / 0.3f));
      Stage::getInstance()->drawQuad(m_worldMatrix, color, xy, uv, m_texture, flags);
    }
    return true;
  }

 private:
  void spawn(PlainParticle& p, float age) {
    const float h = static_cast<float>(m_random.rand() % 360) * 3.14159265f / 180.0f;
    const float e = static_cast<float>(40 + m_random.rand() % 40) * 3.14159265f / 180.0f;
    const float speed = static_cast<float>(512 + m_random.rand() % 512) / 512.0f;
    p = {std::cos(h) * std::cos(e) * speed, std::sin(h) * std::cos(e) * speed, std::sin(e) * speed,
         0, 0, 0, age, 1.0f};
  }

  Texture* m_texture;
  WorldRandom& m_random;
  std::vector<PlainParticle> m_particles;
};

void BM_ParticleBaseline(benchmark::State& state) {
  static const GlApi noop = noopGlApi();
  ScopedGlApi scope(&noop);
  Stage::createInstance();
  Stage* stage = Stage::getInstance();
  {
    Texture texture;
    static const uint8_t kPixel[4] = {255, 255, 255, 255};
    texture.create(1, 1, 4, kPixel, 1, 1);
    WorldRandom random(1);
    std::vector<std::unique_ptr<PlainCloud>> clouds;
    for (int i = 0; i < kEmitters; ++i) {
      clouds.push_back(std::make_unique<PlainCloud>(&texture, random));
      clouds.back()->setXY(static_cast<float>(60 + (i % 5) * 240),
                           static_cast<float>(120 + (i / 5) * 140));
      stage->addChild(clouds.back().get());
    }
    auto step = [&] {
      for (auto& c : clouds) c->update(kFrame);
      ParticleFrame(stage);
    };
    RunFrames(state, step);
    state.counters["live"] = kEmitters * 100;
    for (auto& c : clouds) c->removeFromParent();
  }
  Stage::destroyInstance();
}

BENCHMARK(BM_ParticleBaseline)->Name("particle_frame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleFrame)->Name("particle_frame/emitters")->Unit(benchmark::kMicrosecond);

}  // namespace

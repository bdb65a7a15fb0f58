// The particle emitter over rows of a small particle-emitter table and clips of a generated
// ".sc" file: emission counts and timing, flight, projection and fades, seeded random ranges,
// gravity, drag and bounce, looping with and without a parent (reused records), world space,
// and the rows that can emit nothing.
#include "client/world/particle_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "logic/data/logic_effect_data.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

class ParticleEmitterTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/particle_emitters.csv"] =
        "Name,ParticleCount,EmissionTime,MinLife,MaxLife,MinHorizAngle,MaxHorizAngle,"
        "MinVertAngle,MaxVertAngle,MinSpeed,MaxSpeed,StartZ,Gravity,BounceFromGround,"
        "ParticleSwf,ParticleExportName,Inertia,StartRadius,StartScale,EndScale,MinRotate,"
        "MaxRotate,FadeOutTime,OrientToMovement,OrientToParent,ScaleTimeline\n"
        "String,int,int,int,int,int,int,int,int,int,int,int,int,boolean,String,String,int,int,"
        "int,int,int,int,int,boolean,boolean,boolean\n"
        // Three particles at once flying along x at 1 tile/s for 1 s, fading over 0.2 s.
        "Straight,3,0,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,100,50,,,200,\n"
        // Four particles, one every 100 ms.
        "Timed,4,400,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,\n"
        "Random,20,0,300,900,0,360,10,60,50,150,,,,sc/fx.sc,dot,,,,,-45,45,,\n"
        ",,,,,,,,,,,,,,,spark,,,,,,,,\n"
        "Empty,0,0,1000,1000,,,,,,,,,,sc/fx.sc,dot,,,,,,,,\n"
        "NoExports,3,0,1000,1000,,,,,,,,,,sc/fx.sc,,,,,,,,,\n"
        "Hollow,3,0,1000,1000,,,,,,,,,,sc/fx.sc,empty,,,,,,,,\n"
        // Dropped from one tile high, bouncing.
        "Falling,1,0,5000,5000,0,0,0,0,0,0,100,100,true,sc/fx.sc,dot,,,,,,,,\n"
        // Fast and with heavy drag: stops dead.
        "Drag,1,0,5000,5000,0,0,0,0,200,200,,,,sc/fx.sc,dot,100,,,,,,,\n"
        // Started half a tile out along its flight.
        "Radius,1,0,1000,1000,90,90,0,0,100,100,,,,sc/fx.sc,dot,,50,,,,,,\n"
        "Orient,1,0,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,50,200,,,,true\n"
        // Turned by its parent's facing; its clip's timeline follows its age.
        "Facing,1,0,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,,true,\n"
        "Timeline,1,0,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,,,true\n"
        // A count no emitter should hold.
        "Flood,2000000000,0,1000,1000,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,,,\n"
        // As many, each dead at once: a looping emitter would reuse its records forever.
        "Mayflies,2000000000,0,0,0,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,,,\n"
        // Looping: two per update, each living 250 ms.
        "Loop,2,0,250,250,0,0,0,0,100,100,,,,sc/fx.sc,dot,,,,,,,,\n";
    data.load();
    ASSERT_TRUE(takeWarnings().empty());
  }
  void TearDown() override {
    emitters.clear();
    DataTest::TearDown();
  }

  static const LogicParticleEmitterData* rowOf(const char* name) {
    return LogicDataTables::getParticleEmitterByName(name, nullptr);
  }
  ParticleEmitter* make(const char* name, bool looping = false, GameObject* parent = nullptr,
                        int32_t count = -1) {
    emitters.push_back(std::make_unique<ParticleEmitter>(rowOf(name), looping, parent, random,
                                                         clips.source(), count));
    return emitters.back().get();
  }

  WorldRandom random{7};
  test::FxClips clips{{"dot", "spark"}};
  std::vector<std::unique_ptr<ParticleEmitter>> emitters;
};

TEST_F(ParticleEmitterTest, EmissionCountsFollowTheIntervalAndTheGivenCount) {
  struct Case {
    const char* row;
    int32_t count;  // -1: the row's
    float dt;
    size_t afterFirst;
    size_t afterSecond;
  };
  const Case cases[] = {
      {"Straight", -1, 0.05f, 3, 3},  // interval 0: all at once
      {"Straight", 5, 0.05f, 5, 5},   // the count variant
      {"Timed", -1, 0.25f, 3, 4},     // one per 100 ms, several per update
      {"Timed", -1, 0.05f, 1, 2},
      {"Empty", -1, 0.5f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " dt " + std::to_string(c.dt));
    ParticleEmitter* e = make(c.row, false, nullptr, c.count);
    e->update(c.dt);
    EXPECT_EQ(e->getParticles().size(), c.afterFirst);
    EXPECT_EQ(e->getChildCount(), static_cast<int32_t>(c.afterFirst));
    e->update(c.dt);
    EXPECT_EQ(e->getParticles().size(), c.afterSecond);
    EXPECT_EQ(e->getAliveCount(), static_cast<int32_t>(c.afterSecond));
  }
  EXPECT_FALSE(make("Empty")->isActive());
}

TEST_F(ParticleEmitterTest, ParticlesFlyProjectScaleAndFade) {
  ParticleEmitter* e = make("Straight");
  e->update(0.5f);
  ASSERT_EQ(e->getParticles().size(), 3u);
  for (const auto& p : e->getParticles()) {
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    // Tile (0.5, 0) on the screen, relative to the emitter.
    EXPECT_FLOAT_EQ(p.clip->getX(), 14.0f);
    EXPECT_FLOAT_EQ(p.clip->getY(), 10.5f);
    // Scale at t = 0 (before the age step): the start scale.
    EXPECT_FLOAT_EQ(p.clip->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(p.clip->getAlpha(), 1.0f);
  }
  e->update(0.4f);   // drawn at age 0.5, then aged to 0.9
  e->update(0.05f);  // drawn at age 0.9: scale 1 - 0.5 * 0.9, alpha (1 - 0.9) / 0.2
  const auto& p = e->getParticles()[0];
  EXPECT_NEAR(p.clip->getScaleX(), 0.55f, 1e-5);
  EXPECT_NEAR(p.clip->getAlpha(), 0.5f, 1.0f / 255);
  EXPECT_NEAR(p.x, 0.95f, 1e-5);
  EXPECT_TRUE(e->isActive());
  e->update(0.1f);  // drawn at 0.95, aged past its life
  EXPECT_EQ(e->getAliveCount(), 3);
  e->update(0.1f);
  EXPECT_EQ(e->getAliveCount(), 0);
  EXPECT_FALSE(p.clip->isVisible());
  EXPECT_FALSE(e->isActive());
}

TEST_F(ParticleEmitterTest, ASeededEmitterRepeatsItselfAndKeepsItsDrawsInsideTheRanges) {
  auto run = [&](uint32_t seed) {
    random.setSeed(seed);
    ParticleEmitter* e = make("Random");
    e->update(0.01f);
    return e;
  };
  const ParticleEmitter* a = run(42);
  const ParticleEmitter* b = run(42);
  const ParticleEmitter* c = run(43);
  ASSERT_EQ(a->getParticles().size(), 20u);
  bool differs = false;
  for (size_t i = 0; i < 20; ++i) {
    const auto& p = a->getParticles()[i];
    const auto& q = b->getParticles()[i];
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.vz, q.vz);
    EXPECT_EQ(p.life, q.life);
    EXPECT_EQ(p.exportIndex, q.exportIndex);
    differs = differs || p.vx != c->getParticles()[i].vx;
    // Life 300..899 ms, speed 256..767 / 512 tiles per second, elevation 10..59 degrees.
    EXPECT_GE(p.life, 0.3f);
    EXPECT_LT(p.life, 0.9f);
    const float speed = std::sqrt(p.vx * p.vx + p.vy * p.vy + p.vz * p.vz);
    EXPECT_GE(speed, 0.5f - 1e-5f);
    EXPECT_LT(speed, 1.5f);
    const float elevation = std::asin(p.vz / speed) * 180.0f / 3.14159265f;
    EXPECT_GE(elevation, 10.0f - 1e-3f);
    EXPECT_LT(elevation, 60.0f);
  }
  EXPECT_TRUE(differs) << "another seed, other particles";
  EXPECT_GE(a->getRotation(), -45.0f);
  EXPECT_LT(a->getRotation(), 45.0f);
}

TEST_F(ParticleEmitterTest, GravityDragBounceRadiusAndOrientation) {
  ParticleEmitter* fall = make("Falling");
  fall->update(0.5f);  // vz -1 * 0.5: z = 1 - 0.25
  EXPECT_NEAR(fall->getParticles()[0].z, 0.75f, 1e-5);
  fall->update(0.5f);  // vz -1: z 0.25
  fall->update(0.5f);  // vz -1.5: z -0.5, below ground: rebounds to 60 %
  const auto& p = fall->getParticles()[0];
  EXPECT_NEAR(p.z, 0.3f, 1e-5);
  EXPECT_NEAR(p.vz, 0.9f, 1e-5);

  ParticleEmitter* drag = make("Drag");
  drag->update(0.5f);  // k = 2.56: the drag step would reverse it, so it stops
  const auto& d = drag->getParticles()[0];
  EXPECT_NEAR(d.x, 1.0f, 1e-5);
  EXPECT_EQ(d.vx, 0.0f);
  drag->update(0.5f);
  EXPECT_NEAR(d.x, 1.0f, 1e-5);

  ParticleEmitter* radius = make("Radius");  // angle 90: along y, started 0.5 out
  radius->update(0.25f);
  EXPECT_NEAR(radius->getParticles()[0].x, 0.0f, 1e-5);
  EXPECT_NEAR(radius->getParticles()[0].y, 0.75f, 1e-5);

  // Oriented to its movement: always drawn at scale 1, turned toward its screen position.
  ParticleEmitter* orient = make("Orient");
  orient->update(0.5f);
  const Matrix2x3& m = orient->getParticles()[0].clip->getMatrix();
  EXPECT_NEAR(std::sqrt(m.a * m.a + m.b * m.b), 1.0f, 1e-4);
}

TEST_F(ParticleEmitterTest, FacingOfTheParentAndTheTimelineOfTheClip) {
  WorldServices services;
  auto* logic = new test::FakeLogicObject(0, 0, 90);
  auto* object = new GameObject(services, logic, false, false);  // owned by the logic object
  ParticleEmitter* facing = make("Facing", false, object);
  facing->update(0.5f);
  EXPECT_NEAR(facing->getParticles()[0].vx, 0.0f, 1e-5);
  EXPECT_NEAR(facing->getParticles()[0].vy, 1.0f, 1e-5) << "turned 90 degrees by the parent";
  emitters.clear();
  logic->destruct();
  delete logic;

  // Six frames over a life of 1 s: drawn at age t the clip stands on frame 6 t, stopped.
  ParticleEmitter* timeline = make("Timeline");
  const int32_t expected[] = {0, 1, 3, 4};
  for (int32_t frame : expected) {
    timeline->update(0.25f);
    MovieClip* clip = timeline->getParticles()[0].clip;
    EXPECT_EQ(clip->getCurrentFrame(), frame);
    EXPECT_FALSE(clip->isPlaying());
  }
}

TEST_F(ParticleEmitterTest, LoopingEmittersReuseDeadRecordsAndStopWithoutTheirParent) {
  WorldServices services;
  auto parent = std::make_unique<GameObject>(services, nullptr, false, false);
  ParticleEmitter* loop = make("Loop", true, parent.get());
  for (int i = 0; i < 40; ++i) loop->update(0.1f);
  // Two a frame living 0.25 s: never more than six records, the clips reused.
  EXPECT_LE(loop->getParticles().size(), 6u);
  EXPECT_EQ(clips.requests.size(), loop->getParticles().size());
  EXPECT_TRUE(loop->isActive());

  loop->objectRemoved(parent.get());
  EXPECT_EQ(loop->getParentObject(), nullptr);
  for (int i = 0; i < 4; ++i) loop->update(0.1f);
  EXPECT_EQ(loop->getAliveCount(), 0);
  EXPECT_FALSE(loop->isActive()) << "without a parent its particles die out and it ends";

  // Looping without a parent and with an interval of 0 leaves its emission loop.
  ParticleEmitter* orphan = make("Loop", true, nullptr);
  orphan->update(0.1f);
  EXPECT_TRUE(orphan->getParticles().empty());
  EXPECT_FALSE(orphan->isActive());
}

TEST_F(ParticleEmitterTest, RowsThatCannotMakeAClipEmitNothingAndEnd) {
  for (const char* name : {"NoExports", "Hollow"}) {
    SCOPED_TRACE(name);
    for (bool looping : {false, true}) {
      WorldServices services;
      GameObject parent(services, nullptr, false, false);
      clips.requests.clear();
      ParticleEmitter* e = make(name, looping, looping ? &parent : nullptr);
      e->update(0.1f);
      e->update(0.1f);
      EXPECT_TRUE(e->getParticles().empty());
      EXPECT_LE(clips.requests.size(), 1u) << "a clip that cannot be made is asked for once";
      EXPECT_EQ(e->getChildCount(), 0);
      if (!looping) {
        EXPECT_FALSE(e->isActive());
      }
      emitters.clear();
    }
  }
}

TEST_F(ParticleEmitterTest, AHugeCountIsCappedAndEnds) {
  ParticleEmitter* once = make("Flood");
  once->update(0.1f);
  EXPECT_EQ(once->getParticles().size(), static_cast<size_t>(ParticleEmitter::kMaxParticles));
  EXPECT_EQ(once->getRemaining(), 0) << "the rest is dropped";
  for (int i = 0; i < 12; ++i) once->update(0.1f);
  EXPECT_FALSE(once->isActive());

  WorldServices services;
  GameObject parent(services, nullptr, false, false);
  ParticleEmitter* loop = make("Flood", true, &parent);
  for (int i = 0; i < 15; ++i) loop->update(0.1f);  // records die after 1 s and are reused
  EXPECT_EQ(loop->getParticles().size(), static_cast<size_t>(ParticleEmitter::kMaxParticles));
  EXPECT_EQ(loop->getAliveCount(), ParticleEmitter::kMaxParticles);

  // Particles that die as they are born: one update spawns at most as many as records may
  // exist, and it ends.
  ParticleEmitter* mayflies = make("Mayflies", true, &parent);
  mayflies->update(0.1f);
  EXPECT_EQ(mayflies->getParticles().size(), 1u);
  EXPECT_EQ(mayflies->getRemaining(), 2000000000 - ParticleEmitter::kMaxParticles);
}

TEST_F(ParticleEmitterTest, WorldSpaceParticlesLiveInIsoObjectsAtTheOrigin) {
  WorldServices services;
  services.createIsoEngine();
  {
    ParticleEmitter* e = make("Straight");
    e->setWorldSpace(true, services.getIsoLayer(3));
    e->setOrigin(10.0f, 20.0f, 1.0f);
    e->update(0.5f);
    ASSERT_EQ(e->getParticles().size(), 3u);
    EXPECT_EQ(e->getChildCount(), 0);
    EXPECT_EQ(services.getIsoEngine()->getLayer(3)->getChildCount(), 3);
    IsoObject* iso = e->getIsoObject(0);
    EXPECT_FLOAT_EQ(iso->getTileX(), 10.5f);
    EXPECT_FLOAT_EQ(iso->getTileY(), 20.0f);
    EXPECT_FLOAT_EQ(iso->getTileZ(), 1.0f);
    EXPECT_EQ(iso->getSprite(), e->getParticles()[0].clip);
    emitters.clear();
    EXPECT_EQ(services.getIsoEngine()->getLayer(3)->getChildCount(), 0);
  }
  services.destroyIsoEngine();
}

}  // namespace
}  // namespace ostrel

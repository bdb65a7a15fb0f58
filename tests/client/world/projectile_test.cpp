// The client projectile: the ballistic height over its flight (and its guard against a flight
// of no length or no speed), orientation toward the target, the stretching trail, the
// world-space particle trail and the pause of the logic.
#include "client/world/projectile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "client/world/iso_engine.h"
#include "logic/data/logic_projectile_data.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

TEST(ProjectileArcTest, BallisticHeightsOverTheFlight) {
  struct Case {
    const char* what;
    int32_t total, remaining, step;
    float z0, z1;
    float height, dz;
  };
  const float flying = 1000.0f / 512.0f;
  const Case cases[] = {
      // T = 20 steps, 10 flown: 0.001 * 10 * 10 + 0.5 + (0 - 0.5) * 11 / 20.
      {"halfway", 2000, 1000, 100, 0.5f, 0.0f, 0.325f, 0.001f * 11 * 9 - 0.1f - 0.5f / 20},
      {"launch", 2000, 2000, 100, 0.5f, 0.0f, 0.5f - 0.5f / 20, 0.001f * 19 - 0.5f / 20},
      // Aimed at a flying target: ends near its height.
      {"last step", 2000, 100, 100, 0.5f, flying, 0.019f + flying, -0.019f + (flying - 0.5f) / 20},
      // The target moved away: no progress, no NaN.
      // The target moved away (-10 steps flown): no progress past the launch, no NaN.
      {"overshoot", 2000, 3000, 100, 0.5f, 0.0f, -0.3f + 0.5f, -0.261f + 0.3f - 0.5f / 20},
      // No flight: the start height.
      {"no distance", 0, 0, 100, 0.5f, 0.0f, 0.5f, 0.0f},
      {"no speed", 2000, 1000, 0, 0.5f, 0.0f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Projectile::Arc arc = Projectile::ballisticArc(c.total, c.remaining, c.step, c.z0, c.z1);
    EXPECT_FALSE(std::isnan(arc.height));
    EXPECT_NEAR(arc.height, c.height, 1e-4);
    EXPECT_NEAR(arc.dz, c.dz, 1e-4);
  }
}

class Flight : public ProjectileFlight {
 public:
  int32_t getTargetX() const override { return targetX; }
  int32_t getTargetY() const override { return targetY; }
  int32_t getTargetHeight() const override { return targetHeight; }
  int32_t getStepLength() const override { return step; }
  int32_t targetX = 0, targetY = 0, targetHeight = 0, step = 100;
};

class ProjectileTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/particle_emitters.csv"] =
        "Name,ParticleCount,EmissionTime,MinLife,MaxLife,ParticleSwf,ParticleExportName\n"
        "String,int,int,int,int,String,String\n"
        "Smoke,2,0,500,500,sc/fx.sc,dot\n";
    data.files["csv/projectiles.csv"] =
        "Name,SWF,ExportName,Speed,StartHeight,IsBallistic,ParticleEmitter\n"
        "String,String,String,int,int,boolean,String\n"
        "Arrow,sc/fx.sc,shell,100,50,,\n"
        "Shell,sc/fx.sc,shell,100,50,true,Smoke\n"
        "Backward,sc/fx.sc,shell,-100,50,,\n";
    data.load();
    ASSERT_TRUE(takeWarnings().empty());
    services.createIsoEngine();
  }
  void TearDown() override {
    if (logic != nullptr) {
      logic->destruct();  // deletes the projectile, its listener
      delete logic;
    }
    services.destroyIsoEngine();
    DataTest::TearDown();
  }
  Projectile* launch(const char* row, int32_t x, int32_t y) {
    logic = new test::FakeLogicObject(x, y);
    return new Projectile(services, logic, flight, LogicDataTables::getProjectileByName(row, nullptr),
                          random, clips.source());
  }

  test::FxServices services;
  Flight flight;
  WorldRandom random{5};
  test::FxClips clips{{"dot"}};
  test::FakeLogicObject* logic = nullptr;
};

TEST_F(ProjectileTest, ABallisticShellClimbsAndFallsAlongItsFlight) {
  flight.targetX = 2000;  // T = 20 steps of 100
  Projectile* shell = launch("Shell", 0, 0);
  EXPECT_FLOAT_EQ(shell->getHeight(), 0.5f);
  EXPECT_FLOAT_EQ(shell->getIsoObject()->getTileZ(), 0.5f);
  logic->setInitialPosition(1000, 0);
  shell->update(0.1f);
  EXPECT_NEAR(shell->getHeight(), 0.325f, 1e-5);
  logic->setInitialPosition(1100, 0);  // placed at the height of the last update
  EXPECT_NEAR(shell->getIsoObject()->getTileZ(), 0.325f, 1e-5);

  // Its smoke lives in world space, in layer 3, where it was emitted.
  ASSERT_NE(shell->getEmitter(), nullptr);
  EXPECT_TRUE(shell->getEmitter()->isWorldSpace());
  EXPECT_EQ(shell->getEmitter()->getParticles().size(), 2u);
}

TEST_F(ProjectileTest, AnArrowKeepsItsHeightAndPointsAtItsTargetUntilClose) {
  flight.targetX = 5000;
  Projectile* arrow = launch("Arrow", 0, 0);
  arrow->update(0.1f);
  EXPECT_FLOAT_EQ(arrow->getHeight(), 0.5f);
  // Along +x the screen direction is (28, 21): atan2 36.87 degrees, drawn at that - 90.
  const Matrix2x3& m = arrow->getClip()->getMatrix();
  EXPECT_NEAR(std::atan2(m.b, m.a) * 180.0 / 3.14159265, 36.87 - 90.0, 0.05);

  // Within a squared distance of 10 the clip stops turning.
  flight.targetY = 5000;
  logic->setInitialPosition(5000, 4997);
  arrow->update(0.1f);
  EXPECT_NEAR(std::atan2(m.b, m.a) * 180.0 / 3.14159265, 36.87 - 90.0, 0.05);
  logic->setInitialPosition(5000, 4000);  // now toward +y: (-28, 21)
  arrow->update(0.1f);
  EXPECT_NEAR(std::atan2(m.b, m.a) * 180.0 / 3.14159265, 143.13 - 90.0, 0.05);
  EXPECT_FLOAT_EQ(arrow->getHeight(), 0.5f);
}

TEST_F(ProjectileTest, TheTrailStretchesWithSpeedUpToItsCap) {
  flight.targetX = 100000;
  Projectile* arrow = launch("Arrow", 0, 0);
  ASSERT_NE(arrow->getTrail(), nullptr);
  arrow->update(0.1f);
  EXPECT_FLOAT_EQ(arrow->getTrail()->getScaleY(), 0.0f) << "last frame's length: none yet";
  EXPECT_NEAR(arrow->getTrailLength(), 0.256f, 1e-5);  // speed 512 * 0.1 * 0.005
  int32_t frames = 1;
  while (arrow->getTrailLength() < Projectile::kMaxTrailLength && frames < 100) {
    arrow->update(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 40);
  arrow->update(0.1f);
  EXPECT_FLOAT_EQ(arrow->getTrail()->getScaleY(), 10.0f);

  // A row with a negative speed leaves the trail at 0 instead of shrinking it without end.
  logic->destruct();
  delete logic;
  Projectile* backward = launch("Backward", 0, 0);
  for (int i = 0; i < 5; ++i) backward->update(0.1f);
  EXPECT_FLOAT_EQ(backward->getTrailLength(), 0.0f);
}

TEST_F(ProjectileTest, APausedLogicDeletesTheSmokeAndHidesTheProjectile) {
  flight.targetX = 2000;
  Projectile* shell = launch("Shell", 0, 0);
  shell->update(0.1f);
  EXPECT_EQ(services.getIsoEngine()->getLayer(3)->getChildCount(), 3) << "shell and 2 puffs";
  services.paused = true;
  shell->update(0.1f);
  EXPECT_EQ(shell->getEmitter(), nullptr);
  EXPECT_FALSE(shell->getIsoObject()->isVisible());
  EXPECT_FALSE(shell->getClip()->isVisible());
  EXPECT_EQ(services.getIsoEngine()->getLayer(3)->getChildCount(), 1);
  shell->update(0.1f);
  EXPECT_FALSE(shell->getIsoObject()->isVisible());
  services.paused = false;
  shell->update(0.1f);
  EXPECT_TRUE(shell->getIsoObject()->isVisible());
  EXPECT_EQ(shell->getEmitter(), nullptr) << "the smoke does not come back";
}

}  // namespace
}  // namespace ostrel

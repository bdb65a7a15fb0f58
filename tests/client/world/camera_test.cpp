/*
 * Checks the camera's shake, its zoom limits, the view it computes and its glides. The camera
 * keeps a reference to the WorldRandom it is given, so a test can reseed that generator and replay
 * the same draws on a twin generator. Shake is raised with addShake and lowered with decayShake,
 * and getShakeOffset turns it into a random offset. computeView maps the camera's centre to the
 * middle of the stage, and update drives a glide started by glideToShow.
 */
#include "client/world/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ostrel {
namespace {

TEST(Camera, ShakeRisesToOneAndDecaysLinearly) {
  WorldRandom random(5);
  Camera camera(0, 0, 0, 0, 2560, 1974, 1024, 768, random);
  EXPECT_EQ(camera.getShake(), 0.0f);
  // addShake keeps the larger of the current and the given amount, so 0.3 then 0.2 leaves 0.3, and
  // it clamps at 1.0.
  camera.addShake(0.3f);
  camera.addShake(0.2f);
  EXPECT_FLOAT_EQ(camera.getShake(), 0.3f);
  camera.addShake(1.7f);
  EXPECT_EQ(camera.getShake(), 1.0f);
  // Decay subtracts linearly and floors at zero: 1.0 - 0.25 = 0.75, then 0.75 - 0.8 stops at 0.
  camera.decayShake(0.25f);
  EXPECT_FLOAT_EQ(camera.getShake(), 0.75f);
  camera.decayShake(0.8f);
  EXPECT_EQ(camera.getShake(), 0.0f);
}

TEST(Camera, ShakeOffsetIsBoundedDrawsTwoNumbersAndIsReproducible) {
  WorldRandom random(77);
  WorldRandom twin(77);
  Camera camera(0, 0, 0, 0, 2560, 1974, 1024, 768, random);
  // Even with no shake the offset draws two numbers: after two draws the twin's next value matches
  // the camera's generator.
  auto offset = camera.getShakeOffset();
  EXPECT_EQ(offset.x, 0.0f);
  EXPECT_EQ(offset.y, 0.0f);
  twin.rand();
  twin.rand();
  EXPECT_EQ(random.rand(), twin.rand());

  camera.addShake(0.5f);
  WorldRandom replay(1234);
  // This reseeds the camera's own generator, because the camera draws from `random` by reference.
  random.setSeed(1234);
  for (int i = 0; i < 200; ++i) {
    auto o = camera.getShakeOffset();
    EXPECT_GE(o.x, -0.5f);
    EXPECT_LT(o.x, 0.5f);
    EXPECT_GE(o.y, -0.5f);
    EXPECT_LT(o.y, 0.5f);
    // Each axis uses the low 10 bits of a draw, mapped to [-1, 1) and scaled by the shake. For
    // example, 0 gives -0.5 and 1023 gives about 0.4995, which is why the upper bound is strict.
    float ex = (2.0f * static_cast<float>(replay.rand() & 1023) / 1024.0f - 1.0f) * 0.5f;
    float ey = (2.0f * static_cast<float>(replay.rand() & 1023) / 1024.0f - 1.0f) * 0.5f;
    EXPECT_EQ(o.x, ex);
    EXPECT_EQ(o.y, ey);
  }
}

TEST(Camera, ZoomLimitsFollowTheStage) {
  struct Case {
    float w, h;
    bool tablet;
    float minZoom, zoom;
  };
  // The expected minimums equal stage width over 2560 (1024 gives 0.4, 480 gives 0.1875) and stop
  // at 1.0 for wider stages. The start position and area height are the same in every case.
  for (const Case& c : {Case{1024, 768, true, 0.4f, 0.9f}, Case{2560, 1600, false, 1.0f, 1.2f},
                        Case{4000, 2000, false, 1.0f, 1.2f}, Case{480, 320, false, 0.1875f, 1.2f}}) {
    WorldRandom random;
    std::unique_ptr<Camera> camera(Camera::createForStage(c.w, c.h, c.tablet, random));
    EXPECT_FLOAT_EQ(camera->getMinZoom(), c.minZoom) << c.w;
    EXPECT_FLOAT_EQ(camera->getMaxZoom(), 2.0f);
    EXPECT_FLOAT_EQ(camera->getZoom(), c.zoom);
    EXPECT_FLOAT_EQ(camera->getPosition().x, 1280.0f);
    EXPECT_FLOAT_EQ(camera->getPosition().y, 1024.0f);
    EXPECT_FLOAT_EQ(camera->getAreaHeight(), 1974.0f);
  }
}

TEST(Camera, ViewPutsTheCentreMidScreenAndSnapsAtRest) {
  const float w = 1024, h = 768;
  WorldRandom random;
  Camera camera(1280 - w / 2, 987 - h / 2, 0, 0, 2560, 1974, w, h, random);
  camera.setZoom(1.0f);
  // At rest with zoom 1, x lands exactly at mid-width and y puts content row 987 at mid-height.
  Camera::View v = camera.computeView(w, h, 0.0f);
  EXPECT_EQ(v.x, w / 2);
  EXPECT_EQ(v.y, h / 2 - 987);
  EXPECT_EQ(v.scale, 1.0f);

  // A full transition pulls the view to the whole map at zoom 0.4.
  v = camera.computeView(w, h, 1.0f);
  EXPECT_FLOAT_EQ(v.scale, 0.4f);
  EXPECT_FLOAT_EQ(v.x, w / 2);
  // Here y is snapped: 384 - 0.4 * 987 = -10.8, truncated to -10.
  EXPECT_EQ(v.y, std::trunc(h / 2 - 0.4f * 987.0f));

  // Coasting: x keeps its fraction, y is still whole.
  camera.setPositionAndZoom(1280.3f, 987.3f, 1.0f);
  camera.setVelocity(50.0f, 0.0f);
  ASSERT_TRUE(camera.isCoasting());
  v = camera.computeView(w, h, 0.0f);
  // While coasting, x keeps the 0.3 fraction (512 - 0.3 = 511.7) rather than snapping.
  EXPECT_FLOAT_EQ(v.x, w / 2 - 0.3f);
  EXPECT_EQ(v.y, std::trunc(v.y));
  camera.stopMomentum();
  v = camera.computeView(w, h, 0.0f);
  // Once momentum stops, the same x is truncated to 511.
  EXPECT_EQ(v.x, std::trunc(w / 2 - 0.3f));
}

// A glide that brings what shows at one stage point to another: after its time the content
// point that showed at `from` shows at `to` (at the same zoom), unless the content's edge stops
// the view first.
TEST(Camera, AGlideBringsAStagePointToAnotherWithinTheContent) {
  const float w = 960, h = 640;
  struct Case {
    const char* name;
    float centreY, zoom, fromX, fromY, toX, toY;
    bool reaches;
  };
  for (const Case& c :
       {Case{"left and up", 500.0f, 1.2f, 100.0f, 600.0f, 480.0f, 192.0f, true},
        Case{"right and down", 900.0f, 0.9f, 900.0f, 20.0f, 480.0f, 192.0f, true},
        Case{"past the content's top", 500.0f, 1.2f, 480.0f, 100.0f, 480.0f, 600.0f, false}}) {
    SCOPED_TRACE(c.name);
    WorldRandom random;
    std::unique_ptr<Camera> camera(Camera::createForStage(w, h, false, random));
    camera->setPositionAndZoom(1280.0f, c.centreY, c.zoom);
    Camera::View before = camera->computeView(w, h, 0.0f);
    // The content point (engine coordinates) under `from`.
    const float px = (c.fromX - before.x) / before.scale;
    const float py = (c.fromY - before.y) / before.scale;
    camera->glideToShow(c.fromX, c.fromY, c.toX, c.toY, 0.8f);
    EXPECT_TRUE(camera->isAnimating());
    // Sixty steps of 1/60 s make one second, which is longer than the 0.8 s glide, so the glide
    // has finished.
    for (int32_t i = 0; i < 60; ++i) camera->update(1.0f / 60.0f);
    EXPECT_FALSE(camera->isAnimating());
    EXPECT_FLOAT_EQ(camera->getZoom(), c.zoom);
    Camera::View after = camera->computeView(w, h, 0.0f);
    if (c.reaches) {
      EXPECT_NEAR(after.x + px * after.scale, c.toX, 1.0f);
      EXPECT_NEAR(after.y + py * after.scale, c.toY, 1.0f);
    } else {
      // The view's top stops at the content's top, short of the point's goal.
      EXPECT_NEAR(camera->getTop(), 0.0f, 1e-3f);
      EXPECT_LT(after.y + py * after.scale, c.toY);
    }
  }
}

}  // namespace
}  // namespace ostrel

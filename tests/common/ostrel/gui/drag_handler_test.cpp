// The drag and pinch handler on its own: thresholds, rubber band, inertia, pinch limits and
// spring-back, finger bookkeeping.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ostrel/gui/drag_handler.h"
#include "tests/common/ostrel/gui/widget_test_support.h"

namespace ostrel {
namespace {

using test::touchAt;

class DragHandlerTest : public ::testing::Test {
 protected:
  // A 400 x 400 view over a 2000 x 2000 area, looking at the area's middle.
  void SetUp() override {
    handler.setDimensions(0, 0, 400, 400, 2000, 2000);
    place(1000, 1000);
  }
  // A programmatic move, then one idle frame, which makes it the base of the next drag.
  void place(float x, float y) {
    handler.setPositionAndZoom(x, y, 1.0f);
    handler.update(0.016f);
  }
  void down(int32_t id, float x, float y) {
    fingers[id] = touchAt(id, x, y);
    handler.touchBegan(fingers[id]);
  }
  void to(int32_t id, float x, float y) {
    test::moveTouchTo(fingers[id], x, y);
    handler.touchMoved(fingers[id]);
  }
  void up(int32_t id) { handler.touchEnded(fingers[id]); }

  DragHandler handler;
  Touch fingers[4];
};

TEST_F(DragHandlerTest, ADragStartsBeyondTenUnitsAndMovesByTheLastStepOnly) {
  struct Case {
    float distance;
    bool starts;
  };
  for (const Case c : {Case{10, false}, Case{11, true}}) {
    SetUp();
    down(1, 200, 200);
    to(1, 200 + c.distance, 200);
    EXPECT_EQ(handler.update(1 / 60.0f), c.starts) << c.distance;
    EXPECT_EQ(handler.isDragging(), c.starts);
    EXPECT_FLOAT_EQ(handler.getX(), 1000);  // not moved in the frame the drag starts
    up(1);
    handler.update(1 / 60.0f);
    handler.stopMomentum();
  }
  // Anchors moved to the previous position: of the 20 before the start only the last step
  // (10) counts, plus the 5 after it.
  SetUp();
  down(1, 200, 200);
  to(1, 190, 200);
  to(1, 180, 200);
  ASSERT_TRUE(handler.update(1 / 60.0f));
  to(1, 175, 200);
  EXPECT_FALSE(handler.update(1 / 60.0f));
  EXPECT_FLOAT_EQ(handler.getX(), 1000 + 15);
  EXPECT_TRUE(handler.isGestureTouch(1));
  EXPECT_FALSE(handler.isGestureTouch(2));
}

TEST_F(DragHandlerTest, OvershootIsHalvedAndSpringsBackAfterRelease) {
  place(200, 1000);  // at the left bound (200 = view / 2)
  down(1, 100, 200);
  to(1, 150, 200);
  handler.update(0.016f);
  to(1, 190, 200);  // 90 from the anchor (100): 90 units past the bound
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getX(), 200 - 45);  // rubber band: half the overshoot
  up(1);
  handler.update(0.016f);  // velocity from the history
  handler.stopMomentum();
  float previous = handler.getX();
  for (int i = 0; i < 20 && handler.getX() != 200; ++i) {
    handler.update(0.016f);
    EXPECT_GT(handler.getX(), previous);
    previous = handler.getX();
  }
  EXPECT_EQ(handler.getX(), 200.0f);  // snapped
}

TEST_F(DragHandlerTest, ReleaseTurnsTheLastThreeStepsIntoDecayingVelocity) {
  down(1, 300, 200);
  to(1, 288, 200);
  handler.update(0.016f);                             // starts the drag
  for (float x : {276.0f, 264.0f, 252.0f, 240.0f}) {  // the last three steps are 12
    to(1, x, 200);
    handler.update(0.016f);
  }
  up(1);
  handler.update(0.016f);
  EXPECT_TRUE(handler.isCoasting());
  const float x0 = handler.getX();
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getX() - x0, 12.0f);
  handler.update(0.016f);
  EXPECT_NEAR(handler.getX() - x0, 12.0f + 10.8f, 1e-3);
  for (int i = 0; i < 100; ++i) handler.update(0.016f);
  EXPECT_FALSE(handler.isCoasting());
}

TEST_F(DragHandlerTest, PinchZoomKeepsItsLimitsAndSpringsBack) {
  handler.setMaxZoom(2.0f);
  down(1, 100, 200);
  down(2, 300, 200);
  to(1, 50, 200);
  to(2, 350, 200);
  EXPECT_TRUE(handler.update(0.016f));  // the pinch begins
  EXPECT_TRUE(handler.isPinching());
  EXPECT_FLOAT_EQ(handler.getZoom(), 1.5f);
  to(1, 0, 200);
  to(2, 400, 200);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getZoom(), 2.0f);
  to(1, -100, 200);
  to(2, 500, 200);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getZoom(), 2.6f);  // maxZoom x 1.3
  to(1, -200, 200);
  to(2, 600, 200);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getZoom(), 2.6f);
  // Fingers 50 apart or less never change the zoom.
  up(1);
  up(2);
  handler.update(0.1f);
  float previous = handler.getZoom();
  for (int i = 0; i < 60 && handler.getZoom() != 2.0f; ++i) {
    handler.update(0.1f);
    EXPECT_LT(handler.getZoom(), previous);
    previous = handler.getZoom();
  }
  EXPECT_EQ(handler.getZoom(), 2.0f);
}

// A zoom without fingers (a mouse wheel's step) is one step of a pinch about its point: the
// same zoom and the same world point kept under the point as two fingers spread by the same
// ratio about it, and it stops the coasting as a finger would.
TEST_F(DragHandlerTest, AZoomWithoutFingersIsAPinchStepAboutItsPoint) {
  handler.setMaxZoom(2.0f);
  DragHandler pinched;
  pinched.setDimensions(0, 0, 400, 400, 2000, 2000);
  pinched.setMaxZoom(2.0f);
  pinched.setPositionAndZoom(1000, 1000, 1.0f);
  pinched.update(0.016f);
  // Fingers 100 apart about (150, 250), spread to 125 apart: a ratio of 1.25, after the pinch
  // began (its first step takes the fingers from their start).
  Touch a = touchAt(1, 100, 250), b = touchAt(2, 200, 250);
  pinched.touchBegan(a);
  pinched.touchBegan(b);
  test::moveTouchTo(a, 90, 250);
  test::moveTouchTo(b, 210, 250);
  pinched.touchMoved(a);
  pinched.touchMoved(b);
  pinched.update(0.016f);
  const float zoom = pinched.getZoom();
  const DragHandler::Point before = pinched.getPosition();
  test::moveTouchTo(a, 75, 250);
  test::moveTouchTo(b, 225, 250);
  pinched.touchMoved(a);
  pinched.touchMoved(b);
  pinched.update(0.016f);
  ASSERT_FLOAT_EQ(pinched.getZoom(), zoom * 1.25f);

  handler.setPositionAndZoom(before.x, before.y, zoom);
  handler.setVelocity(5, 5);
  handler.zoomBy(1.25f, 150, 250);
  EXPECT_FLOAT_EQ(handler.getZoom(), pinched.getZoom());
  EXPECT_FLOAT_EQ(handler.getPosition().x, pinched.getPosition().x);
  EXPECT_FLOAT_EQ(handler.getPosition().y, pinched.getPosition().y);
  EXPECT_FALSE(handler.isCoasting());
  // The world point under (150, 250) stays there: (150 - 200) / zoom from the view's centre.
  const float worldX = before.x + (150 - 200) / zoom;
  EXPECT_FLOAT_EQ(handler.getPosition().x + (150 - 200) / handler.getZoom(), worldX);
}

// Wheel steps keep the pinch's limits: damped past them, never past their overshoot room, and
// back to the limit once the steps stop; zooming off, or a scale that is not a positive
// number, changes nothing.
TEST_F(DragHandlerTest, ZoomStepsKeepThePinchsLimitsAndSpringBack) {
  handler.setMaxZoom(2.0f);
  for (int i = 0; i < 40; ++i) {
    handler.zoomBy(1.125f, 50, 50);
    EXPECT_LE(handler.getZoom(), 2.6f);
  }
  EXPECT_FLOAT_EQ(handler.getZoom(), 2.6f);  // maxZoom x 1.3
  float previous = handler.getZoom();
  for (int i = 0; i < 60 && handler.getZoom() != 2.0f; ++i) {
    handler.update(0.1f);
    EXPECT_LT(handler.getZoom(), previous);
    previous = handler.getZoom();
  }
  EXPECT_EQ(handler.getZoom(), 2.0f);
  // Past the limit a step is damped as a pinch's is: 1 + 0.125 x 0.4.
  handler.setZoom(2.1f);
  handler.zoomBy(1.125f, 200, 200);
  EXPECT_FLOAT_EQ(handler.getZoom(), 2.1f * 1.05f);

  // Out: the fit zoom (400 / 2000) is the lower limit, 0.9 of it the room.
  handler.update(10.0f);
  for (int i = 0; i < 60; ++i) handler.zoomBy(1 / 1.125f, 200, 200);
  EXPECT_FLOAT_EQ(handler.getZoom(), 0.2f * 0.9f);
  for (int i = 0; i < 100; ++i) handler.update(0.1f);
  EXPECT_FLOAT_EQ(handler.getZoom(), 0.2f);

  for (const float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    handler.zoomBy(bad, 200, 200);
    EXPECT_FLOAT_EQ(handler.getZoom(), 0.2f) << bad;
  }
  handler.setZoomEnabled(false);
  handler.zoomBy(1.5f, 200, 200);
  EXPECT_FLOAT_EQ(handler.getZoom(), 0.2f);
}

TEST_F(DragHandlerTest, CloseFingersDoNotZoom) {
  down(1, 200, 200);
  down(2, 240, 200);
  to(2, 200, 230);
  handler.update(0.016f);
  to(2, 200, 210);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getZoom(), 1.0f);
}

TEST_F(DragHandlerTest, AnOvershootOfOneSnapsAtOnceAndAZeroStepChangesNothing) {
  handler.setDimensions(0, 0, 400, 400, 800, 800);  // minZoom 0.5
  handler.setHardBounds(true);                      // no room below minZoom
  handler.setZoom(0.3f);
  handler.update(0.0f);
  EXPECT_EQ(handler.getZoom(), 0.3f);
  handler.update(0.016f);
  EXPECT_EQ(handler.getZoom(), 0.5f);

  handler.setMaxZoom(2.0f);
  handler.setZoom(2.5f);
  handler.update(0.0f);
  EXPECT_EQ(handler.getZoom(), 2.5f);
  EXPECT_FALSE(std::isnan(handler.getX()));
}

TEST_F(DragHandlerTest, DimensionsGiveTheFitZoomCappedAtOne) {
  handler.setDimensions(0, 0, 960, 640, 3000, 2000);
  EXPECT_FLOAT_EQ(handler.getMinZoom(), 0.32f);
  handler.setDimensions(0, 0, 960, 640, 500, 500);
  EXPECT_FLOAT_EQ(handler.getMinZoom(), 1.0f);
  handler.setDimensions(0, 0, 960, 640, 0, 500);
  EXPECT_FLOAT_EQ(handler.getAreaWidth(), 1.0f);
}

TEST_F(DragHandlerTest, SmallAreaIsPinnedWhenZoomIsOff) {
  handler.setZoomEnabled(false);
  handler.setDimensions(0, 0, 400, 400, 100, 1000);
  handler.setPositionAndZoom(900, 500, 1.0f);
  EXPECT_FLOAT_EQ(handler.getX(), 200);  // areaX + view / 2
  handler.setAlignFlags(DragHandler::kAlignCentreX);
  handler.setPositionAndZoom(900, 500, 1.0f);
  EXPECT_FLOAT_EQ(handler.getX(), 50);  // the area's centre
}

TEST_F(DragHandlerTest, FingerBookkeeping) {
  down(1, 100, 100);
  down(2, 200, 100);
  EXPECT_FALSE(handler.touchBegan(fingers[1]));       // already tracked
  EXPECT_TRUE(handler.touchBegan(touchAt(3, 5, 5)));  // a third finger is not tracked
  EXPECT_EQ(handler.getTouchCount(), 2);
  up(1);
  EXPECT_EQ(handler.getTouchCount(), 1);
  EXPECT_EQ(handler.getTouchId(0), 2);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getX(), 1000);  // the view does not jump
  to(2, 150, 100);
  handler.update(0.016f);
  to(2, 140, 100);
  handler.update(0.016f);
  EXPECT_FLOAT_EQ(handler.getX(), 1060);  // drags on from 200 (the last step before the start)
  handler.releaseAllTouches();
  EXPECT_EQ(handler.getTouchCount(), 0);
  EXPECT_FALSE(handler.touchMoved(touchAt(9, 0, 0)));
  EXPECT_FALSE(handler.touchEnded(touchAt(9, 0, 0)));
}

}  // namespace
}  // namespace ostrel

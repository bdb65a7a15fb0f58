// Touches through the Stage: conversion to stage units, the container pool, capture and hover
// paths, interception, release and removal during the walks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/touch_container.h"
#include "tests/common/ostrel/flash/display_test_support.h"

namespace ostrel {
namespace {

using test::ProbeSprite;
using test::StageTest;
using test::touchAt;

// A screen of probes, each an interactive sprite with a hit area:
//   scroll (0, 0)-(400, 400), intercepting, holding
//     button (10, 10)-(110, 110) and its sibling other (200, 10)-(300, 110).
class TouchPathTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    scroll = probe("scroll", 0, 0, 400, 400);
    button = probe("button", 10, 10, 100, 100);
    other = probe("other", 200, 10, 100, 100);
    scroll->intercepts = true;
    scroll->addChild(button);
    scroll->addChild(other);
    stage->addChild(scroll);
    frame();
    log.clear();
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    StageTest::TearDown();
  }

  ProbeSprite* probe(const char* name, float x, float y, float w, float h) {
    probes.push_back(std::make_unique<ProbeSprite>(name, &log));
    ProbeSprite* p = probes.back().get();
    p->setXY(x, y);
    p->setHitArea(new Rect(0, 0, w, h));
    p->setInteractive(true);
    return p;
  }
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  std::vector<std::string> log;
  std::vector<std::unique_ptr<ProbeSprite>> probes;
  ProbeSprite* scroll = nullptr;
  ProbeSprite* button = nullptr;
  ProbeSprite* other = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(TouchPathTest, TouchOnEmptySpaceReachesNobody) {
  EXPECT_FALSE(stage->touchBegan(touchAt(1, 900, 900)));
  EXPECT_FALSE(stage->touchEnded(touchAt(1, 900, 900)));
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(stage->getActiveTouchContainerCount(), 0);
}

TEST_F(TouchPathTest, CaptorAndOneInterceptingAncestorGetTheBeginning) {
  button->captures = true;
  EXPECT_TRUE(stage->touchBegan(touchAt(1, 50, 50)));
  // Innermost first; the interceptor gets the event after the captor; hover from the inside.
  EXPECT_EQ(takeLog(), (Log{"button.began", "scroll.began", "button.over", "scroll.over"}));
  EXPECT_TRUE(button->isTouchOver(1));
  EXPECT_TRUE(scroll->hasTouch(1));

  // The captor's ancestors get releaseTouch instead of touchEnded (which releases every
  // touch over them); then the touch leaves what it is still over.
  button->handlesEnd = true;
  EXPECT_TRUE(stage->touchEnded(touchAt(1, 50, 50)));
  EXPECT_EQ(takeLog(), (Log{"button.ended", "scroll.release", "scroll.out", "button.out"}));
  EXPECT_FALSE(scroll->hasTouch(1));
  EXPECT_FALSE(button->hasTouchOver());
}

TEST_F(TouchPathTest, OnlyTheInnerOfTwoCapturingObjectsGetsTheEvent) {
  button->captures = true;
  scroll->captures = true;
  scroll->intercepts = false;
  stage->touchBegan(touchAt(1, 50, 50));
  EXPECT_EQ(takeLog(), (Log{"button.began", "button.over", "scroll.over"}));
}

TEST_F(TouchPathTest, MovingToASiblingMovesTheHoverButNotTheCapture) {
  button->captures = true;
  stage->touchBegan(touchAt(1, 50, 50));
  takeLog();
  EXPECT_FALSE(stage->touchMoved(touchAt(1, 250, 50)));
  EXPECT_EQ(takeLog(), (Log{"other.over", "button.out", "button.moved", "scroll.moved"}));
  EXPECT_TRUE(other->isTouchOver(1));
  EXPECT_FALSE(button->isTouchOver(1));
  EXPECT_TRUE(scroll->isTouchOver(1));

  button->handlesMove = true;
  EXPECT_TRUE(stage->touchMoved(touchAt(1, 260, 50)));
  EXPECT_EQ(takeLog(), (Log{"button.moved"}));
}

TEST_F(TouchPathTest, ReleaseBelowTakesTheTouchFromTheButtonWhenTheScrollAreaDrags) {
  button->captures = true;
  stage->touchBegan(touchAt(1, 50, 50));
  takeLog();
  stage->releaseTouchBelow(1, scroll);
  // Once on each of the three paths (capture, hover, previous hover); the first release also
  // takes the touch off the button.
  EXPECT_EQ(takeLog(), (Log{"button.release", "button.out", "button.release", "button.release"}));
  TouchContainer* container = stage->getTouchContainers()[0].get();
  EXPECT_EQ(container->getCapturePath().back(), scroll);
  scroll->handlesEnd = true;
  EXPECT_TRUE(stage->touchEnded(touchAt(1, 50, 50)));
  EXPECT_EQ(takeLog(), (Log{"scroll.ended", "scroll.out"}));
}

TEST_F(TouchPathTest, CoordinatesArriveInStageUnits) {
  stage->setScale(2);
  frame(2000, 2000);
  button->captures = true;
  Touch t = touchAt(1, 500, 100);
  t.prevX = 40;
  t.startY = 60;
  stage->touchBegan(t);
  ASSERT_EQ(other->touches.size(), 1u);  // (250, 50) is inside other
  EXPECT_FLOAT_EQ(other->touches[0].x, 250);
  EXPECT_FLOAT_EQ(other->touches[0].y, 50);
  EXPECT_FLOAT_EQ(other->touches[0].prevX, 20);
  EXPECT_FLOAT_EQ(other->touches[0].startY, 30);
  EXPECT_EQ(other->touches[0].id, 1);
}

TEST_F(TouchPathTest, ContainersArePooledAndReused) {
  stage->touchBegan(touchAt(1, 50, 50));
  stage->touchBegan(touchAt(2, 250, 50));
  ASSERT_EQ(stage->getActiveTouchContainerCount(), 2);
  const auto& pool = stage->getTouchContainers();
  TouchContainer* first = pool[0].get();
  TouchContainer* second = pool[1].get();
  stage->touchEnded(touchAt(1, 50, 50));
  EXPECT_EQ(stage->getActiveTouchContainerCount(), 1);
  EXPECT_EQ(pool[0].get(), second);
  EXPECT_EQ(pool[1].get(), first);
  stage->touchBegan(touchAt(3, 60, 60));
  EXPECT_EQ(pool.size(), 2u);  // the idle container serves the third finger
  EXPECT_EQ(pool[1].get(), first);
  EXPECT_EQ(first->getTouchId(), 3);

  EXPECT_FALSE(stage->touchMoved(touchAt(9, 1, 1)));  // no container for the id
  stage->touchCancelled(9);
  EXPECT_EQ(stage->getActiveTouchContainerCount(), 2);

  takeLog();
  stage->touchCancelled(2);
  // The scroll area's release takes every touch over it, the third finger's too.
  EXPECT_EQ(takeLog(),
            (Log{"other.release", "other.out", "scroll.release", "scroll.out", "scroll.out"}));
  EXPECT_EQ(stage->getActiveTouchContainerCount(), 1);
}

TEST_F(TouchPathTest, RemovingObjectsDuringAWalkShortensThePaths) {
  // The button's began handler takes the scroll area off the stage: its subtree's touches are
  // released, the walk goes on along the shortened list, and nobody removed hears of the
  // touch again.
  button->onBegan = [this] { stage->getRoot()->removeChild(scroll); };
  EXPECT_FALSE(stage->touchBegan(touchAt(1, 50, 50)));
  EXPECT_EQ(takeLog(), (Log{"button.began", "button.release"}));
  TouchContainer* container = stage->getTouchContainers()[0].get();
  EXPECT_EQ(container->getCapturePath().size(), 1u);  // the root
  EXPECT_FALSE(stage->touchMoved(touchAt(1, 60, 60)));
  EXPECT_TRUE(takeLog().empty());
  stage->touchEnded(touchAt(1, 60, 60));
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(TouchPathTest, DeletingAHoveredObjectTakesItOffThePaths) {
  stage->touchBegan(touchAt(1, 50, 50));
  TouchContainer* container = stage->getTouchContainers()[0].get();
  ASSERT_EQ(container->getHoverPath().size(), 3u);
  probes.erase(probes.begin() + 1);  // the button
  button = nullptr;
  EXPECT_EQ(container->getHoverPath().size(), 2u);
  EXPECT_EQ(container->getCapturePath().size(), 2u);
  takeLog();
  stage->touchEnded(touchAt(1, 50, 50));
  EXPECT_EQ(takeLog(), (Log{"scroll.ended", "scroll.out"}));
}

// A sprite deleted on the stage leaves it as if it had been taken off first: the children it
// does not own stay, off the stage, with the touch released from them, and the paths forget
// the sprite and them.
TEST_F(TouchPathTest, DeletingAHoveredParentReleasesTheChildrenItLeaves) {
  button->captures = true;
  stage->touchBegan(touchAt(1, 50, 50));
  ASSERT_TRUE(button->isTouchOver(1));
  takeLog();
  probes.erase(probes.begin());  // the scroll area
  scroll = nullptr;
  EXPECT_EQ(button->getParent(), nullptr);
  EXPECT_FALSE(button->isTouchOver(1));
  EXPECT_EQ(takeLog(), (Log{"button.out", "button.release"}));
  TouchContainer* container = stage->getTouchContainers()[0].get();
  EXPECT_EQ(container->getHoverPath().size(), 1u);  // the root
  EXPECT_EQ(container->getCapturePath().size(), 1u);
  stage->touchEnded(touchAt(1, 50, 50));
  EXPECT_TRUE(takeLog().empty());
}

}  // namespace
}  // namespace ostrel

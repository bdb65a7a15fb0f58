// A scroll area with a button in its content, driven by scripted touches through the Stage.
#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/gui/scroll_area.h"
#include "tests/common/ostrel/gui/widget_test_support.h"

namespace ostrel {
namespace {

// A 300 x 300 window at (100, 100) over a 300 x 1000 list with a button at (0, 200).
class ScrollAreaTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    list = std::make_unique<test::QuadLeaf>(300.0f, 1000.0f);
    button = std::make_unique<CustomButton>();
    button->setMovieClip(face(), false);
    button->setXY(0, 200);
    button->setListener(&log);
    area = std::make_unique<ScrollArea>(300.0f, 300.0f);
    area->setXY(100, 100);
    area->setZoomEnabled(false);
    area->addContent(list.get());
    area->addContent(button.get());
    stage->addChild(area.get());
    step();
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    area.reset();
    button.reset();
    list.reset();
    WidgetTest::TearDown();
  }
  void step() {
    area->update(1 / 60.0f);
    frame();
  }

  test::ClickLog log;
  std::unique_ptr<test::QuadLeaf> list;
  std::unique_ptr<CustomButton> button;
  std::unique_ptr<ScrollArea> area;
};

TEST_F(ScrollAreaTest, ATapOnAButtonInsideClicksWithoutScrolling) {
  EXPECT_FLOAT_EQ(area->getContentHeight(), 1000);
  press(1, 150, 350);
  step();
  release(1);
  step();
  EXPECT_EQ(log.clicks.size(), 1u);
  EXPECT_FALSE(area->getDragHandler().isDragging());
  EXPECT_FLOAT_EQ(area->getContent()->getY(), 0);
}

TEST_F(ScrollAreaTest, ADragReleasesTheButtonUnderTheFinger) {
  press(1, 150, 350);
  EXPECT_EQ(button->getState(), CustomButton::kDown);
  move(1, 150, 330);
  step();  // the drag begins and takes the touch from the button
  EXPECT_TRUE(area->getDragHandler().isDragging());
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
  move(1, 150, 300);
  step();
  EXPECT_FLOAT_EQ(area->getContent()->getY(), -50);  // from the step before the start
  EXPECT_FLOAT_EQ(area->getContent()->getX(), 0);
  release(1);
  step();
  EXPECT_TRUE(log.clicks.empty());
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
}

TEST_F(ScrollAreaTest, ScrollingHorizontallyOffKeepsXAndAddingContentKeepsThePosition) {
  area->setScrollHorizontal(false);
  press(1, 200, 350);
  move(1, 180, 320);
  step();
  move(1, 160, 300);
  step();
  release(1);
  for (int i = 0; i < 40; ++i) step();
  EXPECT_FLOAT_EQ(area->getContent()->getX(), 0);
  const float y = area->getContent()->getY();
  EXPECT_LT(y, 0);
  test::QuadLeaf more(300, 200);
  more.setY(1000);
  area->addContent(&more);
  EXPECT_FLOAT_EQ(area->getContentHeight(), 1200);
  EXPECT_FLOAT_EQ(area->getContent()->getY(), y);
  area->removeContent(&more);
}

TEST_F(ScrollAreaTest, ClippedContentOutsideTheWindowIsNotHit) {
  area->clipContent = true;
  button->setXY(0, 350);  // below the window's bottom (300)
  area->updateContentBounds();
  step();
  press(1, 150, 460);  // on the button, but outside the window
  release(1);
  EXPECT_TRUE(log.clicks.empty());
}

}  // namespace
}  // namespace ostrel

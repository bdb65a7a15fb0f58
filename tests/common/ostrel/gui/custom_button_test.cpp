// Buttons, radio groups and containers driven by scripted touches through the Stage.
#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/gui/gui_container.h"
#include "common/ostrel/gui/selectable_button.h"
#include "tests/common/ostrel/gui/widget_test_support.h"
#include "tests/support/stepped_clock.h"

namespace ostrel {
namespace {

using test::ClickLog;

class ButtonTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    button = std::make_unique<CustomButton>();
    button->setMovieClip(face(), false);
    button->setXY(100, 100);  // covers (100, 100)-(200, 200)
    button->setListener(&log);
    stage->addChild(button.get());
    frame();
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    button.reset();
    WidgetTest::TearDown();
  }
  int32_t faceFrame() const { return button->getStateClip()->getCurrentFrame(); }
  // A frame of `seconds` that also took that long by the clock.
  void hold(double seconds) {
    clock.advance(seconds);
    button->updateHoldRepeat(static_cast<float>(seconds));
  }

  test::SteppedClock clock;
  ClickLog log;
  std::unique_ptr<CustomButton> button;
};

TEST_F(ButtonTest, ATapClicksOnceAndTheClickedFramesReturnToIdle) {
  EXPECT_EQ(faceFrame(), test::kIdleF);
  press(1, 150, 150);
  EXPECT_EQ(button->getState(), CustomButton::kDown);
  EXPECT_EQ(faceFrame(), test::kDownF);
  release(1);
  EXPECT_EQ(button->getState(), CustomButton::kClicked);
  ASSERT_EQ(log.clicks.size(), 1u);
  EXPECT_EQ(log.clicks[0], button.get());
  EXPECT_EQ(button->getTouchId(), -1);
  // The Clicked frames play to their end label, and the next frame shows Idle.
  for (int i = 0; i < 10; ++i) frame();  // 10 frames a second, 60 Stage frames a second
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
  EXPECT_EQ(log.clicks.size(), 1u);
}

TEST_F(ButtonTest, DraggingOutGivesNoClickAndComingBackPressesAgain) {
  press(1, 150, 150);
  move(1, 500, 500);
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
  release(1);
  EXPECT_TRUE(log.clicks.empty());

  press(2, 150, 150);
  move(2, 500, 150);
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
  move(2, 160, 150);
  EXPECT_EQ(button->getState(), CustomButton::kDown);
  release(2);
  EXPECT_EQ(log.clicks.size(), 1u);
}

TEST_F(ButtonTest, HoldRepeatFiresAtSixTenthsThenEveryTenth) {
  button->setHoldRepeat(true);
  press(1, 150, 150);
  // Steps whose sums are exact in float: 0.3 + 0.3 = 0.6 and 0.05 + 0.05 = 0.1.
  const float steps[] = {0.3f, 0.3f, 0.05f, 0.05f, 0.05f, 0.05f};
  const size_t clicksAfter[] = {0, 1, 1, 2, 2, 3};
  for (size_t i = 0; i < 6; ++i) {
    hold(steps[i]);
    EXPECT_EQ(log.clicks.size(), clicksAfter[i]) << "step " << i;
  }
  EXPECT_EQ(button->getHoldRepeatCount(), 3);
  release(1);
  EXPECT_EQ(log.clicks.size(), 3u);  // the release after repeats adds none

  // Leaving the area restarts the wait; a quick tap clicks once, on release.
  press(2, 150, 150);
  hold(0.5);
  move(2, 500, 500);
  hold(0.5);
  move(2, 150, 150);
  hold(0.5);
  EXPECT_EQ(log.clicks.size(), 3u);
  hold(0.1);
  EXPECT_EQ(log.clicks.size(), 4u);
  release(2);
  press(3, 150, 150);
  release(3);
  EXPECT_EQ(log.clicks.size(), 5u);
}

TEST_F(ButtonTest, HoldRepeatGoesByTheClockNotByTheFramesTime) {
  button->setHoldRepeat(true);
  // A quick tap whose press met a frame of 1.5 s (a loaded machine: the release still waited
  // in the input queue): no repeat, and the release clicks once.
  press(1, 150, 150);
  button->updateHoldRepeat(1.5f);
  clock.advance(0.05);
  button->updateHoldRepeat(1.5f);
  EXPECT_TRUE(log.clicks.empty());
  release(1);
  EXPECT_EQ(log.clicks.size(), 1u);

  // Held 0.7 s by the clock in frames whose dt says far less: repeats at 0.6 s and 0.7 s,
  // then one at most a frame, however long the frame.
  press(2, 150, 150);
  for (int i = 0; i < 7; ++i) {
    clock.advance(0.1);
    button->updateHoldRepeat(0.001f);
    EXPECT_EQ(log.clicks.size(), i < 5 ? 1u : i == 5 ? 2u : 3u) << "after " << i + 1 << " frames";
  }
  clock.advance(2.0);
  button->updateHoldRepeat(0.001f);
  EXPECT_EQ(log.clicks.size(), 4u);
  release(2);
  EXPECT_EQ(log.clicks.size(), 4u);
}

TEST_F(ButtonTest, ADisabledButtonCapturesTouchesButNeverClicks) {
  std::vector<std::string> events;
  test::ProbeSprite below("below", &events);
  below.setHitArea(new Rect(0, 0, 1000, 1000));
  below.setInteractive(true);
  stage->getRoot()->addChildAt(&below, 0);

  button->setEnabled(false);
  EXPECT_EQ(faceFrame(), test::kDisabledF);
  EXPECT_NE(button->getRenderFlags() & RenderFlags::kGreyscale, 0u);
  press(1, 150, 150);
  release(1);
  EXPECT_TRUE(log.clicks.empty());
  EXPECT_EQ(button->getState(), CustomButton::kDisabled);
  EXPECT_TRUE(events.empty());
  button->setState(CustomButton::kDown);
  EXPECT_EQ(button->getState(), CustomButton::kDisabled);

  // A new face keeps the button disabled and shows its Disabled frames.
  button->setMovieClip(face(), false);
  EXPECT_EQ(faceFrame(), test::kDisabledF);
  button->setEnabled(true);
  EXPECT_EQ(button->getState(), CustomButton::kIdle);
  EXPECT_EQ(faceFrame(), test::kIdleF);
  press(2, 150, 150);
  release(2);
  EXPECT_EQ(log.clicks.size(), 1u);
  stage->getRoot()->removeChild(&below);
}

TEST_F(ButtonTest, SettingTheCurrentFaceAgainKeepsIt) {
  DisplayObject* current = button->getFace();
  button->setMovieClip(current, false);
  EXPECT_EQ(button->getFace(), current);
  EXPECT_EQ(button->getChildCount(), 1);
  EXPECT_EQ(button->getChildAt(0), current);
  press(1, 150, 150);
  release(1);
  EXPECT_EQ(log.clicks.size(), 1u);
}

TEST_F(ButtonTest, TheHitAreaIsTheFaceBoundsAndTheStateAnimationIsNotRestarted) {
  const Rect* area = button->getHitArea();
  ASSERT_NE(area, nullptr);
  EXPECT_FLOAT_EQ(area->left, 0);
  EXPECT_FLOAT_EQ(area->right, 100);
  EXPECT_FLOAT_EQ(area->bottom, 100);
  press(1, 150, 150);
  for (int i = 0; i < 10; ++i) frame();  // Down plays on to DownEnd
  EXPECT_EQ(faceFrame(), test::kDownEndF);
  button->setState(CustomButton::kDown);
  EXPECT_EQ(faceFrame(), test::kDownEndF);
  release(1);
}

TEST_F(ButtonTest, AFaceThatIsNotAClipStillClicks) {
  button->setMovieClip(new test::QuadLeaf(50, 50), false);
  EXPECT_EQ(button->getStateClip(), nullptr);
  button->setText("ignored");  // no text clip: nothing happens
  press(1, 120, 120);
  release(1);
  EXPECT_EQ(log.clicks.size(), 1u);
  EXPECT_EQ(button->getState(), CustomButton::kClicked);
  frame();
  EXPECT_EQ(button->getState(), CustomButton::kClicked);  // no frames to return to Idle
}

class RadioTest : public test::WidgetTest {
 protected:
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    buttons.clear();
    WidgetTest::TearDown();
  }
  SelectableButton* make(SelectableButtonList* list, float x) {
    buttons.push_back(std::make_unique<SelectableButton>(list));
    SelectableButton* b = buttons.back().get();
    b->setMovieClip(face(), false);
    b->setXY(x, 0);
    stage->addChild(b);
    return b;
  }
  static int32_t shown(const SelectableButton* b) { return b->getTextClip()->getCurrentFrame(); }

  std::vector<std::unique_ptr<SelectableButton>> buttons;
};

TEST_F(RadioTest, TheLastClickedMemberIsTheOnlySelectedOne) {
  SelectableButtonList group;
  SelectableButton* first = make(&group, 0);
  SelectableButton* second = make(&group, 200);
  SelectableButton* third = make(&group, 400);
  frame();
  EXPECT_TRUE(first->isSelected());
  EXPECT_EQ(shown(first), test::kActiveF);
  EXPECT_EQ(shown(second), test::kInactiveF);
  EXPECT_EQ(group.getSelectedIndex(), 0);

  press(1, 450, 50);
  release(1);
  EXPECT_FALSE(first->isSelected());
  EXPECT_FALSE(second->isSelected());
  EXPECT_TRUE(third->isSelected());
  EXPECT_EQ(shown(first), test::kInactiveF);
  EXPECT_EQ(shown(third), test::kActiveF);
  EXPECT_EQ(group.getSelectedIndex(), 2);
  press(2, 450, 50);
  release(2);
  EXPECT_TRUE(third->isSelected());
  EXPECT_EQ(group.getSelectedIndex(), 2);

  // A button of another group deselects every member and keeps the index.
  SelectableButton stranger;
  group.select(&stranger);
  EXPECT_FALSE(third->isSelected());
  EXPECT_EQ(group.getSelectedIndex(), 2);
}

TEST_F(RadioTest, AToggleAlternatesAndANewFaceShowsTheSelection) {
  SelectableButton* toggle = make(nullptr, 0);
  frame();
  EXPECT_EQ(shown(toggle), test::kInactiveF);
  for (bool expected : {true, false, true}) {
    press(1, 50, 50);
    release(1);
    EXPECT_EQ(toggle->isSelected(), expected);
    EXPECT_EQ(shown(toggle), expected ? test::kActiveF : test::kInactiveF);
  }
  toggle->setMovieClip(face(), false);
  EXPECT_EQ(shown(toggle), test::kActiveF);
}

class Screen : public GUIContainer {
 public:
  void buttonClicked(CustomButton* button) override { clicked.push_back(button); }
  std::vector<CustomButton*> clicked;
};

using ContainerTest = test::WidgetTest;

TEST_F(ContainerTest, TurnsNamedChildrenIntoButtons) {
  auto screen = std::make_unique<Screen>();
  screen->setName("Shop");
  screen->setMovieClip(swf->createMovieClip("screen"));
  screen->setMovieClip(screen->getMovieClip());  // the same clip again is ignored
  MovieClip* root = screen->getMovieClip();
  root->getChildByName("cancel")->setXY(300, 0);
  CustomButton* ok = screen->addButton("ok");
  CustomButton* cancel = screen->addButton("cancel");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->getName(), "ok");
  EXPECT_FLOAT_EQ(cancel->getX(), 300);  // the button took the child's place and transform
  EXPECT_FLOAT_EQ(cancel->getFace()->getX(), 0);
  EXPECT_EQ(screen->addButton("missing"), nullptr);
  stage->addChild(screen.get());
  frame();

  press(1, 350, 50);
  release(1);
  ASSERT_EQ(screen->clicked.size(), 1u);
  EXPECT_EQ(screen->clicked[0], cancel);
  screen->deleteButtons();
  EXPECT_EQ(root->getChildCount(), 0);
  stage->getRoot()->removeAllChildren();
  screen.reset();  // deletes nothing twice
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unable to find instanceName missing to create a button in Shop"),
            std::string::npos);
  ::testing::internal::CaptureStdout();
}

}  // namespace
}  // namespace ostrel

// The popup window base and the popup host's rules: fitting to a small screen, the open and close
// bulge, scrolling texts, the close button, modal refusal, and deletion only at the host's
// update (run under AddressSanitizer, a window deleted from inside its own click would fail).
#include "client/gui/text_box_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/vantic_button.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

class BoxWindow : public TextBoxBase {
 public:
  struct Options {
    int32_t type = kTypeShop;
    bool modal = false;
    bool animated = true;
    bool keepScale = false;
  };
  BoxWindow(const char* exportName, Options options, bool* deleted = nullptr)
      : TextBoxBase(String("sc/ui.sc"), String(exportName), options.keepScale),
        m_options(options),
        m_deleted(deleted) {
    if (m_deleted != nullptr) *m_deleted = false;
  }
  ~BoxWindow() override {
    if (m_deleted != nullptr) *m_deleted = true;
  }
  int32_t getPopupType() const override { return m_options.type; }
  bool isModal() const override { return m_options.modal; }
  bool isAnimated() const override { return m_options.animated; }
  void buttonClicked(CustomButton* button) override {
    if (button == getCloseButton() && button != nullptr) close();
  }

 private:
  Options m_options;
  bool* m_deleted;
};

class TextBoxBaseTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    test::ScBuilder sc;
    sc.exportAs("big", sc.clip({{sc.shape(0, 0, 1200, 500), std::nullopt}}));
    sc.exportAs("small", sc.clip({{sc.shape(-200, -150, 400, 300), std::nullopt}}));
    sc.exportAs("tall", sc.clip({{sc.shape(0, 0, 300, 900), std::nullopt}}));
    sc.exportAs("flat", sc.clip({{sc.shape(0, 0, 2272, 0), std::nullopt}}));
    const int16_t closeFace = sc.clip({{sc.shape(0, 0, 40, 40), std::nullopt}});
    sc.exportAs("dialog", sc.clip({{sc.shape(0, 0, 400, 300), std::nullopt},
                                   {closeFace, "close_button", 360, 0},
                                   {sc.text(0, 0, 300, 40, "", true), "text", 20, 60},
                                   {sc.clip({}), "not_text"}}));
    load({{"sc/ui.sc", sc.bytes()}}, true);
    clips->setStageSize(1136, 640);
    VanticButton::setSoundPlayer(&sounds);
  }
  void TearDown() override {
    VanticButton::setSoundPlayer(nullptr);
    GuiTest::TearDown();
  }
  test::RecordingSoundPlayer sounds;
};

TEST_F(TextBoxBaseTest, AWindowShrinksToASmallScreenOnly) {
  const struct {
    const char* exportName;
    bool large;
    bool keepScale;
    float scale;
  } cases[] = {
      {"big", false, false, 1136.0f / 1200.0f},
      {"big", true, false, 1.0f},     // a large screen scales nothing
      {"big", false, true, 1.0f},     // nor does a window that keeps its scale
      {"small", false, false, 1.0f},  // never enlarged
      {"tall", false, false, 640.0f / 900.0f},
      {"flat", false, false, 0.5f},  // height 0: that axis counts as 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exportName);
    GUIHelpers::setLargeScreen(c.large);
    BoxWindow::Options options;
    options.keepScale = c.keepScale;
    BoxWindow window(c.exportName, options);
    EXPECT_FLOAT_EQ(window.getBaseScale(), c.scale);
    EXPECT_FLOAT_EQ(window.getScaleX(), c.scale);
  }
  // The stored size is the clip's own, before scaling.
  GUIHelpers::setLargeScreen(false);
  BoxWindow big("big", {});
  EXPECT_FLOAT_EQ(big.getWidth(), 1200.0f);
  EXPECT_FLOAT_EQ(big.getHeight(), 500.0f);
  EXPECT_EQ(TextBoxBase::fitScale(0.0f, 0.0f, 100.0f, 100.0f), 1.0f);
}

TEST_F(TextBoxBaseTest, OpeningAndClosingBulgeAroundTheBaseScale) {
  GUIHelpers::setLargeScreen(false);
  BoxWindow window("big", {});
  const float base = window.getBaseScale();
  const float progress[] = {0.3f, 0.6f, 0.9f, 1.0f};
  for (float p : progress) {
    window.update(0.05f);
    EXPECT_NEAR(window.getOpenProgress(), p, 1e-5f);
    EXPECT_NEAR(window.getAlpha(), p, 1.0f / 255.0f);
  }
  EXPECT_FLOAT_EQ(window.getScaleX(), base);
  EXPECT_NEAR(TextBoxBase::bulgeScale(0.5f), 1.15f, 1e-6f);
  EXPECT_NEAR(TextBoxBase::bulgeScale(0.25f), 1.1125f, 1e-6f);
  EXPECT_NEAR(TextBoxBase::bulgeScale(0.75f), 1.1125f, 1e-6f);
  window.close();
  window.update(1.0f / 12.0f);  // half-way closed: the bulge's top
  EXPECT_NEAR(window.getOpenProgress(), 0.5f, 1e-5f);
  EXPECT_NEAR(window.getScaleX(), base * 1.15f, 1e-5f);
  window.update(1.0f);
  EXPECT_EQ(window.getOpenProgress(), 0.0f);
  EXPECT_FLOAT_EQ(window.getScaleX(), base);
}

TEST_F(TextBoxBaseTest, OnlyALongTextAskedToScrollScrolls) {
  BoxWindow window("dialog", {});
  const String longText(
      "A long text that cannot fit two lines of this field, so it needs a scrolling area to be "
      "read in full: line after line after line after line after line after line.");
  window.setText("text", String("Short."), true);
  EXPECT_EQ(window.getScrollAreaCount(), 0);
  window.setText("text", longText, false);
  EXPECT_EQ(window.getScrollAreaCount(), 0);
  TextField* field = window.getMovieClip()->getTextFieldByName("text");
  ASSERT_NE(field, nullptr);
  ASSERT_GT(field->getTextHeight(), field->getHeight());
  window.setText("text", longText, true);
  ASSERT_EQ(window.getScrollAreaCount(), 1);
  ScrollArea* area = window.getScrollArea(0);
  EXPECT_EQ(area->getParent(), window.getMovieClip());
  EXPECT_EQ(field->getParent(), area->getContent());
  EXPECT_FLOAT_EQ(area->getX(), 20.0f);
  EXPECT_FLOAT_EQ(area->getY(), 60.0f);
  window.update(0.05f);  // the areas update with the window

  // A missing field, or a child of the name that is no text field, warns and changes nothing.
  takeWarnings();
  window.setText("none", longText, true);
  window.setText("not_text", longText, true);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "TextBoxBase: Unable to find TextField with instance name none");
  EXPECT_EQ(window.getScrollAreaCount(), 1);
}

TEST_F(TextBoxBaseTest, TheHostRefusesAWindowWhileAModalOneIsOpen) {
  test::FakePopupHost host;
  bool modalDeleted = false, refusedDeleted = false, otherDeleted = false;
  BoxWindow::Options modal;
  modal.modal = true;
  modal.type = TextBoxBase::kTypeNamePopup;
  EXPECT_TRUE(host.showPopup(new BoxWindow("small", modal, &modalDeleted), true, true));
  EXPECT_TRUE(host.isModalPopupOpen());
  EXPECT_FALSE(host.showPopup(new BoxWindow("small", {}, &refusedDeleted), true, true));
  EXPECT_TRUE(refusedDeleted);
  EXPECT_FALSE(modalDeleted);
  ASSERT_NE(host.getOpenPopup(TextBoxBase::kTypeNamePopup), nullptr);
  EXPECT_FALSE(host.getOpenPopup(TextBoxBase::kTypeNamePopup)->isClosing());

  // Once the modal window closes, windows open again; opening one closes the others.
  host.getOpenPopup(TextBoxBase::kTypeNamePopup)->close();
  EXPECT_FALSE(host.isModalPopupOpen());
  EXPECT_TRUE(host.showPopup(new BoxWindow("small", {}, &otherDeleted), true, true));
  BoxWindow::Options question;
  question.type = TextBoxBase::kTypeQuestionPopUp;
  EXPECT_TRUE(host.showPopup(new BoxWindow("small", question), true, false));
  EXPECT_EQ(host.getOpenPopup(TextBoxBase::kTypeShop), nullptr);  // closing
  EXPECT_NE(host.getOpenPopup(TextBoxBase::kTypeQuestionPopUp), nullptr);
  // A window shown again stays listed once.
  TextBoxBase* shown = host.getOpenPopup(TextBoxBase::kTypeQuestionPopUp);
  EXPECT_TRUE(host.showPopup(shown, true, false));
  EXPECT_EQ(std::count(host.popups.getPopups().begin(), host.popups.getPopups().end(), shown), 1);
  EXPECT_EQ(host.log, std::vector<std::string>({"show 8 shown", "show 4 refused", "show 4 shown",
                                                "show 6 shown", "show 6 shown"}));
  // The closed ones go at the host's updates, once their animation is over.
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  EXPECT_TRUE(modalDeleted);
  EXPECT_TRUE(otherDeleted);
  EXPECT_EQ(host.popups.getPopups().size(), 1u);
}

TEST_F(TextBoxBaseTest, AWindowCentresOnTheStage) {
  test::FakePopupHost host;
  BoxWindow* window = new BoxWindow("small", {});  // its bounds start at (-200, -150)
  ASSERT_TRUE(host.showPopup(window, true, true));
  EXPECT_FLOAT_EQ(window->getX(), (1136.0f - 400.0f) / 2.0f + 200.0f);
  EXPECT_FLOAT_EQ(window->getY(), (640.0f - 300.0f) / 2.0f + 150.0f);
}

TEST_F(TextBoxBaseTest, AWindowClosedByItsOwnButtonIsDeletedByTheHostLater) {
  for (bool animated : {true, false}) {
    SCOPED_TRACE(animated);
    test::FakePopupHost host;
    bool deleted = false;
    BoxWindow::Options options;
    options.animated = animated;
    auto* window = new BoxWindow("dialog", options, &deleted);
    window->initCloseButton();
    ASSERT_NE(window->getCloseButton(), nullptr);
    ASSERT_TRUE(host.showPopup(window, true, true));
    host.update(0.5f);  // open
    EXPECT_EQ(window->getOpenProgress(), 1.0f);
    // The click closes the window from inside the button's own function.
    window->getCloseButton()->notifyClicked();
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isInteractive());
    EXPECT_EQ(sounds.plays.size(), animated ? 1u : 2u);
    host.update(0.05f);
    EXPECT_EQ(deleted, !animated);  // a window without animation goes at once
    for (int i = 0; i < 4 && !deleted; ++i) host.update(0.05f);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(host.popups.getPopups().empty());
  }
}

TEST_F(TextBoxBaseTest, ADeletedWindowLeavesTheTouchesItHeld) {
  Stage* stage = Stage::getInstance();
  test::FakePopupHost host(stage->getRoot());
  bool deleted = false;
  auto* window = new BoxWindow("dialog", {}, &deleted);
  window->initCloseButton();
  ASSERT_TRUE(host.showPopup(window, true, false));
  host.update(0.5f);
  stage->beginFrame(0, 0, 1136, 640);
  stage->render(0.0f, true);
  stage->endFrame();
  // A finger goes down on the close button, then the window is closed under it and deleted.
  Touch touch = test::touchAt(1, 370.0f, 10.0f);
  EXPECT_TRUE(stage->touchBegan(touch));
  EXPECT_TRUE(window->getCloseButton()->hasTouchOver());
  host.closePopups();
  for (int i = 0; i < 10 && !deleted; ++i) host.update(0.05f);
  ASSERT_TRUE(deleted);
  // The rest of the touch reaches nothing that was deleted (AddressSanitizer would tell).
  test::moveTouchTo(touch, 372.0f, 12.0f);
  stage->touchMoved(touch);
  touch.state = Touch::kEnded;
  stage->touchEnded(touch);
  EXPECT_TRUE(sounds.plays.empty());  // no click from a deleted button
}

TEST_F(TextBoxBaseTest, AWindowWithoutCloseButtonWarnsAndGoesOn) {
  BoxWindow window("small", {});
  window.setName(String("Small"));
  window.initCloseButton();
  EXPECT_EQ(window.getCloseButton(), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Unable to find instanceName close_button to create a button in Small");
  window.buttonClicked(nullptr);
  EXPECT_FALSE(window.isClosing());
}

}  // namespace
}  // namespace ostrel

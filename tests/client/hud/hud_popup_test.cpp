// The HUD's popup windows: opening one closes the open windows that are not modal; a window that
// is not modal is refused while a modal one is open; a window already shown is not shown twice;
// closing only marks a window, and the frame update deletes it once its closing animation is
// over; the getters skip closing windows; tapping the darkening closes what is not modal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "client/hud/screen_darkening.h"
#include "common/ostrel/touch.h"

namespace ostrel {
namespace {

// A window without art that counts its deletion.
class PopupWindow : public TextBoxBase {
 public:
  PopupWindow(int32_t type, bool modal, int32_t* deleted) : m_type(type), m_modal(modal), m_deleted(deleted) {}
  ~PopupWindow() override {
    if (m_deleted != nullptr) ++*m_deleted;
  }
  int32_t getPopupType() const override { return m_type; }
  bool isModal() const override { return m_modal; }

 private:
  int32_t m_type;
  bool m_modal;
  int32_t* m_deleted;
};

class HudPopupTest : public ::testing::Test {
 protected:
  HudPopupTest() { hud.init(); }

  PopupWindow* window(int32_t type, bool modal = false) { return new PopupWindow(type, modal, &deleted); }
  // Frames until nothing is closing any more (the closing animation runs 1/6 s).
  void settle() {
    for (int32_t i = 0; i < 20; ++i) hud.update(0.05f);
  }

  HUD hud;
  int32_t deleted = 0;
};

TEST_F(HudPopupTest, OpeningAWindowClosesTheOthersThatAreNotModal) {
  PopupWindow* alliance = window(TextBoxBase::kTypeAllianceMenu);
  EXPECT_TRUE(hud.showPopup(alliance, true, true));
  settle();
  EXPECT_EQ(hud.getAllianceMenu(), alliance);
  EXPECT_EQ(alliance->getParent(), hud.getLayer(HUD::kLayerPopups));

  PopupWindow* shop = window(TextBoxBase::kTypeShop);
  EXPECT_TRUE(hud.showPopup(shop, true, true));
  EXPECT_TRUE(alliance->isClosing());
  EXPECT_EQ(hud.getAllianceMenu(), nullptr);  // from that moment
  EXPECT_EQ(hud.getShop(), shop);
  EXPECT_EQ(hud.getPopups().size(), 2u);  // the closing one until its animation ends
  settle();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(hud.getPopups(), std::vector<TextBoxBase*>{shop});
}

TEST_F(HudPopupTest, AModalWindowRefusesTheOthersAndSurvivesTheirClosing) {
  PopupWindow* name = window(TextBoxBase::kTypeNamePopup, true);
  ASSERT_TRUE(hud.showPopup(name, true, true));
  EXPECT_TRUE(hud.hasModalPopup());
  EXPECT_TRUE(hud.isInputBlocked());

  // Not modal: deleted at once, never shown.
  EXPECT_FALSE(hud.showPopup(window(TextBoxBase::kTypeShop), true, true));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(hud.getShop(), nullptr);

  // A modal question opens beside it; both stay.
  PopupWindow* question = window(TextBoxBase::kTypeQuestionPopUp, true);
  EXPECT_TRUE(hud.showPopup(question, true, true));
  EXPECT_EQ(hud.getNamePopup(), name);
  EXPECT_EQ(hud.getQuestionPopUp(), question);

  // Closing the windows (a tap beside them) leaves the modal ones open.
  hud.closePopups();
  EXPECT_FALSE(name->isClosing());
  EXPECT_FALSE(question->isClosing());
}

TEST_F(HudPopupTest, AModalWindowClosesTheWindowThatIsNotModal) {
  PopupWindow* info = window(TextBoxBase::kTypeGameObjectInfo);
  hud.showPopup(info, true, true);
  PopupWindow* question = window(TextBoxBase::kTypeQuestionPopUp, true);
  EXPECT_TRUE(hud.showPopup(question, true, true));
  EXPECT_TRUE(info->isClosing());
  EXPECT_EQ(hud.getGameObjectInfo(), nullptr);
  EXPECT_EQ(hud.getQuestionPopUp(), question);
}

TEST_F(HudPopupTest, AWindowAlreadyShownIsNotShownTwice) {
  PopupWindow* map = window(TextBoxBase::kTypeMapScreen);
  ASSERT_TRUE(hud.showPopup(map, true, false));
  EXPECT_FALSE(hud.showPopup(map, true, false));
  EXPECT_EQ(hud.getPopups().size(), 1u);
  EXPECT_FALSE(map->isClosing());
  hud.showPopup(map, false, false);
  settle();
  EXPECT_EQ(deleted, 1);  // once
  EXPECT_TRUE(hud.getPopups().empty());
}

TEST_F(HudPopupTest, ClosingAWindowThatIsNotListedChangesNothing) {
  PopupWindow* stranger = window(TextBoxBase::kTypeShop);
  hud.showPopup(stranger, false, false);
  EXPECT_FALSE(stranger->isClosing());
  delete stranger;
}

TEST_F(HudPopupTest, AClosedWindowGoesOnlyOnceItsClosingAnimationIsOver) {
  PopupWindow* shop = window(TextBoxBase::kTypeShop);
  hud.showPopup(shop, true, true);
  settle();
  ASSERT_EQ(shop->getOpenProgress(), 1.0f);
  shop->close();
  hud.update(0.05f);  // still animating
  EXPECT_EQ(deleted, 0);
  EXPECT_GT(shop->getOpenProgress(), 0.0f);
  settle();
  EXPECT_EQ(deleted, 1);

  // Two neighbours closed together go in the same update.
  PopupWindow* a = window(TextBoxBase::kTypeUnitMenu);
  PopupWindow* b = window(TextBoxBase::kTypeFriendMenu);
  hud.addPopup(a);
  hud.addPopup(b);
  a->close();
  b->close();
  hud.update(0.0f);
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(hud.getPopups().empty());
}

TEST_F(HudPopupTest, TheNewerWindowOfATypeIsFoundWhileTheOlderCloses) {
  PopupWindow* older = window(TextBoxBase::kTypeUnitMenu);
  PopupWindow* newer = window(TextBoxBase::kTypeUnitMenu);
  hud.showPopup(older, true, false);
  hud.showPopup(newer, true, false);
  EXPECT_TRUE(older->isClosing());
  EXPECT_EQ(hud.getUnitMenu(), newer);
}

TEST_F(HudPopupTest, ATapOnTheDarkeningClosesTheWindowsThatAreNotModal) {
  EXPECT_FALSE(hud.isInputBlocked());
  PopupWindow* shop = window(TextBoxBase::kTypeShop);
  hud.showPopup(shop, true, true);
  hud.update(0.1f);
  ScreenDarkening* darkening = hud.getScreenDarkening();
  ASSERT_NE(darkening, nullptr);
  EXPECT_TRUE(darkening->isVisible());
  EXPECT_TRUE(hud.isInputBlocked());  // the darkening takes touches
  Touch touch;
  touch.id = 1;
  EXPECT_TRUE(darkening->touchBegan(touch));
  EXPECT_TRUE(darkening->touchEnded(touch));
  EXPECT_TRUE(shop->isClosing());
  settle();
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(darkening->isVisible());
  EXPECT_FALSE(hud.isInputBlocked());
}

TEST_F(HudPopupTest, TheHudDeletesTheWindowsItStillHolds) {
  hud.showPopup(window(TextBoxBase::kTypeShop), true, true);
  hud.showPopup(window(TextBoxBase::kTypeNamePopup, true), true, true);
  {
    HUD other;
    other.showPopup(window(TextBoxBase::kTypeMapScreen), true, false);
  }
  EXPECT_EQ(deleted, 1);
}

}  // namespace
}  // namespace ostrel

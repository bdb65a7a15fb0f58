// The HUD's look-up of the open donation menu among its popup windows.
#include "client/hud/hud.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/alliance/donate_menu.h"
#include "client/gui/text_box_base.h"

namespace ostrel {
namespace {

class HudWindow : public TextBoxBase {
 public:
  explicit HudWindow(int32_t type) : m_type(type) {}
  int32_t getPopupType() const override { return m_type; }

 private:
  int32_t m_type;
};

TEST(HudTest, TheDonationMenuIsTheFirstOpenWindowOfItsType) {
  // Each case: the windows in opening order (a donation menu, closing or not, or another
  // window) and the index of the one found (-1: none).
  struct Entry {
    bool donate;
    bool closing;
  };
  const struct {
    std::vector<Entry> windows;
    int32_t found;
  } cases[] = {
      {{}, -1},
      {{{false, false}}, -1},
      {{{true, true}}, -1},
      {{{false, false}, {true, false}}, 1},
      {{{true, true}, {true, false}}, 1},
      {{{true, false}, {true, false}}, 0},
      {{{true, true}, {false, false}, {true, true}}, -1},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    HUD* hud = HUD::createInstance();
    ASSERT_EQ(HUD::getInstance(), hud);
    std::vector<TextBoxBase*> windows;
    for (const Entry& e : cases[c].windows) {
      TextBoxBase* window = e.donate ? static_cast<TextBoxBase*>(new DonateMenu())
                                     : new HudWindow(TextBoxBase::kTypeShop);
      if (e.closing) window->close();
      hud->addPopup(window);
      windows.push_back(window);
    }
    const int32_t found = cases[c].found;
    EXPECT_EQ(static_cast<TextBoxBase*>(hud->getDonateMenu()),
              found < 0 ? nullptr : windows[static_cast<size_t>(found)]);
    // The look-up leaves the list as it was.
    EXPECT_EQ(hud->getPopups(), windows);
    HUD::destroyInstance();
    EXPECT_EQ(HUD::getInstance(), nullptr);
  }
}

TEST(HudTest, AWindowClaimingTheDonationTypeIsNoDonationMenu) {
  HUD hud;
  hud.addPopup(new HudWindow(TextBoxBase::kTypeDonateMenu));
  EXPECT_NE(hud.getOpenPopup(TextBoxBase::kTypeDonateMenu), nullptr);
  EXPECT_EQ(hud.getDonateMenu(), nullptr);
}

}  // namespace
}  // namespace ostrel

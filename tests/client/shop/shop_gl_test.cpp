// The shop's shield page drawn on a headless EGL context from the project's own art and English
// texts, as the HUD's shield button opens it, written as "shop_shield_page.png" in the build
// directory for a person to look at. Each shield's title is drawn in full on its face: the
// title's dark letters fill its text's width, and none lies in the item's info button's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/shop/shop.h"
#include "client/shop/shop_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/client/hud/hud_art_gl.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/project_texts.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {
namespace {

constexpr int32_t kShopWidth = 960;
constexpr int32_t kShopHeight = 640;

class ShopGlTest : public HudArtGlTest {
 protected:
  ShopGlTest() : HudArtGlTest(kShopWidth, kShopHeight, {"sc/ui.sc", "sc/shop.sc"}, "shop") {}
  void SetUp() override {
    HudArtGlTest::SetUp();
    if (setUpEnded()) return;
    view.texts = test_support::projectTexts();
    loadGame(LogicGameMode::kStateHome);
  }
  void TearDown() override {
    host.reset();
    HudArtGlTest::TearDown();
  }
  std::unique_ptr<FakePopupHost> host;
};

TEST_F(ShopGlTest, TheShieldPageShowsEveryTitleWhole) {
  host = std::make_unique<FakePopupHost>(root.get());
  ShopContext shopContext;  // as without a game mode
  auto* shop = new Shop(Shop::kCategoryShield, &shopContext);
  ASSERT_TRUE(host->showPopup(shop, true, true));
  for (int i = 0; i < 10; ++i) host->update(0.05f);
  ASSERT_FALSE(shop->getItems().empty());
  const std::vector<uint8_t> frame = draw("shop_shield_page.png");
  Stage* stage = Stage::getInstance();
  for (const auto& item : shop->getItems()) {
    TextField* title = item->getFaceClip()->getTextFieldByName("title");
    ASSERT_NE(title, nullptr);
    SCOPED_TRACE(title->getText().c_str());
    Rect box;
    title->getBounds(stage->getRoot(), &box);
    Rect button;
    ASSERT_NE(item->getInfoButton(), nullptr);
    item->getInfoButton()->getBounds(stage->getRoot(), &button);
    // The title's dark brown letters (#3b2a14) across the columns of the field; none in the
    // info button's box (the button's blues are not dark brown).
    int32_t first = kShopWidth, last = -1, underButton = 0;
    for (int32_t y = static_cast<int32_t>(box.top); y < static_cast<int32_t>(box.bottom); ++y) {
      for (int32_t x = static_cast<int32_t>(box.left); x < static_cast<int32_t>(box.right); ++x) {
        const uint8_t* p = pixel(frame, x, y);
        if (p[0] < 110 && p[1] < 90 && p[2] < 60) {
          first = std::min(first, x);
          last = std::max(last, x);
          const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
          if (fx >= button.left && fx < button.right && fy >= button.top && fy < button.bottom) {
            ++underButton;
          }
        }
      }
    }
    EXPECT_EQ(underButton, 0) << "letters in the info button's box";
    // Every letter shows: the drawn letters span the text's whole width (the stage draws the
    // face at its own scale, so the width is compared on the stage).
    const float scale = box.getWidth() / (title->getRight() - title->getLeft());
    EXPECT_GE(static_cast<float>(last - first + 1), title->getTextWidth() * scale - 3.0f)
        << "letters from " << first << " to " << last;
  }
}

}  // namespace
}  // namespace ostrel::test

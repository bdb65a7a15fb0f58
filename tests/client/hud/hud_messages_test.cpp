// The HUD's texts over the built art: the floating message lines (at most seven, each older line
// pushed up by the new line's height plus 10 points, a warning tinted red, each line fading out
// over its sixth second and gone after it), the localised message, and the hint line that hides
// its text, not its bar, when empty.
#include <gtest/gtest.h>

#include "client/hud/hud_print.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel {
namespace {

using test::HudArtTest;

String lineText(const HudPrint::Line& line) {
  return line.clip->getTextFieldByName("text")->getText();
}

TEST_F(HudArtTest, TheMessageLinesKeepTheSevenNewestAndPushTheOlderOnesUp) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  HudPrint* print = hud.getHudPrint();
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->getParent(), hud.getLayer(HUD::kLayerMessages));
  EXPECT_EQ(print->getX(), 568.0f);
  EXPECT_EQ(print->getY(), 192.0f);  // 30 % of the height

  for (int32_t i = 1; i <= 8; ++i) hud.showMessage(String::format("line %d", i), false);
  const auto& lines = print->getLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(print->getChildCount(), 7);
  EXPECT_EQ(lineText(lines.front()), String("line 2"));
  EXPECT_EQ(lineText(lines.back()), String("line 8"));
  Rect bounds;
  lines.back().clip->getBounds(nullptr, &bounds);
  const float step = bounds.getHeight() + HudPrint::kLineGap;
  // The newest line's bottom edge sits at the origin; each older one a step higher.
  EXPECT_FLOAT_EQ(lines.back().clip->getY() + bounds.bottom, 0.0f);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_FLOAT_EQ(lines[i].clip->getY() - lines[i + 1].clip->getY(), -step) << i;
  }
}

TEST_F(HudArtTest, AWarningLineDiffersOnlyInColour) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  hud.showMessage(String("plain"), false);
  hud.showLocalizedMessage(String("TID_NOT_ENOUGH_RESOURCE"), true);
  const auto& lines = hud.getHudPrint()->getLines();
  ASSERT_EQ(lines.size(), 2u);
  const ColorTransform& plain = lines[0].clip->getColorTransform();
  const ColorTransform& warning = lines[1].clip->getColorTransform();
  EXPECT_EQ(plain.mulRed, 255);
  EXPECT_EQ(plain.mulGreen, 255);
  EXPECT_EQ(plain.mulBlue, 255);
  EXPECT_EQ(warning.mulRed, 255);
  EXPECT_EQ(warning.mulGreen, 25);
  EXPECT_EQ(warning.mulBlue, 25);
  EXPECT_EQ(lineText(lines[1]), String("TID_NOT_ENOUGH_RESOURCE"));  // the context's text
}

TEST_F(HudArtTest, EachLineLivesSixSecondsAndFadesOverItsLast) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  hud.showMessage(String("first"), false);
  hud.update(4.5f);
  hud.showMessage(String("second"), false);
  hud.update(1.0f);  // first: 5.5 s
  const auto& lines = hud.getHudPrint()->getLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].clip->getAlpha(), 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(lines[1].clip->getAlpha(), 1.0f);
  hud.update(0.6f);  // first: 6.1 s
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lineText(lines[0]), String("second"));
  EXPECT_EQ(hud.getHudPrint()->getChildCount(), 1);
  hud.update(5.0f);
  EXPECT_TRUE(lines.empty());
}

TEST_F(HudArtTest, AnEmptyHintHidesItsTextAndLeavesTheBar) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  TextField* hint = hud.getHintText();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hud.getHintClip()->getParent(), hud.getLayer(HUD::kLayerBase));
  hud.setHintText(String("Place your troops"));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->getText(), String("Place your troops"));
  hud.setHintText(String());
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(hud.getHintClip()->isVisible());
  hud.setHintText(String("again"));
  EXPECT_TRUE(hint->isVisible());
  // Entering again clears it.
  hud.init();
  EXPECT_EQ(hint->getText(), String());
}

TEST(HudWithoutArtTest, TextsBeforeTheBuildAreOnlyLogged) {
  HUD hud;
  hud.setHintText(String("nothing to show it"));
  hud.setBattleLogEntryCount(4);
  hud.showMessage(String("logged"), true);
  EXPECT_EQ(hud.getHudPrint(), nullptr);
}

}  // namespace
}  // namespace ostrel

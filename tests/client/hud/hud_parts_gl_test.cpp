// The HUD's parts drawn on a headless EGL context from the project's own art, written as PNG
// in the build directory for a person to look at: the home HUD's counters counting up while a
// collection arrives, with the experience corner and a level-up badge ("hud_parts_home.png"),
// the name entry with a typed name ("hud_parts_name_entry.png") and the collect bubbles, empty
// and full, in their resources' colours ("hud_parts_collect_bubbles.png").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/combat_hud.h"
#include "client/hud/hud_print.h"
#include "client/hud/money_hud.h"
#include "client/hud/xp_hud.h"
#include "client/popups/name_popup.h"
#include "client/popups/own_home_under_attack_box.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_level_data.h"
#include "tests/client/hud/hud_art_gl.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {
namespace {

constexpr int32_t kHudPartsWidth = 1136;
constexpr int32_t kHudPartsHeight = 640;

class HudPartsGlTest : public HudArtGlTest {
 protected:
  HudPartsGlTest() : HudArtGlTest(kHudPartsWidth, kHudPartsHeight, {"sc/ui.sc"}, "hud parts") {}
};

TEST_F(HudPartsGlTest, TheHomeCountersCountUpWhileACollectionArrives) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  auto* player = static_cast<LogicClientAvatar*>(game->getLevel()->getPlayerAvatar());
  player->setExpLevel(4);
  player->setExpPoints(LogicDataTables::getExperienceLevel(4)->getExpPoints() * 2 / 3);
  for (int i = 0; i < 12; ++i) hud.update(0.1f);
  const int32_t before = player->getResourceCount(LogicDataTables::getGoldData());
  player->setResourceCount(LogicDataTables::getGoldData(), before + 1500);  // a mine collected
  hud.update(0.0f);
  hud.update(0.4f);
  hud.getXpHUD()->showLevelUp(5);
  const MoneyHUD::Row& gold =
      hud.getMoneyHUD()->getRows()[static_cast<size_t>(LogicDataTables::getGoldData()->getInstanceID())];
  const int32_t shown = gold.counter.getIntValue();
  EXPECT_GT(shown, before);
  EXPECT_LT(shown, before + 1500) << "still counting";
  draw("hud_parts_home.png", 0.3f);
  hud.update(0.7f);
  EXPECT_EQ(gold.counter.getIntValue(), before + 1500);
}

TEST_F(HudPartsGlTest, TheNameEntryShowsTheTypedName) {
  RecordingMessageSender sender;
  FakePopupHost host(Stage::getInstance()->getRoot());
  const String none;
  auto* popup = new NamePopup(sender, [](const char* id) { return String(id); }, &none);
  ASSERT_TRUE(host.showPopup(popup, true, true));
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  for (const char* typed : {"V", "Va", "Var", "Vark", "Varko", "Varko ", "Varko  ", "Varko C",
                            "Varko Ch", "Varko Chi", "Varko Chie", "Varko Chief"}) {
    popup->getNameInput()->getKeyboard()->setText(typed);
    popup->getNameInput()->textChanged(typed);
    popup->update(0.05f);
  }
  EXPECT_STREQ(popup->getNameInput()->getText().c_str(), "Varko Chief");
  EXPECT_EQ(popup->getNameInput()->getTextField()->getFont() != nullptr, true);
  draw("hud_parts_name_entry.png", 0.0f);
  popup->getNameInput()->submitName();
  ASSERT_EQ(sender.entries.size(), 1u);
  EXPECT_EQ(sender.entries[0].type, 10212);
}

// The HUD's message lines over a battle ("hud_parts_end_screen_messages.png"): the server's stop
// warning, wider than a line's field, wraps onto lines inside its band (its field warns of no
// overflow and lies within the band), and once the end screen shows, every line, the settled
// battle's among them, ends above the end screen's title.
class HudBattleGlTest : public HudArtGlTest {
 protected:
  HudBattleGlTest()
      : HudArtGlTest(kHudPartsWidth, kHudPartsHeight, {"sc/ui.sc", "sc/troops.sc"},
                     "hud battle") {}
};

TEST_F(HudBattleGlTest, TheMessageLinesFitTheirBandAndStayClearOfTheEndScreensTitle) {
  loadGame(LogicGameMode::kStateAttack, true);
  HUD& hud = makeHud();
  hud.showMessage(
      String("The server goes down for maintenance soon. Attacks are closed until then."), true);
  game->endAttackState();
  for (int i = 0; i < 30; ++i) hud.update(0.1f);  // the end screen comes in after 2 s
  const BattleEndScreen* end = hud.getCombatHUD()->getEndScreen();
  ASSERT_NE(end, nullptr);
  hud.showMessage(String("The battle's time ran out: it ended as it stood."), true);
  hud.update(0.0f);
  draw("hud_parts_end_screen_messages.png", 0.0f);

  Sprite* stage = Stage::getInstance()->getRoot();
  Rect title;
  end->getClip()->getChildByName("TID_DEFEAT")->getBounds(stage, &title);
  const auto& lines = hud.getHudPrint()->getLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const HudPrint::Line& line : lines) {
    TextField* text = line.clip->getTextFieldByName("text");
    SCOPED_TRACE(text->getText().c_str());
    EXPECT_FALSE(text->hasShownWarning()) << "the text overflows its field";
    Rect field;
    Rect band;
    Rect box;
    text->getBounds(stage, &field);
    line.clip->getChildByName("bg")->getBounds(stage, &band);
    line.clip->getBounds(stage, &box);
    EXPECT_TRUE(field.left >= band.left && field.right <= band.right && field.top >= band.top &&
                field.bottom <= band.bottom)
        << "field " << field.top << ".." << field.bottom << ", band " << band.top << ".."
        << band.bottom;
    EXPECT_LE(box.bottom, title.top) << "over the end screen's title";
  }
  // The stop's warning took two lines: its band is taller than the settled battle's one.
  Rect wrapped;
  Rect single;
  lines[0].clip->getBounds(stage, &wrapped);
  lines[1].clip->getBounds(stage, &single);
  EXPECT_GT(wrapped.getHeight(), single.getHeight());
}

// The collect bubbles over a mine or collector, empty and full, are drawn in their resource's
// colour as the HUD's bars show it: gold yellow (red and green high, blue low), elixir pink
// (red and blue above green).
TEST_F(HudPartsGlTest, CollectBubblesAreInTheirResourcesColours) {
  struct Bubble {
    const char* exportName;
    bool gold;
  };
  const Bubble bubbles[] = {
      {"res_gold", true}, {"res_gold_full", true}, {"res_elixir", false}, {"res_elixir_full", false}};
  std::vector<std::unique_ptr<MovieClip>> shown;
  float x = 200;
  for (const Bubble& bubble : bubbles) {
    shown.emplace_back(clips->getMovieClip("sc/ui.sc", bubble.exportName));
    ASSERT_NE(shown.back(), nullptr) << bubble.exportName;
    shown.back()->setXY(x, 300);
    root->addChild(shown.back().get());
    x += 200;
  }
  const std::vector<uint8_t> frame = draw("hud_parts_collect_bubbles.png", 0.0f);
  for (size_t i = 0; i < shown.size(); ++i) {
    // A point of the bubble's face beside its white letter and inside a full bubble's ring, a
    // quarter of its width left of its middle (its bounds are in the Stage's pixels).
    Rect box;
    shown[i]->getBounds(Stage::getInstance()->getRoot(), &box);
    const auto px = static_cast<size_t>((box.left + box.right) / 2 - box.getWidth() / 4);
    const auto py = static_cast<size_t>((box.top + box.bottom) / 2);
    const uint8_t* p = &frame[(py * static_cast<size_t>(kHudPartsWidth) + px) * 4];
    const int r = p[0], g = p[1], b = p[2];
    SCOPED_TRACE(bubbles[i].exportName);
    if (bubbles[i].gold) {
      EXPECT_GT(r, 180);
      EXPECT_GT(g, 140);
      EXPECT_LT(b, 120) << "r " << r << " g " << g;
    } else {
      EXPECT_GT(r, g + 60);
      EXPECT_GT(b, g + 60) << "r " << r;
    }
  }
  for (const auto& clip : shown) root->removeChild(clip.get());
}

// The box of the loading screen while the village is attacked, centred on the stage as the
// loading mode places it: none of its white letters lies outside its window
// ("hud_parts_home_under_attack.png").
TEST_F(HudPartsGlTest, TheHomeUnderAttackBoxKeepsItsLettersInsideItsWindow) {
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  OwnHomeUnderAttackBox box([] { return 3599.0f; });
  box.update(0.0f);
  ASSERT_NE(box.getMovieClip(), nullptr);
  Rect bounds;
  box.getBounds(&bounds);
  box.setXY(std::floor((kHudPartsWidth - bounds.getWidth()) * 0.5f - bounds.left),
            std::floor((kHudPartsHeight - bounds.getHeight()) * 0.5f - bounds.top));
  root->addChild(&box);
  Rect window;
  box.getMovieClip()->getChildByName("background")->getBounds(Stage::getInstance()->getRoot(),
                                                              &window);
  const std::vector<uint8_t> frame = draw("hud_parts_home_under_attack.png", 0.0f);
  root->removeChild(&box);
  GUIHelpers::setLocale(nullptr);
  // Letters are white over the window; outside it the stage is the clear green.
  int32_t outside = 0, inside = 0;
  for (int32_t y = 0; y < kHudPartsHeight; ++y) {
    for (int32_t x = 0; x < kHudPartsWidth; ++x) {
      const uint8_t* p = pixel(frame, x, y);
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) continue;
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      const bool in = fx >= window.left && fx < window.right && fy >= window.top && fy < window.bottom;
      ++(in ? inside : outside);
    }
  }
  EXPECT_GT(inside, 100) << "the texts are drawn";
  EXPECT_EQ(outside, 0) << "white letters outside the window";
}

}  // namespace
}  // namespace ostrel::test

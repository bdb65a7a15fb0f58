// Diamonds on screen, drawn on a headless EGL context from the project's own art: every diamond
// icon of the HUD, the context buttons, the troop window, the diamond questions and the shop is
// the one gem (each drawn alone into a box of the same size and compared with the diamonds' data
// icon, "diamond_icons.png"), and the "Finish now" button of a building under upgrade shows its
// diamond price with that gem and fits its label ("diamond_speed_up.png").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/hud/game_object_button.h"
#include "client/hud/game_object_menu.h"
#include "client/world/game_object.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "tests/client/hud/hud_art_gl.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {
namespace {

constexpr int32_t kDiamondWidth = 960;
constexpr int32_t kDiamondHeight = 640;
constexpr uint32_t kDiamondClear = 0xFF40206Bu;  // a purple the gem is not

class DiamondPriceGlTest : public HudArtGlTest {
 protected:
  DiamondPriceGlTest()
      : HudArtGlTest(kDiamondWidth, kDiamondHeight, {"sc/ui.sc", "sc/shop.sc"}, "diamond",
                     kDiamondClear) {}
};

// "a/b": the child b of the child clip a.
DisplayObject* diamondChildAt(MovieClip* clip, const std::string& path) {
  DisplayObject* at = clip;
  std::stringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (at == nullptr || !at->isMovieClip()) return nullptr;
    at = static_cast<MovieClip*>(at)->getChildByName(part.c_str());
  }
  return at;
}

// What an icon covers in its box and its mean colour there.
struct DiamondLook {
  std::vector<bool> covered;
  double red = 0, green = 0, blue = 0;
  int32_t count = 0;
};

constexpr int32_t kDiamondBox = 48;

DiamondLook lookAtDiamond(const std::vector<uint8_t>& frame, int32_t left, int32_t top) {
  DiamondLook look;
  const int32_t cr = (kDiamondClear >> 16) & 0xFF, cg = (kDiamondClear >> 8) & 0xFF, cb = kDiamondClear & 0xFF;
  for (int32_t y = top; y < top + kDiamondBox; ++y) {
    for (int32_t x = left; x < left + kDiamondBox; ++x) {
      const uint8_t* p = &frame[(static_cast<size_t>(y) * kDiamondWidth + static_cast<size_t>(x)) * 4];
      const bool on = std::abs(p[0] - cr) + std::abs(p[1] - cg) + std::abs(p[2] - cb) > 60;
      look.covered.push_back(on);
      if (!on) continue;
      look.red += p[0];
      look.green += p[1];
      look.blue += p[2];
      ++look.count;
    }
  }
  if (look.count > 0) {
    look.red /= look.count;
    look.green /= look.count;
    look.blue /= look.count;
  }
  return look;
}

TEST_F(DiamondPriceGlTest, EveryDiamondIconIsTheOneGem) {
  struct Place {
    const char* file;
    const char* exportName;
    const char* child;  // "" for the export itself
  };
  const Place places[] = {
      {"sc/ui.sc", "icon_diamonds", ""},  // the diamonds' data icon: the reference
      {"sc/ui.sc", "res_diamonds", ""},
      {"sc/ui.sc", "ui_top_right", "hud_diamonds/icon"},
      {"sc/ui.sc", "buildingbutton_speed_up", "diamonds"},
      {"sc/ui.sc", "train_troops", "finish_button/diamond"},
      {"sc/ui.sc", "upgrade_troops", "finish_button/diamond"},
      {"sc/ui.sc", "pop_up_gem_purchase", "button/gem"},
      {"sc/ui.sc", "pop_up_get_gems", "icon"},
      {"sc/shop.sc", "shop_price_diamond_icon", "coin"},
      {"sc/shop.sc", "shop", "bottom_bar/Diamonds/icon"},
  };
  std::vector<std::unique_ptr<MovieClip>> shown;
  int32_t slot = 0;
  for (const Place& place : places) {
    std::unique_ptr<MovieClip> clip(clips->getMovieClip(place.file, place.exportName));
    ASSERT_NE(clip, nullptr) << place.exportName;
    DisplayObject* icon = *place.child == '\0' ? clip.get() : diamondChildAt(clip.get(), place.child);
    ASSERT_NE(icon, nullptr) << place.exportName << "/" << place.child;
    // Only the icon draws: every other child on its way down is hidden.
    for (DisplayObject* at = icon; at != clip.get(); at = at->getParent()) {
      Sprite* parent = at->getParent();
      for (int32_t i = 0; i < parent->getChildCount(); ++i) {
        if (parent->getChildAt(i) != at) parent->getChildAt(i)->setVisible(false);
      }
    }
    Rect bounds;
    icon->getBounds(clip.get(), &bounds);
    const float side = std::max(bounds.getWidth(), bounds.getHeight());
    ASSERT_GT(side, 0.0f) << place.exportName;
    const float scale = static_cast<float>(kDiamondBox) / side;
    const float left = static_cast<float>(10 + 60 * slot);
    clip->getMatrix() = Matrix2x3();
    clip->getMatrix().a = scale;
    clip->getMatrix().d = scale;
    clip->setXY(left - bounds.left * scale + (kDiamondBox - bounds.getWidth() * scale) / 2.0f,
                10.0f - bounds.top * scale + (kDiamondBox - bounds.getHeight() * scale) / 2.0f);
    root->addChild(clip.get());
    shown.push_back(std::move(clip));
    ++slot;
  }
  const std::vector<uint8_t> frame = draw("diamond_icons.png");

  const DiamondLook reference = lookAtDiamond(frame, 10, 10);
  ASSERT_GT(reference.count, kDiamondBox * kDiamondBox / 4) << "the data icon draws";
  for (size_t i = 1; i < std::size(places); ++i) {
    const DiamondLook look = lookAtDiamond(frame, 10 + 60 * static_cast<int32_t>(i), 10);
    int32_t both = 0, either = 0;
    for (size_t k = 0; k < look.covered.size(); ++k) {
      both += look.covered[k] && reference.covered[k];
      either += look.covered[k] || reference.covered[k];
    }
    const std::string where = std::string(places[i].exportName) + "/" + places[i].child;
    ASSERT_GT(either, 0) << where;
    EXPECT_GT(static_cast<double>(both) / either, 0.8) << where << ": not the gem's outline";
    EXPECT_NEAR(look.red, reference.red, 30.0) << where;
    EXPECT_NEAR(look.green, reference.green, 30.0) << where;
    EXPECT_NEAR(look.blue, reference.blue, 30.0) << where;
  }
}

// What the menu asks of the game: the test's selection. (It reads the test's level without a
// player, and the plain clips of the built "sc/ui.sc".)
class DiamondMenuSource : public GameObjectMenuSource {
 public:
  GameObject* getSelected() override { return selected; }
  bool isInputBlocked() override { return false; }
  GameObject* selected = nullptr;
};

TEST_F(DiamondPriceGlTest, FinishNowShowsItsDiamondPriceWithTheGemAndFitsItsLabel) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {},
                                   villageOf(element("Town Hall", 20, 20) + "," +
                                             element("Cannon Tower", 26, 26))));
  LogicBuilding* cannon = nullptr;
  const auto& buildings =
      game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
  for (int32_t i = 0; i < buildings.size(); ++i) {
    auto* b = static_cast<LogicBuilding*>(buildings.get(i));
    if (b->getBuildingData()->getName() == String("Cannon Tower")) cannon = b;
  }
  ASSERT_NE(cannon, nullptr);
  ASSERT_TRUE(cannon->canUpgrade(false));
  cannon->startUpgrading();
  WorldServices world;
  // The logic object owns its client object (and deletes it with the level), which tells the
  // world when it goes: the level goes first, before the world does.
  struct ReleaseGame {
    std::unique_ptr<LogicGameMode>& game;
    ~ReleaseGame() { game.reset(); }
  } releaseGame{game};
  auto* object = new GameObject(world, cannon, false, false);
  auto owned = std::make_unique<DiamondMenuSource>();
  owned->selected = object;
  view.noPlayer = true;
  view.clips = [this](const char* file, const char* exportName, bool) {
    return clips->getMovieClip(file, exportName);
  };
  GameObjectMenu menu(std::move(owned));
  menu.setXY(kDiamondWidth / 2.0f, static_cast<float>(kDiamondHeight));
  root->addChild(&menu);
  for (int32_t i = 0; i < 40; ++i) menu.update(0.05f);

  GameObjectButton* speedUp = menu.getSpeedUpButton();
  ASSERT_NE(speedUp, nullptr);
  ASSERT_TRUE(speedUp->isVisible());
  auto* face = dynamic_cast<MovieClip*>(speedUp->getFace());
  ASSERT_NE(face, nullptr);
  DisplayObject* diamonds = face->getChildByName("diamonds");
  ASSERT_NE(diamonds, nullptr) << "the button has a diamond icon";
  EXPECT_TRUE(diamonds->isVisible());
  EXPECT_FALSE(face->getChildByName("gold")->isVisible());
  EXPECT_FALSE(face->getChildByName("elixir")->isVisible());

  const int32_t warnings = Debugger::getWarningCount();
  const std::vector<uint8_t> frame = draw("diamond_speed_up.png");
  EXPECT_EQ(Debugger::getWarningCount(), warnings) << "every label fits its field";

  // The icon's middle is the gem's green, not the elixir's purple.
  Rect bounds;
  diamonds->getBounds(&bounds);
  const uint8_t* middle =
      pixel(frame, static_cast<int32_t>((bounds.left + bounds.right) / 2.0f),
            static_cast<int32_t>(bounds.top + bounds.getHeight() * 0.6f));
  EXPECT_GT(middle[1], middle[0] + 40);
  EXPECT_GT(middle[1], middle[2] + 40);
  root->removeChild(&menu);
}

}  // namespace
}  // namespace ostrel::test

// The battle end screen over the built art and a matched attack: the stars, the result and its
// music from the battle log, one tile per troop type of the game (used ones first), and the count-up that
// shows half of each number half way through and ends exactly on the values.
#include <gtest/gtest.h>

#include "client/hud/battle_end_screen.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_battle_log.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel {
namespace {

class BattleEndScreenTest : public test::HudArtTest {
 protected:
  std::unique_ptr<BattleEndScreen> makeScreen() {
    return std::make_unique<BattleEndScreen>(
        clips->getMovieClip("sc/ui.sc", BattleEndScreen::kExport), *game->getLevel(),
        String("Home"), [this](const char* name) { return clips->getMovieClip("sc/ui.sc", name); });
  }
  static String text(BattleEndScreen& screen, const char* name) {
    return screen.getClip()->getTextFieldByName(name)->getText();
  }
};

TEST_F(BattleEndScreenTest, NumbersCountUpToHalfAtHalfCountAndEndOnTheirValues) {
  loadGame(LogicGameMode::kStateAttack);
  LogicBattleLog* log = game->getLevel()->getBattleLog();
  log->increaseLootCount(LogicDataTables::getGoldData(), 1000);
  log->increaseLootCount(LogicDataTables::getElixirData(), 301);
  log->setDestructionPercentage(50);
  log->setAttackerScore(17);
  log->increaseUnitCount(test::characterNamed("Brawler"), 9);
  std::unique_ptr<BattleEndScreen> screen = makeScreen();
  EXPECT_EQ(screen->getStars(), 1);
  EXPECT_FALSE(screen->getClip()->getChildByName("TID_DEFEAT")->isVisible());
  EXPECT_EQ(text(*screen, "gold"), String("0"));

  screen->update(1.0f / 3.0f);  // appeared
  EXPECT_EQ(screen->getAppearProgress(), 1.0f);
  EXPECT_EQ(screen->getCountProgress(), 0.0f);  // counting starts the frame after
  screen->update(0.5f);
  EXPECT_FLOAT_EQ(BattleEndScreen::countShare(0.5f), 0.5f);
  EXPECT_EQ(text(*screen, "gold"), String("500"));
  EXPECT_EQ(text(*screen, "damage"), String("25%"));
  screen->update(0.7f);
  EXPECT_EQ(text(*screen, "gold"), String("1000"));
  EXPECT_EQ(text(*screen, "elixir"), String("301"));
  EXPECT_EQ(text(*screen, "points"), String("17"));
  EXPECT_EQ(text(*screen, "damage"), String("50%"));

  // One tile per troop type; the used one first.
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  EXPECT_EQ(static_cast<int32_t>(screen->getTroopTiles().size()), characters->getItemCount());
  EXPECT_EQ(screen->getUsedTroopCount(), 1);
  EXPECT_EQ(screen->getTroopTiles()[0]->getTextFieldByName("count")->getText(), String("x9"));
}

// The stars and the result follow the battle log, and the result's music replaces the combat
// music, played once (a sound manager without a sound system keeps the name it was asked for).
TEST_F(BattleEndScreenTest, StarsAndMusicFollowTheBattleLog) {
  SoundManager* sound = SoundManager::createInstance();
  ASSERT_NE(sound, nullptr);
  struct Case {
    int32_t percent;
    bool townHall;
    int32_t stars;
  };
  for (const Case& c : {Case{49, false, 0}, Case{50, false, 1}, Case{30, true, 1},
                        Case{100, true, 3}}) {
    loadGame(LogicGameMode::kStateAttack);
    LogicBattleLog* log = game->getLevel()->getBattleLog();
    log->setDestructionPercentage(c.percent);
    if (c.townHall) {
      log->buildingDestroyed(LogicDataTables::getBuildingByName(String("Town Hall"), nullptr));
    }
    sound->playMusic(String(SoundManager::kCombatMusic), true);
    std::unique_ptr<BattleEndScreen> screen = makeScreen();
    EXPECT_EQ(screen->getStars(), c.stars) << c.percent;
    EXPECT_EQ(screen->getClip()->getChildByName("TID_VICTORY")->isVisible(), c.stars > 0);
    EXPECT_EQ(sound->getCurrentMusicName(),
              String(c.stars > 0 ? SoundManager::kWinMusic : SoundManager::kLoseMusic))
        << c.percent;
  }
  SoundManager::destroyInstance();
}

// The button home sits below the row of troop tiles, not over their lower edge.
TEST_F(BattleEndScreenTest, TheHomeButtonLeavesTheTroopTilesClear) {
  loadGame(LogicGameMode::kStateAttack);
  game->getLevel()->getBattleLog()->increaseUnitCount(test::characterNamed("Brawler"), 10);
  std::unique_ptr<BattleEndScreen> screen = makeScreen();
  screen->update(1.0f);
  ASSERT_NE(screen->getHomeButton(), nullptr);
  ASSERT_FALSE(screen->getTroopTiles().empty());
  Rect button;
  screen->getHomeButton()->getBounds(screen->getClip(), &button);
  for (const auto& tile : screen->getTroopTiles()) {
    Rect drawn;
    tile->getBounds(screen->getClip(), &drawn);
    EXPECT_FALSE(drawn.left < button.right && button.left < drawn.right &&
                 drawn.top < button.bottom && button.top < drawn.bottom)
        << "a tile " << drawn.top << " - " << drawn.bottom << " under the button " << button.top
        << " - " << button.bottom;
  }
  // The button stays inside the window's background.
  Rect window;
  screen->getClip()->getChildByName("bg")->getBounds(screen->getClip(), &window);
  EXPECT_LE(button.bottom, window.bottom);
}

}  // namespace
}  // namespace ostrel

// A scripted attack through the combat HUD on the built art and the data set: the countdown of
// the scouting phase with the "startup" clip over its last 3 s, the end-battle button's text
// rule (surrender only with troops placed, no star and time left against a player), the red
// blink of the last 30 s, the stars won together awarded 1.6 s apart with a flying star each,
// and the end screen more than 2 s after the battle is over (at once when the player ended it);
// the troop bar of one slot per character row plus one; the end-battle button's two ways.
#include <gtest/gtest.h>

#include <cmath>

#include "client/gui/time_text.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/unit_placement_item.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_globals.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel {
namespace {

using test::HudArtTest;

class CombatHudTest : public HudArtTest {
 protected:
  // A matched attack of `village` with `troops`, its HUD and combat HUD made.
  CombatHUD& start(std::vector<std::pair<const char*, int32_t>> troops = {{"Brawler", 20}},
                   const std::string& village = test::smallVillage(), bool npc = false) {
    loadGame(LogicGameMode::kStateAttack, npc, std::move(troops), village);
    makeHud();
    hudPtr->update(0.0f);  // makes the combat HUD
    EXPECT_NE(hudPtr->getCombatHUD(), nullptr);
    hudPtr->update(0.0f);  // its first update
    return *hudPtr->getCombatHUD();
  }
  int32_t remaining() const { return game->getRemainingAttackSeconds(); }
  int32_t attackLength() const { return LogicDataTables::getGlobals()->getAttackLengthSec(); }
  // Runs whole seconds of game time with one HUD frame per tenth of a second.
  void runSeconds(float seconds) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::lround(seconds * 10.0f)); ++i) run(6);
  }
  void place(const char* unit, int32_t count, int32_t tileX, int32_t tileY) {
    for (int32_t i = 0; i < count; ++i) {
      game->getCommandManager()->addCommand(new LogicPlaceAttackerCommand(
          test::characterNamed(unit), (tileX + i % 3) * 512 + 256, tileY * 512 + 256));
    }
    run(1);
  }
  const String& timeText(CombatHUD& combat) { return combat.getTimeText()->getText(); }
};

TEST_F(CombatHudTest, ScoutingCountsDownToTheBattleAndPlaysTheStartupClipOverItsLastSeconds) {
  CombatHUD& combat = start();
  ASSERT_TRUE(game->isInAttackPreparationMode());
  EXPECT_EQ(combat.getTimeTitleText()->getText(), String("TID_BATTLE_START_TIME"));
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(remaining() - attackLength(), true));
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  // The next-match button fades in (a matched player's village) with the attack's price.
  runSeconds(0.5f);
  EXPECT_TRUE(combat.getNextMatchButton()->isVisible());
  EXPECT_EQ(combat.getNextMatchAlpha(), 1.0f);
  EXPECT_FALSE(combat.getDamageClip()->isVisible());

  while (remaining() > attackLength() + 4) run(60);
  hudPtr->update(0.0f);
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  while (remaining() > attackLength() + 3) run(6);
  ASSERT_NE(combat.getStartupClip(), nullptr);
  EXPECT_EQ(combat.getStartupClip()->getParent(), &combat);
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(3, true));

  // The battle: the clip goes once it has played (it plays only when drawn: here it is stopped
  // as at its end), the title and the time are the battle's.
  runSeconds(3.5f);
  ASSERT_NE(combat.getStartupClip(), nullptr);
  combat.getStartupClip()->stop();
  run(1);
  ASSERT_FALSE(game->isInAttackPreparationMode());
  EXPECT_EQ(combat.getStartupClip(), nullptr);
  EXPECT_EQ(combat.getTimeTitleText()->getText(), String("TID_BATTLE_TIME_TITLE"));
  EXPECT_EQ(timeText(combat), TimeText::formatDuration(remaining(), true));
  EXPECT_FALSE(combat.getNextMatchButton()->isVisible());
  EXPECT_TRUE(combat.getDamageClip()->isVisible());
}

TEST_F(CombatHudTest, TheLastThirtySecondsBlinkRedOnEvenSeconds) {
  CombatHUD& combat = start();
  while (remaining() > 32) run(60);
  const struct {
    int32_t seconds;
    uint8_t greenBlue;
  } cases[] = {{31, 255}, {30, 0}, {29, 255}, {28, 0}};
  for (const auto& c : cases) {
    while (remaining() > c.seconds) run(1);
    ASSERT_EQ(remaining(), c.seconds);
    EXPECT_EQ(combat.getTimeText()->getColorTransform().mulGreen, c.greenBlue) << c.seconds;
    EXPECT_EQ(combat.getTimeText()->getColorTransform().mulBlue, c.greenBlue) << c.seconds;
    EXPECT_EQ(combat.getTimeTitleText()->getColorTransform().mulGreen, c.greenBlue) << c.seconds;
    EXPECT_TRUE(combat.getTimeText()->isVisible());
  }
}

TEST_F(CombatHudTest, SurrenderOnlyWithTroopsPlacedNoStarAndTimeLeftThenStarsOneAtATime) {
  // A lone town hall: its fall wins all three stars in one tick.
  CombatHUD& combat = start({{"Golem", 2}, {"Brawler", 20}},
                            test::villageOf(test::element("Town Hall", 20, 20)));
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  place("Golem", 2, 18, 16);
  place("Brawler", 12, 18, 17);
  ASSERT_FALSE(game->isInAttackPreparationMode());  // a placed troop ends the scouting
  runSeconds(0.2f);
  EXPECT_EQ(combat.getEndBattleText(), String("TID_SURRENDER_BUTTON"));

  const LogicBattleLog* log = game->getLevel()->getBattleLog();
  for (int32_t i = 0; i < 2000 && log->getStars() == 0; ++i) run(1);
  ASSERT_EQ(log->getStars(), 3);
  EXPECT_EQ(combat.getEndBattleText(), String("TID_END_BATTLE_BUTTON"));
  EXPECT_EQ(combat.getDamageText()->getText(),
            String::format("%i%%", log->getDestructionPercentage()));

  // One star in the frame the stars were won, the next ones 1.6 s apart.
  ASSERT_EQ(combat.getStarsShown(), 1);
  ASSERT_EQ(context->flights.size(), 1u);
  const auto& flight = context->flights[0];
  EXPECT_EQ(flight.fromX, 568.0f);
  EXPECT_EQ(flight.fromY, 320.0f);
  EXPECT_EQ(flight.delay, 0.6f);
  EXPECT_EQ(flight.duration, 1.0f);
  EXPECT_EQ(flight.clip->getTextFieldByName("text")->getText(), String("TID_STAR1"));
  EXPECT_GT(flight.endScale, 0.0f);
  EXPECT_LT(flight.endScale, 1.0f);  // the small star is smaller than the flying one
  float elapsed = 0.0f;
  while (combat.getStarsShown() < 2 && elapsed < 5.0f) {
    hudPtr->update(0.1f);
    elapsed += 0.1f;
  }
  EXPECT_NEAR(elapsed, 1.7f, 0.051f);  // 1.6 s of delay, awarded in the frame after it ran out
  ASSERT_EQ(context->flights.size(), 2u);
  EXPECT_EQ(context->flights[1].clip->getTextFieldByName("text")->getText(), String("TID_STAR2"));
  // The first small star started filling as its flying star arrived.
  EXPECT_TRUE(combat.getStarClip(0)->isPlaying() || combat.getStarClip(0)->getCurrentFrame() > 0);
  for (int32_t i = 0; i < 20; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(combat.getStarsShown(), 3);
  EXPECT_EQ(context->flights.size(), 3u);
}

TEST_F(CombatHudTest, TheEndScreenOpensMoreThanTwoSecondsAfterTheBattleIsOver) {
  CombatHUD& combat = start();
  game->endAttackState();
  ASSERT_EQ(remaining(), 0);
  hudPtr->update(1.0f);
  hudPtr->update(1.0f);
  EXPECT_EQ(combat.getEndScreenDelay(), 2.0f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);  // exactly 2.0 is not more than 2.0
  hudPtr->update(0.01f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);
  hudPtr->update(0.01f);
  ASSERT_NE(combat.getEndScreen(), nullptr);
  EXPECT_EQ(combat.getEndScreen()->getParent(), hudPtr->getLayer(HUD::kLayerPopups));
  EXPECT_TRUE(hudPtr->getPopups().empty());  // not a popup of the list
  // The panels fade out and the loot panel with them.
  for (int32_t i = 0; i < 4; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(combat.getEndFade(), 1.0f);
  EXPECT_FALSE(combat.getAttackMenuClip()->isVisible());
  EXPECT_FALSE(combat.getEndBattleButton()->isVisible());
  EXPECT_EQ(hudPtr->getAvailableLootClip()->getAlpha(), 0.0f);
}

TEST_F(CombatHudTest, AnAttackEndedByThePlayerOpensTheEndScreenInTheSecondFrame) {
  CombatHUD& combat = start();
  game->endAttackState();
  combat.attackEnded();
  hudPtr->update(0.016f);
  EXPECT_EQ(combat.getEndScreen(), nullptr);
  hudPtr->update(0.016f);
  EXPECT_NE(combat.getEndScreen(), nullptr);
}

TEST_F(CombatHudTest, TheTroopBarHasASlotPerCharacterRowPlusOne) {
  const int32_t rows = LogicDataTables::getTable(LogicDataType::kCharacter)->getItemCount();
  {
    CombatHUD& combat = start({{"Golem", 1}, {"Brawler", 4}});
    ASSERT_EQ(combat.getUnitItems().size(), static_cast<size_t>(rows + 1));
    // The player's troops in table order, then empty slots.
    EXPECT_EQ(combat.getUnitItems()[0]->getData(), test::characterNamed("Brawler"));
    EXPECT_EQ(combat.getUnitItems()[1]->getData(), test::characterNamed("Golem"));
    EXPECT_EQ(combat.getUnitItems()[2]->getData(), nullptr);
    EXPECT_EQ(combat.getSelectedUnitData(), test::characterNamed("Brawler"));
    EXPECT_EQ(combat.getSelectedUnitCount(), 4);
    EXPECT_TRUE(combat.hasAvailableUnits());
    // The slots follow one another left to right.
    EXPECT_EQ(combat.getUnitItems()[1]->getX(), combat.getUnitItems()[0]->getWidth());
    hudPtr->update(0.0f);
    EXPECT_EQ(combat.getUnitItems()[0]->getFace()->isMovieClip(), true);
  }
  hudPtr.reset();
  CombatHUD& empty = start({});
  ASSERT_EQ(empty.getUnitItems().size(), static_cast<size_t>(rows + 1));
  for (const auto& item : empty.getUnitItems()) EXPECT_EQ(item->getData(), nullptr);
  EXPECT_EQ(empty.getSelectedUnitData(), nullptr);
  EXPECT_EQ(empty.getSelectedUnitCount(), 0);
  EXPECT_FALSE(empty.hasAvailableUnits());
}

TEST_F(CombatHudTest, EndBattleQueuesTheCommandOnlyOnceTroopsArePlaced) {
  CombatHUD& combat = start();
  combat.getEndBattleButton()->notifyClicked();
  EXPECT_EQ(game->getCommandManager()->getCommandCount(), 0);  // home without a battle instead
  place("Brawler", 3, 18, 16);
  combat.getEndBattleButton()->notifyClicked();
  ASSERT_EQ(game->getCommandManager()->getCommandCount(), 1);
  EXPECT_EQ(game->getCommandManager()->getCommand(0)->getCommandType(),
            LogicEndCombatCommand::kType);
  // Another button of the combat HUD is no end-battle click.
  combat.buttonClicked(combat.getNextMatchButton());
  EXPECT_EQ(game->getCommandManager()->getCommandCount(), 1);
}

TEST_F(CombatHudTest, AComputerVillageHasNoTimerTexts) {
  CombatHUD& combat = start({{"Brawler", 5}}, test::smallVillage(), true);
  runSeconds(0.5f);
  EXPECT_FALSE(game->isInAttackPreparationMode());
  EXPECT_FALSE(combat.getTimeText()->isVisible());
  EXPECT_FALSE(combat.getTimeTitleText()->isVisible());
  EXPECT_FALSE(combat.getNextMatchButton()->isVisible());
  EXPECT_TRUE(combat.getEndBattleButton()->isVisible());
}

}  // namespace
}  // namespace ostrel

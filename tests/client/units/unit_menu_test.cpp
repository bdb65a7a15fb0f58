// The troop window over the project's data set and built art, with a simulation that runs the
// commands it queues: the page stack, the training page (title, hold-repeat, queue slots, the
// finish button), the troop information page and the laboratory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/gui/data_icon.h"
#include "client/gui/progress_bar.h"
#include "client/units/train_item.h"
#include "client/units/train_screen.h"
#include "client/units/train_slot.h"
#include "client/units/unit_helpers.h"
#include "client/units/unit_info_screen.h"
#include "client/units/upgrade_screen.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/platform/host_platform.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/level/logic_game_rules.h"
#include "tests/client/units/units_test_support.h"

namespace ostrel::test {
namespace {

std::string textOf(const TextField* field) { return field != nullptr ? field->getText().c_str() : "<none>"; }

TrainScreen* trainScreenOf(UnitMenu* menu) {
  return dynamic_cast<TrainScreen*>(menu->getScreenOfType(UnitMenu::kScreenTrain));
}

TrainItem* itemOf(TrainScreen* screen, const char* troop) {
  for (TrainItem* item : screen->getTrainItems()) {
    if (item->getCharacter() == characterNamed(troop)) return item;
  }
  return nullptr;
}

UpgradeItem* itemOf(UpgradeScreen* screen, const char* troop) {
  for (UpgradeItem* item : screen->getItems()) {
    if (item->getCharacter() == characterNamed(troop)) return item;
  }
  return nullptr;
}

TEST_F(UnitsTest, TheTitleCountsTheQueueAndTheInfoPageIsPushedOverTheGridAndPoppedOnTheNextUpdate) {
  loadHome(troopVillage(0));
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainScreen* train = trainScreenOf(menu);
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(menu->getCurrentScreen(), train);
  EXPECT_EQ(textOf(menu->getTitleText()), "Train 0/20");
  TrainItem* brawler = itemOf(train, "Brawler");
  ASSERT_NE(brawler, nullptr);
  for (int i = 0; i < 3; ++i) brawler->notifyClicked();
  run(1);
  EXPECT_EQ(textOf(menu->getTitleText()), "Train 3/20");

  // The info button pushes the information page; the grid is only taken off the display.
  ASSERT_NE(brawler->getInfoButton(), nullptr);
  brawler->getInfoButton()->notifyClicked();
  ASSERT_EQ(menu->getStackSize(), 2);
  auto* info = dynamic_cast<UnitInfoScreen*>(menu->getCurrentScreen());
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isInfoOnly());
  EXPECT_EQ(info->getParent(), menu);
  EXPECT_EQ(train->getParent(), nullptr);
  EXPECT_EQ(menu->getScreenOfType(UnitMenu::kScreenTrain), train);
  EXPECT_EQ(textOf(menu->getTitleText()), "TID_BRAWLER level 1");
  EXPECT_FALSE(info->getUpgradeButton()->isVisible());
  // A second info request while the page is open changes nothing.
  menu->openUnitInfo(characterNamed("Brawler"), false);
  EXPECT_EQ(menu->getStackSize(), 2);

  // Back: the page and its button live through the click; the pop runs at the next update.
  info->getBackButton()->setState(CustomButton::kDown);
  info->getBackButton()->notifyClicked();
  EXPECT_TRUE(menu->isPopRequested());
  EXPECT_EQ(menu->getCurrentScreen(), info);
  run(1);
  EXPECT_EQ(menu->getStackSize(), 1);
  EXPECT_EQ(menu->getCurrentScreen(), train);
  EXPECT_EQ(menu->getScreenOfType(UnitMenu::kScreenInfo), nullptr);
  EXPECT_EQ(train->getParent(), menu);
  EXPECT_EQ(itemOf(train, "Brawler"), brawler);
  EXPECT_EQ(brawler->getState(), CustomButton::kIdle);
  EXPECT_EQ(textOf(menu->getTitleText()), "Train 3/20");
  EXPECT_EQ(textOf(brawler->getCountText()), "3x");

  // A units-changed notification with the grid on top does nothing; the next info request
  // builds a new page for its own troop.
  menu->closeUnitInfoScreen();
  EXPECT_EQ(menu->getStackSize(), 1);
  menu->openUnitInfo(characterNamed("Slinger"), true);
  auto* second = dynamic_cast<UnitInfoScreen*>(menu->getCurrentScreen());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getCharacter(), characterNamed("Slinger"));
  menu->closeUnitInfoScreen();
  EXPECT_EQ(menu->getCurrentScreen(), train);

  // The close button closes the window with its animation; the host deletes it afterwards.
  menu->getCloseButton()->notifyClicked();
  EXPECT_TRUE(menu->isClosing());
  for (int i = 0; i < 10; ++i) host->update(0.05f);
  EXPECT_TRUE(host->popups.getPopups().empty());
}

TEST_F(UnitsTest, WhileAMissionIsOpenTheTitleCountsOwnedAndQueuedUnitsAgainstTheTutorialLimit) {
  loadHome(troopVillage(0), /*missionOpen=*/true);
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainItem* brawler = itemOf(trainScreenOf(menu), "Brawler");
  brawler->notifyClicked();
  brawler->notifyClicked();
  run(1);
  LogicUnitProductionComponent* production = buildingNamed("Barracks")->getUnitProductionComponent();
  EXPECT_GE(production->getQueuedAndOwnedUnitCount(), 2);
  EXPECT_EQ(textOf(menu->getTitleText()),
            "Train " + std::to_string(production->getQueuedAndOwnedUnitCount()) + "/20");
}

TEST(TrainItemRepeat, UnitsPerClickGrowWithTheRepeatsOfAHoldUpToTen) {
  const std::pair<int32_t, int32_t> table[] = {{0, 1}, {1, 1}, {5, 1}, {6, 2},   {8, 2},
                                               {9, 3}, {11, 3}, {29, 9}, {30, 10}, {500, 10}};
  for (const auto& [repeat, units] : table) {
    EXPECT_EQ(TrainItem::unitsForRepeat(repeat), units) << "repeat " << repeat;
  }
}

TEST_F(UnitsTest, HoldingATrainItemRepeatsWithMoreUnitsPerRepeatAndItsReleaseAddsNone) {
  loadHome(troopVillage(1));
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainItem* brawler = itemOf(trainScreenOf(menu), "Brawler");
  render();
  Stage* stage = Stage::getInstance();
  const auto [x, y] = centreOf(brawler->getTrainButton());
  Touch touch = touchAt(1, x, y);
  stage->touchBegan(touch);
  // 3.5 s held, in frames of 0.1 s with the simulation running alongside.
  for (int i = 0; i < 35; ++i) run(6, 0.1f);
  touch.state = Touch::kEnded;
  stage->touchEnded(touch);
  run(1);
  ASSERT_GE(log.commands.size(), 25u);
  for (size_t i = 0; i < log.commands.size(); ++i) {
    EXPECT_EQ(log.commands[i].type, LogicTrainUnitCommand::kType);
    EXPECT_EQ(countOf(log.commands[i]), TrainItem::unitsForRepeat(static_cast<int32_t>(i) + 1))
        << "repeat " << i + 1;
  }
  // The queue took what the barracks holds (25).
  EXPECT_EQ(buildingNamed("Barracks")->getUnitProductionComponent()->getTotalCount(), 25);
  EXPECT_TRUE(units::isGrey(brawler->getTrainButton()));
  EXPECT_EQ(sounds.plays.size(), log.commands.size());

  // A quick tap on another unlocked item trains one; a locked one warns and sends nothing.
  const size_t before = log.commands.size();
  TrainItem* raider = itemOf(trainScreenOf(menu), "Raider");
  ASSERT_TRUE(raider->isLocked());
  raider->notifyClicked();
  EXPECT_EQ(log.commands.size(), before);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "warning Barracks 3");
}

TEST_F(UnitsTest, ATapThatMeetsALongFrameTrainsOneAndOnlyARealHoldRepeats) {
  // The platform's own clock, as the running game reads it.
  HostPlatform realClock;
  const ScopedPlatform installed(&realClock);
  loadHome(troopVillage(1));
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainItem* brawler = itemOf(trainScreenOf(menu), "Brawler");
  render();
  Stage* stage = Stage::getInstance();
  const auto [x, y] = centreOf(brawler->getTrainButton());
  auto production = [&] { return buildingNamed("Barracks")->getUnitProductionComponent(); };

  // A quick tap on a loaded machine: the frames that run between its press and its release
  // report long times (dt), but the finger was not held that long. Each tap trains one.
  const std::vector<float> frames[] = {{1.5f}, {1.5f, 0.5f}, {0.7f, 0.1f, 0.1f}, {1.9f, 1.9f}};
  int32_t id = 1;
  for (const std::vector<float>& dts : frames) {
    const size_t before = log.commands.size();
    Touch touch = touchAt(id++, x, y);
    stage->touchBegan(touch);
    for (float dt : dts) host->update(dt);
    touch.state = Touch::kEnded;
    stage->touchEnded(touch);
    run(1);
    EXPECT_EQ(log.commands.size(), before + 1) << dts.size() << " frames, the first " << dts[0];
  }
  EXPECT_EQ(production()->getTotalCount(), 4);

  // Held by the clock, in short frames: the first repeat comes no sooner than 0.6 s after the
  // press, and the next ones follow while the finger stays (however coarse a busy machine makes
  // the sleeps between frames: the frames go on until two repeats or a generous deadline).
  const size_t before = log.commands.size();
  Touch held = touchAt(id, x, y);
  const auto pressed = std::chrono::steady_clock::now();
  stage->touchBegan(held);
  std::chrono::steady_clock::duration firstRepeat{};
  while (log.commands.size() < before + 2 &&
         std::chrono::steady_clock::now() - pressed < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host->update(0.02f);
    if (log.commands.size() == before + 1 && firstRepeat == decltype(firstRepeat){})
      firstRepeat = std::chrono::steady_clock::now() - pressed;
  }
  held.state = Touch::kEnded;
  stage->touchEnded(held);
  run(1);
  EXPECT_GE(firstRepeat, std::chrono::milliseconds(600));
  EXPECT_GE(log.commands.size(), before + 2);
  EXPECT_GT(production()->getTotalCount(), 5);
}

TEST_F(UnitsTest, QueueSlotsRebuildWhenTheQueueShiftsAndKeepAHeldMinusButtonUntilItsTouchEnds) {
  loadHome(troopVillage(1));
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainScreen* train = trainScreenOf(menu);
  itemOf(train, "Brawler")->notifyClicked();
  itemOf(train, "Slinger")->notifyClicked();
  itemOf(train, "Slinger")->notifyClicked();
  run(1);
  const auto& slots = train->getTrainSlots();
  ASSERT_EQ(slots.size(), 5u);
  EXPECT_EQ(slots[0]->getCharacter(), characterNamed("Brawler"));
  EXPECT_EQ(slots[1]->getCharacter(), characterNamed("Slinger"));
  EXPECT_EQ(textOf(slots[1]->getCountText()), "2x");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(slots[static_cast<size_t>(k)]->isVisible(), k < 2) << k;
  // Only the head shows its bar and time; the slots run right to left.
  EXPECT_TRUE(slots[0]->getProgressBar()->getBarClip()->isVisible());
  EXPECT_FALSE(slots[1]->getProgressBar()->getBarClip()->isVisible());
  EXPECT_NE(textOf(slots[0]->getTimeText()), "");
  EXPECT_LT(slots[1]->getX(), slots[0]->getX());
  EXPECT_TRUE(train->getArrow()->isVisible());

  // Cancelling the head's only unit shifts the queue: slot 0 rebuilds for the slinger.
  const int32_t rebuilds = slots[0]->getRebuildCount();
  slots[0]->getMinusButton()->notifyClicked();
  run(1);
  ASSERT_EQ(log.commands.back().type, LogicCancelUnitProductionCommand::kType);
  EXPECT_EQ(countOf(log.commands.back()), 1);
  EXPECT_EQ(slots[0]->getCharacter(), characterNamed("Slinger"));
  EXPECT_EQ(slots[0]->getRebuildCount(), rebuilds + 1);
  EXPECT_FALSE(slots[1]->isVisible());

  // A finger holds the minus button until the slinger slot leaves the queue under it.
  render();
  Stage* stage = Stage::getInstance();
  VanticButton* held = slots[0]->getMinusButton();
  const auto [x, y] = centreOf(held);
  Touch touch = touchAt(2, x, y);
  stage->touchBegan(touch);
  ASSERT_FALSE(held->getActiveTouches().empty());
  const size_t before = log.commands.size();
  for (int i = 0; i < 20; ++i) run(6, 0.1f);
  // Two cancels of one unit each; then the slot is empty under the finger, and stays built.
  EXPECT_EQ(log.commands.size(), before + 2);
  EXPECT_EQ(buildingNamed("Barracks")->getUnitProductionComponent()->getSlotCount(), 0);
  EXPECT_TRUE(slots[0]->isRebuildPending());
  EXPECT_EQ(slots[0]->getMinusButton(), held);
  moveTouchTo(touch, x + 1.0f, y);
  stage->touchMoved(touch);
  touch.state = Touch::kEnded;
  stage->touchEnded(touch);
  run(1);
  EXPECT_FALSE(slots[0]->isRebuildPending());
  EXPECT_FALSE(slots[0]->isVisible());
  EXPECT_EQ(slots[0]->getMinusButton(), nullptr);
  EXPECT_EQ(log.commands.size(), before + 2);
  EXPECT_FALSE(train->getArrow()->isVisible());
  EXPECT_FALSE(train->getFinishButton()->isVisible());
}

TEST(TrainSlotProgress, TheHeadBarFillsWithoutDividingByAZeroTrainingTime) {
  EXPECT_FLOAT_EQ(TrainSlot::headProgress(20000, 20), 0.0f);
  EXPECT_FLOAT_EQ(TrainSlot::headProgress(5000, 20), 0.75f);
  EXPECT_FLOAT_EQ(TrainSlot::headProgress(0, 20), 1.0f);
  EXPECT_FLOAT_EQ(TrainSlot::headProgress(500, 0), 1.0f);
  EXPECT_FLOAT_EQ(TrainSlot::headProgress(90000, 20), 0.0f);
}

TEST_F(UnitsTest, TheFinishButtonGreysAtMostFiveTimesASecondAndFinishesOnlyWhatTheCampsCanHouse) {
  loadHome(troopVillage(1));
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  TrainScreen* train = trainScreenOf(menu);
  EXPECT_FALSE(train->getFinishButton()->isVisible());
  EXPECT_FALSE(train->getTotalTimeText()->isVisible());
  // 25 brawlers queued; the army camp houses 20.
  for (int i = 0; i < 25; ++i) itemOf(train, "Brawler")->notifyClicked();
  run(1);
  const int32_t checksBefore = train->getCampCheckCount();
  for (int i = 0; i < 60; ++i) run(1, 1.0f / 60.0f);
  const int32_t checks = train->getCampCheckCount() - checksBefore;
  EXPECT_GE(checks, 4);
  EXPECT_LE(checks, 6);
  EXPECT_TRUE(units::isGrey(train->getFinishButton()));
  LogicUnitProductionComponent* production = buildingNamed("Barracks")->getUnitProductionComponent();
  const int32_t price = LogicGameRules::getSpeedUpCost(production->getTotalRemainingSeconds());
  EXPECT_EQ(textOf(train->getFinishButton()->getTextClip()->getTextFieldByName("Text")),
            std::to_string(price));
  train->getFinishButton()->notifyClicked();
  EXPECT_EQ(log.messages.back(), "warning TID_NOT_ENOUGH_HOUSING_SPACE");
  for (const auto& c : log.commands) EXPECT_NE(c.type, LogicSpeedUpTrainingCommand::kType);

  // Ten fewer: the grey goes within 0.2 s and the queue finishes for diamonds.
  for (int i = 0; i < 10; ++i) train->getTrainSlots()[0]->getMinusButton()->notifyClicked();
  run(1);
  for (int i = 0; i < 12; ++i) run(1, 1.0f / 60.0f);
  EXPECT_FALSE(units::isGrey(train->getFinishButton()));
  const int32_t diamonds = avatar()->getDiamonds();
  const int32_t cost = LogicGameRules::getSpeedUpCost(production->getTotalRemainingSeconds());
  train->getFinishButton()->notifyClicked();
  EXPECT_EQ(log.commands.back().type, LogicSpeedUpTrainingCommand::kType);
  run(1);
  EXPECT_EQ(production->getTotalCount(), 0);
  EXPECT_EQ(avatar()->getDiamonds(), diamonds - cost);
}

TEST(UnitInfoBars, BarsShowTheLevelTheGainAndAHealerAsPositiveHealing) {
  struct Case {
    int32_t stat, current, next, top;
    bool infoOnly;
    const char* label;
    const char* number;
    int32_t green, extra;  // frames of 20-frame strips
  };
  const Case cases[] = {
      // Info mode: one number, the scale is the last level, the gain strip stays at 0.
      {UnitInfoScreen::kStatHitpoints, 100, 0, 400, true, "TID_HITPOINTS", "100", 4, 0},
      // Upgrade mode: current plus the gain; scale min(10 x next, top).
      {UnitInfoScreen::kStatDamage, 8, 11, 14, false, "TID_DPS", "8+3", 10, 14},
      {UnitInfoScreen::kStatHitpoints, 10, 11, 500, false, "TID_HITPOINTS", "10+1", 1, 1},
      // The same value at the next level: no plus sign.
      {UnitInfoScreen::kStatTrainingCost, 25, 25, 60, false, "TID_TRAIN_COST", "25", 7, 7},
      // A healer: negative damage at the last level reads as healing, in positive numbers.
      {UnitInfoScreen::kStatDamage, -10, -12, -20, false, "TID_HEAL", "10+2", 9, 11},
      {UnitInfoScreen::kStatDamage, -10, 0, -20, true, "TID_HEAL", "10", 9, 0},
      // A last level of 0: no division, the strips stay at their first frame.
      {UnitInfoScreen::kStatHitpoints, 0, 0, 0, true, "TID_HITPOINTS", "0", 0, 0},
  };
  for (const Case& c : cases) {
    const UnitInfoScreen::BarValues v =
        UnitInfoScreen::barValues(c.stat, c.current, c.next, c.top, c.infoOnly);
    SCOPED_TRACE(c.number);
    EXPECT_STREQ(v.labelId, c.label);
    EXPECT_EQ(std::string(UnitInfoScreen::barNumber(v).c_str()), c.number);
    EXPECT_EQ(UnitInfoScreen::barFrame(v.current, v.scale, 20), c.green);
    EXPECT_EQ(UnitInfoScreen::barFrame(v.next, v.scale, 20), c.extra);
  }
}

TEST_F(UnitsTest, TheInformationPageStacksItsBarsAndFactsAndShowsTheResearchCostInUpgradeMode) {
  loadHome(troopVillage(1), false, {{"Brawler", 1}}, 100);
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  itemOf(trainScreenOf(menu), "Brawler")->getInfoButton()->notifyClicked();
  auto* info = dynamic_cast<UnitInfoScreen*>(menu->getCurrentScreen());
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->getBarCount(), 3);
  MovieClip* damage = info->getBar(UnitInfoScreen::kStatDamage);
  MovieClip* hitpoints = info->getBar(UnitInfoScreen::kStatHitpoints);
  MovieClip* cost = info->getBar(UnitInfoScreen::kStatTrainingCost);
  ASSERT_TRUE(damage && hitpoints && cost);
  // Damage first, then hitpoints, then the training cost, 8 units apart.
  EXPECT_FLOAT_EQ(hitpoints->getY() - damage->getY(), damage->getHeight() + 8.0f);
  EXPECT_FLOAT_EQ(cost->getY() - hitpoints->getY(), damage->getHeight() + 8.0f);
  EXPECT_EQ(textOf(menu->getTitleText()), "TID_BRAWLER level 2");
  EXPECT_EQ(textOf(damage->getTextFieldByName("text")), "DPS 11");
  EXPECT_EQ(textOf(hitpoints->getTextFieldByName("text")), "HP 54");
  EXPECT_EQ(textOf(cost->getTextFieldByName("text")), "Cost TID_ELIXIR 40");
  // Info mode: the scale is the last level (14 damage): frame trunc(11 / 14 x 100).
  EXPECT_EQ(damage->getMovieClipByName("green_bar")->getCurrentFrame(), 78);
  EXPECT_EQ(damage->getMovieClipByName("extra_bar")->getCurrentFrame(), 0);
  ASSERT_EQ(info->getFacts().size(), 5u);
  EXPECT_FLOAT_EQ(info->getFacts()[0]->getY(), 8.0f);
  EXPECT_EQ(textOf(info->getFacts()[0]->getTextFieldByName("info_value")), "TID_PREFERRED_TARGET_ANY");
  EXPECT_EQ(textOf(info->getFacts()[3]->getTextFieldByName("info_value")), "1");
  ASSERT_NE(info->getBigPicture()->getIconClip(), nullptr);
  // The cost of the research is red while the player cannot pay it (also in info mode).
  run(1);
  EXPECT_EQ(info->getUpgradeCostText()->getColorTransform().mulGreen, 0);
}

TEST_F(UnitsTest, LaboratoryItemsAreLockedTooLowResearchableOrAtTheirLastLevel) {
  loadHome(troopVillage(2, 0), false, {{"Brawler", 1}, {"Raider", 1}});
  UnitMenu* menu = open("Laboratory", UnitMenu::kScreenUpgrade);
  auto* lab = dynamic_cast<UpgradeScreen*>(menu->getCurrentScreen());
  ASSERT_NE(lab, nullptr);
  EXPECT_EQ(textOf(menu->getTitleText()), "TID_POPUP_UPGRADE_TROOP_TITLE");
  const std::pair<const char*, UpgradeItem::Look> looks[] = {
      {"Brawler", UpgradeItem::Look::kLaboratoryTooLow},
      {"Slinger", UpgradeItem::Look::kResearchable},
      {"Raider", UpgradeItem::Look::kMaxed},
      {"Golem", UpgradeItem::Look::kLocked},
  };
  for (const auto& [troop, look] : looks) {
    ASSERT_NE(itemOf(lab, troop), nullptr) << troop;
    EXPECT_EQ(itemOf(lab, troop)->getLook(), look) << troop;
  }
  // The laboratory level is shown counted from 1; the research leads to level + 2.
  UpgradeItem* brawler = itemOf(lab, "Brawler");
  EXPECT_EQ(brawler->getRequiredLaboratoryLevel(), 1);
  EXPECT_EQ(brawler->getCostText(), nullptr);
  EXPECT_FALSE(itemOf(lab, "Golem")->isInteractive());
  EXPECT_FALSE(lab->getFinishButton()->isVisible());
  EXPECT_FALSE(lab->getTotalTimeText()->isVisible());
  EXPECT_FALSE(lab->getResearchIcon()->isVisible());
  run(1);
  for (UpgradeItem* item : lab->getItems()) EXPECT_FALSE(units::isGrey(item));

  // Taps: the last level's and the laboratory level's warnings; a locked tile sends nothing.
  itemOf(lab, "Raider")->notifyClicked();
  brawler->notifyClicked();
  itemOf(lab, "Golem")->notifyClicked();
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], "warning TID_TROOP_ALREADY_AT_MAX_LEVEL");
  EXPECT_EQ(log.messages[1], "warning Laboratory 2");
  EXPECT_TRUE(log.commands.empty());
  EXPECT_EQ(menu->getStackSize(), 1);
}

TEST_F(UnitsTest, AResearchStartsFromTheInformationPageGreysTheOthersAndFinishesForDiamonds) {
  loadHome(troopVillage(2, 1), false, {{"Slinger", 1}, {"Brawler", 1}});
  // The research's price (the data set's, read from the row of the slinger's level) and more.
  const int32_t price = characterNamed("Slinger")->getUpgradeCost(1);
  ASSERT_GT(price, 0);
  const int32_t plenty = price + 70000;
  avatar()->setResourceCap(LogicDataTables::getElixirData(), plenty);
  avatar()->setResourceCount(LogicDataTables::getElixirData(), plenty);
  UnitMenu* menu = open("Laboratory", UnitMenu::kScreenUpgrade);
  auto* lab = dynamic_cast<UpgradeScreen*>(menu->getCurrentScreen());
  ASSERT_NE(lab, nullptr);
  UpgradeItem* slinger = itemOf(lab, "Slinger");
  ASSERT_EQ(slinger->getLook(), UpgradeItem::Look::kResearchable);
  EXPECT_EQ(slinger->getCost(), price);
  EXPECT_EQ(textOf(slinger->getCostText()), std::to_string(price));

  // The cost turns red when the elixir runs short, and back.
  run(1);
  EXPECT_EQ(slinger->getCostText()->getColorTransform().mulGreen, 255);
  avatar()->setResourceCount(LogicDataTables::getElixirData(), 10);
  run(1);
  EXPECT_EQ(slinger->getCostText()->getColorTransform().mulGreen, 0);
  EXPECT_EQ(slinger->getCostText()->getColorTransform().mulBlue, 0);
  avatar()->setResourceCount(LogicDataTables::getElixirData(), plenty);
  run(1);
  EXPECT_EQ(slinger->getCostText()->getColorTransform().mulBlue, 255);

  // A researchable tile opens the information page in upgrade mode; its button researches
  // in the selected laboratory.
  slinger->notifyClicked();
  auto* info = dynamic_cast<UnitInfoScreen*>(menu->getCurrentScreen());
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->isInfoOnly());
  EXPECT_TRUE(info->getUpgradeButton()->isVisible());
  EXPECT_EQ(textOf(menu->getTitleText()), "Research 3");
  EXPECT_EQ(textOf(info->getBar(UnitInfoScreen::kStatDamage)->getTextFieldByName("text")),
            "DPS 9+3");
  info->getUpgradeButton()->notifyClicked();  // nothing selected: nothing sent
  EXPECT_TRUE(log.commands.empty());
  LogicBuilding* laboratory = buildingNamed("Laboratory");
  log.selectedObjectId = laboratory->getGlobalID();
  info->getUpgradeButton()->notifyClicked();
  ASSERT_EQ(commandTypes(), std::vector<int32_t>{LogicUpgradeUnitCommand::kType});
  run(1);
  LogicUnitUpgradeComponent* research = laboratory->getUnitUpgradeComponent();
  EXPECT_EQ(research->getCurrentlyUpgradedUnit(), characterNamed("Slinger"));
  EXPECT_EQ(avatar()->getResourceCount(LogicDataTables::getElixirData()), plenty - price);
  // The game listener's units-changed notification returns to the laboratory page.
  menu->closeUnitInfoScreen();
  EXPECT_EQ(menu->getCurrentScreen(), lab);
  run(1);
  EXPECT_TRUE(lab->getFinishButton()->isVisible());
  EXPECT_TRUE(lab->getTotalTimeText()->isVisible());
  EXPECT_EQ(lab->getResearchIcon()->getData(), characterNamed("Slinger"));
  EXPECT_FALSE(units::isGrey(slinger));
  EXPECT_TRUE(units::isGrey(itemOf(lab, "Brawler")));
  EXPECT_TRUE(units::isGrey(itemOf(lab, "Raider")));
  const int32_t cost = LogicGameRules::getSpeedUpCost(research->getRemainingSeconds());
  EXPECT_EQ(textOf(lab->getFinishButton()->getTextClip()->getTextFieldByName("Text")),
            std::to_string(cost));
  slinger->notifyClicked();
  EXPECT_EQ(log.messages.back(), "warning TID_TROOP_UPGRADE_ALREADY_ONGOING");
  EXPECT_EQ(menu->getStackSize(), 1);

  // Finishing for diamonds completes it; the tile follows on the next frame.
  avatar()->setDiamonds(cost + 100);
  const int32_t diamonds = avatar()->getDiamonds();
  lab->getFinishButton()->notifyClicked();
  run(1);
  EXPECT_EQ(commandTypes().back(), LogicSpeedUpUpgradeUnitCommand::kType);
  EXPECT_EQ(research->getCurrentlyUpgradedUnit(), nullptr);
  EXPECT_EQ(avatar()->getUnitUpgradeLevel(characterNamed("Slinger")), 2);
  EXPECT_EQ(avatar()->getDiamonds(), diamonds - cost);
  run(1);
  EXPECT_EQ(slinger->getShownLevel(), 2);
  EXPECT_EQ(slinger->getLook(), UpgradeItem::Look::kMaxed);
  EXPECT_FALSE(lab->getFinishButton()->isVisible());
  for (UpgradeItem* item : lab->getItems()) EXPECT_FALSE(units::isGrey(item));
}

}  // namespace
}  // namespace ostrel::test

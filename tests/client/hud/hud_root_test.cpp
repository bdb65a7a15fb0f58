// The HUD root over the project's built art and data set: its layers in the root layer, its
// buttons found by instance name (and a missing name reported with nothing kept), a second
// entry that builds nothing again, the visibility of its buttons and panels in each level state
// as a dump of the display tree, the fade of the defended village, the shield and builder texts,
// the combat HUD made in attack state and dropped outside it, and a teardown that deletes
// nothing a layer still holds (run under AddressSanitizer by the integrator).
#include <gtest/gtest.h>

#include <string>

#include "client/gui/time_text.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/screen_darkening.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/level/logic_worker_manager.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using test::HudArtTest;

// Which of the HUD's state-dependent elements show, in the order of the visibility table.
std::string dump(const HUD& hud) {
  const struct {
    const char* name;
    const DisplayObject* object;
  } elements[] = {
      {"shop", hud.getShopButton()},
      {"battle_log", hud.getBattleLogButton()},
      {"home", hud.getHomeButton()},
      {"fight", hud.getFightButton()},
      {"friends", hud.getFriendsButton()},
      {"leaderboards", hud.getLeaderboardsButton()},
      {"settings", hud.getSettingsButton()},
      {"top_left", hud.getTopLeftClip()},
      {"visit", hud.getVisitClip()},
      {"top", hud.getTopClip()},
      {"top_right", hud.getTopRightClip()},
      {"player_name", hud.getPlayerNameClip()},
      {"combat", hud.getCombatHUD()},
  };
  std::string out;
  for (const auto& e : elements) {
    if (!out.empty()) out += ' ';
    out += e.name;
    out += e.object == nullptr ? "=none" : e.object->isVisible() ? "=1" : "=0";
  }
  return out;
}

TEST_F(HudArtTest, BuildsItsLayersAndPlacesEveryButtonByInstanceName) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  ASSERT_EQ(root->getChildCount(), HUD::kLayerCount);
  for (int32_t i = 0; i < HUD::kLayerCount; ++i) {
    EXPECT_EQ(root->getChildAt(i), hud.getLayer(i)) << i;
    EXPECT_TRUE(hud.getLayer(i)->isInteractive()) << i;
  }
  EXPECT_EQ(hud.getLayer(-1), nullptr);
  EXPECT_EQ(hud.getLayer(HUD::kLayerCount), nullptr);
  EXPECT_EQ(hud.getAnchorClip(4), nullptr);
  for (int32_t slot : {0, 1, 2, 3, 5}) EXPECT_NE(hud.getAnchorClip(slot), nullptr) << slot;

  // Seven buttons by name, each on the screen-edge clip that held its face, plus the shield and
  // builder buttons on their holders.
  EXPECT_EQ(hud.getButtons().size(), 7u);
  const struct {
    HUDButton* button;
    int32_t type;
    int32_t slot;
  } placed[] = {
      {hud.getBattleLogButton(), HUDButton::kBattleLog, 3},
      {hud.getShopButton(), HUDButton::kShop, 5},
      {hud.getLeaderboardsButton(), HUDButton::kLeaderboards, 5},
      {hud.getSettingsButton(), HUDButton::kSettings, 5},
      {hud.getHomeButton(), HUDButton::kHome, 3},
      {hud.getFightButton(), HUDButton::kFight, 3},
      {hud.getFriendsButton(), HUDButton::kFriends, 5},
  };
  for (const auto& p : placed) {
    ASSERT_NE(p.button, nullptr);
    EXPECT_EQ(p.button->getType(), p.type);
    EXPECT_EQ(p.button->getParent(), hud.getAnchorClip(p.slot));
    EXPECT_NE(p.button->getFace(), nullptr);
  }
  ASSERT_NE(hud.getShieldButton(), nullptr);
  ASSERT_NE(hud.getWorkerButton(), nullptr);
  EXPECT_EQ(hud.getShieldButton()->getType(), HUDButton::kShield);
  EXPECT_EQ(hud.getWorkerButton()->getType(), HUDButton::kBuilders);
  EXPECT_NE(hud.getShieldText(), nullptr);
  EXPECT_NE(hud.getWorkerText(), nullptr);
  EXPECT_NE(hud.getBattleLogCounterClip(), nullptr);
  EXPECT_EQ(hud.getNameText()->getText(), String("Owner"));

  // A second entry builds nothing again: the same buttons, a new darkening, the layers hung once.
  const HUDButton* shop = hud.getShopButton();
  hud.detachLayers();
  EXPECT_EQ(root->getChildCount(), 0);
  hud.init();
  EXPECT_EQ(hud.getShopButton(), shop);
  EXPECT_EQ(hud.getButtons().size(), 7u);
  ASSERT_EQ(hud.getLayer(HUD::kLayerDarkening)->getChildCount(), 1);
  EXPECT_EQ(hud.getLayer(HUD::kLayerDarkening)->getChildAt(0), hud.getScreenDarkening());
  EXPECT_EQ(root->getChildCount(), HUD::kLayerCount);
}

class HudWarningTest : public HudArtTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    HudArtTest::SetUp();
  }
  void TearDown() override {
    HudArtTest::TearDown();
    ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(HudWarningTest, AButtonWithoutItsInstanceNameIsReportedAndNothingKeepsIt) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  const std::string before = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(hud.addButton("no_such_button", new HUDButton(HUDButton::kShop), true), nullptr);
  const std::string warnings = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_NE(warnings.find("HUD: Nothing was found with instance name: no_such_button"),
            std::string::npos)
      << warnings;
  EXPECT_EQ(hud.getButtons().size(), 7u);
  // The frame update walks every member: a missing one is skipped.
  run(1);
  EXPECT_EQ(hud.addButton("nothing", nullptr, true), nullptr);
}

// The visibility table, for each state with and without an open mission.
TEST_F(HudArtTest, ShowsTheButtonsAndPanelsOfEachState) {
  const struct {
    int32_t state;
    bool missionOpen;
    const char* shown;
  } cases[] = {
      {1, false,
       "shop=1 battle_log=0 home=0 fight=1 friends=1 leaderboards=1 settings=1 top_left=1 "
       "visit=0 top=1 top_right=1 player_name=1 combat=none"},
      // The open mission's tutorial has started (its arrow points at nothing yet): no shop.
      {1, true,
       "shop=0 battle_log=0 home=0 fight=0 friends=0 leaderboards=0 settings=0 top_left=0 "
       "visit=0 top=0 top_right=1 player_name=1 combat=none"},
      {2, false,
       "shop=0 battle_log=0 home=0 fight=0 friends=0 leaderboards=0 settings=0 top_left=0 "
       "visit=1 top=0 top_right=1 player_name=1 combat=1"},
      {2, true,
       "shop=0 battle_log=0 home=0 fight=0 friends=0 leaderboards=0 settings=0 top_left=0 "
       "visit=0 top=0 top_right=1 player_name=1 combat=1"},
      {3, false,
       "shop=1 battle_log=0 home=0 fight=1 friends=1 leaderboards=1 settings=1 top_left=1 "
       "visit=0 top=1 top_right=1 player_name=1 combat=none"},
      {4, false,
       "shop=0 battle_log=0 home=1 fight=0 friends=1 leaderboards=1 settings=1 top_left=0 "
       "visit=1 top=0 top_right=1 player_name=1 combat=none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.missionOpen ? ", mission" : ""));
    hudPtr.reset();
    loadGame(c.state, false, {{"Brawler", 5}}, test::smallVillage(), c.missionOpen);
    ASSERT_EQ(game->getLevel()->hasOpenMission(), c.missionOpen);
    makeHud();
    run(1);
    EXPECT_EQ(dump(*hudPtr), c.shown);
  }
}

TEST_F(HudArtTest, TheBattleLogButtonShowsAtHomeOnceTheLogHasEntriesAndItsCounterFollowsTheNewOnes) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  MovieClip* counter = hud.getBattleLogCounterClip();
  ASSERT_NE(counter, nullptr);
  EXPECT_FALSE(counter->isVisible());  // no new entry when the HUD was built
  context->logEntries = 2;
  run(1);
  EXPECT_TRUE(hud.getBattleLogButton()->isVisible());
  hud.setBattleLogEntryCount(3);
  EXPECT_TRUE(counter->isVisible());
  EXPECT_EQ(counter->getTextFieldByName("entry_number")->getText(), String("3"));
  for (int32_t count : {0, -2}) {
    hud.setBattleLogEntryCount(count);
    EXPECT_FALSE(counter->isVisible()) << count;
  }
}

TEST_F(HudArtTest, InTheDefendedVillageLayersZeroOneAndThreeFadeOutAndStopTakingTouches) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  run(30);
  EXPECT_EQ(hud.getFade(), 1.0f);
  game->getLevel()->setState(LogicGameMode::kStateDefend);
  hud.update(0.1f);
  for (int32_t i : {0, 1, 3}) {
    EXPECT_NEAR(hud.getLayer(i)->getAlpha(), 0.7f, 1.0f / 255.0f) << i;
    EXPECT_FALSE(hud.getLayer(i)->isInteractive()) << i;
  }
  hud.update(0.25f);
  EXPECT_EQ(hud.getFade(), 0.0f);
  for (int32_t i : {0, 1, 3}) EXPECT_EQ(hud.getLayer(i)->getAlpha(), 0.0f) << i;
  for (int32_t i : {2, 4, 5}) {
    EXPECT_EQ(hud.getLayer(i)->getAlpha(), 1.0f) << i;
    EXPECT_TRUE(hud.getLayer(i)->isInteractive()) << i;
  }
  // Back home the HUD fades in over a third of a second and takes touches once fully shown.
  game->getLevel()->setState(LogicGameMode::kStateHome);
  hud.update(0.3f);
  EXPECT_FALSE(hud.getLayer(0)->isInteractive());
  hud.update(0.05f);
  EXPECT_TRUE(hud.getLayer(0)->isInteractive());
}

TEST_F(HudArtTest, ShieldAndBuilderTextsFollowTheHomeAndAreRewrittenOnlyOnChange) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  run(1);
  EXPECT_EQ(hud.getShieldText()->getText(), String("TID_SHIELD_NONE"));
  const LogicWorkerManager* workers = game->getLevel()->getWorkerManager();
  EXPECT_EQ(hud.getWorkerText()->getText(),
            String::format("%i/%i", workers->getFreeWorkers(), workers->getTotalWorkers()));
  // A text changed behind the HUD's back stays while the values stay.
  hud.getWorkerText()->setText(String("kept"));
  hud.getShieldText()->setText(String("kept"));
  run(1);
  EXPECT_EQ(hud.getWorkerText()->getText(), String("kept"));
  EXPECT_EQ(hud.getShieldText()->getText(), String("kept"));
}

TEST_F(HudArtTest, AShieldShowsItsShortDuration) {
  loadGame(LogicGameMode::kStateHome);
  game.reset();
  game = std::make_unique<LogicGameMode>();
  ASSERT_TRUE(game->loadHomeState(test::makeHome(test::smallVillage().c_str(), 3600),
                                  test::clientAvatar("Owner"), 0));
  HUD& hud = makeHud();
  run(1);
  const int32_t seconds = game->getRemainingStateSeconds();
  ASSERT_GE(seconds, 1);
  EXPECT_EQ(hud.getShieldText()->getText(), TimeText::formatDuration(seconds, true));
}

TEST_F(HudArtTest, TheCombatHudLivesOnlyInAttackState) {
  loadGame(LogicGameMode::kStateAttack);
  HUD& hud = makeHud();
  run(1);
  CombatHUD* combat = hud.getCombatHUD();
  ASSERT_NE(combat, nullptr);
  EXPECT_EQ(combat->getParent(), hud.getLayer(HUD::kLayerBase));
  run(1);
  EXPECT_EQ(hud.getCombatHUD(), combat);
  for (int32_t state : {LogicGameMode::kStateHome, LogicGameMode::kStateDefend}) {
    game->getLevel()->setState(state);
    run(1);
    EXPECT_EQ(hud.getCombatHUD(), nullptr) << state;
    game->getLevel()->setState(LogicGameMode::kStateAttack);
    run(1);
    EXPECT_NE(hud.getCombatHUD(), nullptr) << state;
  }
}

TEST_F(HudArtTest, TheOpponentPanelShowsTheLootAndThePointsOfTheFirstFrame) {
  loadGame(LogicGameMode::kStateAttack);
  HUD& hud = makeHud();
  run(1);
  const LogicBattleLog* log = game->getLevel()->getBattleLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(hud.getLootGoldText()->getText(),
            String::format("%i", log->getRemainingLoot(LogicDataTables::getGoldData())));
  EXPECT_TRUE(hud.getScoreClip()->isVisible());
  EXPECT_EQ(hud.getAvailableLootClip()->getAlpha(), 1.0f);

  // Against a computer village the points are 0 and the score is hidden.
  hudPtr.reset();
  loadGame(LogicGameMode::kStateAttack, true);
  HUD& npcHud = makeHud();
  run(1);
  EXPECT_EQ(npcHud.getPointsText()->getText(), String("0"));
  EXPECT_FALSE(npcHud.getScoreClip()->isVisible());
}

// A panel of someone else's in layer 1 (the alliance stream's stand-in) outlives the HUD; every
// part of the HUD goes with it: popups, the combat HUD with its end screen in layer 3, the
// buttons, the darkening, the messages.
TEST_F(HudArtTest, TeardownDeletesEveryPartOnceAndNothingALayerHoldsForOthers) {
  loadGame(LogicGameMode::kStateAttack);
  HUD& hud = makeHud();
  auto panel = std::make_unique<Sprite>();
  hud.getLayer(HUD::kLayerEffects)->addChild(panel.get());
  hud.showMessage(String("hello"), false);
  run(1);
  ASSERT_NE(hud.getCombatHUD(), nullptr);
  // The battle ends at once: the end screen after more than 2 s.
  game->getLevel()->getGameMode()->endAttackState();
  for (int32_t i = 0; i < 5 && hud.getCombatHUD()->getEndScreen() == nullptr; ++i) hud.update(1.0f);
  ASSERT_NE(hud.getCombatHUD()->getEndScreen(), nullptr);
  EXPECT_EQ(hud.getCombatHUD()->getEndScreen()->getParent(), hud.getLayer(HUD::kLayerPopups));
  hudPtr.reset();
  EXPECT_EQ(panel->getParent(), nullptr);
  EXPECT_EQ(root->getChildCount(), 0);
}

TEST_F(HudArtTest, TheSingletonIsMadeOnceAndDestroyedSafely) {
  HUD::destroyInstance();  // none: nothing happens
  HUD* first = HUD::createInstance();
  EXPECT_EQ(HUD::createInstance(), first);
  EXPECT_EQ(HUD::getInstance(), first);
  HUD::destroyInstance();
  EXPECT_EQ(HUD::getInstance(), nullptr);
}

}  // namespace
}  // namespace ostrel

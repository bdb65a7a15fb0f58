// The HUD buttons' actions, the single-player map with its hotspots, and the castle repair
// screen, over the built "sc/ui.sc" and the data set, with the recording action environment:
// the attack button's refusal order, one request per double tap, going home once, the shop
// categories, the map's selection by depth, its star text and the hotspot's attack request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/hud/hud_button.h"
#include "client/hud/map_hotspot.h"
#include "client/hud/map_screen.h"
#include "client/popups/castle_repair_screen.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/touch.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/popups/action_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel::test {
namespace {

const LogicNpcData* npcNamed(const char* name) {
  return static_cast<const LogicNpcData*>(
      LogicDataTables::getTable(LogicDataType::kNpc)->getDataByName(String(name), nullptr));
}

// Splits the value into four bytes, most significant first, to match a message body that carries
// one integer. For example, 258 (0x102) gives {0, 0, 1, 2}.
std::vector<uint8_t> bigEndian(int32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Adds a recording action environment and a separately owned client avatar to the art fixture.
// Every test reads the HUD actions' output only through the environment's recorders: lines,
// events, message and command logs, popups and the transition.
class HudActionsTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    // A skipped base setup ends here, so the stage size is set only when the base fixture went on.
    // TheFightButtonOpensTheMap expects the map's width to equal this 1136.
    if (IsSkipped()) return;
    clips->setStageSize(1136, 640);
  }
  void TearDown() override {
    // Open popups are dropped first. The avatar then runs its own destruct() before the pointer
    // frees it, and only after that does the base teardown run.
    env.host.popups.clear();
    if (player != nullptr) player->destruct();
    player.reset();
    HudArtTest::TearDown();
  }

  // A home game and a player of this town-hall index, troops and shield seconds.
  void home(int32_t townHall, int32_t troops, int32_t shieldSeconds, bool missionOpen = false) {
    // The loaded game's avatar is replaced by a fresh one. The HUD reads the new one because
    // `view.avatar` is pointed at it. Troops are set only when positive, so 0 leaves the unit
    // count untouched.
    loadGame(LogicGameMode::kStateHome, false, {}, smallVillage(), missionOpen);
    player.reset(clientAvatar("Player"));
    player->setTownHallLevel(townHall);
    if (troops > 0) player->setUnitCount(characterNamed("Brawler"), troops);
    view.avatar = player.get();
    // The shield is modelled as the home state's remaining seconds: 0 means no shield, 1 is the
    // smallest shield.
    game->setRemainingStateSeconds(shieldSeconds);
  }

  // Keeps every sent message type in sending order, so a duplicate send shows up as a second entry
  // rather than being hidden.
  std::vector<int32_t> sentTypes() const {
    std::vector<int32_t> types;
    for (const auto& e : env.messageLog.entries) types.push_back(e.type);
    return types;
  }

  RecordingActionEnv env;
  std::unique_ptr<LogicClientAvatar> player;
};

// Each case drops one refusal reason from the case before it, which pins the order of the checks.
// The first case has all the reasons (newbie level, mission open, no troops, a shield) yet shows
// only the newbie line. The fourth case asks about the one-second shield and sends nothing until
// the question is answered.
TEST_F(HudActionsTest, AttackRefusalsComeInOrder) {
  const int32_t newbie = LogicDataTables::getGlobals()->getNewbieProtectionLevel();
  struct Case {
    const char* name;
    int32_t townHall;
    bool mission;
    int32_t troops;
    int32_t shield;
    std::string line;   // the HUD line, or ""
    std::string event;  // the tracking event, or ""
    bool question;      // the shield-removal question opened
    bool request;       // AttackMatchedHomeMessage sent
  };
  const Case cases[] = {
      {"every reason: the newbie lock first", newbie, true, 0, 10, "warn TID_ATTACK_LOCKED",
       "Game.Battle.Attack.newbie_locked", false, false},
      {"past the lock, in the tutorial", newbie + 1, true, 0, 10, "warn TID_LOCKED_IN_TUTORIAL",
       "Game.Battle.Attack.tutorial_locked", false, false},
      {"no own troops", newbie + 1, false, 0, 10, "warn TID_NO_TROOPS",
       "Game.Battle.Attack.no_troops", false, false},
      {"a shield of one second asks", newbie + 1, false, 5, 1, "", "", true, false},
      {"no shield: matchmaking", newbie + 1, false, 5, 0, "", "Game.Battle.Attack.mm_pressed",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reloads the game and clears every recorder and the transition, so nothing a case
    // leaves behind can satisfy the next case's expectations.
    home(c.townHall, c.troops, c.shield, c.mission);
    env.lines.clear();
    env.events.clear();
    env.messageLog.entries.clear();
    env.host.popups.clear();
    env.transition = GameMode::kTransitionIdle;
    HUDButton::performAction(HUDButton::kMatchmaking);
    EXPECT_EQ(env.lines, c.line.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.line});
    EXPECT_EQ(env.events, c.event.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.event});
    auto* question =
        static_cast<QuestionPopUp*>(env.host.getOpenPopup(TextBoxBase::kTypeQuestionPopUp));
    EXPECT_EQ(question != nullptr, c.question);
    // 14123 is the type the `request` field calls AttackMatchedHomeMessage. An empty vector means
    // nothing at all was sent.
    EXPECT_EQ(sentTypes(), c.request ? std::vector<int32_t>{14123} : std::vector<int32_t>{});
    if (question != nullptr) {
      EXPECT_EQ(question->getQuestionType(), QuestionPopUp::kShieldRemoval);
      // Only its yes button asks for the match.
      question->buttonClicked(question->getYesButton());
      EXPECT_EQ(sentTypes(), std::vector<int32_t>{14123});
    }
  }
}

// The level one above newbie protection, five troops and no shield pass every refusal. Two clicks
// must still give one request and leave the transition set to attack.
TEST_F(HudActionsTest, ADoubleTapSendsOneMatchRequest) {
  home(LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1, 5, 0);
  HUDButton button(HUDButton::kMatchmaking);
  button.notifyClicked();
  button.notifyClicked();
  EXPECT_EQ(sentTypes(), std::vector<int32_t>{14123});
  EXPECT_EQ(env.transition, GameMode::kTransitionAttack);
}

// Starting from an attack, a second click on home must not send a second message. The later calls
// check that goHome answers false, and sends nothing, when no game mode exists or the state is
// home.
TEST_F(HudActionsTest, GoingHomeSendsOnceAndOnlyFromAnAttackOrAVisit) {
  loadGame(LogicGameMode::kStateAttack);
  HUDButton button(HUDButton::kHome);
  button.notifyClicked();
  button.notifyClicked();
  EXPECT_EQ(sentTypes(), std::vector<int32_t>{14101});
  EXPECT_EQ(env.transition, GameMode::kTransitionGoHome);

  env.messageLog.entries.clear();
  env.transition = GameMode::kTransitionIdle;
  env.gameModeExists = false;  // no game mode: its state is never read
  EXPECT_FALSE(HUDButton::goHome());
  env.gameModeExists = true;
  loadGame(LogicGameMode::kStateHome);
  EXPECT_FALSE(HUDButton::goHome());
  EXPECT_TRUE(env.messageLog.entries.empty());
}

TEST_F(HudActionsTest, ShopButtonsOpenTheirCategories) {
  home(1, 5, 0);
  std::vector<int32_t> categories;
  // The factory records each category and returns nullptr, so no shop window opens and only the
  // category numbers are observed.
  ActionEnv::setWindowFactory(ActionEnv::kShop, [&categories](int32_t c) -> TextBoxBase* {
    categories.push_back(c);
    return nullptr;
  });
  for (int32_t type : {HUDButton::kShop, HUDButton::kDiamonds, HUDButton::kShield,
                       HUDButton::kBuilders}) {
    HUDButton::performAction(type);
  }
  // A tutorial building of the defense class only: the defense category.
  HUDButton::openShopForMissionBuilding(
      LogicDataTables::getBuildingByName(String("Cannon Tower"), nullptr));
  // The factory is reset before any assertion, so a failure here cannot leave it set for later
  // tests.
  ActionEnv::setWindowFactory(ActionEnv::kShop, nullptr);
  // In call order: shop -1, diamonds 4, shield 5, builders 6, and the mission's Cannon Tower 2.
  EXPECT_EQ(categories, (std::vector<int32_t>{-1, 4, 5, 6, 2}));
}

TEST_F(HudActionsTest, TheFightButtonOpensTheMap) {
  home(1, 5, 0);
  HUDButton::performAction(HUDButton::kFight);
  auto* map = dynamic_cast<MapScreen*>(env.host.getOpenPopup(TextBoxBase::kTypeMapScreen));
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->isAnimated());
  // Six hotspots times three stars gives the 18 used as the star total in the map tests below.
  EXPECT_EQ(map->getHotspots().size(), 6u);
  EXPECT_NE(map->getPvpButton(), nullptr);
  EXPECT_NE(map->getLeaderboardButton(), nullptr);
  EXPECT_EQ(map->getWidth(), 1136.0f);
}

TEST_F(HudActionsTest, TheMapSelectsTheDeepestUnlockedVillageAndCountsStars) {
  home(1, 5, 0);
  // Mossy Ford holds 3 stars and Raven Hollow 2. The star text is therefore 3 + 2 = 5 out of 18,
  // and the two villages past those unlocked stay locked.
  player->setNpcMapProgress(npcNamed("Mossy Ford"), 3);
  player->setNpcMapProgress(npcNamed("Raven Hollow"), 2);
  player->setScore(12345);
  MapScreen map;
  // Thornfield and Ember Gate both hang on Raven Hollow (depth 3): the earlier row wins.
  MapHotspot* selected = map.getSelectedHotspot();
  ASSERT_NE(selected, nullptr);
  EXPECT_STREQ(selected->getNpcData()->getName().c_str(), "Thornfield");
  std::vector<std::string> locked;
  for (const auto& h : map.getHotspots()) {
    if (h->isLocked()) locked.push_back(h->getNpcData()->getName().c_str());
    // The attack button is built only on the selected hotspot.
    EXPECT_EQ(h->getAttackButton() != nullptr, h.get() == selected);
  }
  EXPECT_EQ(locked, (std::vector<std::string>{"Ironwood Keep", "Stonecrown"}));

  // The texts are read after one update, so this call is made before the star, amount and cost
  // texts are checked.
  map.update(0.016f);
  ASSERT_NE(map.getStarText(), nullptr);
  EXPECT_STREQ(map.getStarText()->getText().c_str(), "5/18");
  EXPECT_STREQ(map.getAmountText()->getText().c_str(), "12345");
  const int32_t cost = LogicDataTables::getGlobals()->getAttackCost(player->getTownHallLevel());
  EXPECT_STREQ(map.getCostText()->getText().c_str(), std::to_string(cost).c_str());

  // Stars: two earned show frames 0, 0, 1; none earned hides all three.
  for (const auto& h : map.getHotspots()) {
    const std::string name = h->getNpcData()->getName().c_str();
    if (name != "Raven Hollow" && name != "Thornfield") continue;
    // Star frames are numbered from 1. With two stars, star1 and star2 show frame 0 and star3
    // shows frame 1.
    for (int32_t i = 1; i <= 3; ++i) {
      MovieClip* star = h->getStateClip()->getMovieClipByName(String::format("star%i", i).c_str());
      ASSERT_NE(star, nullptr);
      if (name == "Thornfield") {
        EXPECT_FALSE(star->isVisible());
      } else {
        EXPECT_EQ(star->getCurrentFrame(), i <= 2 ? 0 : 1) << "star" << i;
      }
    }
  }
}

// The attack cost comes from one checked lookup: a town-hall level that the table lacks (the
// server's avatar block names it) shows 0 on the map, reported once with an error message,
// instead of ending the game in the table's bounds check; the level's own cost shows again once
// the town hall has a level the table has.
TEST_F(HudActionsTest, ATownHallLevelTheTableLacksShowsNoCostAndIsReportedOnce) {
  // Both guards are held for the whole loop: fatal errors are caught by ASSERT_NO_THROW, and the
  // log is read back by readLog for counting.
  ScopedFatalThrow fatal;
  ScopedLogDirectory log;
  // The table's own count, a far larger level and a negative one all fall outside the table.
  for (const int32_t forged : {LogicDataTables::getTownHallLevelCount(), 99, -1}) {
    SCOPED_TRACE(forged);
    home(1, 5, 0);
    player->setTownHallLevel(forged);
    MapScreen map;
    ASSERT_NE(map.getCostText(), nullptr);
    // Three updates still leave a single report, so the error is not logged once per frame.
    for (int32_t frame = 0; frame < 3; ++frame) ASSERT_NO_THROW(map.update(0.016f));
    EXPECT_STREQ(map.getCostText()->getText().c_str(), "0");
    const std::string reported =
        "town hall level " + std::to_string(forged) + " is not in the table";
    EXPECT_EQ(countOccurrences(log.readLog(), reported), 1) << log.readLog();
    // After going back to level 1, the cost must be that level's own cost. This shows that a bad
    // level does not stick.
    player->setTownHallLevel(1);
    map.update(0.016f);
    EXPECT_STREQ(map.getCostText()->getText().c_str(),
                 std::to_string(LogicDataTables::getTownHallLevel(1)->getAttackCost()).c_str());
  }
}

TEST_F(HudActionsTest, EveryVillageLockedStillSelectsOne) {
  home(1, 5, 0);
  // Progress 0 leaves every village with a dependency locked. Mossy Ford, having none, is still
  // chosen, and the star text reads 0/18.
  player->setNpcMapProgress(npcNamed("Mossy Ford"), 0);
  MapScreen map;
  // Mossy Ford has no dependency: unlocked at depth 1, the only choice.
  ASSERT_NE(map.getSelectedHotspot(), nullptr);
  EXPECT_STREQ(map.getSelectedHotspot()->getNpcData()->getName().c_str(), "Mossy Ford");
  map.update(0.016f);
  EXPECT_STREQ(map.getStarText()->getText().c_str(), "0/18");
}

TEST_F(HudActionsTest, TapsSelectAVillageOrClearTheSelection) {
  home(1, 5, 0);
  player->setNpcMapProgress(npcNamed("Mossy Ford"), 1);
  MapScreen map;
  MapHotspot* mossy = nullptr;
  MapHotspot* locked = nullptr;
  for (const auto& h : map.getHotspots()) {
    if (h->getNpcData() == npcNamed("Mossy Ford")) mossy = h.get();
    // The first locked hotspot in row order is taken.
    if (h->isLocked() && locked == nullptr) locked = h.get();
  }
  ASSERT_NE(mossy, nullptr);
  ASSERT_NE(locked, nullptr);
  Touch touch;
  // Outside every village.
  map.touchEnded(touch);
  EXPECT_EQ(map.getSelectedHotspot(), nullptr);
  // A village's tap, then the window's end of the same touch: the village stays selected.
  MovieClip* before = mossy->getStateClip();
  mossy->notifyClicked();
  // A click rebuilds the hotspot's state clip. Later code must fetch it again through getStateClip
  // rather than keep an old pointer.
  EXPECT_NE(mossy->getStateClip(), before);  // the face was rebuilt...
  EXPECT_EQ(before->getParent(), nullptr);   // ...and the old one detached, not yet deleted
  // The map's own end of the tapping touch must not undo the selection the hotspot just made.
  map.touchEnded(touch);
  EXPECT_EQ(map.getSelectedHotspot(), mossy);
  // A locked village does nothing.
  map.update(0.016f);
  locked->notifyClicked();
  EXPECT_EQ(map.getSelectedHotspot(), mossy);
}

TEST_F(HudActionsTest, AHotspotAttackSendsTheRowsGlobalIdOnce) {
  home(1, 5, 0);
  player->setNpcMapProgress(npcNamed("Mossy Ford"), 1);
  MapScreen map;
  MapHotspot* hotspot = map.getSelectedHotspot();
  ASSERT_NE(hotspot, nullptr);
  ASSERT_NE(hotspot->getAttackButton(), nullptr);
  // The second click must add nothing: the log size is asserted to be exactly one before its entry
  // is read.
  hotspot->buttonClicked(hotspot->getAttackButton());
  hotspot->buttonClicked(hotspot->getAttackButton());
  ASSERT_EQ(env.messageLog.entries.size(), 1u);
  EXPECT_EQ(env.messageLog.entries[0].type, 14134);
  // The body is the village row's global id as four big-endian bytes.
  EXPECT_EQ(env.messageLog.entries[0].body, bigEndian(hotspot->getNpcData()->getGlobalID()));
  EXPECT_EQ(env.transition, GameMode::kTransitionAttack);
  EXPECT_EQ(env.events, std::vector<std::string>{"Game.Battle.Attack_npc.pressed"});
}

TEST_F(HudActionsTest, AHotspotAttackIsRefusedWithoutTroopsOrDuringShutdown) {
  home(1, 0, 0);
  MapScreen map;
  MapHotspot* hotspot = map.getSelectedHotspot();
  ASSERT_NE(hotspot, nullptr);
  hotspot->buttonClicked(hotspot->getAttackButton());
  env.shutdown = true;
  // With no troops and a shutdown, only the shutdown line appears, so the shutdown refusal is
  // checked before the troop check. It records no event, unlike the troops refusal.
  hotspot->buttonClicked(hotspot->getAttackButton());
  EXPECT_EQ(env.lines,
            (std::vector<std::string>{"warn TID_NO_TROOPS", "warn TID_SHUTDOWN_ATTACK_DISABLED"}));
  EXPECT_EQ(env.events, std::vector<std::string>{"Game.Battle.Attack_npc.no_troops"});
  EXPECT_TRUE(env.messageLog.entries.empty());
  EXPECT_EQ(env.transition, GameMode::kTransitionIdle);
}

TEST_F(HudActionsTest, CastleRepairQueuesAnUnlockPerPressAndShowsThePrice) {
  loadGame(LogicGameMode::kStateHome, false, {},
           villageOf(element("Town Hall", 20, 20) + "," + element("Clan Keep", 10, 10)));
  // Buildings are found by scanning list 0 of the object manager. If the village held more than
  // one Clan Keep, the last match would be kept.
  const auto& buildings = game->getLevel()->getGameObjectManager()->getGameObjects(0);
  LogicBuilding* keep = nullptr;
  for (int32_t i = 0; i < buildings.size(); ++i) {
    auto* b = static_cast<LogicBuilding*>(buildings.get(i));
    if (b->getBuildingData()->getName() == String("Clan Keep")) keep = b;
  }
  ASSERT_NE(keep, nullptr);
  auto* screen = new CastleRepairScreen(keep);
  // The host owns the screen after `showPopup`, so the test never deletes it.
  env.host.showPopup(screen, true, true);
  EXPECT_EQ(screen->getPopupType(), TextBoxBase::kTypeCastleRepairScreen);
  ASSERT_NE(screen->getRepairButton(), nullptr);
  TextField* price = screen->getRepairButton()->getTextClip()->getTextFieldByName("Text");
  ASSERT_NE(price, nullptr);
  EXPECT_STREQ(price->getText().c_str(),
               std::to_string(keep->getBuildingData()->getBuildCost(0, game->getLevel())).c_str());
  // Beside it the icon of the resource it is paid in (the castle's gold), no other currency's.
  ASSERT_EQ(keep->getBuildingData()->getBuildResource(0), LogicDataTables::getGoldData());
  MovieClip* face = screen->getRepairButton()->getTextClip();
  ASSERT_NE(face->getChildByName("gold"), nullptr);
  ASSERT_NE(face->getChildByName("elixir"), nullptr);
  EXPECT_TRUE(face->getChildByName("gold")->isVisible());
  EXPECT_FALSE(face->getChildByName("elixir")->isVisible());
  // A gem child is absent from the face, not merely hidden.
  EXPECT_EQ(face->getChildByName("gem"), nullptr);
  screen->buttonClicked(screen->getRepairButton());
  screen->buttonClicked(screen->getRepairButton());
  // Repair presses do not close the screen. Each press queues its own unlock command, giving two
  // here.
  EXPECT_FALSE(screen->isClosing());
  ASSERT_EQ(env.commandLog.entries.size(), 2u);
  for (const auto& e : env.commandLog.entries) {
    // The command type is read from a command built for the keep's global id, not from a fixed
    // number.
    EXPECT_EQ(e.type, LogicUnlockBuildingCommand(keep->getGlobalID()).getCommandType());
  }
  // Only the close button starts closing the screen.
  screen->buttonClicked(screen->getCloseButton());
  EXPECT_TRUE(screen->isClosing());
}

}  // namespace
}  // namespace ostrel::test

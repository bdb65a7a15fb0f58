// The village object tools of the HUD: the object menu's rows per object type and state, its
// layout, the context buttons' actions (a command in the command manager, a window or a
// message), the information window's statistics, and the range marker's animation and teardown.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/alliance/alliance_stream.h"
#include "client/alliance/alliance_ui.h"
#include "client/hud/area_of_effect_hud.h"
#include "client/hud/game_object_button.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/game_object_stats.h"
#include "client/hud/hud.h"
#include "client/world/building.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel::test {
namespace {

const char* slotName(MenuSlot slot) {
  static const char* names[] = {"sell",    "upgrade",       "cancel",         "speed_up", "train",
                                "clear",   "collect_gold",  "collect_elixir", "info",     "alliance",
                                "research", "troop_request", "repair"};
  return names[static_cast<int32_t>(slot)];
}

std::string rowText(const std::vector<MenuEntry>& row) {
  std::string text;
  for (const MenuEntry& entry : row) {
    if (!text.empty()) text += ",";
    text += slotName(entry.slot);
    if (entry.greyed) text += "(grey)";
  }
  return text;
}

std::string objectVillage() {
  return villageOf(element("Town Hall", 20, 20) + "," + element("Gold Mine", 10, 10) + "," +
                   element("Elixir Pump", 10, 16) + "," + element("Army Camp", 26, 10) + "," +
                   element("Barracks", 30, 20) + "," + element("Clan Keep", 14, 26) + "," +
                   element("Cannon Tower", 26, 26) + "," + element("Laboratory", 32, 30) + "," +
                   element("Gold Vault", 4, 30) + "," + element("Worker Hut", 36, 8));
}

class ObjectToolsTest : public HudArtTest {
 protected:
  LogicBuilding* building(const char* name) {
    const auto& objects =
        game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < objects.size(); ++i) {
      auto* b = static_cast<LogicBuilding*>(objects.get(i));
      if (b->getBuildingData()->getName() == String(name)) return b;
    }
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }
  std::string row(const char* name) {
    return rowText(gameObjectMenuRow(building(name), game->getLevel(),
                                     game->getLevel()->getPlayerAvatar()));
  }

  // The client objects a test makes: each logic object owns its own and deletes it with the
  // level (in TearDown), when the object tells its world that it goes, so the world lives as
  // long as the fixture.
  WorldServices world;
};

TEST_F(ObjectToolsTest, MenuRowsFollowTheObjectTypeInTheirFixedOrder) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  // Left to right: info, repair, sell, upgrade, cancel, speed up, train, troop upgrade, collect,
  // troop request, alliance.
  EXPECT_EQ(row("Town Hall"), "info,upgrade");
  EXPECT_EQ(row("Gold Mine"), "info,sell,upgrade,collect_gold(grey)");
  EXPECT_EQ(row("Elixir Pump"), "info,sell,upgrade,collect_elixir(grey)");
  EXPECT_EQ(row("Barracks"), "info,sell,upgrade,train");
  EXPECT_EQ(row("Laboratory"), "info,sell,upgrade,research");
  // No alliance: no troop request, the alliance button still ends the row.
  EXPECT_EQ(row("Clan Keep").substr(row("Clan Keep").rfind(',') + 1), "alliance");
  EXPECT_EQ(row("Clan Keep").find("troop_request"), std::string::npos);
  EXPECT_EQ(row("Worker Hut").find("sell"), std::string::npos);
  EXPECT_EQ(gameObjectMenuRow(nullptr, game->getLevel(), nullptr).size(), 0u);

  // An upgrade under way: cancel and speed up take the upgrade's place (an upgrade is no first
  // construction, so sell stays).
  LogicBuilding* cannon = building("Cannon Tower");
  ASSERT_TRUE(cannon->canUpgrade(false));
  cannon->startUpgrading();
  EXPECT_EQ(row("Cannon Tower"), "info,sell,cancel,speed_up");
}

TEST_F(ObjectToolsTest, AVisitedVillageOffersOnlyInformation) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateVisit, false, {}, objectVillage()));
  EXPECT_EQ(row("Gold Mine"), "info");
  EXPECT_EQ(row("Barracks"), "info");
}

TEST_F(ObjectToolsTest, TheRowIsCentredTenPointsApart) {
  EXPECT_EQ(gameObjectMenuLayout(1, 100.0f), (std::vector<int32_t>{0}));
  EXPECT_EQ(gameObjectMenuLayout(2, 100.0f), (std::vector<int32_t>{-55, 55}));
  EXPECT_EQ(gameObjectMenuLayout(3, 100.0f), (std::vector<int32_t>{-110, 0, 110}));
  EXPECT_TRUE(gameObjectMenuLayout(0, 100.0f).empty());
}

// Records what the buttons ask for.
class RecordingActions : public GameObjectActions {
 public:
  GameObject* getSelectedGameObject() override { return nullptr; }
  LogicGameObject* getSelectedLogicObject() override { return selected; }
  void queueCommand(LogicCommand* command) override {
    log.push_back("command " + std::to_string(command->getCommandType()));
    command->destruct();
    delete command;
  }
  void showObjectInfo(GameObject*, bool infoMode) override {
    log.push_back(infoMode ? "info window" : "upgrade window");
  }
  void showQuestion(int32_t type, GameObject*) override {
    log.push_back("question " + std::to_string(type));
  }
  void showUnitMenu(GameObject*, int32_t screen) override {
    log.push_back("unit menu " + std::to_string(screen));
  }
  void showAllianceMenu() override { log.push_back("alliance menu"); }
  void showCastleRepair(LogicBuilding*) override { log.push_back("castle repair"); }
  void showMessage(const String& textId, bool warning) override {
    log.push_back(std::string(textId.c_str()) + (warning ? " warning" : ""));
  }
  std::string take() {
    std::string all;
    for (const auto& line : log) all += (all.empty() ? "" : "; ") + line;
    log.clear();
    return all;
  }

  LogicGameObject* selected = nullptr;
  std::vector<std::string> log;
};

TEST_F(ObjectToolsTest, EachButtonKindActsOnTheSelectedObjectByItsType) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  RecordingActions actions;
  view.avatar = game->getLevel()->getHomeOwnerAvatar();
  // No selection: nothing.
  runGameObjectAction(GameObjectButton::kInfo, actions);
  EXPECT_EQ(actions.take(), "");

  struct Case {
    const char* building;
    int32_t kind;
    std::string expected;
  };
  const std::string collect = std::to_string(LogicCollectResourcesCommand::kType);
  const std::string speedUp = std::to_string(LogicSpeedUpConstructionCommand::kType);
  const std::string unlock = std::to_string(LogicUnlockBuildingCommand::kType);
  const Case cases[] = {
      {"Town Hall", GameObjectButton::kInfo, "info window"},
      {"Town Hall", GameObjectButton::kUpgrade, "upgrade window"},
      {"Town Hall", GameObjectButton::kSell, "question 0"},
      {"Town Hall", GameObjectButton::kCancel, "question 8"},
      {"Town Hall", GameObjectButton::kClear, ""},
      {"Barracks", GameObjectButton::kTrain, "unit menu 0"},
      {"Town Hall", GameObjectButton::kTrain, ""},
      {"Laboratory", GameObjectButton::kResearch, "unit menu 2"},
      {"Barracks", GameObjectButton::kResearch, ""},
      // Nothing produced yet: the (greyed) collect button does nothing.
      {"Gold Mine", GameObjectButton::kCollect, ""},
      // Not under construction: no speed-up.
      {"Gold Mine", GameObjectButton::kSpeedUp, ""},
      {"Clan Keep", GameObjectButton::kAlliance, "alliance menu"},
      // A troop request on a building without a bunker is refused without a command.
      {"Gold Mine", GameObjectButton::kRequestTroops, ""},
      {"Town Hall", GameObjectButton::kRepair, "command " + unlock},
      {"Town Hall", 14, ""},
  };
  for (const Case& c : cases) {
    actions.selected = building(c.building);
    runGameObjectAction(c.kind, actions);
    EXPECT_EQ(actions.take(), c.expected) << c.building << " kind " << c.kind;
  }

  // The troop request: refused while the castle is full, else a command and a message.
  actions.selected = building("Clan Keep");
  view.avatar->setAllianceCastleLevel(-1);  // no castle: no capacity, so full
  runGameObjectAction(GameObjectButton::kRequestTroops, actions);
  EXPECT_EQ(actions.take(), "TID_TROOP_REQUEST_FAIL_CASTLE_FULL warning");
  view.avatar->setAllianceCastleLevel(0);
  if (view.avatar->getAllianceCastleTotalCapacity() > 0) {
    runGameObjectAction(GameObjectButton::kRequestTroops, actions);
    EXPECT_EQ(actions.take(), "command " +
                                  std::to_string(LogicRequestAllianceUnitsCommand::kType) +
                                  "; TID_TROOP_REQUEST_SENT");
  }

  // After an hour the mine holds something: collect queues the command.
  for (int32_t i = 0; i < 60 * 60 * 2; ++i) game->update();
  LogicBuilding* mine = building("Gold Mine");
  ASSERT_GE(mine->getResourceProductionComponent()->getResourceCount(), 1);
  actions.selected = mine;
  runGameObjectAction(GameObjectButton::kCollect, actions);
  EXPECT_EQ(actions.take(), "command " + collect);
  EXPECT_EQ(rowText(gameObjectMenuRow(mine, game->getLevel(), view.avatar)),
            "info,sell,upgrade,collect_gold");

  LogicBuilding* cannon = building("Cannon Tower");
  cannon->startUpgrading();
  actions.selected = cannon;
  runGameObjectAction(GameObjectButton::kSpeedUp, actions);
  EXPECT_EQ(actions.take(), "command " + speedUp);
}

TEST_F(ObjectToolsTest, AGreyedButtonShowsAtThirtyPercentAndStillReacts) {
  GameObjectButton button(GameObjectButton::kCollect);
  button.setGreyscale(true);
  EXPECT_TRUE(button.isGreyed());
  button.setAlpha(0.5f);
  EXPECT_EQ(button.getColorTransform().mulAlpha, floatToByteBits(0.15f * 255.0f));
  button.setGreyscale(false);
  EXPECT_EQ(button.getColorTransform().mulAlpha, 255);
}

TEST_F(ObjectToolsTest, StatisticsLinesOfEachBuildingInOrderWithTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  const auto kinds = [&](const char* name) {
    std::string text;
    for (int32_t kind : buildingStatKinds(*building(name))) text += std::to_string(kind);
    return text;
  };
  EXPECT_EQ(kinds("Elixir Pump"), "430");  // capacity, rate, hitpoints
  EXPECT_EQ(kinds("Gold Mine"), "650");
  EXPECT_EQ(kinds("Gold Vault"), "70");
  EXPECT_EQ(kinds("Army Camp"), "10");
  EXPECT_EQ(kinds("Cannon Tower"), "20");
  EXPECT_EQ(kinds("Town Hall").back(), '0');

  // Upgrade mode: the gain as "%i+%i", the bare number without a gain.
  StatValues gain{200, 400, 100000, false};
  EXPECT_EQ(std::string(statValueText(gain, false).c_str()), "200+200");
  EXPECT_EQ(statBarScale(gain, false), 4000);
  EXPECT_EQ(statBarFrames(gain, false, 101), (std::pair<int32_t, int32_t>{5, 10}));
  StatValues same{300, 300, 900, false};
  EXPECT_EQ(std::string(statValueText(same, false).c_str()), "300");
  // Information mode: "%i/%i" without grouping, a three-quarter bar, the extra bar empty.
  StatValues stored{7500, 0, 10000, true};
  EXPECT_EQ(std::string(statValueText(stored, true).c_str()), "7500/10000");
  EXPECT_EQ(statBarFrames(stored, true, 101), (std::pair<int32_t, int32_t>{75, 0}));
  // A zero scale leaves both bars empty.
  EXPECT_EQ(statBarFrames(StatValues{5, 5, 0, true}, true, 101),
            (std::pair<int32_t, int32_t>{0, 0}));

  // The live state of a storage and the hitpoints in information mode.
  const StatValues hp = statValues(*building("Town Hall"), kStatHitpoints, true);
  EXPECT_TRUE(hp.fraction);
  EXPECT_EQ(hp.current, hp.maximum);
  EXPECT_GT(hp.maximum, 0);
}

TEST_F(ObjectToolsTest, DefenceFieldsAndTownHallUnlocks) {
  // 4 tiles minimum and 9.5 tiles range, in logic units.
  EXPECT_EQ(std::string(defenceRangeText(4 * 512, 9 * 512 + 256).c_str()), "4 - 9");
  EXPECT_EQ(std::string(defenceRangeText(0, 9 * 512 + 256).c_str()), "9");
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  EXPECT_STREQ(defenceDamageTypeText(*building("Cannon Tower")), "TID_INFO_DAMAGE_TYPE_SINGLE");
  EXPECT_STREQ(defenceTargetTypeText(*building("Cannon Tower")), "TID_INFO_TARGET_TYPE_GROUND");

  // Every item of the next town-hall level adds something; an item new at that level is
  // "TID_NEW", a raised count is "x" and the added count.
  bool sawNew = false;
  bool sawMore = false;
  for (int32_t level = 0; level + 1 < LogicDataTables::getTownHallLevelCount(); ++level) {
    for (const UnlockItem& item : townHallUnlocks(level)) {
      EXPECT_GE(item.added, 1);
      sawNew |= item.isNew;
      sawMore |= !item.isNew;
    }
  }
  EXPECT_TRUE(sawNew);
  EXPECT_TRUE(sawMore);
}

// The menu over a scripted selection: it fades in with the row of the selected object, centred,
// and fades out while the HUD blocks input or on deselection. It reads the test's level without
// a player, and the plain clips of the built "sc/ui.sc".
class ScriptedMenuSource : public GameObjectMenuSource {
 public:
  GameObject* getSelected() override { return selected; }
  bool isInputBlocked() override { return blocked; }
  GameObject* selected = nullptr;
  bool blocked = false;
};

TEST_F(ObjectToolsTest, TheMenuFadesInTheSelectedObjectsRowAndOutWhenBlocked) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  // The logic object owns its client object (and deletes it with the level).
  auto* mine = new GameObject(world, building("Gold Mine"), false, false);
  auto owned = std::make_unique<ScriptedMenuSource>();
  ScriptedMenuSource* source = owned.get();
  view.noPlayer = true;
  view.clips = [this](const char* file, const char* exportName, bool) {
    return clips->getMovieClip(file, exportName);
  };
  GameObjectMenu menu(std::move(owned));
  menu.update(0.016f);
  EXPECT_TRUE(menu.getShownButtons().empty());
  EXPECT_FALSE(menu.isShowing());

  source->selected = mine;
  menu.update(0.016f);
  EXPECT_TRUE(menu.isShowing());
  ASSERT_EQ(menu.getShownButtons().size(), 4u);  // info, sell, upgrade, collect
  EXPECT_EQ(menu.getShownButtons()[0], menu.getButton(MenuSlot::kInfo));
  EXPECT_EQ(menu.getShownButtons()[3], menu.getButton(MenuSlot::kCollectGold));
  EXPECT_TRUE(menu.getButton(MenuSlot::kCollectGold)->isGreyed());
  EXPECT_FLOAT_EQ(menu.getShownButtons()[0]->getX(), -menu.getShownButtons()[3]->getX());
  ASSERT_NE(menu.getNameText(), nullptr);
  EXPECT_FALSE(menu.getNameText()->getText().isEmpty());
  for (int32_t i = 0; i < 20; ++i) menu.update(0.016f);
  EXPECT_FLOAT_EQ(menu.getFade(), 1.0f);

  source->blocked = true;  // a modal popup: fades out, the same selection stays
  for (int32_t i = 0; i < 20; ++i) menu.update(0.016f);
  EXPECT_FLOAT_EQ(menu.getFade(), 0.0f);
  EXPECT_FALSE(menu.isVisible());
  source->blocked = false;
  for (int32_t i = 0; i < 20; ++i) menu.update(0.016f);
  EXPECT_FLOAT_EQ(menu.getFade(), 1.0f);

  source->selected = nullptr;
  for (int32_t i = 0; i < 20; ++i) menu.update(0.016f);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(menu.getShownButtons().empty());
}

// The HUD with the alliance stream panel and a selected building: while the panel is open (it
// slides in from the left over the village and the HUD's base layer), the object menu's row
// moves right just clear of it, still on the stage, its name with it, so no button (the Info
// button at the left end) lies under the panel; closed again, the row is back at the centre.
TEST_F(ObjectToolsTest, TheOpenStreamPanelLeavesTheRowInView) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, objectVillage()));
  view.stageWidth = 960;
  clips->setStageSize(960, 640);
  auto* mine = new GameObject(world, building("Gold Mine"), false, false);
  class SelectingContext : public TestHudContext {
   public:
    std::unique_ptr<GameObjectMenuSource> createMenuSource(const HUD& /*hud*/) override {
      auto source = std::make_unique<ScriptedMenuSource>();
      source->selected = selected;
      return source;
    }
    GameObject* selected = nullptr;
  };
  auto selecting = std::make_unique<SelectingContext>();
  selecting->selected = mine;
  // The panel shows (in the game: in the home village with no mission open).
  class ShownPanel : public AllianceUi {
   public:
    bool isPanelShown() override { return true; }
  } shown;
  AllianceUi::setCurrent(&shown);
  AllianceStream* panel = AllianceStream::createInstance();
  HUD& hud = makeHud(std::move(selecting));
  auto settle = [&hud] {
    for (int32_t i = 0; i < 30; ++i) hud.update(0.05f);
  };
  settle();
  ASSERT_TRUE(panel->isBuilt());
  ASSERT_TRUE(panel->isVisible());
  GameObjectMenu* menu = hud.getGameObjectMenu();
  ASSERT_EQ(menu->getShownButtons().size(), 4u);  // info, sell, upgrade, collect
  ASSERT_EQ(menu->getShownButtons()[0], menu->getButton(MenuSlot::kInfo));
  EXPECT_FLOAT_EQ(menu->getX(), 480.0f);

  panel->setOpen(true);
  settle();
  float sheetRight = 0.0f, y = 0.0f;
  panel->localToGlobal(0.0f, 0.0f, &sheetRight, &y);  // the sheet ends at the panel's origin
  EXPECT_GT(sheetRight, 200.0f) << "the panel is open";
  Rect first;
  menu->getShownButtons()[0]->getBounds(&first);
  ASSERT_LT(480.0f - (menu->getX() - first.left), sheetRight)
      << "the centred row's Info button lies under the open panel (the case shown)";
  for (GameObjectButton* button : menu->getShownButtons()) {
    Rect box;
    button->getBounds(&box);
    EXPECT_GE(box.left, sheetRight) << "a button under the panel at " << box.left;
    EXPECT_LE(box.right, 960.0f) << "a button past the stage's right edge";
  }
  panel->setOpen(false);
  settle();
  EXPECT_FLOAT_EQ(menu->getX(), 480.0f) << "back at the centre";
  AllianceStream::destroyInstance();
  AllianceUi::setCurrent(nullptr);
}

// A ruined castle rebuilt while it stays selected: the menu's one name leaves the ruin's form
// ("TID_ITEM_BROKEN") for the level's ("TID_ITEM_LEVEL") at once, as it follows a new level,
// and the row becomes the castle's.
TEST_F(ObjectToolsTest, TheMenuNameLeavesTheRuinsFormWhenTheCastleIsRebuilt) {
  std::string ruin = element("Clan Keep", 14, 26);
  ruin.insert(ruin.size() - 1, ",\"locked\":true");
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {},
                                   villageOf(element("Town Hall", 20, 20) + "," + ruin)));
  LogicBuilding* keep = building("Clan Keep");
  ASSERT_TRUE(keep->isLocked());
  game->getLevel()->getHomeOwnerAvatar()->setResourceCount(
      LogicDataTables::getGoldData(), keep->getBuildingData()->getBuildCost(0, game->getLevel()));
  // The logic object owns its client object (and deletes it with the level).
  auto* castle = new Building(world, keep);
  auto owned = std::make_unique<ScriptedMenuSource>();
  ScriptedMenuSource* source = owned.get();
  view.noPlayer = true;
  view.clips = [this](const char* file, const char* exportName, bool) {
    return clips->getMovieClip(file, exportName);
  };
  source->selected = castle;
  GameObjectMenu menu(std::move(owned));
  for (int32_t i = 0; i < 20; ++i) menu.update(0.016f);
  ASSERT_NE(menu.getNameText(), nullptr);
  EXPECT_STREQ(menu.getNameText()->getText().c_str(), "TID_ITEM_BROKEN");
  EXPECT_EQ(menu.getShownButtons().back(), menu.getButton(MenuSlot::kRepair));

  game->getCommandManager()->addCommand(new LogicUnlockBuildingCommand(keep->getGlobalID()));
  game->update();
  ASSERT_FALSE(keep->isLocked());
  menu.update(0.016f);
  EXPECT_STREQ(menu.getNameText()->getText().c_str(), "TID_ITEM_LEVEL");
  EXPECT_EQ(menu.getShownButtons().back(), menu.getButton(MenuSlot::kAlliance));
  EXPECT_TRUE(menu.getNameText()->isVisible());
  // The level deletes the castle's client object, which tells its services: before they go.
  source->selected = nullptr;
  game.reset();
}

TEST(RangeMarkerTest, OpensWithAnOvershootAndCanBeDeletedWithItsParent) {
  // The ease: 0 at 0, 1 at 1, above 1 on the way.
  EXPECT_FLOAT_EQ(AreaOfEffectHUD::ease(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(AreaOfEffectHUD::ease(1.0f), 1.0f);
  EXPECT_GT(AreaOfEffectHUD::ease(0.8f), 1.0f);

  auto* parent = new IsoObject(nullptr);
  {
    AreaOfEffectHUD marker(0.0f, 4096.0f, 3.0f, 3.0f, parent, nullptr);
    EXPECT_FLOAT_EQ(marker.getMaxScale(), 1.0f);
    marker.update(1.0f);  // a long frame opens it in one step
    EXPECT_FLOAT_EQ(marker.getProgress(), 1.0f);
    marker.setFadingOut(true);
    marker.update(0.1f);
    EXPECT_FALSE(marker.isFinished());
    marker.setFadingOut(false);  // grows back from where it is
    marker.update(0.05f);
    EXPECT_FLOAT_EQ(marker.getProgress(), 0.8f);
    marker.setFadingOut(true);
    marker.update(1.0f);
    EXPECT_TRUE(marker.isFinished());
  }
  // An attached object whose deletion detaches (and deletes) another attached object of the
  // same parent: the parent deletes each exactly once (AddressSanitizer checks).
  struct Holder : IsoObject {
    explicit Holder(IsoObject* owner) : IsoObject(nullptr) {
      marker = std::make_unique<AreaOfEffectHUD>(1024.0f, 4096.0f, 2.0f, 2.0f, owner, nullptr);
    }
    std::unique_ptr<AreaOfEffectHUD> marker;
  };
  auto* holder = new Holder(parent);
  parent->attachObject(holder, 5, true);
  delete parent;
}

}  // namespace
}  // namespace ostrel::test

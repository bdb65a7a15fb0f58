// The object information window over the project's data set and built art: the statistics lines
// of a collector, a storage, an army camp, a defence and the town hall in their order with their
// texts, the lists of its scroll area (defence fields, housed troops, the town hall's and the
// barracks' unlocks), the upgrade mode (title, time, cost, resource icon, the town-hall
// requirement, the command its button queues, the cost's colour) and when the window closes.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/data_icon.h"
#include "client/gui/time_text.h"
#include "client/gui/vantic_button.h"
#include "client/hud/game_object_info.h"
#include "client/hud/game_object_stats.h"
#include "client/units/unit_helpers.h"
#include "client/world/building.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/gui/scroll_area.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/popups/action_test_support.h"

namespace ostrel::test {
namespace {

std::string textOf(const MovieClip* clip, const char* name) {
  const TextField* field = clip != nullptr ? clip->getTextFieldByName(name) : nullptr;
  return field != nullptr ? std::string(field->getText().c_str()) : std::string("<none>");
}

bool shown(const MovieClip* clip, const char* name) {
  const DisplayObject* child = clip != nullptr ? clip->getChildByName(name) : nullptr;
  return child != nullptr && child->isVisible();
}

std::string infoVillage() {
  return villageOf(element("Town Hall", 20, 20) + "," + element("Elixir Pump", 10, 16) + "," +
                   element("Gold Vault", 4, 30) + "," + element("Army Camp", 26, 10) + "," +
                   element("Barracks", 30, 20) + "," + element("Cannon Tower", 26, 26) + "," +
                   element("Mortar Pit", 32, 30) + "," + element("Archer Post", 36, 14));
}

class ObjectInfoTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    if (IsSkipped()) return;
    // The buildings' icons too (the first source lets its files go before the second loads).
    clips.reset();
    clips = UiClipSource::overBuiltContent(
        {"sc/ui.sc", "sc/troops.sc", "sc/buildings.sc", "sc/traps.sc"});
    ASSERT_TRUE(clips->ok());
    ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, infoVillage()));
    view.texts = {{"TID_HITPOINTS", "HP <number>"},
                  {"TID_UNIT_STORAGE_CAPACITY", "Camp <number>"},
                  {"TID_DPS", "DPS <number>"},
                  {"TID_PRODUCTION_RATE", "Rate <number>"},
                  {"TID_PRODUCTION_CAPACITY", "Held <number>"},
                  {"TID_RESOURCE_STORAGE_CAPACITY", "<resource> stored <number>"},
                  {"TID_INFO_RANGE_VALUE", "<number> tiles"},
                  {"TID_POPUP_UPGRADE_TITLE", "Upgrade to <number>"},
                  {"TID_TOWN_HALL_LEVEL_TOO_LOW", "Town hall <number>"}};
  }
  void TearDown() override {
    windows.clear();
    HudArtTest::TearDown();
  }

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
  // The building's client object, one per building (its logic object owns it and deletes the
  // one it had when it gets another).
  GameObject* object(const char* name) {
    LogicBuilding* logic = building(name);
    GameObject*& made = clientObjects[logic];
    if (made == nullptr) made = new Building(world, logic);
    return made;
  }
  GameObjectInfo& open(const char* name, bool infoMode) {
    windows.push_back(std::make_unique<GameObjectInfo>(object(name), infoMode));
    return *windows.back();
  }
  static std::string lines(const GameObjectInfo& window) {
    std::string text;
    for (int32_t kind : window.getStatLineOrder()) {
      if (!text.empty()) text += " | ";
      text += textOf(window.getStatLine(kind), "text");
    }
    return text;
  }

  RecordingActionEnv env;
  WorldServices world;
  std::map<LogicBuilding*, GameObject*> clientObjects;
  std::vector<std::unique_ptr<GameObjectInfo>> windows;
};

TEST_F(ObjectInfoTest, InformationWindowsShowTheirLinesInOrderWithTheLiveValues) {
  struct Case {
    const char* building;
    std::vector<int32_t> kinds;
    std::string lines;
    const char* description;  // the text area that holds the description
  };
  const Case cases[] = {
      {"Elixir Pump", {kStatElixirCapacity, kStatElixirRate, kStatHitpoints},
       "Held 0/1000 | Rate 200 | HP 400/400", "text_area_1"},
      // The player's gold and elixir are held by the storages and the town hall.
      {"Gold Vault", {kStatGoldStorage, kStatHitpoints}, "Gold stored 1500/1500 | HP 400/400",
       "text_area_1"},
      {"Army Camp", {kStatHousing, kStatHitpoints}, "Camp 0/20 | HP 250/250", "text_area_2"},
      {"Cannon Tower", {kStatDamage, kStatHitpoints}, "DPS 9 | HP 420/420", "text_area_2"},
      {"Town Hall", {kStatElixirStorage, kStatGoldStorage, kStatHitpoints},
       "Elixir stored 1000/1000 | Gold stored 1000/1000 | HP 1500/1500", "text_area_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.building);
    GameObjectInfo& window = open(c.building, true);
    MovieClip* clip = window.getMovieClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(window.getPopupType(), TextBoxBase::kTypeGameObjectInfo);
    EXPECT_EQ(window.getStatLineOrder(), c.kinds);
    EXPECT_EQ(lines(window), c.lines);
    // "TID_ITEM_LEVEL" with the item and level 1 (texts are their ids in this world).
    EXPECT_EQ(textOf(clip, "title"), "TID_ITEM_LEVEL");
    const std::string info = textOf(clip, c.description);
    EXPECT_EQ(info.substr(info.size() - 5), "_INFO");
    EXPECT_FALSE(shown(clip, "upgrade_button"));
    EXPECT_FALSE(shown(clip, "time_box"));
    EXPECT_FALSE(shown(clip, "cant_upgrade"));
    ASSERT_NE(window.getItemIcon(), nullptr);
    EXPECT_EQ(window.getItemIcon()->getLevel(), 0);
    // Lines stack down from "bar_area", one point apart.
    MovieClip* first = window.getStatLine(c.kinds.front());
    MovieClip* last = window.getStatLine(c.kinds.back());
    EXPECT_FLOAT_EQ(last->getY() - first->getY(),
                    (first->getHeight() + 1.0f) * static_cast<float>(c.kinds.size() - 1));
  }

  // The live state: the vault's gold against its capacity, with its green bar, frame by frame.
  LogicBuilding* vault = building("Gold Vault");
  GameObjectInfo& window = *windows[1];
  vault->getResourceStorageComponent()->setResourceCount(
      LogicDataTables::getGoldData()->getInstanceID(), 1125);
  window.update(0.016f);
  const MovieClip* line = window.getStatLine(kStatGoldStorage);
  EXPECT_EQ(textOf(line, "text"), "Gold stored 1125/1500");
  EXPECT_EQ(line->getMovieClipByName("green_bar")->getCurrentFrame(), 75);  // 3/4 of 100
  EXPECT_EQ(line->getMovieClipByName("extra_bar")->getCurrentFrame(), 0);
}

// The castle's information window opens only once the castle is rebuilt (the ruin's button
// opens the repair screen, with the ruin's own text): its description, in the project's texts,
// tells what the castle does, not to rebuild it.
TEST_F(ObjectInfoTest, TheRebuiltCastlesDescriptionIsNotTheRuinsInstruction) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {},
                                   villageOf(element("Town Hall", 20, 20) + "," +
                                             element("Clan Keep", 10, 10))));
  ASSERT_FALSE(building("Clan Keep")->isLocked());
  view.texts.clear();
  // The project's English texts.
  view.text = [](const char* id) {
    return LogicStringTable::getInstance()->getString(String(id), 1);
  };
  GameObjectInfo& window = open("Clan Keep", true);
  const std::string description = textOf(window.getMovieClip(), "text_area_2");
  ASSERT_NE(description, "<none>");
  ASSERT_NE(description, "TID_CLAN_KEEP_INFO") << "no text for the castle's description";
  std::string lower = description;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ruinWord : {"rebuild", "repair", "broken", "ruin"}) {
    EXPECT_EQ(lower.find(ruinWord), std::string::npos)
        << "the rebuilt castle's window says \"" << description << "\"";
  }
  // The ruin's repair screen is where the instruction belongs, and says it.
  std::string repair = view.getText("TID_REPAIR_CASTLE_TEXT").c_str();
  for (char& c : repair) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(repair.find("rebuild"), std::string::npos);
}

TEST_F(ObjectInfoTest, TheScrollAreaListsDefenceFieldsAndHousedTroops) {
  // A mortar: "%i - %i" whole tiles of its minimum range and range, area damage, ground.
  GameObjectInfo& mortar = open("Mortar Pit", true);
  ASSERT_EQ(mortar.getListItems().size(), 3u);
  std::vector<std::string> fields;
  for (MovieClip* field : mortar.getListItems()) {
    fields.push_back(textOf(field, "info_title") + "=" + textOf(field, "info_value"));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"TID_INFO_RANGE=4 - 11 tiles",
                                              "TID_INFO_DAMAGE_TYPE=TID_INFO_DAMAGE_TYPE_AOE",
                                              "TID_INFO_TARGET_TYPE=TID_INFO_TARGET_TYPE_GROUND"}));
  EXPECT_FLOAT_EQ(mortar.getListItems()[0]->getY(), 8.0f);
  EXPECT_FLOAT_EQ(mortar.getListItems()[1]->getY(),
                  16.0f + mortar.getListItems()[0]->getHeight());
  EXPECT_EQ(mortar.getScrollArea()->getParent(), mortar.getMovieClip());
  GameObjectInfo& cannon = open("Cannon Tower", true);
  ASSERT_EQ(cannon.getListItems().size(), 3u);
  EXPECT_EQ(textOf(cannon.getListItems()[0], "info_value"), "9 tiles");

  // An army camp with brawlers: a slot with their count, then empty slots up to the number of
  // troop types.
  LogicBuilding* camp = building("Army Camp");
  camp->getUnitStorageComponent()->addUnit(characterNamed("Brawler"));
  camp->getUnitStorageComponent()->addUnit(characterNamed("Brawler"));
  GameObjectInfo& window = open("Army Camp", true);
  EXPECT_EQ(textOf(window.getMovieClip(), "title2"), "TID_HOUSING_TROOPS_INSIDE");
  const int32_t types = LogicDataTables::getTable(LogicDataType::kCharacter)->getItemCount();
  ASSERT_EQ(static_cast<int32_t>(window.getListItems().size()), types);
  EXPECT_EQ(textOf(window.getListItems()[0], "count_x") + textOf(window.getListItems()[0], "count"),
            "x2");
  EXPECT_EQ(window.getListItems()[1]->getChildByName("count"), nullptr);  // an empty slot
  EXPECT_FLOAT_EQ(window.getListItems()[1]->getX(), window.getListItems()[0]->getWidth() + 4.0f);
  EXPECT_EQ(lines(window), "Camp 2/20 | HP 250/250");
}

TEST_F(ObjectInfoTest, UpgradeModeShowsTheGainTheCostAndQueuesTheUpgrade) {
  GameObjectInfo& window = open("Cannon Tower", false);
  MovieClip* clip = window.getMovieClip();
  EXPECT_EQ(textOf(clip, "title"), "Upgrade to 2");
  EXPECT_EQ(textOf(clip, "item_name"), "TID_CANNON_TOWER");
  EXPECT_EQ(lines(window), "DPS 9+2 | HP 420+50");
  // Damage: 9 now, 11 next, 19 at the last level: scale min(10 x 11, 19) = 19, 101 frames.
  const MovieClip* damage = window.getStatLine(kStatDamage);
  const int32_t strip = damage->getMovieClipByName("green_bar")->getTotalFrames();
  EXPECT_EQ(strip, 101);
  const auto frames = statBarFrames(StatValues{9, 11, 19, false}, false, strip);
  EXPECT_EQ(frames.first, 47);  // trunc(9 / 19 x 100)
  EXPECT_GT(frames.second, frames.first);
  EXPECT_EQ(damage->getMovieClipByName("green_bar")->getCurrentFrame(), frames.first);
  EXPECT_EQ(damage->getMovieClipByName("extra_bar")->getCurrentFrame(), frames.second);
  EXPECT_TRUE(shown(clip, "time_box"));
  EXPECT_EQ(textOf(clip->getMovieClipByName("time_box"), "time1"), "TID_UPGRADE_TIME");
  EXPECT_EQ(textOf(clip->getMovieClipByName("time_box"), "time2"),
            std::string(TimeText::formatDuration(15 * 60, false).c_str()));
  EXPECT_EQ(window.getItemIcon()->getLevel(), 1);
  VanticButton* button = window.getUpgradeButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(textOf(button->getTextClip(), "Text"), "1000");
  EXPECT_TRUE(shown(button->getTextClip(), "gold"));
  EXPECT_FALSE(shown(button->getTextClip(), "elixir"));
  EXPECT_FALSE(shown(clip, "cant_upgrade"));

  // The cost turns red while the player cannot pay it, and back.
  auto* player = static_cast<LogicClientAvatar*>(game->getLevel()->getPlayerAvatar());
  window.update(0.016f);
  EXPECT_EQ(window.getUpgradeCostText()->getColorTransform().mulGreen, 255);
  player->setResourceCount(LogicDataTables::getGoldData(), 999);
  window.update(0.016f);
  EXPECT_EQ(window.getUpgradeCostText()->getColorTransform().mulGreen, 0);
  EXPECT_EQ(window.getUpgradeCostText()->getColorTransform().mulBlue, 0);
  player->setResourceCount(LogicDataTables::getGoldData(), 5000);
  window.update(0.016f);
  EXPECT_EQ(window.getUpgradeCostText()->getColorTransform().mulBlue, 255);
  EXPECT_FALSE(units::isGrey(window.getUpgradeButton()));

  // The button queues the upgrade of this building; the window stays open.
  window.buttonClicked(button);
  ASSERT_EQ(env.commandLog.entries.size(), 1u);
  EXPECT_EQ(env.commandLog.entries[0].type, LogicUpgradeBuildingCommand::kType);
  EXPECT_EQ(static_cast<LogicUpgradeBuildingCommand*>(env.commandLog.entries[0].command)
                ->getGameObjectId(),
            building("Cannon Tower")->getGlobalID());
  EXPECT_FALSE(window.isClosing());
  // In information mode the (hidden) button queues nothing.
  GameObjectInfo& info = open("Cannon Tower", true);
  if (info.getUpgradeButton() != nullptr) info.buttonClicked(info.getUpgradeButton());
  EXPECT_EQ(env.commandLog.entries.size(), 1u);
}

// The town hall's storage grows far more over its levels than from level 1 to 2, so its bars'
// scale is ten times the next value and the current one is a small part of it: the bar strips
// are fine enough that the current value's green part still shows under the gain.
TEST_F(ObjectInfoTest, TheTownHallsUpgradeBarsShowTheCurrentCapacity) {
  GameObjectInfo& window = open("Town Hall", false);
  for (int32_t kind : {kStatGoldStorage, kStatElixirStorage}) {
    SCOPED_TRACE(kind);
    const MovieClip* line = window.getStatLine(kind);
    ASSERT_NE(line, nullptr);
    const MovieClip* green = line->getMovieClipByName("green_bar");
    const MovieClip* extra = line->getMovieClipByName("extra_bar");
    EXPECT_GT(green->getCurrentFrame(), 0);
    EXPECT_GT(extra->getCurrentFrame(), green->getCurrentFrame());
    EXPECT_EQ(green->getTotalFrames(), extra->getTotalFrames());
  }
}

TEST_F(ObjectInfoTest, ATownHallTooLowGreysTheButtonAndShowsTheRequiredLevel) {
  // The archer post's second level needs town-hall level 2.
  GameObjectInfo& window = open("Archer Post", false);
  MovieClip* clip = window.getMovieClip();
  EXPECT_TRUE(shown(clip, "cant_upgrade"));
  EXPECT_EQ(textOf(clip->getMovieClipByName("cant_upgrade"), "town_hall_level"), "Town hall 2");
  window.update(0.016f);
  EXPECT_TRUE(units::isGrey(window.getUpgradeButton()));
  window.buttonClicked(window.getUpgradeButton());
  EXPECT_TRUE(env.commandLog.entries.empty());
  // The town hall itself never shows the requirement.
  EXPECT_FALSE(shown(open("Town Hall", false).getMovieClip(), "cant_upgrade"));
}

TEST_F(ObjectInfoTest, UpgradeListsWhatTheNextTownHallAndBarracksLevelsUnlock) {
  GameObjectInfo& hall = open("Town Hall", false);
  EXPECT_EQ(textOf(hall.getMovieClip(), "title2"), "TID_UNLOCK_BUILDINGS");
  const std::vector<UnlockItem> unlocks = townHallUnlocks(0);
  ASSERT_FALSE(unlocks.empty());
  ASSERT_EQ(hall.getListItems().size(), unlocks.size());
  bool sawNew = false;
  bool sawMore = false;
  float x = 0.0f;
  for (size_t i = 0; i < unlocks.size(); ++i) {
    MovieClip* item = hall.getListItems()[i];
    if (unlocks[i].isNew) {
      EXPECT_EQ(textOf(item, "count_x"), "TID_NEW");
      sawNew = true;
    } else {
      EXPECT_EQ(textOf(item, "count_x") + " " + textOf(item, "count"),
                "x " + std::to_string(unlocks[i].added));
      sawMore |= unlocks[i].added == 1;
    }
    EXPECT_FLOAT_EQ(item->getX(), x + 6.0f);
    x = item->getX() + item->getWidth();
  }
  EXPECT_TRUE(sawNew);
  EXPECT_TRUE(sawMore);  // "x 1"

  // The barracks' second level unlocks the slinger: one troop slot, its count box hidden.
  GameObjectInfo& barracks = open("Barracks", false);
  EXPECT_EQ(textOf(barracks.getMovieClip(), "title2"), "TID_UNLOCK_BARRACK_TROOP");
  ASSERT_EQ(barracks.getListItems().size(), 1u);
  EXPECT_FALSE(shown(barracks.getListItems()[0], "count_bg"));
}

TEST_F(ObjectInfoTest, TheWindowClosesWithItsObjectAndAtTheLastLevel) {
  GameObjectInfo& window = open("Cannon Tower", false);
  GameObject* other = object("Gold Vault");
  window.gameObjectRemoved(other);
  EXPECT_FALSE(window.isClosing());
  window.gameObjectRemoved(window.getGameObject());
  EXPECT_TRUE(window.isClosing());
  EXPECT_EQ(window.getGameObject(), nullptr);
  window.update(0.016f);  // nothing is read of the object any more

  // An upgrade finished while the upgrade window is open closes it; an information window stays.
  GameObjectInfo& upgrade = open("Elixir Pump", false);
  GameObjectInfo& info = open("Elixir Pump", true);
  LogicBuilding* pump = building("Elixir Pump");
  pump->setUpgradeLevel(pump->getBuildingData()->getUpgradeLevelCount() - 1);
  upgrade.update(0.016f);
  info.update(0.016f);
  EXPECT_TRUE(upgrade.isClosing());
  EXPECT_FALSE(info.isClosing());
  EXPECT_EQ(lines(info), "Held 0/5000 | Rate 800 | HP 550/550");

  // The close button closes.
  GameObjectInfo& closing = open("Town Hall", true);
  closing.buttonClicked(closing.getCloseButton());
  EXPECT_TRUE(closing.isClosing());
}

// A window clip without most of its instances, and no "bar", icon, item or field exports: the
// window warns (through the routines that look the names up) and shows what it can; nothing is
// read through a missing clip.
class ObjectInfoWithoutArtTest : public ObjectInfoTest {
 protected:
  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    ScBuilder ui;
    const int16_t title = ui.text(0, 0, 200, 20, "");
    const int16_t closeButton = ui.clip({{ui.shape(0, 0, 20, 20), "bg"}});
    ui.exportAs("upgrade_window", ui.clip({{title, "title"}, {closeButton, "close_button"}}));
    const std::vector<uint8_t> empty = ScBuilder().bytes();
    clips = UiClipSource::overGeneratedFiles({{"sc/ui.sc", ui.bytes()},
                                              {"sc/buildings.sc", empty},
                                              {"sc/traps.sc", empty},
                                              {"sc/troops.sc", empty}});
    ASSERT_TRUE(clips->ok());
    root = std::make_unique<Sprite>();
    ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome, false, {}, infoVillage()));
  }
};

TEST_F(ObjectInfoWithoutArtTest, TheWindowShowsWhatItCanAndNeverReadsAMissingClip) {
  for (const char* name : {"Cannon Tower", "Army Camp", "Town Hall", "Barracks"}) {
    for (bool infoMode : {true, false}) {
      SCOPED_TRACE(std::string(name) + (infoMode ? " information" : " upgrade"));
      GameObjectInfo& window = open(name, infoMode);
      ASSERT_NE(window.getMovieClip(), nullptr);
      EXPECT_EQ(window.getStatLineCount(), 0);
      EXPECT_TRUE(window.getListItems().empty());
      EXPECT_EQ(window.getUpgradeButton(), nullptr);
      window.update(0.016f);
      window.buttonClicked(nullptr);
      EXPECT_TRUE(env.commandLog.entries.empty());
      ASSERT_NE(window.getCloseButton(), nullptr);
      window.buttonClicked(window.getCloseButton());
      EXPECT_TRUE(window.isClosing());
    }
  }
}

}  // namespace
}  // namespace ostrel::test

// The project's own data set (content/csv) loads completely, without a warning, and is
// consistent: every row is reachable by id and by name, every building, trap and decoration
// is allowed at some level, every troop has its animations and a price and a time for each of
// its researches, the mission chain and the map of computer villages are whole, and every text
// id a row names is in texts.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_resources.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

class ContentDataSetTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    warningsBefore_ = Debugger::getWarningCount();
    ASSERT_TRUE(data_.load());
  }
  void TearDown() override {
    data_.unload();
    WarningLogTest::TearDown();
  }

  test::ScopedFatalThrow fatal_;
  test::ProjectDataSet data_;
  int32_t warningsBefore_ = 0;
};

TEST_F(ContentDataSetTest, LoadsEveryTableWithoutAWarning) {
  EXPECT_EQ(Debugger::getWarningCount(), warningsBefore_);
  EXPECT_TRUE(takeWarnings().empty());
  for (int32_t i = 0; i < LogicDataType::kTableCount; ++i) {
    if (i == LogicDataType::kAnimation) {
      EXPECT_EQ(LogicDataTables::getTable(i), nullptr);
      continue;
    }
    ASSERT_NE(LogicDataTables::getTable(i), nullptr) << i;
    EXPECT_GT(LogicDataTables::getTable(i)->getItemCount(), 0) << i;
  }
  ASSERT_NE(LogicDataTables::getAnimationTable(), nullptr);
  EXPECT_GT(LogicDataTables::getAnimationTable()->getTableCount(), 0);
}

TEST_F(ContentDataSetTest, EveryRowIsFoundByItsIdAndItsName) {
  for (int32_t i = 0; i < LogicDataType::kTableCount; ++i) {
    const LogicDataTable* table = LogicDataTables::getTable(i);
    if (!table) continue;
    std::set<std::string> names;
    for (int32_t j = 0; j < table->getItemCount(); ++j) {
      const LogicData* row = table->getItemAt(j);
      EXPECT_EQ(row->getGlobalID(), (i + 1) * 1000000 + j);
      EXPECT_EQ(LogicDataTables::getDataById(row->getGlobalID()), row);
      EXPECT_TRUE(names.insert(row->getName().c_str()).second)
          << "duplicate name " << row->getName().c_str() << " in table " << i;
      EXPECT_EQ(table->getDataByName(row->getName(), nullptr), row);
    }
  }
}

TEST_F(ContentDataSetTest, CachedRowsAndSettingsAreSet) {
  ASSERT_NE(LogicDataTables::getGoldData(), nullptr);
  ASSERT_NE(LogicDataTables::getElixirData(), nullptr);
  ASSERT_NE(LogicDataTables::getDiamondsData(), nullptr);
  EXPECT_TRUE(LogicDataTables::getDiamondsData()->isPremiumCurrency());
  EXPECT_FALSE(LogicDataTables::getGoldData()->isPremiumCurrency());
  ASSERT_NE(LogicDataTables::getTownHallData(), nullptr);
  EXPECT_TRUE(LogicDataTables::getTownHallData()->isTownHall());
  ASSERT_NE(LogicDataTables::getBunkerData(), nullptr);
  EXPECT_TRUE(LogicDataTables::getBunkerData()->isBunker());
  ASSERT_NE(LogicDataTables::getGlobals(), nullptr);
  EXPECT_EQ(LogicDataTables::getGlobals()->getAlertRadius(), 2560);
  EXPECT_EQ(LogicDataTables::getGlobals()->getAllianceCreateResource(),
            LogicDataTables::getGoldData());
  EXPECT_NE(LogicDataTables::getLocaleByName("EN", nullptr), nullptr);

  // The well-known effects are all in the set.
  const LogicDataTables::WellKnownEffects& effects = LogicDataTables::getWellKnownEffects();
  for (const LogicEffectData* effect :
       {effects.xpGainEffect, effects.movingEffect, effects.illegalPositionEffect,
        effects.sellItemEffect, effects.trainingFinishedEffect, effects.noRoomForTroopEffect,
        effects.allianceEffect, effects.buildingReadyEffect, effects.startBuildingEffect}) {
    EXPECT_NE(effect, nullptr);
  }
  // The village's own figures have their animations.
  for (const char* figure : {"Villager", "Goblin", "Worker"}) {
    EXPECT_NE(LogicDataTables::getAnimationByName(figure), nullptr) << figure;
  }
}

TEST_F(ContentDataSetTest, BuildingsTrapsAndDecorationsAreAllowedSomewhere) {
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  std::set<std::string> classes;
  int32_t producers = 0;
  int32_t storages = 0;
  int32_t defences = 0;
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    SCOPED_TRACE(building->getName().c_str());
    classes.insert(building->getBuildingClass()->getName().c_str());
    EXPECT_LT(building->getRequiredTownHallLevel(0), LogicDataTables::getTownHallLevelCount());
    EXPECT_GE(building->getUpgradeLevelCount(), 1);
    for (int32_t level = 0; level < building->getUpgradeLevelCount(); ++level) {
      EXPECT_GT(building->getHitpoints(level), 0);
      EXPECT_FALSE(building->getExportName(level, false).isEmpty());
      EXPECT_FALSE(building->getExportName(level, true).isEmpty());
      EXPECT_NE(building->getBuildResource(level), nullptr);
      EXPECT_LT(building->getRequiredTownHallLevel(level),
                LogicDataTables::getTownHallLevelCount());
    }
    EXPECT_NE(building->getPickUpEffect(), nullptr);
    EXPECT_NE(building->getPlacingEffect(), nullptr);
    if (building->getProducesResource()) ++producers;
    if (building->isStorage()) ++storages;
    if (building->getDamage(0) > 0) {
      ++defences;
      EXPECT_GT(building->getDamagePerAttack(0), 0);
      EXPECT_GT(building->getAttackRange(0), 0);
    }
  }
  EXPECT_EQ(classes,
            (std::set<std::string>{"Army", "Defense", "Resource", "Town Hall", "Wall", "Worker"}));
  EXPECT_GE(producers, 2);
  EXPECT_GE(storages, 3);  // the town hall stores too
  EXPECT_GE(defences, 3);

  const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap);
  for (int32_t i = 0; i < traps->getItemCount(); ++i) {
    auto* trap = static_cast<const LogicTrapData*>(traps->getItemAt(i));
    EXPECT_LT(trap->getRequiredTownHallLevel(), LogicDataTables::getTownHallLevelCount())
        << trap->getName().c_str();
  }
  const LogicDataTable* decos = LogicDataTables::getTable(LogicDataType::kDeco);
  for (int32_t i = 0; i < decos->getItemCount(); ++i) {
    auto* deco = static_cast<const LogicDecoData*>(decos->getItemAt(i));
    const LogicExperienceLevelData* level =
        LogicDataTables::getExperienceLevel(deco->getRequiredExpLevel());
    EXPECT_GT(level->getDecoCount(deco->getInstanceID()), 0) << deco->getName().c_str();
    EXPECT_NE(deco->getBuildResource(), nullptr);
  }
}

// The home economy's rules need these kinds: the building classes, a collector and a storage
// of every resource but the premium currency, the army buildings and the alliance castle, an
// obstacle with diamond loot and the passable "TombStone", a damage trap and an eject trap,
// and the two construction effects.
TEST_F(ContentDataSetTest, TheEconomyHasEveryKindItsRulesNeed) {
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  std::set<std::string> classes;
  std::set<const LogicResourceData*> produced;
  std::set<const LogicResourceData*> stored;
  bool camp = false;
  bool barracks = false;
  bool laboratory = false;
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    classes.insert(building->getBuildingClass()->getName().c_str());
    if (building->getProducesResource()) produced.insert(building->getProducesResource());
    if (building->isStorage() && !building->isTownHall()) {
      const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
      for (int32_t r = 0; r < resources->getItemCount(); ++r) {
        if (building->getMaxStored(0).get(r) > 0) {
          stored.insert(static_cast<const LogicResourceData*>(resources->getItemAt(r)));
        }
      }
    }
    camp = camp || (building->getHousingSpace(0) > 0 && !building->isBunker());
    barracks = barracks || building->getUnitProduction(0) > 0;
    laboratory = laboratory || building->getUpgradesUnits();
  }
  for (const char* name : {"Town Hall", "Wall", "Worker", "Defense"}) {
    EXPECT_EQ(classes.count(name), 1u) << name;
  }
  for (const LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    EXPECT_EQ(produced.count(resource), 1u) << resource->getName().c_str();
    EXPECT_EQ(stored.count(resource), 1u) << resource->getName().c_str();
  }
  EXPECT_TRUE(camp);
  EXPECT_TRUE(barracks);
  EXPECT_TRUE(laboratory);
  ASSERT_NE(LogicDataTables::getBunkerData(), nullptr);

  const LogicDataTable* obstacles = LogicDataTables::getTable(LogicDataType::kObstacle);
  bool diamondLoot = false;
  for (int32_t i = 0; i < obstacles->getItemCount(); ++i) {
    auto* obstacle = static_cast<const LogicObstacleData*>(obstacles->getItemAt(i));
    diamondLoot = diamondLoot || (obstacle->getLootResource() &&
                                  obstacle->getLootResource()->isPremiumCurrency() &&
                                  obstacle->getLootCount() >= 1);
  }
  EXPECT_TRUE(diamondLoot);
  const LogicObstacleData* tombStone = LogicDataTables::getObstacleByName("TombStone", nullptr);
  ASSERT_NE(tombStone, nullptr);
  EXPECT_TRUE(tombStone->isPassable());

  const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap);
  bool damages = false;
  bool ejects = false;
  for (int32_t i = 0; i < traps->getItemCount(); ++i) {
    auto* trap = static_cast<const LogicTrapData*>(traps->getItemAt(i));
    ejects = ejects || (trap->getEjectVictims() && trap->getEjectHousingLimit() >= 1);
    damages = damages || (!trap->getEjectVictims() && trap->getDamage() >= 1);
  }
  EXPECT_TRUE(damages);
  EXPECT_TRUE(ejects);
  EXPECT_NE(LogicDataTables::getEffectByName("Building Ready", nullptr), nullptr);
  EXPECT_NE(LogicDataTables::getEffectByName("Start Building", nullptr), nullptr);
}

// Upgrades, unlocks and cancels pay and refund through the avatar's resource helper, which
// leaves the premium currency alone (as the server's does): a building priced in it at any
// level would be free and its refunds lost. The data set must not have one.
TEST_F(ContentDataSetTest, NoBuildingIsPricedInThePremiumCurrency) {
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    for (int32_t level = 0; level < building->getUpgradeLevelCount(); ++level) {
      const LogicResourceData* resource = building->getBuildResource(level);
      ASSERT_NE(resource, nullptr);
      EXPECT_FALSE(resource->isPremiumCurrency())
          << building->getName().c_str() << " level " << level;
    }
  }
}

// A building at 0 hitpoints (destroyed, or a locked ruin such as the alliance castle before
// it is rebuilt) shows its "ExportNameDamaged" look and a standing one its level's
// "ExportName": a row that names one export for both draws its ruin as a building (and its
// rebuilt level as a ruin).
TEST_F(ContentDataSetTest, NoBuildingsRuinIsAlsoTheLookOfOneOfItsLevels) {
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    if (building->getExportNameDamaged().isEmpty()) continue;
    for (int32_t level = 0; level < building->getUpgradeLevelCount(); ++level) {
      for (const bool npc : {false, true}) {
        EXPECT_NE(building->getExportName(level, npc), building->getExportNameDamaged())
            << building->getName().c_str() << " level " << level;
      }
    }
  }
}

TEST_F(ContentDataSetTest, TroopsHaveAnimationsAndAreTrainedSomewhere) {
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  int32_t barracksLevels =
      LogicDataTables::getBuildingByName("Barracks", nullptr)->getUpgradeLevelCount();
  for (int32_t i = 0; i < characters->getItemCount(); ++i) {
    auto* troop = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    SCOPED_TRACE(troop->getName().c_str());
    ASSERT_NE(troop->getAnimations(), nullptr);
    std::set<int32_t> actions;
    for (int32_t j = 0; j < troop->getAnimations()->getItemCount(); ++j) {
      actions.insert(static_cast<const LogicAnimationData*>(troop->getAnimations()->getItemAt(j))
                         ->getActionType());
    }
    EXPECT_TRUE(actions.count(LogicAnimationData::kActionWalk));
    EXPECT_TRUE(actions.count(LogicAnimationData::kActionAttack));
    EXPECT_TRUE(actions.count(LogicAnimationData::kActionDie));
    EXPECT_TRUE(troop->isUnlockedForBarrackLevel(barracksLevels - 1));
    EXPECT_GT(troop->getHousingSpace(), 0);
    EXPECT_GT(troop->getSpeed(), 0);
  }
}

// The most of a resource a village at town-hall level `townHall` (counted from 0) can hold:
// the town hall at that level, every other building as many times as the level allows it, at
// the highest level it allows.
int32_t storageAt(const LogicResourceData* resource, int32_t townHall) {
  const LogicTownHallLevelData* limits = LogicDataTables::getTownHallLevel(townHall);
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  int64_t total = 0;
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    int32_t level = 0;
    int32_t count = 1;
    if (building->isTownHall()) {
      level = std::min(townHall, building->getUpgradeLevelCount() - 1);
    } else {
      count = limits->getUnlockedBuildingCount(building);
      while (level + 1 < building->getUpgradeLevelCount() &&
             building->getRequiredTownHallLevel(level + 1) <= townHall) {
        ++level;
      }
    }
    total +=
        static_cast<int64_t>(count) * building->getMaxStored(level).get(resource->getInstanceID());
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// The most of a resource a village can hold: at the last town-hall level.
int32_t largestStorage(const LogicResourceData* resource) {
  return storageAt(resource, LogicDataTables::getTownHallLevelCount() - 1);
}

// A building's level (the town hall's own included) and a trap are offered from the town-hall
// level that allows them; a price above what the storages of that town-hall level can hold
// could not be paid there (the missing amount bought with diamonds does not fit either), and
// the town hall's own next level, paid at the level before it, never.
TEST_F(ContentDataSetTest, EveryBuildingAndTrapPriceFitsTheStoragesWhereItIsOffered) {
  const int32_t townHalls = LogicDataTables::getTownHallLevelCount();
  EXPECT_LT(storageAt(LogicDataTables::getGoldData(), 0),
            storageAt(LogicDataTables::getGoldData(), townHalls - 1));
  int32_t checked = 0;
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* building = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    if (building->isWorkerBuilding()) continue;  // priced in diamonds by the globals
    for (int32_t level = 0; level < building->getUpgradeLevelCount(); ++level) {
      const LogicResourceData* resource = building->getBuildResource(level);
      if (resource == nullptr || resource->isPremiumCurrency()) continue;
      const int32_t townHall = building->getRequiredTownHallLevel(level);
      ASSERT_LT(townHall, townHalls) << building->getName().c_str() << " level " << level + 1;
      EXPECT_LE(building->getBuildCost(level, nullptr), storageAt(resource, townHall))
          << building->getName().c_str() << " level " << level + 1 << " at town hall level "
          << townHall + 1;
      ++checked;
    }
  }
  const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap);
  for (int32_t i = 0; i < traps->getItemCount(); ++i) {
    auto* trap = static_cast<const LogicTrapData*>(traps->getItemAt(i));
    const LogicResourceData* resource = trap->getBuildResource();
    if (resource == nullptr || resource->isPremiumCurrency()) continue;
    const int32_t townHall = trap->getRequiredTownHallLevel();
    ASSERT_LT(townHall, townHalls) << trap->getName().c_str();
    EXPECT_LE(trap->getBuildCost(), storageAt(resource, townHall)) << trap->getName().c_str();
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

// The laboratory charges a troop's research from the row of its current level (the level 0
// row prices the research of the second level): every level below the last has a price and a
// time, a price that a village's storages can hold (else the research could never be paid),
// and the last level's row, which no research reads, has neither.
TEST_F(ContentDataSetTest, EveryResearchOfATroopHasAPriceAndATime) {
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  EXPECT_GT(largestStorage(LogicDataTables::getElixirData()), 0);
  int32_t researches = 0;
  for (int32_t i = 0; i < characters->getItemCount(); ++i) {
    auto* troop = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    SCOPED_TRACE(troop->getName().c_str());
    const int32_t last = troop->getUpgradeLevelCount() - 1;
    ASSERT_GE(last, 1) << "a troop without a research";
    ASSERT_NE(troop->getUpgradeResource(), nullptr);
    EXPECT_FALSE(troop->getUpgradeResource()->isPremiumCurrency());
    const int32_t storage = largestStorage(troop->getUpgradeResource());
    for (int32_t level = 0; level < last; ++level) {
      EXPECT_GT(troop->getUpgradeCost(level), 0) << "level " << level;
      EXPECT_LE(troop->getUpgradeCost(level), storage) << "level " << level;
      EXPECT_GT(troop->getUpgradeTime(level), 0) << "level " << level;
      if (level > 0) {
        EXPECT_GE(troop->getUpgradeCost(level), troop->getUpgradeCost(level - 1)) << level;
      }
      ++researches;
    }
    EXPECT_EQ(troop->getUpgradeCost(last), 0);
    EXPECT_EQ(troop->getUpgradeTime(last), 0);
  }
  EXPECT_GE(researches, characters->getItemCount());
}

TEST_F(ContentDataSetTest, MissionChainAndMapAreWhole) {
  const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
  std::set<int32_t> kinds;
  test::TestAvatar avatar;
  // Completing the missions in file order opens each one in turn.
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    auto* mission = static_cast<const LogicMissionData*>(missions->getItemAt(i));
    kinds.insert(mission->getMissionType());
    EXPECT_TRUE(mission->isOpenForAvatar(&avatar)) << mission->getName().c_str();
    avatar.completed.push_back(mission);
  }
  EXPECT_EQ(kinds,
            (std::set<int32_t>{LogicMissionData::kBuildBuilding, LogicMissionData::kDefendNpc,
                               LogicMissionData::kAttackNpc, LogicMissionData::kTrainTroops,
                               LogicMissionData::kUpgradeBuilding, LogicMissionData::kChangeName}));

  const LogicDataTable* npcs = LogicDataTables::getTable(LogicDataType::kNpc);
  int32_t onMap = 0;
  for (int32_t i = 0; i < npcs->getItemCount(); ++i) {
    auto* npc = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    EXPECT_FALSE(npc->hasDependencyCycle());
    EXPECT_GT(npc->getUnitCount(), 0) << npc->getName().c_str();
    if (!npc->getMapInstanceName().isEmpty()) ++onMap;
  }
  EXPECT_GE(onMap, 5);
  EXPECT_EQ(LogicDataTables::getNpcByName("Stonecrown", nullptr)->getDependencyDepth(), 4);
}

// The text ids of "csv/texts.csv".
std::set<std::string> textIds() {
  CSVTable* texts = LogicStringTable::getInstance()->getTable();
  std::set<std::string> ids;
  for (int32_t i = 0; i < texts->getRowCount(); ++i)
    ids.insert(texts->getRowAt(i)->getName().c_str());
  return ids;
}

TEST_F(ContentDataSetTest, EveryTextIdIsInTheTexts) {
  const std::set<std::string> ids = textIds();
  int32_t checked = 0;
  for (int32_t i = 0; i < LogicDataType::kTableCount; ++i) {
    const LogicDataTable* table = LogicDataTables::getTable(i);
    if (!table) continue;
    for (int32_t j = 0; j < table->getItemCount(); ++j) {
      const LogicData* row = table->getItemAt(j);
      for (const String* tid : {&row->getTID(), &row->getInfoTID()}) {
        if (tid->isEmpty()) continue;
        EXPECT_TRUE(ids.count(tid->c_str())) << tid->c_str();
        ++checked;
      }
    }
  }
  const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    auto* mission = static_cast<const LogicMissionData*>(missions->getItemAt(i));
    for (int32_t j = 0; j < mission->getOpeningTutorialStepCount(); ++j) {
      EXPECT_TRUE(ids.count(mission->getOpeningTutorialStep(j)->getText().c_str()));
      ++checked;
    }
  }
  EXPECT_GT(checked, 50);
}

// Every whole text id that the game's code names in quotes ("TID_..." in the sources of the
// engine, the client and the device layer) is in the texts: a missing one shows the player
// "Can't find TID: ..." instead of the message. Ids the code builds from a prefix (ending in
// "_") are left out.
TEST_F(ContentDataSetTest, EveryTextIdTheCodeNamesIsInTheTexts) {
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "outside a build directory";
  const std::set<std::string> ids = textIds();
  const std::regex quoted("\"(TID_[A-Z0-9_]*[A-Z0-9])\"");
  std::set<std::string> named;
  for (const char* folder : {"client", "common", "logic", "guest", "app"}) {
    const std::filesystem::path root =
        std::filesystem::path(test_support::projectSourceDir()) / folder;
    if (!std::filesystem::is_directory(root)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = file.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::ifstream in(file.path());
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        named.insert((*it)[1].str());
      }
    }
  }
  EXPECT_GT(named.size(), 100u) << "the sources were not found";
  std::vector<std::string> missing;
  for (const std::string& id : named) {
    if (ids.count(id) == 0) missing.push_back(id);
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

class DataFilesTest : public test::WarningLogTest {};

TEST_F(DataFilesTest, MissingFolderFailsWithAWarning) {
  LogicArrayList<LogicDataTableResource*>* list = LogicResources::createResourceList();
  LogicDataFiles files;
  EXPECT_FALSE(files.readAll("/nonexistent-content-folder", *list));
  EXPECT_EQ(files.getFileCount(), 0);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Unable to read /nonexistent-content-folder/csv/buildings.csv");
  LogicResources::destroyResourceList(list);
}

}  // namespace
}  // namespace ostrel

// The project's data set lets a new player reach every part of the game by playing: the newbie
// protection (no battles against players, both ways, while the town hall is at most its level)
// ends before the tutorial's last town hall upgrade, so two players who finished the tutorial
// can attack each other; and the castle's repair and the founding of an alliance cost no more
// than the town hall of that level stores by itself, so the alliance screens, chat and
// donations come within the first sessions instead of after days of upgrades.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

class PlayableDataSetTest : public test::ProjectDataTest {
 protected:
  // The town hall level index the tutorial's missions build up to.
  static int32_t tutorialTownHallLevel() {
    int32_t level = 0;
    const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
    for (int32_t i = 0; i < missions->getItemCount(); ++i) {
      auto* mission = static_cast<const LogicMissionData*>(missions->getItemAt(i));
      if (mission->getBuildBuilding() == LogicDataTables::getTownHallData()) {
        level = std::max(level, mission->getBuildBuildingLevel());
      }
    }
    return level;
  }

  test::ScopedFatalThrow fatal_;
};

TEST_F(PlayableDataSetTest, NewbieProtectionEndsBeforeTheTutorialsTownHallLevel) {
  const LogicBuildingData* townHall = LogicDataTables::getTownHallData();
  ASSERT_NE(townHall, nullptr);
  // Both are level indexes (the level counted from 1, minus 1).
  const int32_t lastProtected = LogicDataTables::getGlobals()->getNewbieProtectionLevel();
  EXPECT_LT(lastProtected, townHall->getUpgradeLevelCount() - 1)
      << "every town hall level is under newbie protection: no player can ever attack another";
  const int32_t tutorial = tutorialTownHallLevel();
  EXPECT_GT(tutorial, 0) << "no mission upgrades the town hall";
  EXPECT_LT(lastProtected, tutorial)
      << "a player who finished the tutorial is still under newbie protection";
}

TEST_F(PlayableDataSetTest, TheCastleAndAnAllianceAreAffordableAfterTheTutorial) {
  const LogicBuildingData* townHall = LogicDataTables::getTownHallData();
  const LogicBuildingData* castle = LogicDataTables::getBunkerData();
  ASSERT_NE(castle, nullptr);
  const int32_t level = tutorialTownHallLevel();
  // What the town hall alone stores of a resource at the tutorial's level.
  auto stored = [&](const LogicResourceData* resource) {
    return townHall->getMaxStored(level).get(resource->getInstanceID());
  };
  struct Price {
    const char* what;
    const LogicResourceData* resource;
    int32_t cost;
  };
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  for (const Price& price :
       {Price{"the castle's repair", castle->getBuildResource(0), castle->getBuildCost(0, nullptr)},
        Price{"founding an alliance", globals->getAllianceCreateResource(),
              globals->getAllianceCreateCost()}}) {
    ASSERT_NE(price.resource, nullptr) << price.what;
    EXPECT_GT(price.cost, 0) << price.what;
    EXPECT_LE(price.cost, stored(price.resource))
        << price.what << " costs more than a village stores after the tutorial";
  }
}

}  // namespace
}  // namespace ostrel

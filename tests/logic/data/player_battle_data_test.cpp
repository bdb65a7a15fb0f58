// The project's data set lets players fight each other: the newbie protection, which keeps a
// player out of battles against players (both ways) while the town hall is at most its level,
// must end at a town hall level that a player reaches, and before the tutorial's last town hall
// upgrade, so that two players who finished the tutorial can attack each other.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_mission_data.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

TEST(PlayerBattleData, NewbieProtectionEndsBeforeTheTutorialsTownHallLevel) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const LogicBuildingData* townHall = LogicDataTables::getTownHallData();
  ASSERT_NE(townHall, nullptr);
  // Both are level indexes (level counted from 1, minus 1).
  const int32_t lastProtected = LogicDataTables::getGlobals()->getNewbieProtectionLevel();
  EXPECT_LT(lastProtected, townHall->getUpgradeLevelCount() - 1)
      << "every town hall level is under newbie protection: no player can ever attack another";

  int32_t tutorialTownHall = 0;
  const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    auto* mission = static_cast<const LogicMissionData*>(missions->getItemAt(i));
    if (mission->getBuildBuilding() == townHall) {
      tutorialTownHall = std::max(tutorialTownHall, mission->getBuildBuildingLevel());
    }
  }
  EXPECT_GT(tutorialTownHall, 0) << "no mission upgrades the town hall";
  EXPECT_LT(lastProtected, tutorialTownHall)
      << "a player who finished the tutorial is still under newbie protection";
}

}  // namespace
}  // namespace ostrel

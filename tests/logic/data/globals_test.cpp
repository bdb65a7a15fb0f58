// The settings table: its price rules (diamonds for resources and for speeding up, the next
// worker, the attack) and every check of its reference pass.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_resource_data.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::DataTest;
using test::globalsCsv;
using test::loadError;
using test::validGlobals;

// The fixture builds globals.csv from validGlobals() with a few keys changed, so every required
// key is present unless a test removes one.
class GlobalsTest : public DataTest {
 protected:
  // The changes override the valid values key by key before globals.csv is rewritten and loaded. A
  // failed check throws test::FatalError out of load() here, so callers that expect failure go
  // through loadError instead.
  const LogicGlobals* loadWith(const std::map<std::string, std::string>& changes) {
    auto values = validGlobals();
    for (const auto& [key, value] : changes) values[key] = value;
    data.files["csv/globals.csv"] = globalsCsv(values);
    data.load();
    return LogicDataTables::getGlobals();
  }
};

TEST_F(GlobalsTest, ResourceDiamondCost) {
  const LogicGlobals* globals = loadWith({{"RESOURCE_DIAMOND_COST_100", "1"},
                                          {"RESOURCE_DIAMOND_COST_1000", "10"},
                                          {"RESOURCE_DIAMOND_COST_10000", "50"},
                                          {"RESOURCE_DIAMOND_COST_100000", "200"},
                                          {"RESOURCE_DIAMOND_COST_1000000", "600"},
                                          {"RESOURCE_DIAMOND_COST_10000000", "3000"}});
  struct Case {
    int32_t amount;
    int32_t diamonds;
  } cases[] = {
      {-5, 0},
      {0, 0},
      {1, 1},
      {99, 1},
      {100, 1},
      {550, 6},  // 1 + (9 * 450 + 450) / 900
      {999, 10},
      {1000, 10},
      {5500, 30},
      {10000, 50},
      {100000, 200},
      {1000000, 600},
      // With 32-bit products these overflow: (3000 - 600) * 1,000,000 is above 2^31.
      {2000000, 867},  // 600 + (2400 * 1000000 + 4500000) / 9000000
      {10000000, 3000},
      {2147483647,
       static_cast<int32_t>(600 + (2400LL * (2147483647 - 1000000) + 4500000) / 9000000)},
  };
  // Between two price points the cost is interpolated, and adding half the segment's width before
  // dividing rounds to the nearest diamond. For example, 999 gives 1 + (9 * 899 + 450) / 900 = 10.
  // Amounts of 0 or less cost 0, amounts up to 100 cost the 100 price, and amounts past 10,000,000
  // extend the last segment's line.
  for (const Case& c : cases) {
    EXPECT_EQ(globals->getResourceDiamondCost(c.amount), c.diamonds) << c.amount;
  }
}

TEST_F(GlobalsTest, SpeedUpCost) {
  const LogicGlobals* globals = loadWith({{"SPEED_UP_DIAMOND_COST_1_MIN", "1"},
                                          {"SPEED_UP_DIAMOND_COST_1_HOUR", "20"},
                                          {"SPEED_UP_DIAMOND_COST_24_HOURS", "260"},
                                          {"SPEED_UP_DIAMOND_COST_1_WEEK", "1000"}});
  struct Case {
    int32_t seconds;
    int32_t diamonds;
  } cases[] = {
      {0, 0},
      {-1, 0},
      {1, 1},
      {59, 1},
      {60, 1},
      {3599, 19},  // 1 + (19 * 3539) / 3540
      {3600, 20},
      {86399, 259},
      {86400, 260},
      {604800, 1000},
      // Past about 33 days the 32-bit product (740 * (seconds - 86400)) overflows.
      {86400 + 5000000, 260 + 740 * 5000000LL / 518400},
      {2147483647, static_cast<int32_t>(260 + 740 * (2147483647LL - 86400) / 518400)},
  };
  // Unlike the resource price, the result is truncated. For example, 86399 gives 20 + 240 * 82799
  // / 82800 = 259. Times of 0 or less cost 0, times up to a minute cost the one-minute price, and
  // times past a week extend the day-to-week line.
  for (const Case& c : cases) {
    EXPECT_EQ(globals->getSpeedUpCost(c.seconds), c.diamonds) << c.seconds;
  }
}

TEST_F(GlobalsTest, WorkerAndAttackCost) {
  const LogicGlobals* globals = loadWith({});
  LogicLevel level;
  struct Case {
    int32_t workers;
    int32_t cost;
  } cases[] = {{0, 250}, {1, 250}, {2, 500}, {3, 1000}, {4, 2000}, {7, 2000}};
  // Both 0 and 1 total workers price the second worker, and 4 or more all stay at the fifth
  // worker's cost.
  for (const Case& c : cases) {
    level.getWorkerManager()->setTotalWorkers(c.workers);
    EXPECT_EQ(globals->getWorkerCost(&level), c.cost) << c.workers;
  }
  // The index is the town-hall row's position, so index 0 is the row named "1" with AttackCost 10.
  EXPECT_EQ(globals->getAttackCost(0), 10);
  EXPECT_EQ(globals->getAttackCost(1), 20);
  EXPECT_EQ(globals->getAttackCostResource(), LogicDataTables::getGoldData());
}

TEST_F(GlobalsTest, ValuesAsStored) {
  const LogicGlobals* globals = loadWith({{"NEWBIE_PROTECTION_LEVEL", "5"}});
  // The file's 5 is expected back as 4.
  EXPECT_EQ(globals->getNewbieProtectionLevel(), 4);
  // No key in validGlobals sets the alert radius, but the test still expects 2560.
  EXPECT_EQ(globals->getAlertRadius(), 2560);
  EXPECT_EQ(globals->getAllianceCreateResource(), LogicDataTables::getGoldData());
  EXPECT_EQ(globals->getWorkerCost5th(), 2000);
  EXPECT_EQ(std::string(globals->getFeedbackEmail().c_str()), "feedback@test.example");
  EXPECT_EQ(globals->getStartingDiamonds(), 250);
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(GlobalsTest, EmptyFeedbackAddressOnlyWarns) {
  // A value of "," leaves TextValue empty, which logs a warning but does not stop the load.
  loadWith({{"FEEDBACK_EMAIL", ","}});
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "FEEDBACK_EMAIL is not defined in Globals.csv");
}

// Each case reloads the same fixture data; load() releases the previous registry first. The
// boundary cases expect "" because loadError returns "" when loading succeeds. Messages must match
// exactly, capitalisation and punctuation included.
TEST_F(GlobalsTest, ChecksStopTheLoad) {
  struct Case {
    std::map<std::string, std::string> changes;
    std::string message;
  } cases[] = {
      {{{"OBSTACLE_RESPAWN_SECONDS", "3599"}},
       "Globals.csv - OBSTACLE_RESPAWN_SECONDS is smaller than 3600"},
      {{{"OBSTACLE_RESPAWN_SECONDS", "3600"}}, ""},
      {{{"WORKER_COST_4TH", "0"}}, "globals.csv - Worker cost is 0!"},
      {{{"RESOURCE_PRODUCTION_LOOT_PERCENTAGE", "101"}}, "globals.csv: Invalid loot percentage!"},
      {{{"RESOURCE_STORAGE_LOOT_PERCENTAGE", "-1"}}, "globals.csv: Invalid loot percentage!"},
      {{{"TOWN_HALL_LOOT_PERCENTAGE", "0"}}, ""},
      {{{"TOWN_HALL_LOOT_PERCENTAGE", "100"}}, ""},
      {{{"SPEED_UP_DIAMOND_COST_1_MIN", "0"}},
       "globals.csv: One minute speed up cost must be higher than 0!"},
      {{{"SPEED_UP_DIAMOND_COST_1_MIN", "1"},
        {"SPEED_UP_DIAMOND_COST_1_HOUR", "1"},
        {"SPEED_UP_DIAMOND_COST_24_HOURS", "5"},
        {"SPEED_UP_DIAMOND_COST_1_WEEK", "9"}},
       "globals.csv: One hour speed up cost must be higher than one minute speed up cost"},
      {{{"SPEED_UP_DIAMOND_COST_24_HOURS", "20"}},
       "globals.csv: One day speed up cost must be higher than one hour speed up cost!"},
      {{{"SPEED_UP_DIAMOND_COST_1_WEEK", "260"}},
       "globals.csv: One week speed up cost must be higher than one day speed up cost!"},
      {{{"ALLIANCE_CREATE_RESOURCE", ",Mithril"}},
       "Globals.csv - ALLIANCE_CREATE_RESOURCE is NULL"},
  };
  // In the four-price case only the hour check fails: the minute price 1 is above 0, the day price
  // 5 is above the hour price, and the week price 9 is above the day price.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto values = validGlobals();
    for (const auto& [key, value] : c.changes) values[key] = value;
    data.files["csv/globals.csv"] = globalsCsv(values);
    EXPECT_EQ(loadError(data), c.message);
  }
}

// Each key is removed alone, so the error must name exactly the missing key.
TEST_F(GlobalsTest, EveryKeyIsRequired) {
  for (const auto& [key, value] : validGlobals()) {
    auto values = validGlobals();
    values.erase(key);
    data.files["csv/globals.csv"] = globalsCsv(values);
    EXPECT_EQ(loadError(data), "Unable to find global: " + key);
  }
}

}  // namespace
}  // namespace ostrel

// The battle log: loot and unit slots, stars, the destruction rule, and its JSON (round trip,
// missing sections, hostile entries).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

using test::RecordDataTest;

// Renders a JSON object as text so two saves can be compared as plain strings; the unique_ptr
// frees the String the parser hands back.
std::string textOf(const LogicJSONObject& json) {
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(&json, 256));
  return text->c_str();
}

// Parses text into an object the caller owns through the returned unique_ptr.
std::unique_ptr<LogicJSONObject> parse(const char* text) {
  return std::unique_ptr<LogicJSONObject>(LogicJSONParser::parseObject(String(text)));
}

// Covers the loot and unit slots, the star rule and the guard against a falling destruction
// percentage.
TEST_F(RecordDataTest, BattleLogSlotsAndStars) {
  LogicBattleLog log;
  EXPECT_FALSE(log.hasUnits());
  // Two increases of the same row land in one slot, so gold ends as a single slot of 200 (checked
  // below).
  log.increaseLootCount(gold(), 100);
  log.increaseLootCount(gold(), 100);
  log.increaseUnitCount(archer(), 1);
  EXPECT_TRUE(log.hasUnits());
  ASSERT_EQ(log.getLoot().size(), 1u);
  EXPECT_EQ(log.getLootCount(gold()), 200);
  EXPECT_EQ(log.getLootCount(elixir()), 0);
  // Each case is the town-hall flag, the destruction percentage and the stars expected. The table
  // fits one star each for reaching 50 %, for the town hall and for reaching 100 %: {true, 49}
  // gives 1, {false, 100} gives 2 and {true, 100} gives 3.
  const struct {
    bool townHall;
    int32_t percent;
    int32_t stars;
  } cases[] = {{false, 0, 0},  {true, 49, 1},   {true, 50, 2},
               {false, 50, 1}, {false, 100, 2}, {true, 100, 3}};
  for (const auto& c : cases) {
    LogicBattleLog battle;
    battle.buildingDestroyed(nullptr);  // no row, and below any other building: nothing
    battle.setDestructionPercentage(c.percent);
    if (c.townHall) {
      // The town-hall flag is set by loading a stats section that holds only that key.
      auto json = parse("{\"stats\":{\"townhallDestroyed\":true}}");
      battle.load(json.get());
    }
    EXPECT_EQ(battle.getStars(), c.stars) << c.townHall << " " << c.percent;
  }
  // Drains earlier warnings so that only the one from the decrease below is compared.
  takeWarnings();
  // 60 followed by 40 keeps 60, and the lower value is refused with a warning.
  log.setDestructionPercentage(60);
  log.setDestructionPercentage(40);
  EXPECT_EQ(log.getDestructionPercentage(), 60);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"LogicBattleLog: m_destructionPercentage decreases"});
}

TEST_F(RecordDataTest, BattleLogJSONRoundTrips) {
  LogicBattleLog fresh;
  // A fresh log saves every section with empty lists, false flags, zeros, an empty alliance name
  // and a home id of [0,0].
  std::unique_ptr<LogicJSONObject> empty(fresh.save());
  EXPECT_EQ(textOf(*empty),
            "{\"loot\":[],\"units\":[],\"stats\":{\"townhallDestroyed\":false,"
            "\"battleEnded\":false,\"allianceUsed\":false,\"destructionPercentage\":0,"
            "\"battleTime\":0,\"attackerScore\":0,\"defenderScore\":0,\"allianceName\":\"\","
            "\"homeID\":[0,0]}}");

  LogicBattleLog log;
  log.increaseLootCount(elixir(), 30);
  log.increaseLootCount(gold(), 70);
  log.increaseUnitCount(giant(), 2);
  log.increaseUnitCount(archer(), 9);
  log.setDestructionPercentage(77);
  log.setBattleEnded(95);
  log.setAllianceUsed();
  log.setAttackerScore(21);
  log.setDefenderScore(-14);
  log.setAllianceName("Oaks");
  log.setHomeId(LogicLong(3, 99));
  log.setAllianceBadge(static_cast<const LogicAllianceBadgeData*>(
      LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(0)));
  // Every field set above is saved, so the copy's loaded save must match it key for key.
  std::unique_ptr<LogicJSONObject> saved(log.save());
  LogicBattleLog copy;
  copy.load(saved.get());
  std::unique_ptr<LogicJSONObject> again(copy.save());
  // Equal text means load reads back each key that save writes.
  EXPECT_EQ(textOf(*again), textOf(*saved));
  EXPECT_EQ(copy.getHomeId()->getHigherInt(), 3);
  EXPECT_EQ(copy.getHomeId()->getLowerInt(), 99);
  EXPECT_EQ(copy.getUnitCount(archer()), 9);
  EXPECT_EQ(copy.getAllianceBadge(), log.getAllianceBadge());
  // destruct empties the log to the fresh one's form; it stays usable (the home id 0).
  copy.destruct();
  // After destruct the log saves the same text as a fresh one.
  std::unique_ptr<LogicJSONObject> cleared(copy.save());
  EXPECT_EQ(textOf(*cleared), textOf(*empty));
  copy.setHomeId(LogicLong(1, 2));
  EXPECT_EQ(*copy.getHomeId(), LogicLong(1, 2));
  EXPECT_TRUE(takeWarnings().empty());
}

// Covers loads of JSON with missing sections, wrong types and rows that do not fit.
TEST_F(RecordDataTest, BattleLogLoadOfHostileOrPartialJSON) {
  {
    LogicBattleLog log;
    // A stats section alone gives zero stars and one warning each for the missing loot and units.
    auto json = parse("{\"stats\":{}}");
    log.load(json.get());
    EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"LogicBattleLog has no loot.",
                                                         "LogicBattleLog has no units."}));
    EXPECT_EQ(log.getStars(), 0);
  }
  {
    // Three entries, a string, an id of another table, an id of no row: all skipped.
    const std::string goldId = std::to_string(gold()->getGlobalID());
    const std::string archerId = std::to_string(archer()->getGlobalID());
    // Besides the loot entries, units is an object rather than a list, destructionPercentage is a
    // string (read as 0) and homeID's second part is a string (read as 0, giving the id 1,0).
    const std::string text = "{\"loot\":[[" + goldId + ",5,1],[\"x\",2],[" + archerId +
                             ",3],[1,1],[" + goldId + ",4],7],\"units\":{},\"stats\":{\"destructionPercentage\":"
                             "\"many\",\"homeID\":[1,\"two\"]}}";
    LogicBattleLog log;
    auto json = parse(text.c_str());
    log.load(json.get());
    ASSERT_EQ(log.getLoot().size(), 1u);
    EXPECT_EQ(log.getLootCount(gold()), 4);
    EXPECT_EQ(log.getDestructionPercentage(), 0);
    EXPECT_EQ(log.getHomeId()->getHigherInt(), 1);
    EXPECT_EQ(log.getHomeId()->getLowerInt(), 0);
    std::vector<std::string> warnings = takeWarnings();
    // Only a lower bound is placed on the count; the first warning must concern the units.
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "LogicBattleLog has no units.");
  }
}

}  // namespace
}  // namespace ostrel

// The price, experience, damage and score rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/level/logic_game_rules.h"
#include "tests/logic/avatar/avatar_test_support.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

// Fixture that sets the diamond price points, so the expected costs below follow from these values
// rather than from the shared default globals.
class GameRulesTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    auto globals = test::validGlobals();
    // Resource price points at every power of ten from 100 to 10 million; the test expects linear
    // interpolation between them, e.g. 550 lies halfway from 100 (1) to 1000 (10), so 5.5 rounds
    // to 6.
    globals["RESOURCE_DIAMOND_COST_100"] = "1";
    globals["RESOURCE_DIAMOND_COST_1000"] = "10";
    globals["RESOURCE_DIAMOND_COST_10000"] = "50";
    globals["RESOURCE_DIAMOND_COST_100000"] = "200";
    globals["RESOURCE_DIAMOND_COST_1000000"] = "1000";
    globals["RESOURCE_DIAMOND_COST_10000000"] = "5000";
    // Speed-up price points at one minute, one hour, one day and one week.
    globals["SPEED_UP_DIAMOND_COST_1_MIN"] = "1";
    globals["SPEED_UP_DIAMOND_COST_1_HOUR"] = "20";
    globals["SPEED_UP_DIAMOND_COST_24_HOURS"] = "260";
    globals["SPEED_UP_DIAMOND_COST_1_WEEK"] = "1000";
    data.files["csv/globals.csv"] = test::globalsCsv(globals);
    // Loading must follow the file replacement, or the tables keep the default globals.
    data.load();
  }
};

// The expectations show that speed-up prices are truncated rather than rounded: 3599 s gives 1 +
// 3539 * 19 / 3540 = 19.99, expected as 19. Any positive time costs at least 1, and past a week
// the last segment's slope continues: 1123200 s gives 1000 + 740 = 1740.
TEST_F(GameRulesTest, SpeedUpCost) {
  struct Case {
    int32_t seconds;
    int32_t diamonds;
  } cases[] = {
      {-5, 0},       {0, 0},        {1, 1},           {59, 1},          {60, 1},
      {1800, 10},    {3599, 19},    {3600, 20},       {43200, 134},     {86399, 259},
      {86400, 260},  {604800, 1000}, {1123200, 1740},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogicGameRules::getSpeedUpCost(c.seconds), c.diamonds) << c.seconds;
  }
}

// Each segment rounds to the nearest diamond; the last one is computed in 64 bits, so the
// price keeps rising past 1.5 million resources instead of wrapping (10 million would cost
// 1182 with a 32-bit product).
TEST_F(GameRulesTest, ResourceDiamondCost) {
  struct Case {
    int32_t amount;
    int32_t diamonds;
  } cases[] = {
      {-1, 0},           {0, 0},           {1, 1},          {99, 1},
      {100, 1},          {550, 6},         {999, 10},       {1000, 10},
      {5500, 30},        {10000, 50},      {1000000, 1000}, {1500000, 1222},
      {1535746, 1238},   {2000000, 1444},  {10000000, 5000}, {2147483647, 954993},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogicGameRules::getResourceDiamondCost(c.amount), c.diamonds) << c.amount;
  }
}

TEST_F(GameRulesTest, ExperienceAndDamage) {
  // The expected experience is the square root rounded down (99 gives 9); -1 is expected back
  // unchanged.
  const int32_t seconds[][2] = {{0, 0}, {99, 9}, {100, 10}, {3600, 60}, {-1, -1}};
  for (const auto& c : seconds) {
    EXPECT_EQ(LogicGameRules::getExperienceFromSeconds(c[0]), c[1]) << c[0];
  }
  // Each expected damage equals the product divided by 10, e.g. 7 * 640 / 10 = 448.
  EXPECT_EQ(LogicGameRules::calculateDamage(25, 1000), 2500);
  EXPECT_EQ(LogicGameRules::calculateDamage(7, 640), 448);
  EXPECT_EQ(LogicGameRules::calculateDamage(-3, 15), -4);  // truncates toward zero
}

// Each case is a full game: result 1 at equal scores moves 10 points each way, and result 3 moves
// 30. A score of 0 or 3 loses nothing.
TEST_F(GameRulesTest, UpdateScores) {
  struct Case {
    int32_t attacker;
    int32_t defender;
    int32_t result;
    int32_t attackerAfter;
    int32_t defenderAfter;
  } cases[] = {
      {1000, 1000, 1, 1010, 990},
      {1000, 1000, 3, 1030, 970},
      {1000, 1000, 0, 990, 1010},
      {500, 500, 0, 495, 510},  // the attacker's loss below 1,000 points is halved
      {3, 3, 1, 13, 3},         // -10 * 3 / 1000 truncates to 0
      {0, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attacker) + " vs " + std::to_string(c.defender) + " result " +
                 std::to_string(c.result));
    // Fresh avatars for each case keep one case's applied scores out of the next.
    LogicClientAvatar attacker;
    LogicClientAvatar defender;
    attacker.setScore(c.attacker);
    defender.setScore(c.defender);
    // The return value is the attacker's change, and it is the same whether the call only previews
    // (true) or applies (false).
    EXPECT_EQ(LogicGameRules::updateScores(&attacker, &defender, c.result, true),
              c.attackerAfter - c.attacker);
    EXPECT_EQ(attacker.getScore(), c.attacker);  // a preview changes nothing
    EXPECT_EQ(defender.getScore(), c.defender);
    EXPECT_EQ(LogicGameRules::updateScores(&attacker, &defender, c.result, false),
              c.attackerAfter - c.attacker);
    EXPECT_EQ(attacker.getScore(), c.attackerAfter);
    EXPECT_EQ(defender.getScore(), c.defenderAfter);
  }
}

// The defender alone has an alliance id, so only its notice carries the alliance form.
TEST_F(GameRulesTest, UpdateScoresTellsBothListeners) {
  std::vector<std::string> attackerLog;
  std::vector<std::string> defenderLog;
  LogicClientAvatar attacker;
  LogicClientAvatar defender;
  attacker.setChangeListener(new test::RecordingAvatarListener(&attackerLog));
  defender.setChangeListener(new test::RecordingAvatarListener(&defenderLog));
  defender.setAllianceId(new LogicLong(0, 9));
  attacker.setScore(1000);
  defender.setScore(1000);

  LogicGameRules::updateScores(&attacker, &defender, 2, true);
  EXPECT_TRUE(attackerLog.empty());
  // Result 2 at equal scores gives +20 and -20, reported once to each side only when applied.
  LogicGameRules::updateScores(&attacker, &defender, 2, false);
  EXPECT_EQ(attackerLog, std::vector<std::string>{"score 20"});
  EXPECT_EQ(defenderLog, std::vector<std::string>{"score alliance -20"});
}

}  // namespace
}  // namespace ostrel

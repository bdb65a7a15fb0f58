// The player's own alliance as the client knows it (OwnAlliance): the home avatar's values at
// home, each change of them taken; the server's answers kept while the avatar still shows
// what it showed before them (in a visit, or at home until their commands run).
#include "client/gui/own_alliance.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

// "none", or "<alliance id>:<role>:<name>:<badge row>".
std::string factsOf(const OwnAllianceFacts& facts) {
  // An avatar outside any alliance collapses to "none", so the id, role, name and badge are not
  // compared in that case.
  if (!facts.inAlliance) return "none";
  // Only the id's lower int is printed, and a null badge prints 0. For example, alliance 42, role
  // 2 and badge row b give "42:2:Oak Guard:b".
  return std::to_string(facts.allianceId.getLowerInt()) + ":" + std::to_string(facts.role) + ":" +
         facts.name.c_str() + ":" + std::to_string(facts.badge ? facts.badge->getGlobalID() : 0);
}

class OwnAllianceTest : public ::testing::Test {
 protected:
  // Loading the project data set is required here, not skipped, because badge() reads the alliance
  // badge table.
  void SetUp() override { ASSERT_TRUE(data.load()); }

  const LogicAllianceBadgeData* badge(int32_t index) {
    return static_cast<const LogicAllianceBadgeData*>(
        LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(index));
  }
  // The avatar in alliance `id` (0: none) with that role and badge.
  void set(int32_t id, int32_t role, int32_t badgeIndex = 0) {
    // Id 0 clears the id, name and badge together, but the role is still written.
    avatar.setAllianceId(id != 0 ? new LogicLong(0, id) : nullptr);
    avatar.setAllianceName(id != 0 ? new String("Oak Guard") : nullptr);
    avatar.setAllianceBadge(id != 0 ? badge(badgeIndex) : nullptr);
    avatar.setAllianceRole(role);
  }
  // The atHome flag is passed unchanged to OwnAlliance::read, so each step chooses whether the
  // avatar may be taken.
  std::string read(bool atHome) { return factsOf(own.read(&avatar, atHome)); }
  // This yields the same global ID that factsOf prints, so expected strings can be built from a
  // table index.
  std::string badgeRow(int32_t index) { return std::to_string(badge(index)->getGlobalID()); }

  test::ProjectDataSet data;
  LogicClientAvatar avatar;
  OwnAlliance own;
};

TEST_F(OwnAllianceTest, TheHomeAvatarsChangesAreTakenAndTheAnswersKeptUntilItChanges) {
  struct Step {
    const char* what;
    std::function<void()> act;
    bool atHome;
    std::string expected;
  };
  // Three distinct badge rows let each badge change show up in the compared string.
  const std::string b0 = badgeRow(0), b1 = badgeRow(1), b2 = badgeRow(2);
  // The steps share one avatar and one OwnAlliance and run in order, so each expectation depends
  // on the state the earlier steps left.
  const std::vector<Step> steps = {
      {"home: the avatar's", [&] { set(42, 2); }, true, "42:2:Oak Guard:" + b0},
      {"a visit: the avatar is not followed", [&] { set(42, 1); }, false,
       "42:2:Oak Guard:" + b0},
      {"the lead handed over (the player's own record)", [&] { own.setRole(3); }, false,
       "42:3:Oak Guard:" + b0},
      {"left", [&] { own.left(LogicLong(0, 42)); }, false, "none"},
      {"a leave of another alliance changes nothing", [&] { own.left(LogicLong(0, 9)); }, false,
       "none"},
      {"accepted into 77", [&] { own.joined(LogicLong(0, 77), String("Pine"), badge(2), 1); },
       false, "77:1:Pine:" + b2},
      {"home again with the visit's stale avatar: the answers stay", [&] { set(42, 2); }, true,
       "77:1:Pine:" + b2},
      {"the commands run: the avatar's again", [&] { set(77, 1, 2); }, true,
       "77:1:Oak Guard:" + b2},
      {"a new badge ran at home", [&] { set(77, 1, 1); }, true, "77:1:Oak Guard:" + b1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The action runs before the read, so each read sees that step's change.
    step.act();
    EXPECT_EQ(read(step.atHome), step.expected);
  }
}

TEST_F(OwnAllianceTest, BeforeAnyHomeTheFirstAvatarReadIsTheStart) {
  set(5, 3);
  EXPECT_EQ(read(false), "5:3:Oak Guard:" + badgeRow(0));
  // With no avatar given, the facts taken from the earlier read are returned even at home.
  EXPECT_EQ(factsOf(own.read(nullptr, true)), "5:3:Oak Guard:" + badgeRow(0));
}

}  // namespace
}  // namespace ostrel

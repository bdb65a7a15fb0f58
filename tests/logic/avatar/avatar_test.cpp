// The avatar base: slot lists, the commodity operations with their clamping rules, the alliance
// castle, missions and the checksum.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/logic_json_node.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

// The base class with nothing overridden.
class BaseAvatar : public LogicAvatar {
 public:
  // Calls init so the avatar starts with empty slot lists; every test calls destruct itself before
  // the avatar leaves scope, which is also what the last tests check.
  BaseAvatar() { init(); }
  using LogicAvatar::init;
};

// Fixture for all tests here; log is where a test::RecordingAvatarListener writes one line per
// event it hears.
class AvatarTest : public test::RecordDataTest {
 protected:
  // Cleared before each case that reads it, so only what the call under test reports is compared.
  std::vector<std::string> log;
};

TEST_F(AvatarTest, FreshAvatarHoldsNothing) {
  BaseAvatar avatar;
  EXPECT_EQ(avatar.getResourceCount(gold()), 0);
  EXPECT_EQ(avatar.getResourceCap(gold()), 0);
  EXPECT_EQ(avatar.getUnitCount(archer()), 0);
  EXPECT_EQ(avatar.getUnitUpgradeLevel(archer()), 0);
  EXPECT_EQ(avatar.getAllianceUnitCount(archer()), 0);
  EXPECT_EQ(avatar.getNpcMapProgress(npc("Ford")), 0);
  // A level of -1 means no castle: hasAllianceCastle is false and the total capacity is 0, as the
  // capacity test below shows after setting -1 again.
  EXPECT_EQ(avatar.getAllianceCastleLevel(), -1);
  EXPECT_FALSE(avatar.hasAllianceCastle());
  EXPECT_EQ(avatar.getAllianceCastleTotalCapacity(), 0);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 0);
  EXPECT_EQ(avatar.getAllianceCastleFreeCapacity(), 0);
  EXPECT_EQ(avatar.getExpLevel(), 1);
  EXPECT_EQ(avatar.getAllianceRole(), 1);
  EXPECT_FALSE(avatar.isClientAvatar());
  EXPECT_FALSE(avatar.isNpcAvatar());
  avatar.destruct();
}

// Setting a count to 0 keeps its slot, so archer stays at index 0 and giant at index 1. The
// housing sums give giant 5 each (2 giants are 10) and archer 1 each (3 more archers make 13).
TEST_F(AvatarTest, SettersKeepOneSlotPerRowInFirstUseOrder) {
  BaseAvatar avatar;
  avatar.setUnitCount(archer(), 5);
  avatar.setUnitCount(giant(), 2);
  avatar.setUnitCount(archer(), 0);
  const LogicDataSlots* units = avatar.getUnitCounts();
  ASSERT_EQ(units->size(), 2u);
  EXPECT_EQ(ownedAt(*units, 0)->getData(), archer());
  EXPECT_EQ(ownedAt(*units, 0)->getCount(), 0);
  EXPECT_EQ(ownedAt(*units, 1)->getData(), giant());
  EXPECT_EQ(avatar.getUnitsTotalCount(), 2);
  EXPECT_EQ(avatar.getUnitsTotalHousingSpace(), 10);
  avatar.setUnitCount(archer(), 3);
  EXPECT_EQ(avatar.getUnitsTotalHousingSpace(), 13);

  // The unused cap is cap minus count with a floor of 0: 100 - (-40) = 140, and at 150, above the
  // cap of 100, it is 0.
  avatar.setResourceCount(gold(), -40);  // no clamping in the setter
  avatar.setResourceCap(gold(), 100);
  EXPECT_EQ(avatar.getResourceCount(gold()), -40);
  EXPECT_EQ(avatar.getUnusedResourceCap(gold()), 140);
  avatar.setResourceCount(gold(), 150);
  EXPECT_EQ(avatar.getUnusedResourceCap(gold()), 0);

  // Completing a mission twice keeps one entry; clearing it removes the entry and Rename moves to
  // index 0.
  avatar.setMissionCompleted(mission("PickName"), true);
  avatar.setMissionCompleted(mission("Rename"), true);
  avatar.setMissionCompleted(mission("PickName"), true);
  EXPECT_EQ(avatar.getMissionsCompleted()->size(), 2);
  avatar.setMissionCompleted(mission("PickName"), false);
  EXPECT_FALSE(avatar.isMissionCompleted(mission("PickName")));
  ASSERT_EQ(avatar.getMissionsCompleted()->size(), 1);
  EXPECT_EQ(avatar.getMissionsCompleted()->get(0), mission("Rename"));
  avatar.destruct();
}

// commodityCountChangeHelper: (type, row, delta) from a given state, the answer, the value
// stored and what the listener heard.
TEST_F(AvatarTest, CommodityCountChangeHelper) {
  // One row of the table: setUp shapes the avatar before the listener is attached, type picks
  // which value of the row changes, result is the delta actually applied, stored reads the value
  // back and heard is what the listener must log.
  struct Case {
    const char* name;
    std::function<void(LogicClientAvatar&)> setUp;
    int32_t type;
    std::function<const LogicData*()> row;
    int32_t delta;
    int32_t result;
    std::function<int32_t(const LogicClientAvatar&)> stored;
    int32_t value;
    std::vector<std::string> heard;
  };
  // A negative cap leaves the cap unset, which the no-cap case needs: there, adding 5 to 10 gold
  // applies 0.
  auto goldState = [](int32_t count, int32_t cap) {
    return [=](LogicClientAvatar& a) {
      a.setResourceCount(gold(), count);
      if (cap >= 0) a.setResourceCap(gold(), cap);
    };
  };
  // Reader shared by every gold count case.
  auto goldCount = [](const LogicClientAvatar& a) { return a.getResourceCount(gold()); };
  auto none = [](LogicClientAvatar&) {};
  // Worked cases: 900 gold plus 100 with a cap of 950 stops at 950, so 50 is applied and the
  // listener hears the final value 950. 900 minus 5000 stops at 0, applying -900. The cap (type 1)
  // is not clamped: 30 + 20 = 50, with nothing reported. An archer level of 0 plus 3 stops at the
  // last level 2. Npc values take any delta, even a negative elixir of -3. A mission answers the
  // delta 4 but stays uncompleted. A null row answers the delta and stores nothing.
  const Case cases[] = {
      {"gold up to the cap", goldState(900, 950), 0, gold, 100, 50, goldCount, 950,
       {"commodity 0 Gold 950"}},
      {"gold at the cap", goldState(950, 950), 0, gold, 100, 0, goldCount, 950, {}},
      {"gold above the cap", goldState(990, 950), 0, gold, 5, 0, goldCount, 990, {}},
      {"gold without a cap", goldState(10, -1), 0, gold, 5, 0, goldCount, 10, {}},
      {"gold down to 0", goldState(900, 100), 0, gold, -5000, -900, goldCount, 0,
       {"commodity 0 Gold 0"}},
      {"gold cap", goldState(0, 30), 1, gold, 20, 20,
       [](const LogicClientAvatar& a) { return a.getResourceCap(gold()); }, 50, {}},
      {"archers down", [](LogicClientAvatar& a) { a.setUnitCount(archer(), 2); }, 0, archer, -3,
       -2, [](const LogicClientAvatar& a) { return a.getUnitCount(archer()); }, 0,
       {"commodity 0 Archer 0"}},
      {"archer level up to the last", none, 1, archer, 3, 2,
       [](const LogicClientAvatar& a) { return a.getUnitUpgradeLevel(archer()); }, 2,
       {"commodity 1 Archer 2"}},
      {"archer level down to 0", [](LogicClientAvatar& a) { a.setUnitUpgradeLevel(archer(), 1); },
       1, archer, -5, -1,
       [](const LogicClientAvatar& a) { return a.getUnitUpgradeLevel(archer()); }, 0,
       {"commodity 1 Archer 0"}},
      {"npc progress", none, 0, [] { return npc("Ford"); }, 2, 2,
       [](const LogicClientAvatar& a) { return a.getNpcMapProgress(npc("Ford")); }, 2, {}},
      {"npc looted gold", none, 1, [] { return npc("Ford"); }, 7, 7,
       [](const LogicClientAvatar& a) { return a.getNpcLootedGold(npc("Ford")); }, 7, {}},
      {"npc looted elixir", none, 2, [] { return npc("Ford"); }, -3, -3,
       [](const LogicClientAvatar& a) { return a.getNpcLootedElixir(npc("Ford")); }, -3, {}},
      {"mission", none, 0, [] { return mission("PickName"); }, 4, 4,
       [](const LogicClientAvatar& a) { return a.isMissionCompleted(mission("PickName")) ? 1 : 0; },
       0, {}},
      // The premium currency is refused by the setter: nothing changes, nothing is reported.
      {"diamonds", [](LogicClientAvatar& a) { a.setDiamonds(80); }, 0, diamonds, -50, 0,
       [](const LogicClientAvatar& a) { return a.getDiamonds(); }, 80, {}},
      {"no row", none, 0, [] { return static_cast<const LogicData*>(nullptr); }, 6, 6,
       [](const LogicClientAvatar&) { return 0; }, 0, {}},
  };
  // Each case gets its own avatar, so no state leaks between rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogicClientAvatar avatar;
    c.setUp(avatar);
    log.clear();
    // Attached after setUp, so the set-up changes are not logged; the avatar holds the listener
    // from here on and destroys it when replaced or destructed, as the last test shows.
    avatar.setChangeListener(new test::RecordingAvatarListener(&log));
    EXPECT_EQ(avatar.commodityCountChangeHelper(c.type, c.row(), c.delta), c.result);
    EXPECT_EQ(c.stored(avatar), c.value);
    EXPECT_EQ(log, c.heard);
    // Also destructs the listener this case attached.
    avatar.destruct();
  }
  // Takes and drops the warnings raised by the cases, such as the diamonds one, without comparing
  // them.
  takeWarnings();
}

// Type 0 is the count for every kind of row; type 1 is the cap for a resource and the upgrade
// level for a character. For an npc or a mission, type 1 is ignored, and a building row is ignored
// even with type 0. A mission count of 9 marks it completed and 0 clears it.
TEST_F(AvatarTest, SetCommodityCountDispatchesOnTheTable) {
  BaseAvatar avatar;
  avatar.setCommodityCount(0, gold(), 12);
  avatar.setCommodityCount(1, gold(), 40);
  avatar.setCommodityCount(0, giant(), 3);
  avatar.setCommodityCount(1, giant(), 1);
  avatar.setCommodityCount(0, npc("Ford"), 2);
  avatar.setCommodityCount(1, npc("Ford"), 7);  // ignored
  avatar.setCommodityCount(0, mission("PickName"), 9);
  avatar.setCommodityCount(1, mission("Rename"), 9);  // ignored
  avatar.setCommodityCount(0, LogicDataTables::getBunkerData(), 9);  // ignored
  EXPECT_EQ(avatar.getResourceCount(gold()), 12);
  EXPECT_EQ(avatar.getResourceCap(gold()), 40);
  EXPECT_EQ(avatar.getUnitCount(giant()), 3);
  EXPECT_EQ(avatar.getUnitUpgradeLevel(giant()), 1);
  EXPECT_EQ(avatar.getNpcMapProgress(npc("Ford")), 2);
  EXPECT_EQ(avatar.getNpcLootedGold(npc("Ford")), 0);
  EXPECT_TRUE(avatar.isMissionCompleted(mission("PickName")));
  EXPECT_FALSE(avatar.isMissionCompleted(mission("Rename")));
  avatar.setCommodityCount(0, mission("PickName"), 0);
  EXPECT_FALSE(avatar.isMissionCompleted(mission("PickName")));

  // Type 2 is fatal for resources and characters alike; the inner try checks the message that
  // names the kind and rethrows, so EXPECT_THROW still sees the exception's type.
  EXPECT_THROW(
      {
        try {
          avatar.setCommodityCount(2, gold(), 1);
        } catch (const test::FatalError& e) {
          EXPECT_STREQ(e.what(), "setCommodityCount - Unknown resource commodity");
          throw;
        }
      },
      test::FatalError);
  EXPECT_THROW(
      {
        try {
          avatar.setCommodityCount(2, archer(), 1);
        } catch (const test::FatalError& e) {
          EXPECT_STREQ(e.what(), "setCommodityCount - Unknown character commodity");
          throw;
        }
      },
      test::FatalError);
  avatar.destruct();
}

// The premium currency gets no slot at all. Each of the four calls leaves one warning, in call
// order, with the class names exactly as the code logs them.
TEST_F(AvatarTest, PremiumCurrencyIsRefusedByTheBaseOperations) {
  BaseAvatar avatar;
  avatar.setResourceCount(diamonds(), 5);
  avatar.setResourceCap(diamonds(), 5);
  EXPECT_EQ(avatar.getResourceCount(diamonds()), 0);
  EXPECT_EQ(avatar.getResourceCap(diamonds()), 0);
  EXPECT_EQ(avatar.getResourceCounts()->size(), 0u);
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{
                "LogicAvatar::setResourceCount shouldn't be used for diamonds",
                "LogicClientAvatar::setResourceCap shouldn't be used for diamonds",
                "LogicClientAvatar::getResourceCount shouldn't be used for diamonds",
                "LogicClientAvatar::getResourceCap shouldn't be used for diamonds"}));
  avatar.destruct();
}

// A level above the last one (2 for the archer) is stored as 2 and warned about.
TEST_F(AvatarTest, UnitUpgradeLevelIsClampedToTheLastLevel) {
  BaseAvatar avatar;
  avatar.setUnitUpgradeLevel(archer(), 5);
  EXPECT_EQ(avatar.getUnitUpgradeLevel(archer()), 2);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"LogicAvatar::setUnitUpgradeLevel - Level is out of bounds!"});
  // Only the upper bound is clamped: -1 is stored as given.
  avatar.setUnitUpgradeLevel(archer(), -1);  // stored unchanged
  EXPECT_EQ(avatar.getUnitUpgradeLevel(archer()), -1);
  avatar.destruct();
}

// A level 1 castle holds 20. Giants count 5 each, so 3 of them use 15 and a fourth fills the
// castle exactly, after which even one archer does not fit.
TEST_F(AvatarTest, AllianceCastleCapacity) {
  BaseAvatar avatar;
  avatar.setAllianceCastleLevel(1);
  EXPECT_EQ(avatar.getAllianceCastleTotalCapacity(), 20);
  avatar.setAllianceUnitCount(giant(), 3);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 15);
  EXPECT_TRUE(avatar.canAddAllianceUnit(giant()));
  avatar.addAllianceUnit(giant());
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 20);
  EXPECT_FALSE(avatar.canAddAllianceUnit(archer()));
  avatar.setAllianceUnitCount(giant(), 1);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 5);
  // Removing the last giant takes the count to 0 but keeps its slot, which is why the list still
  // holds one entry below.
  avatar.removeAllianceUnit(giant());
  EXPECT_EQ(avatar.getAllianceUnitCount(giant()), 0);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 0);

  // No archer slot exists and none is made; the list stays at the single giant slot.
  avatar.removeAllianceUnit(archer());  // never added: a warning, no change
  EXPECT_EQ(avatar.getAllianceUnits()->size(), 1u);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{
                "LogicClientAvatar::removeAllianceUnit called but unit count is already 0"});

  avatar.setAllianceUnitCount(archer(), 4);
  // The used capacity does not follow the level: 0 total minus the 4 archers gives a free capacity
  // of -4.
  avatar.setAllianceCastleLevel(-1);  // the used capacity stays: free goes negative
  EXPECT_FALSE(avatar.hasAllianceCastle());
  EXPECT_EQ(avatar.getAllianceCastleTotalCapacity(), 0);
  EXPECT_EQ(avatar.getAllianceCastleFreeCapacity(), -4);
  avatar.destruct();
  // After destruct the castle reads as absent and its used capacity as 0.
  EXPECT_EQ(avatar.getAllianceCastleLevel(), -1);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 0);
}

// The checksum writes each list as slots of data id and count, in a fixed order, then the town
// hall level. The sum adds each id and count: 3000040 + 3000100 + 4000003 + 4000002 + 4000001 + 4
// = 18000150. Npc progress and missions are left out.
TEST_F(AvatarTest, ChecksumValuesByNameAndOrder) {
  BaseAvatar avatar;
  avatar.setResourceCount(gold(), 40);
  avatar.setResourceCap(gold(), 100);
  avatar.setUnitCount(archer(), 3);
  avatar.setAllianceUnitCount(giant(), 1);
  avatar.setUnitUpgradeLevel(archer(), 1);
  avatar.setTownHallLevel(4);
  avatar.setNpcMapProgress(npc("Ford"), 3);  // not part of the checksum
  avatar.setMissionCompleted(mission("PickName"), true);

  LogicJSONObject root;
  ChecksumHelper checksum(&root);
  avatar.writeChecksum(checksum);
  const std::string slot = "{\"name\":\"LogicDataSlot\",\"data\":";
  EXPECT_EQ(test::jsonText(root),
            "{\"LogicAvatar\":{\"m_pResourceCount\":[" + slot + "3000000,\"count\":40}]," +
                "\"m_pResourceCap\":[" + slot + "3000000,\"count\":100}]," +
                "\"m_pUnitCount\":[" + slot + "4000000,\"count\":3}]," +
                "\"m_pAllianceUnitCount\":[" + slot + "4000001,\"count\":1}]," +
                "\"m_pUnitUpgradeLevel\":[" + slot + "4000000,\"count\":1}]," +
                "\"m_townHallLevel\":4}}");
  EXPECT_EQ(checksum.getChecksum(),
            3000000 + 40 + 3000000 + 100 + 4000000 + 3 + 4000001 + 1 + 4000000 + 1 + 4);
  avatar.destruct();
}

// An avatar without its lists (after destruct) answers null for each list and 0 for each
// count, ignores the setters, and checksums as empty lists; init gives it empty lists again.
TEST_F(AvatarTest, DestructedAvatarHoldsNoLists) {
  // Fills several lists before destruct so that the null answers below cannot come from lists that
  // were empty anyway.
  BaseAvatar avatar;
  avatar.setResourceCount(gold(), 40);
  avatar.setUnitCount(archer(), 3);
  avatar.setAllianceUnitCount(giant(), 1);
  avatar.setNpcLootedGold(npc("Ford"), 9);
  avatar.destruct();
  const std::vector<const LogicDataSlots*> lists = {
      avatar.getResourceCounts(),    avatar.getResourceCaps(),       avatar.getUnitCounts(),
      avatar.getAllianceUnits(),     avatar.getUnitUpgradeLevels(),  avatar.getNpcMapProgressList(),
      avatar.getNpcLootedGoldList(), avatar.getNpcLootedElixirList()};
  for (const LogicDataSlots* list : lists) EXPECT_EQ(list, nullptr);

  // Each setter is a no-op here, and no list is created by it, as the null check below confirms.
  avatar.setResourceCount(gold(), 5);
  avatar.setUnitCount(archer(), 2);
  avatar.setNpcMapProgress(npc("Ford"), 3);
  avatar.setAllianceUnitCount(giant(), 4);
  EXPECT_EQ(avatar.getResourceCount(gold()), 0);
  EXPECT_EQ(avatar.getUnitCount(archer()), 0);
  EXPECT_EQ(avatar.getNpcMapProgress(npc("Ford")), 0);
  EXPECT_EQ(avatar.getAllianceUnitCount(giant()), 0);
  EXPECT_EQ(avatar.getAllianceCastleUsedCapacity(), 0);
  EXPECT_EQ(avatar.getUnitsTotalCount(), 0);
  EXPECT_EQ(avatar.getUnitsTotalHousingSpace(), 0);
  EXPECT_EQ(avatar.getResourceCounts(), nullptr);

  LogicJSONObject root;
  ChecksumHelper checksum(&root);
  avatar.writeChecksum(checksum);
  // The lists are written as empty arrays and the town hall level as 0, so the sum is 0.
  EXPECT_EQ(test::jsonText(root),
            "{\"LogicAvatar\":{\"m_pResourceCount\":[],\"m_pResourceCap\":[],\"m_pUnitCount\":[],"
            "\"m_pAllianceUnitCount\":[],\"m_pUnitUpgradeLevel\":[],\"m_townHallLevel\":0}}");
  EXPECT_EQ(checksum.getChecksum(), 0);

  // init brings empty lists back, and the setters work again.
  avatar.init();
  ASSERT_NE(avatar.getUnitCounts(), nullptr);
  EXPECT_TRUE(avatar.getUnitCounts()->empty());
  avatar.setUnitCount(archer(), 2);
  EXPECT_EQ(avatar.getUnitCount(archer()), 2);
  avatar.destruct();
}

// Setting the listener that is already held neither destroys nor logs anything. A new listener
// destroys the old one, which logs destruct, and the avatar's destruct destroys the current one
// and leaves no listener held.
TEST_F(AvatarTest, ChangeListenerReplacement) {
  BaseAvatar avatar;
  auto* first = new test::RecordingAvatarListener(&log);
  avatar.setChangeListener(first);
  avatar.setChangeListener(first);  // the one held: nothing happens
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(avatar.getChangeListener(), first);
  std::vector<std::string> second;
  avatar.setChangeListener(new test::RecordingAvatarListener(&second));
  EXPECT_EQ(log, std::vector<std::string>{"destruct"});
  avatar.destruct();
  EXPECT_EQ(second, std::vector<std::string>{"destruct"});
  EXPECT_EQ(avatar.getChangeListener(), nullptr);
}

}  // namespace
}  // namespace ostrel

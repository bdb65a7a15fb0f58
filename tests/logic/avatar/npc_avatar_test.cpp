// The computer village's avatar: built from its row, its one-reference wire block, and
// references it must refuse.
#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_data_slot.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

using NpcAvatarTest = test::RecordDataTest;

// Checks the state Ford's row gives: 500 gold and 300 elixir, no gold cap, level 4, and exactly
// two unit slots in row order (20 archers, then 4 giants) with archer upgrade level 0. It runs
// after create, after decode and after a refused decode, so all three must end in this same state.
void expectFord(const LogicNpcAvatar& avatar) {
  EXPECT_EQ(avatar.getNpcData(), test::RecordDataTest::npc("Ford"));
  EXPECT_EQ(avatar.getResourceCount(test::RecordDataTest::gold()), 500);
  EXPECT_EQ(avatar.getResourceCount(test::RecordDataTest::elixir()), 300);
  EXPECT_EQ(avatar.getResourceCap(test::RecordDataTest::gold()), 0);
  EXPECT_EQ(avatar.getExpLevel(), 4);
  const LogicDataSlots* units = avatar.getUnitCounts();
  ASSERT_EQ(units->size(), 2u);
  EXPECT_EQ(ownedAt(*units, 0)->getData(), test::RecordDataTest::archer());
  EXPECT_EQ(ownedAt(*units, 0)->getCount(), 20);
  EXPECT_EQ(ownedAt(*units, 1)->getData(), test::RecordDataTest::giant());
  EXPECT_EQ(ownedAt(*units, 1)->getCount(), 4);
  EXPECT_EQ(avatar.getUnitUpgradeLevel(test::RecordDataTest::archer()), 0);
}

TEST_F(NpcAvatarTest, CreatedFromItsRow) {
  std::unique_ptr<LogicNpcAvatar> avatar(LogicNpcAvatar::create(npc("Ford")));
  expectFord(*avatar);
  EXPECT_TRUE(avatar->isNpcAvatar());
  EXPECT_FALSE(avatar->isClientAvatar());
  EXPECT_EQ(avatar->getAllianceRole(), 1);
  EXPECT_FALSE(avatar->isInAlliance());
  // Asserted first because the name is a pointer that the next line dereferences.
  ASSERT_NE(avatar->getNpcName(), nullptr);
  EXPECT_EQ(*avatar->getNpcName(), String("TID_FORD"));
  // The units are the avatar's own copies.
  EXPECT_NE(ownedAt(*avatar->getUnitCounts(), 0), npc("Ford")->getUnit(0));

  // Another row replaces the units and the alliance units; the counts are set again.
  avatar->setAllianceUnitCount(archer(), 2);
  // Setting Hollow after an alliance archer was added shows that a row change clears both unit
  // lists and resets resources and level from the new row.
  avatar->setNpcData(npc("Hollow"));
  EXPECT_EQ(avatar->getUnitCounts()->size(), 0u);
  EXPECT_EQ(avatar->getAllianceUnits()->size(), 0u);
  EXPECT_EQ(avatar->getResourceCount(gold()), 0);
  EXPECT_EQ(avatar->getExpLevel(), 2);
  // Destruct also drops the row reference and resets the level, not only the lists.
  avatar->destruct();
  EXPECT_EQ(avatar->getNpcData(), nullptr);
  EXPECT_EQ(avatar->getExpLevel(), 0);
}

TEST_F(NpcAvatarTest, WireBlockIsTheRowReference) {
  LogicNpcAvatar empty;
  ByteStream none;
  empty.encode(none);
  // An avatar with no row encodes the single int 0, the same value the refusal test shows decode
  // rejecting as "no row".
  EXPECT_EQ(test::writtenBytes(none), (std::vector<uint8_t>{0, 0, 0, 0}));

  std::unique_ptr<LogicNpcAvatar> ford(LogicNpcAvatar::create(npc("Ford")));
  ByteStream stream;
  ford->encode(stream);
  // The whole block is four bytes, the row's global id; decode rebuilds counts and units from that
  // row.
  ASSERT_EQ(stream.getOffset(), 4);
  stream.resetOffset();
  EXPECT_EQ(stream.readInt(), npc("Ford")->getGlobalID());
  stream.resetOffset();
  LogicNpcAvatar decoded;
  decoded.decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  expectFord(decoded);
  decoded.destruct();
  // A destructed avatar gets its lists again.
  stream.resetOffset();
  // This second decode must rebuild the lists that destruct released, or expectFord would read
  // missing slots.
  decoded.decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  expectFord(decoded);
  decoded.destruct();
  empty.destruct();
  ford->destruct();
}

TEST_F(NpcAvatarTest, ReferencesThatNameNoComputerVillageFail) {
  struct Case {
    const char* name;
    std::vector<int32_t> ints;
  } cases[] = {
      {"no row", {0}},
      {"another table", {archer()->getGlobalID()}},
      {"no table", {99000000}},
      {"past the table", {17000099}},
      {"empty body", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Body body;
    for (int32_t v : c.ints) body.i(v);
    LogicNpcAvatar avatar;
    // Ford is set first, so each failed decode is shown to keep the earlier state rather than
    // clear it.
    avatar.setNpcData(npc("Ford"));
    avatar.decode(body.stream());
    // The empty body fails as well, because the single int read runs past the end.
    EXPECT_TRUE(body.stream().hasReadError());
    expectFord(avatar);  // unchanged
    avatar.destruct();
  }
  // Any warnings the refusals logged are taken here and not compared; only the read error and the
  // unchanged state are under test.
  takeWarnings();
}

}  // namespace
}  // namespace ostrel

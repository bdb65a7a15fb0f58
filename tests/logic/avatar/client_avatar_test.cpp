// The player's avatar: its wire block (fresh, full, and bodies it must refuse), diamonds,
// experience, notifications and its checksum values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"
#include "common/ostrel/track.h"
#include "tests/common/ostrel/track_test_support.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

// Holds the log vector that the recording listeners in these tests write to.
class ClientAvatarTest : public test::RecordDataTest {
 protected:
  // An avatar with every field and every list set (slots with count 0 included).
  static LogicClientAvatar* fullAvatar() {
    // The caller owns the returned avatar. Rows are set out of table order (elixir before gold,
    // giant before archer, Rename before PickName), so the round trip shows that list order is
    // kept rather than rebuilt.
    auto* a = new LogicClientAvatar();
    a->setAvatarId(new LogicLong(1, 2));
    a->setHomeId(new LogicLong(3, 4));
    a->setAllianceId(new LogicLong(5, 6));
    a->setAllianceName(new String("Oaks"));
    a->setAllianceBadge(static_cast<const LogicAllianceBadgeData*>(
        LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(0)));
    a->setAllianceRole(2);
    a->setAllianceCastleLevel(1);
    a->setAllianceUnitCount(giant(), 2);
    a->setAllianceUnitCount(archer(), 0);
    a->setTownHallLevel(3);
    a->setName(new String("Ana"));
    a->setServerString(new String("srv"));
    a->setExpLevel(2);
    a->setExpPoints(17);
    a->setDiamonds(90);
    a->setFreeDiamonds(15);
    a->setServerValueA(1200);
    a->setServerValueB(60);
    a->setScore(777);
    a->setNameSetByUser(true);
    a->setResourceCap(elixir(), 500);
    a->setResourceCap(gold(), 0);
    a->setResourceCount(gold(), 120);
    a->setResourceCount(elixir(), 0);
    a->setUnitCount(giant(), 4);
    a->setUnitCount(archer(), 9);
    a->setUnitUpgradeLevel(archer(), 2);
    a->setMissionCompleted(mission("Rename"), true);
    a->setMissionCompleted(mission("PickName"), true);
    a->setNpcMapProgress(npc("Hollow"), 3);
    a->setNpcMapProgress(npc("Ford"), 1);
    a->setNpcLootedGold(npc("Ford"), 250);
    a->setNpcLootedElixir(npc("Hollow"), 0);
    return a;
  }

  // Returns the bytes from a fresh stream, up to its offset after encoding.
  static std::vector<uint8_t> encoded(LogicClientAvatar& avatar) {
    ByteStream stream;
    avatar.encode(stream);
    return test::writtenBytes(stream);
  }

  // Decodes bytes into a new avatar; answers whether the stream reports a failure.
  static bool decodeFails(const std::vector<uint8_t>& bytes) {
    // The bytes are copied into a new buffer of exactly their size, so any read past the end shows
    // up as the stream's read error.
    ByteStream stream;
    auto* buffer = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), buffer);
    stream.setByteArray(buffer, static_cast<int32_t>(bytes.size()));
    LogicClientAvatar avatar;
    avatar.decode(stream);
    const bool failed = stream.hasReadError();
    avatar.destruct();
    return failed;
  }

  // Compares a slot list with the expected pairs in order, by row and by count; a null list or a
  // wrong size stops the check before any slot is indexed.
  static void expectSlots(const LogicDataSlots* list,
                          const std::vector<std::pair<const LogicData*, int32_t>>& slots) {
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), slots.size());
    for (size_t i = 0; i < list->size(); ++i) {
      EXPECT_EQ((*list)[i]->getData(), slots[i].first) << i;
      EXPECT_EQ((*list)[i]->getCount(), slots[i].second) << i;
    }
  }

  std::vector<std::string> log;
};

// A fresh avatar is 106 bytes: 33 before the name, 4 each for the empty name, the null server
// string and the level, 24 for six ints, 1 for a flag, and 36 for nine list counts of 0.
TEST_F(ClientAvatarTest, FreshAvatarEncodesTo106BytesAndRoundTrips) {
  LogicClientAvatar avatar;
  std::vector<uint8_t> bytes = encoded(avatar);
  ASSERT_EQ(bytes.size(), 106u);
  // Two ids, "not in alliance", castle level -1.
  const std::vector<uint8_t> head = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0xFF, 0xFF, 0xFF, 0xFF};
  // The first 21 bytes are 16 for the two ids (each written as two ints), 1 for the alliance flag
  // and 4 for -1.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21), head);
  // Name "" (length 0), server string null (-1), experience level 1.
  const std::vector<uint8_t> names = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
  // Offset 33 skips three more ints after the head (21 + 12).
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 33, bytes.begin() + 45), names);

  ByteStream stream;
  avatar.encode(stream);
  // Rewinds so the decode starts at the first byte written.
  stream.resetOffset();
  LogicClientAvatar decoded;
  decoded.decode(stream);
  EXPECT_FALSE(stream.hasReadError());
  EXPECT_EQ(encoded(decoded), bytes);
  // The empty name comes back as an empty String and not as null, while the null server string
  // stays null.
  ASSERT_NE(decoded.getName(), nullptr);
  EXPECT_TRUE(decoded.getName()->isEmpty());
  EXPECT_EQ(decoded.getServerString(), nullptr);
  EXPECT_EQ(decoded.getAllianceCastleLevel(), -1);
  avatar.destruct();
  decoded.destruct();
}

TEST_F(ClientAvatarTest, FullAvatarRoundTripsFieldForField) {
  std::unique_ptr<LogicClientAvatar> full(fullAvatar());
  ByteStream stream;
  full->encode(stream);
  stream.resetOffset();
  LogicClientAvatar a;
  // This pre-existing slot must not survive: the decode replaces the list.
  a.setUnitCount(giant(), 99);  // replaced by the decode
  a.decode(stream);
  ASSERT_FALSE(stream.hasReadError());
  // Nothing is left over, so the decode consumed exactly one block.
  EXPECT_EQ(stream.getRemaining(), 0);

  EXPECT_EQ(*a.getAvatarId(), LogicLong(1, 2));
  EXPECT_EQ(*a.getHomeId(), LogicLong(3, 4));
  ASSERT_TRUE(a.isInAlliance());
  EXPECT_EQ(*a.getAllianceId(), LogicLong(5, 6));
  EXPECT_EQ(*a.getAllianceName(), String("Oaks"));
  EXPECT_EQ(a.getAllianceBadge(), full->getAllianceBadge());
  EXPECT_NE(a.getAllianceBadge(), nullptr);
  EXPECT_EQ(a.getAllianceRole(), 2);
  EXPECT_EQ(a.getAllianceCastleLevel(), 1);
  // Castle level 1 is the second castle row, which holds 20. The used 10 is 2 giants × 5 housing
  // plus 0 archers × 1.
  EXPECT_EQ(a.getAllianceCastleTotalCapacity(), 20);
  EXPECT_EQ(a.getAllianceCastleUsedCapacity(), 10);
  EXPECT_EQ(a.getTownHallLevel(), 3);
  EXPECT_EQ(*a.getName(), String("Ana"));
  EXPECT_EQ(*a.getServerString(), String("srv"));
  EXPECT_EQ(a.getExpLevel(), 2);
  EXPECT_EQ(a.getExpPoints(), 17);
  EXPECT_EQ(a.getDiamonds(), 90);
  EXPECT_EQ(a.getFreeDiamonds(), 15);
  EXPECT_EQ(a.getServerValueA(), 1200);
  EXPECT_EQ(a.getServerValueB(), 60);
  EXPECT_EQ(a.getScore(), 777);
  EXPECT_TRUE(a.getNameSetByUser());
  // The caps keep the elixir-then-gold order in which they were set, and the zero-count slot too.
  expectSlots(a.getResourceCaps(), {{elixir(), 500}, {gold(), 0}});
  expectSlots(a.getResourceCounts(), {{gold(), 120}, {elixir(), 0}});
  expectSlots(a.getUnitCounts(), {{giant(), 4}, {archer(), 9}});
  expectSlots(a.getUnitUpgradeLevels(), {{archer(), 2}});
  expectSlots(a.getAllianceUnits(), {{giant(), 2}, {archer(), 0}});
  ASSERT_EQ(a.getMissionsCompleted()->size(), 2);
  EXPECT_EQ(a.getMissionsCompleted()->get(0), mission("Rename"));
  EXPECT_EQ(a.getMissionsCompleted()->get(1), mission("PickName"));
  expectSlots(a.getNpcMapProgressList(), {{npc("Hollow"), 3}, {npc("Ford"), 1}});
  expectSlots(a.getNpcLootedGoldList(), {{npc("Ford"), 250}});
  expectSlots(a.getNpcLootedElixirList(), {{npc("Hollow"), 0}});
  // Re-encoding the decoded avatar must give the same bytes as the source.
  EXPECT_EQ(encoded(a), encoded(*full));

  // The game mode's copy goes through the same pair.
  LogicClientAvatar copy;
  full->copyTo(copy);
  EXPECT_EQ(encoded(copy), encoded(*full));
  // A checksum-only encoder folds in the same values as the stream.
  ChecksumEncoder sum;
  full->encode(sum);
  EXPECT_EQ(sum.getCheckSum(), stream.getCheckSum());
  a.destruct();
  copy.destruct();
  full->destruct();
}

// An alliance id without a name or badge still encodes and decodes.
TEST_F(ClientAvatarTest, AllianceWithoutNameWritesANullString) {
  LogicClientAvatar avatar;
  avatar.setAllianceId(new LogicLong(0, 1));
  std::vector<uint8_t> bytes = encoded(avatar);
  // After the ids (16), the flag byte (1) and the alliance id (8): the name's length -1.
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 25, bytes.begin() + 29),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  LogicClientAvatar decoded;
  ByteStream stream;
  avatar.encode(stream);
  stream.resetOffset();
  decoded.decode(stream);
  EXPECT_TRUE(decoded.isInAlliance());
  // The null name and badge stay null after the round trip.
  EXPECT_EQ(decoded.getAllianceName(), nullptr);
  EXPECT_EQ(decoded.getAllianceBadge(), nullptr);
  avatar.destruct();
  decoded.destruct();
}

// A block decoded into an avatar that holds one already: every field and list is replaced,
// except what the block leaves out. Out of an alliance only the alliance id is emptied (the
// name, badge and role stay as they were); a destructed avatar gets its lists again.
TEST_F(ClientAvatarTest, DecodeIntoAnAvatarInUse) {
  // Holds only a name and one resource count, so most fields and lists in its block are empty.
  LogicClientAvatar plain;
  plain.setName(new String("Bo"));
  plain.setResourceCount(gold(), 7);
  std::unique_ptr<LogicClientAvatar> full(fullAvatar());
  const std::vector<uint8_t> plainBytes = encoded(plain);

  // Decodes a copy of the bytes into an existing avatar and expects every byte to be consumed
  // without error.
  auto decodeInto = [](LogicClientAvatar& target, const std::vector<uint8_t>& bytes) {
    ByteStream stream;
    auto* buffer = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), buffer);
    stream.setByteArray(buffer, static_cast<int32_t>(bytes.size()));
    target.decode(stream);
    EXPECT_FALSE(stream.hasReadError());
    EXPECT_EQ(stream.getRemaining(), 0);
  };

  decodeInto(*full, plainBytes);
  EXPECT_FALSE(full->isInAlliance());
  EXPECT_EQ(full->getAllianceId(), nullptr);
  ASSERT_NE(full->getAllianceName(), nullptr);
  EXPECT_EQ(*full->getAllianceName(), String("Oaks"));
  EXPECT_NE(full->getAllianceBadge(), nullptr);
  EXPECT_EQ(full->getAllianceRole(), 2);
  EXPECT_EQ(*full->getName(), String("Bo"));
  EXPECT_EQ(full->getServerString(), nullptr);
  expectSlots(full->getResourceCounts(), {{gold(), 7}});
  EXPECT_EQ(full->getUnitCounts()->size(), 0u);
  EXPECT_EQ(full->getMissionsCompleted()->size(), 0);
  EXPECT_EQ(full->getNpcLootedGoldList()->size(), 0u);
  // Re-encoding matches the plain block, because an avatar out of an alliance writes no name,
  // badge or role.
  EXPECT_EQ(encoded(*full), plainBytes) << "what is left out is not written either";

  std::unique_ptr<LogicClientAvatar> source(fullAvatar());
  const std::vector<uint8_t> fullBytes = encoded(*source);
  LogicClientAvatar destructed;
  destructed.destruct();
  // Destruct left the lists null; the decode below must create them again before it fills them.
  ASSERT_EQ(destructed.getResourceCounts(), nullptr);
  decodeInto(destructed, fullBytes);
  EXPECT_EQ(encoded(destructed), fullBytes);

  plain.destruct();
  full->destruct();
  source->destruct();
  destructed.destruct();
}

// Bodies built by hand that must be refused (the stream's read error, one warning), whose bad
// elements are skipped, or whose negative list counts read nothing.
TEST_F(ClientAvatarTest, UntrustedBodies) {
  // Global ids of rows used as raw ints in the hand-made bodies.
  const int32_t goldId = gold()->getGlobalID();
  const int32_t archerId = archer()->getGlobalID();
  const int32_t fordId = npc("Ford")->getGlobalID();
  const int32_t missionId = mission("Rename")->getGlobalID();
  // The fixed part of a block, up to the lists.
  auto head = [](test::Body& b, const char* name) {
    b.i(0).i(1).i(0).i(2).b(false).i(-1).i(0).i(0).i(0).s(name).s(nullptr);
    b.i(1).i(0).i(0).i(0).i(0).i(0).i(0).b(false);
  };
  struct Case {
    const char* name;
    // In order: caps, resource counts, units, upgrade levels, alliance units, missions, npc map
    // progress, looted gold and looted elixir. Each list is a count followed by (row id, value)
    // pairs, except missions, which take bare ids.
    std::vector<std::vector<int32_t>> lists;  // the nine lists as raw ints
    bool fails;
    const char* warning;
  };
  // A list holding only its count of 0.
  const std::vector<int32_t> empty = {0};
  // The three "list count exceeds the data" cases stop after two or six lists; the count itself
  // runs the stream past its end or is refused before it is read.
  const Case cases[] = {
      {"empty lists", {empty, empty, empty, empty, empty, empty, empty, empty, empty}, false, ""},
      {"null resource row", {empty, {1, 0, 5}, empty, empty, empty, empty, empty, empty, empty},
       true, "LogicClientAvatar::decode - resource slot data is NULL"},
      {"unit row of another table", {empty, empty, {1, goldId, 5}, empty, empty, empty, empty,
       empty, empty}, true, "LogicClientAvatar::decode - unit slot data is NULL"},
      {"unknown upgrade row", {empty, empty, empty, {1, 30000000, 1}, empty, empty, empty, empty,
       empty}, true, "LogicClientAvatar::decode - unit upgrade slot data is NULL"},
      {"null alliance unit", {empty, empty, empty, empty, {1, 0, 1}, empty, empty, empty, empty},
       true, "LogicClientAvatar::decode - alliance unit data is NULL"},
      {"npc progress of a unit", {empty, empty, empty, empty, empty, empty, {1, archerId, 1},
       empty, empty}, true, "LogicClientAvatar::decode - npc map proress data is NULL"},
      {"null looted gold", {empty, empty, empty, empty, empty, empty, empty, {1, 0, 1}, empty},
       true, "LogicClientAvatar::decode - npc looted gold data is NULL"},
      {"null looted elixir", {empty, empty, empty, empty, empty, empty, empty, empty, {1, 0, 1}},
       true, "LogicClientAvatar::decode - npc looted elixir data is NULL"},
      {"count beyond the bytes", {empty, {100000000, goldId, 1}}, true,
       "LogicClientAvatar::decode - list count exceeds the data"},
      {"huge mission count", {empty, empty, empty, empty, empty, {2147483647, missionId}}, true,
       "LogicClientAvatar::decode - list count exceeds the data"},
      {"a count one more than the slots", {empty, {2, goldId, 1}}, true,
       "LogicClientAvatar::decode - list count exceeds the data"},
      // Caps are kept whatever their row (none, another table's); missions of no mission row
      // are skipped.
      {"caps of any row are kept, missions of no row are skipped",
       {{3, 0, 5, archerId, 6, goldId, 7}, empty, empty, empty, empty,
        {3, 0, missionId, fordId}, {1, fordId, 2}, empty, empty},
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Body body;
    head(body, "Bo");
    for (const auto& list : c.lists) {
      for (int32_t v : list) body.i(v);
    }
    takeWarnings();
    ByteStream& stream = body.stream();
    LogicClientAvatar avatar;
    avatar.decode(stream);
    // A refused body must set the stream's read error and warn exactly once; an accepted one warns
    // not at all.
    EXPECT_EQ(stream.hasReadError(), c.fails);
    std::vector<std::string> warnings = takeWarnings();
    if (*c.warning) {
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // Only the last case has nine lists and a caps list longer than its count alone.
    if (!c.fails && c.lists.size() == 9 && c.lists[0].size() > 1) {
      expectSlots(avatar.getResourceCaps(),
                  {{nullptr, 5}, {archer(), 6}, {gold(), 7}});
      // They travel back as they came (a row nobody knows as 0).
      const std::vector<uint8_t> bytes = encoded(avatar);
      ByteStream in;
      auto* buffer = new uint8_t[bytes.size()];
      std::copy(bytes.begin(), bytes.end(), buffer);
      in.setByteArray(buffer, static_cast<int32_t>(bytes.size()));
      LogicClientAvatar again;
      again.decode(in);
      EXPECT_FALSE(in.hasReadError());
      expectSlots(again.getResourceCaps(),
                  {{nullptr, 5}, {archer(), 6}, {gold(), 7}});
      again.destruct();
      // Of the three mission ids, 0 and the npc's id are dropped and only Rename is kept.
      ASSERT_EQ(avatar.getMissionsCompleted()->size(), 1);
      EXPECT_EQ(avatar.getMissionsCompleted()->get(0), mission("Rename"));
      expectSlots(avatar.getNpcMapProgressList(), {{npc("Ford"), 2}});
    }
    avatar.destruct();
  }

  // A negative count reads nothing (an empty list, a stored one emptied), and the rest of the
  // block is read on: the caps before eight lists of negative counts.
  for (const int32_t count : {-1, -7, INT32_MIN}) {
    SCOPED_TRACE(count);
    test::Body body;
    head(body, "Neg");
    body.i(1).i(goldId).i(250);
    for (int i = 1; i < 9; ++i) body.i(count);
    takeWarnings();
    LogicClientAvatar avatar;
    // This gold count must be emptied by the negative count for resource counts.
    avatar.setResourceCount(gold(), 5);
    avatar.decode(body.stream());
    EXPECT_FALSE(body.stream().hasReadError());
    // Each negative count takes only its own four bytes, so the stream ends exactly at the end of
    // the body.
    EXPECT_EQ(body.stream().getRemaining(), 0);
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
    expectSlots(avatar.getResourceCaps(), {{gold(), 250}});
    EXPECT_EQ(avatar.getResourceCounts()->size(), 0u);
    EXPECT_EQ(avatar.getMissionsCompleted()->size(), 0);
    avatar.destruct();
  }

  // A null name decodes as an empty one.
  test::Body nullName;
  // The name's length is written as -1.
  head(nullName, nullptr);
  for (int i = 0; i < 9; ++i) nullName.i(0);
  LogicClientAvatar named;
  // The old name is replaced and not kept, even though the block carries a null name.
  named.setName(new String("old"));
  named.decode(nullName.stream());
  EXPECT_FALSE(nullName.stream().hasReadError());
  ASSERT_NE(named.getName(), nullptr);
  EXPECT_TRUE(named.getName()->isEmpty());
  named.destruct();
}

// Every proper prefix of a full block fails the decode; the whole block does not.
TEST_F(ClientAvatarTest, EveryTruncationFails) {
  std::unique_ptr<LogicClientAvatar> full(fullAvatar());
  std::vector<uint8_t> bytes = encoded(*full);
  // n runs from 0 to size - 1, so each proper prefix, the empty one included, is decoded.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_TRUE(decodeFails(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n))) << n;
  }
  EXPECT_FALSE(decodeFails(bytes));
  full->destruct();
}

TEST_F(ClientAvatarTest, Diamonds) {
  LogicClientAvatar avatar;
  avatar.setDiamonds(80);
  // Diamonds set through setDiamonds are also read through the resource count of the diamonds row.
  EXPECT_EQ(avatar.getResourceCount(diamonds()), 80);
  // This call is ignored for diamonds: the count stays 80 and one warning is given.
  avatar.setResourceCount(diamonds(), 5);
  EXPECT_EQ(avatar.getDiamonds(), 80);
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"LogicAvatar::setResourceCount shouldn't be used for diamonds"});

  struct Case {
    int32_t diamonds, free, spend, diamondsAfter, freeAfter;
  } cases[] = {{100, 20, 30, 70, 0}, {10, 10, 30, -20, 0}, {50, 40, 5, 45, 35}};
  for (const Case& c : cases) {
    avatar.setDiamonds(c.diamonds);
    avatar.setFreeDiamonds(c.free);
    avatar.useDiamonds(c.spend);
    EXPECT_EQ(avatar.getDiamonds(), c.diamondsAfter);
    EXPECT_EQ(avatar.getFreeDiamonds(), c.freeAfter);
  }
  avatar.destruct();
}

TEST_F(ClientAvatarTest, ShortagesNotifyTheLevelsGameListener) {
  LogicLevel level;
  // The level's game listener is what hears shortages from an avatar set into that level.
  level.setGameListener(new test::RecordingGameListener(&log));
  LogicClientAvatar& avatar = *new LogicClientAvatar();
  level.setHomeOwnerAvatar(&avatar);
  avatar.setDiamonds(40);
  avatar.setResourceCount(gold(), 100);

  // With the notify flag false a shortage is silent; with it true the listener hears "diamonds".
  EXPECT_FALSE(avatar.hasEnoughDiamonds(50, false, &level));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(avatar.hasEnoughDiamonds(50, true, &level));
  EXPECT_TRUE(avatar.hasEnoughDiamonds(40, true, &level));
  // No level is passed here, yet the shortage of 101 gold is heard, reached through the level the
  // avatar was set into. The false-flag call below adds nothing, and the exact or sufficient
  // amounts add nothing either.
  EXPECT_FALSE(avatar.hasEnoughResources(gold(), 101, true, nullptr));
  EXPECT_FALSE(avatar.hasEnoughResources(gold(), 101, false, nullptr));
  EXPECT_TRUE(avatar.hasEnoughResources(gold(), 100, true, nullptr));
  // Asking hasEnoughResources for the diamonds row checks the 40 diamonds.
  EXPECT_TRUE(avatar.hasEnoughResources(diamonds(), 40, true, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"diamonds", "resources Gold 101"}));
}

TEST_F(ClientAvatarTest, AddResourceCountIgnoresTheCap) {
  LogicClientAvatar avatar;
  avatar.setChangeListener(new test::RecordingAvatarListener(&log));
  avatar.setResourceCap(gold(), 100);
  avatar.setResourceCount(gold(), 50);
  // 50 + 500 = 550, above the cap of 100. The setResourceCount before it was not heard.
  avatar.addResourceCount(gold(), 500);
  // Neither a zero amount nor a null row changes anything or reaches the listener.
  avatar.addResourceCount(gold(), 0);
  avatar.addResourceCount(nullptr, 5);
  EXPECT_EQ(avatar.getResourceCount(gold()), 550);
  // The change listener is given the amount added (500) and not the new total (550).
  EXPECT_EQ(log, std::vector<std::string>{"commodity 0 Gold 500"});
  avatar.destruct();
}

// Experience levels need 30, 50 and 70 points; level 3 is the last.
TEST_F(ClientAvatarTest, ExperienceGains) {
  struct Case {
    const char* name;
    int32_t level, points, amount;
    int32_t levelAfter, pointsAfter;
    std::vector<std::string> heard;
  } cases[] = {
      {"inside the level", 1, 10, 5, 1, 15, {"points 5"}},
      {"exactly enough", 1, 10, 20, 2, 0, {"level -10"}},
      {"worth two levels: one level, the rest kept", 1, 0, 100, 2, 70, {"level 70"}},
      {"into the last level: surplus dropped", 2, 40, 100, 3, 0, {"level -40"}},
      {"at the last level", 3, 0, 100, 3, 0, {}},
      {"nothing", 1, 10, 0, 1, 10, {}},
      {"a level the table lacks", 9, 0, 5, 9, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    LogicClientAvatar avatar;
    avatar.setChangeListener(new test::RecordingAvatarListener(&log));
    avatar.setExpLevel(c.level);
    avatar.setExpPoints(c.points);
    avatar.xpGained(c.amount);
    EXPECT_EQ(avatar.getExpLevel(), c.levelAfter);
    EXPECT_EQ(avatar.getExpPoints(), c.pointsAfter);
    EXPECT_EQ(log, c.heard);
    // The maximum holds from level 3, the last row of the table.
    EXPECT_EQ(avatar.isMaxExpLevel(), c.levelAfter >= 3);
    avatar.destruct();
  }
}

TEST_F(ClientAvatarTest, LevelUpReachesTheGameListenerOfThePlayersLevel) {
  LogicLevel level;
  level.setGameListener(new test::RecordingGameListener(&log));
  auto* owner = new LogicClientAvatar();
  auto* visitor = new LogicClientAvatar();
  level.setHomeOwnerAvatar(owner);
  level.setVisitorAvatar(visitor);
  level.setState(LogicLevelMode::kStateHome);
  // The visitor still gains the level (checked below), but its level-up is not sent to the game
  // listener.
  visitor->xpGained(30);  // not the player in the home state
  owner->xpGained(30);
  EXPECT_EQ(log, std::vector<std::string>{"levelUp 2"});
  EXPECT_EQ(visitor->getExpLevel(), 2);
}

// With an event-log session the level reached is logged; without one (above) nothing stops.
TEST_F(ClientAvatarTest, LevelReachedGoesToTheEventLogWhileItHasASession) {
  test::FakeTrackServices services;
  // The previous services are kept so they can be put back after shutdown.
  TrackServices* previous = Track::setServices(&services);
  const std::string dir = logDir_.path() + "/track";
  std::filesystem::create_directory(dir);
  Track::init("http://up", "key", "1.0", dir.c_str());
  {
    LogicLevel level;
    auto* owner = new LogicClientAvatar();
    level.setHomeOwnerAvatar(owner);
    level.setState(LogicLevelMode::kStateHome);
    owner->xpGained(30);
  }
  Track::shutdown();
  Track::setServices(previous);
  int32_t reached = 0;
  // Records are counted across every file in the directory, since the test does not fix which file
  // holds the event.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    for (const test::TrackRecord& r : test::readTrackLog(entry.path().string())) {
      if (test::recordType(r) == "Level.Level reached") ++reached;
    }
  }
  EXPECT_EQ(reached, 1);
}

TEST_F(ClientAvatarTest, ChecksumValuesByNameAndOrder) {
  LogicClientAvatar avatar;
  avatar.setScore(5);
  avatar.setExpPoints(6);
  avatar.setExpLevel(2);
  avatar.setDiamonds(7);
  avatar.setFreeDiamonds(8);
  avatar.setNameSetByUser(true);
  avatar.setTownHallLevel(1);
  LogicJSONObject root;
  ChecksumHelper checksum(&root);
  // The helper records each value under its name in the given root, nesting the base LogicAvatar
  // part first, and sums the values.
  avatar.writeChecksum(checksum);
  const std::string base =
      "\"LogicAvatar\":{\"m_pResourceCount\":[],\"m_pResourceCap\":[],\"m_pUnitCount\":[],"
      "\"m_pAllianceUnitCount\":[],\"m_pUnitUpgradeLevel\":[],\"m_townHallLevel\":1}";
  EXPECT_EQ(test::jsonText(root),
            "{\"LogicClientAvatar\":{" + base +
                ",\"m_score\":5,\"m_expPoints\":6,\"m_expLevel\":2,\"m_diamonds\":7,"
                "\"m_freeDiamonds\":8,\"m_nameSetByUser\":1}}");
  // Empty lists add nothing: town hall 1, score 5, points 6, level 2, diamonds 7, free diamonds 8
  // and the name flag 1, which gives 30.
  EXPECT_EQ(checksum.getChecksum(), 1 + 5 + 6 + 2 + 7 + 8 + 1);

  avatar.setAllianceId(new LogicLong(0, 3));
  // A helper on a null root builds no JSON, yet it still sums the values.
  ChecksumHelper inAlliance(nullptr);
  avatar.writeChecksum(inAlliance);
  // Being in an alliance adds 13 to the sum.
  EXPECT_EQ(inAlliance.getChecksum(), 1 + 5 + 6 + 2 + 7 + 8 + 1 + 13);
  avatar.destruct();
}

TEST_F(ClientAvatarTest, DefaultAvatarAndProtection) {
  std::unique_ptr<LogicClientAvatar> avatar(LogicClientAvatar::getDefaultAvatar());
  EXPECT_EQ(avatar->getExpLevel(), 1);
  // The default avatar starts with 750 gold and 750 elixir but no gold cap, and with 250 diamonds,
  // all of them free.
  EXPECT_EQ(avatar->getResourceCount(gold()), 750);
  EXPECT_EQ(avatar->getResourceCount(elixir()), 750);
  EXPECT_EQ(avatar->getResourceCap(gold()), 0);
  EXPECT_EQ(avatar->getDiamonds(), 250);
  EXPECT_EQ(avatar->getFreeDiamonds(), 250);
  EXPECT_EQ(avatar->getServerValueA(), 1200);
  EXPECT_EQ(avatar->getServerValueB(), 60);
  // NEWBIE_PROTECTION_LEVEL 5 is the town-hall level index 4.
  avatar->setTownHallLevel(4);
  EXPECT_TRUE(avatar->isInNewbieProtection());
  avatar->setTownHallLevel(5);
  EXPECT_FALSE(avatar->isInNewbieProtection());

  // Destruct nulls the name, the id and the lists and zeroes the diamonds, but leaves the level at
  // 1.
  avatar->destruct();
  EXPECT_EQ(avatar->getName(), nullptr);
  EXPECT_EQ(avatar->getAvatarId(), nullptr);
  EXPECT_EQ(avatar->getExpLevel(), 1);
  EXPECT_EQ(avatar->getDiamonds(), 0);
  EXPECT_EQ(avatar->getResourceCounts(), nullptr);
}

}  // namespace
}  // namespace ostrel

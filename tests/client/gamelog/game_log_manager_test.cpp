// The game log manager: de-duplication by id, the whole stream's new-battle-report flag,
// ageing in whole seconds once 60 s have gathered, removals (and the warning for an unknown
// id), the badge count of new entries that are not removed, null entries ignored.
#include "client/gamelog/game_log_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "logic/message/avatar_stream.h"
#include "logic/message/login_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

// A battle report that counts its deletions.
class CountedReport : public BattleReportStreamEntry {
 public:
  CountedReport(int32_t id, int32_t* deletions) : m_deletions(deletions) { setId(id); }
  ~CountedReport() override {
    if (m_deletions != nullptr) ++*m_deletions;
  }

 private:
  int32_t* m_deletions;
};

class RecordingBadge : public GameLogHud {
 public:
  void setBattleLogEntryCount(int32_t count) override { counts.push_back(count); }
  std::vector<int32_t> counts;
};

AvatarStreamEntry* report(int32_t id, bool isNew = true) {
  auto* entry = new BattleReportStreamEntry();
  entry->setId(id);
  entry->setNew(isNew);
  return entry;
}

AvatarStreamEntry* invitation(int32_t id, bool isNew = true) {
  auto* entry = new AllianceInvitationAvatarStreamEntry();
  entry->setId(id);
  entry->setNew(isNew);
  return entry;
}

// A whole stream of the entries (null ones kept as null).
bool receiveStream(GameLogManager& log, std::vector<AvatarStreamEntry*> entries) {
  AvatarStreamMessage message;
  auto* list = new LogicArrayList<AvatarStreamEntry*>();
  for (AvatarStreamEntry* entry : entries) list->add(entry);
  message.setStreamEntries(list);
  const bool handled = log.receiveMessage(message);
  message.destruct();
  return handled;
}

bool receiveEntry(GameLogManager& log, AvatarStreamEntry* entry) {
  AvatarStreamEntryMessage message;
  message.setStreamEntry(entry);
  const bool handled = log.receiveMessage(message);
  message.destruct();
  return handled;
}

bool receiveRemoval(GameLogManager& log, int32_t id) {
  AvatarStreamEntryRemovedMessage message;
  message.setStreamEntryId(id);
  return log.receiveMessage(message);
}

class GameLogManagerTest : public test::WarningLogTest {
 protected:
  GameLogManagerTest() { log.setHud(&badge); }

  RecordingBadge badge;
  GameLogManager log;
};

TEST_F(GameLogManagerTest, AKnownIdUpdatesTheStoredEntryAndReleasesTheNewCopy) {
  int32_t deletions = 0;
  ASSERT_TRUE(receiveStream(log, {new CountedReport(1, &deletions), invitation(2)}));
  EXPECT_EQ(log.getNewEntryCount(), 2);

  auto* newer = new CountedReport(1, &deletions);
  newer->setRevengeUsed(true);
  newer->setAgeSeconds(999);
  ASSERT_TRUE(receiveEntry(log, newer));
  EXPECT_EQ(deletions, 1) << "the newer copy is released";
  ASSERT_EQ(log.getEntryCount(), 2);
  auto* stored = static_cast<BattleReportStreamEntry*>(log.findEntry(1));
  EXPECT_TRUE(stored->isRevengeUsed());
  EXPECT_EQ(stored->getAgeSeconds(), 0) << "only the revenge flag is taken over";
  EXPECT_EQ(log.getNewEntryCount(), 2);

  // A whole stream of known entries adds nothing, but a stored report still new raises the
  // flag, once.
  EXPECT_TRUE(log.consumeNewBattleReport());
  EXPECT_FALSE(log.consumeNewBattleReport());
  ASSERT_TRUE(receiveStream(log, {report(1), invitation(2)}));
  EXPECT_EQ(log.getEntryCount(), 2);
  EXPECT_EQ(log.getNewEntryCount(), 2);
  EXPECT_TRUE(log.consumeNewBattleReport());
  EXPECT_FALSE(log.consumeNewBattleReport());
}

TEST_F(GameLogManagerTest, AStreamWithoutANewBattleReportLeavesTheBriefingFlagDown) {
  ASSERT_TRUE(receiveStream(log, {report(1, false), invitation(2)}));
  EXPECT_FALSE(log.consumeNewBattleReport());
  // A single entry message never raises it.
  ASSERT_TRUE(receiveEntry(log, report(3)));
  EXPECT_FALSE(log.consumeNewBattleReport());
}

TEST_F(GameLogManagerTest, AgesAdvanceByWholeSecondsOnceSixtyHaveGathered) {
  ASSERT_TRUE(receiveStream(log, {report(1), invitation(2)}));
  log.findEntry(2)->setAgeSeconds(100);
  badge.counts.clear();
  for (int i = 0; i < 599; ++i) log.update(0.1f);  // 59.9 s
  EXPECT_EQ(log.findEntry(1)->getAgeSeconds(), 0);
  EXPECT_EQ(log.findEntry(2)->getAgeSeconds(), 100);
  EXPECT_TRUE(badge.counts.empty());

  log.update(0.4f);  // 60.3 s
  EXPECT_EQ(log.findEntry(1)->getAgeSeconds(), 60);
  EXPECT_EQ(log.findEntry(2)->getAgeSeconds(), 160);
  EXPECT_NEAR(log.getTimeAccumulator(), 0.3f, 0.01f);
  EXPECT_EQ(badge.counts, std::vector<int32_t>{2}) << "recounted and shown";

  // A frame time that is not a number or negative adds nothing.
  log.update(-5.0f);
  log.update(std::numeric_limits<float>::quiet_NaN());
  EXPECT_NEAR(log.getTimeAccumulator(), 0.3f, 0.01f);
}

TEST_F(GameLogManagerTest, ARemovalMarksTheEntryAndTheBadgeCountsOnlyEntriesNotRemoved) {
  ASSERT_TRUE(receiveStream(log, {report(1), report(2), invitation(3, false)}));
  EXPECT_EQ(badge.counts.back(), 2);
  EXPECT_TRUE(log.consumeNewBattleReport());

  ASSERT_TRUE(receiveRemoval(log, 2));
  EXPECT_TRUE(log.findEntry(2)->isRemoved());
  EXPECT_EQ(log.getEntryCount(), 3) << "removed entries stay stored";
  EXPECT_EQ(log.getNewEntryCount(), 1);
  EXPECT_EQ(badge.counts.back(), 1);
  EXPECT_TRUE(takeWarnings().empty());

  // An unknown id warns and is still handled; nothing changes.
  ASSERT_TRUE(receiveRemoval(log, 42));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"GameLogManager::receiveMessage cant find entry with id"});
  EXPECT_EQ(log.getNewEntryCount(), 1);

  // An entry that arrives removed, and the seen ones, are not counted.
  auto* removed = report(4);
  removed->markRemoved();
  ASSERT_TRUE(receiveEntry(log, removed));
  log.findEntry(1)->setNew(false);
  log.refreshNewEntryCount();
  EXPECT_EQ(log.getNewEntryCount(), 0);
  EXPECT_EQ(badge.counts.back(), 0);

  // A removed report never opens the briefing.
  ASSERT_TRUE(receiveStream(log, {}));
  EXPECT_FALSE(log.consumeNewBattleReport());
}

TEST_F(GameLogManagerTest, NullEntriesAreIgnoredAndOtherMessagesAreNotHandled) {
  ASSERT_TRUE(receiveStream(log, {nullptr, report(1), nullptr}));
  EXPECT_EQ(log.getEntryCount(), 1);
  ASSERT_TRUE(receiveEntry(log, nullptr));
  log.addEntry(nullptr);
  EXPECT_EQ(log.getEntryCount(), 1);
  EXPECT_EQ(log.getNewEntryCount(), 1);
  EXPECT_EQ(log.getEntry(0)->getId(), 1);
  EXPECT_EQ(log.getEntry(1), nullptr);
  EXPECT_EQ(log.getEntry(-1), nullptr);

  badge.counts.clear();
  SetDeviceTokenMessage other;
  EXPECT_FALSE(log.receiveMessage(other));
  EXPECT_TRUE(badge.counts.empty());
}

TEST_F(GameLogManagerTest, WithoutAHudCountsAreKeptAndShownWhenOneComes) {
  GameLogManager alone;
  ASSERT_TRUE(receiveStream(alone, {report(1), invitation(2)}));
  EXPECT_EQ(alone.getNewEntryCount(), 2);
  RecordingBadge late;
  alone.setHud(&late);
  EXPECT_EQ(late.counts, std::vector<int32_t>{2});
}

// The badge counts the report alone once the invitations are removed, at once.
TEST_F(GameLogManagerTest, JoiningAnAllianceRemovesEveryInvitationOnly) {
  ASSERT_TRUE(receiveStream(log, {report(1), invitation(2), invitation(3)}));
  ASSERT_EQ(log.getNewEntryCount(), 3);
  badge.counts.clear();
  log.removeAllianceInvitations();
  EXPECT_FALSE(log.findEntry(1)->isRemoved());
  EXPECT_TRUE(log.findEntry(2)->isRemoved());
  EXPECT_TRUE(log.findEntry(3)->isRemoved());
  EXPECT_EQ(log.getNewEntryCount(), 1);
  EXPECT_EQ(badge.counts, std::vector<int32_t>{1});
}

TEST(GameLogManagerInstance, ARestartGivesAFreshEmptyLog) {
  GameLogManager* first = GameLogManager::createInstance();
  first->addEntry(report(1));
  GameLogManager* second = GameLogManager::createInstance();
  EXPECT_EQ(GameLogManager::getInstance(), second);
  EXPECT_EQ(second->getEntryCount(), 0);
  GameLogManager::destroyInstance();
  EXPECT_EQ(GameLogManager::getInstance(), nullptr);
}

}  // namespace
}  // namespace ostrel

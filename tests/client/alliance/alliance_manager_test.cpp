// The alliance manager's routing (the stream panel gets 24311 entries in order, 24312 and
// 24318; the open alliance window gets the alliance record, the joinable list and both
// rankings, taken out of their messages; without a HUD or a window the content stays in the
// message; a refused join or join request is a red HUD line of its reason) and its five
// requests, through recording doubles of the views' hooks.
#include "client/alliance/alliance_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/message_bodies.h"
#include "logic/message/ranking_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

// The stream panel: records the entries' ids and the removals, and owns what it is given.
class RecordingPanel : public AllianceStreamHooks {
 public:
  void addEntry(StreamEntry* entry) override {
    calls.push_back("add " + std::to_string(entry->getId()));
    owned.emplace_back(entry);
  }
  void markEntryRemoved(int32_t id) override { calls.push_back("removed " + std::to_string(id)); }
  std::vector<std::string> calls;
  std::vector<OwnedRecord<StreamEntry>> owned;
};

// The alliance window: records what it was handed and releases it.
class RecordingWindow : public AllianceWindowHooks {
 public:
  void onAllianceData(AllianceFullEntry* alliance) override {
    calls.push_back(alliance != nullptr ? "alliance" : "alliance null");
    OwnedRecord<AllianceFullEntry> release(alliance);
  }
  void onJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* alliances) override {
    calls.push_back("joinable " + std::to_string(alliances != nullptr ? alliances->size() : -1));
    OwnedRecordList<AllianceHeaderEntry> release(alliances);
  }
  void onAllianceRanking(LogicArrayList<AllianceRankingEntry*>* ranking) override {
    calls.push_back("alliance ranking " +
                    std::to_string(ranking != nullptr ? ranking->size() : -1));
    OwnedRecordList<AllianceRankingEntry> release(ranking);
  }
  void onPlayerRanking(LogicArrayList<AvatarRankingEntry*>* ranking) override {
    calls.push_back("player ranking " + std::to_string(ranking != nullptr ? ranking->size() : -1));
    OwnedRecordList<AvatarRankingEntry> release(ranking);
  }
  std::vector<std::string> calls;
};

class FakeHost : public AllianceManagerHost {
 public:
  bool hasHud() override { return hud; }
  AllianceWindowHooks* getOpenAllianceWindow() override { return window; }
  AllianceStreamHooks* getStreamPanel() override { return panel; }
  void showMessage(const String& text, bool warning) override {
    lines.push_back(std::string(text.c_str()) + (warning ? " (red)" : ""));
  }
  const LogicLong* getOwnAllianceId() override { return ownAlliance.get(); }

  bool hud = true;
  AllianceWindowHooks* window = nullptr;
  AllianceStreamHooks* panel = nullptr;
  std::vector<std::string> lines;
  std::unique_ptr<LogicLong> ownAlliance;
};

StreamEntry* chat(int32_t id) {
  auto* entry = new ChatStreamEntry();
  entry->setId(id);
  entry->setMessage(new String("hello"));
  return entry;
}

template <class Entry>
LogicArrayList<Entry*>* listOf(int32_t count) {
  auto* list = new LogicArrayList<Entry*>();
  for (int32_t i = 0; i < count; ++i) list->add(new Entry());
  return list;
}

class AllianceManagerTest : public test::WarningLogTest {
 protected:
  AllianceManagerTest() {
    host.panel = &panel;
    view.text = [](const char* textId) { return String("text of ") + textId; };
  }

  // Hands the message to the manager, then releases it as its owner does.
  template <class M>
  bool receive(M& message) {
    const bool consumed = manager.receiveMessage(message);
    message.destruct();
    return consumed;
  }

  test::FakeGameView view;
  RecordingPanel panel;
  RecordingWindow window;
  FakeHost host;
  test::RecordingMessageSender sent;
  AllianceManager manager{&sent, &host};
};

TEST_F(AllianceManagerTest, StreamEntriesGoToThePanelInListOrderAndLeaveTheMessage) {
  AllianceStreamMessage stream;
  auto* list = new LogicArrayList<StreamEntry*>();
  list->add(chat(3));
  list->add(chat(1));
  list->add(chat(2));
  stream.setStreamEntries(list);
  EXPECT_TRUE(manager.receiveMessage(stream));
  EXPECT_EQ(stream.getStreamEntries(), nullptr) << "the list was taken";
  stream.destruct();
  EXPECT_EQ(panel.calls, (std::vector<std::string>{"add 3", "add 1", "add 2"}));

  AllianceStreamMessage empty;
  empty.setStreamEntries(new LogicArrayList<StreamEntry*>());
  EXPECT_TRUE(receive(empty));
  AllianceStreamMessage none;
  EXPECT_TRUE(receive(none));
  EXPECT_EQ(panel.calls.size(), 3u);

  AllianceStreamEntryMessage one;
  one.setStreamEntry(chat(9));
  EXPECT_TRUE(receive(one));
  AllianceStreamEntryRemovedMessage removed;
  removed.setStreamEntryId(3);
  EXPECT_TRUE(receive(removed));
  EXPECT_EQ(panel.calls,
            (std::vector<std::string>{"add 3", "add 1", "add 2", "add 9", "removed 3"}));
}

TEST_F(AllianceManagerTest, AnswersForTheWindowReachItOnlyWhileItIsOpen) {
  // No window open: consumed, and the content stays in the message (released with it).
  AllianceDataMessage data;
  data.setAllianceFullEntry(new AllianceFullEntry());
  EXPECT_TRUE(manager.receiveMessage(data));
  EXPECT_NE(data.getAllianceFullEntry(), nullptr);
  data.destruct();

  host.window = &window;
  data.setAllianceFullEntry(new AllianceFullEntry());
  EXPECT_TRUE(receive(data));
  JoinableAllianceListMessage joinable;
  joinable.setAlliances(listOf<AllianceHeaderEntry>(2));
  EXPECT_TRUE(receive(joinable));
  AllianceRankingListMessage alliances;
  alliances.setRankingList(listOf<AllianceRankingEntry>(3));
  EXPECT_TRUE(receive(alliances));
  AvatarRankingListMessage players;
  players.setRankingList(listOf<AvatarRankingEntry>(1));
  EXPECT_TRUE(receive(players));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"alliance", "joinable 2", "alliance ranking 3",
                                                    "player ranking 1"}));

  // Without a HUD nothing reaches the window.
  host.hud = false;
  joinable.setAlliances(listOf<AllianceHeaderEntry>(1));
  EXPECT_TRUE(receive(joinable));
  EXPECT_EQ(window.calls.size(), 4u);
}

// A refused join (24302: a join, a join with an invitation, a creation) or join request (24320)
// is a red HUD line of its reason's text; a reason without one (or one the answer cannot have:
// resources for a request) shows the answer's generic text. Without a HUD nothing shows.
TEST_F(AllianceManagerTest, ARefusedJoinOrRequestIsARedHudLineOfItsReason) {
  const struct {
    bool request;
    int32_t reason;
    const char* textId;
  } cases[] = {
      {false, 1, "TID_ALLIANCE_JOIN_FAILED"},
      {false, 2, "TID_ALLIANCE_JOIN_FAILED_FULL"},
      {false, 3, "TID_ALLIANCE_JOIN_FAILED_CLOSED"},
      {false, 4, "TID_ALLIANCE_JOIN_FAILED_ALREADY_IN_ALLIANCE"},
      {false, 5, "TID_ALLIANCE_JOIN_FAILED_GONE"},
      {false, 6, "TID_ALLIANCE_JOIN_FAILED_TRY_LATER"},
      {false, 7, "TID_ALLIANCE_CREATE_FAILED_RESOURCES"},
      {false, 0, "TID_ALLIANCE_JOIN_FAILED"},
      {false, 99, "TID_ALLIANCE_JOIN_FAILED"},
      {true, 1, "TID_ALLIANCE_JOIN_REQUEST_FAILED"},
      {true, 2, "TID_ALLIANCE_JOIN_FAILED_FULL"},
      {true, 3, "TID_ALLIANCE_JOIN_FAILED_CLOSED"},
      {true, 4, "TID_ALLIANCE_JOIN_FAILED_ALREADY_IN_ALLIANCE"},
      {true, 5, "TID_ALLIANCE_JOIN_FAILED_GONE"},
      {true, 6, "TID_ALLIANCE_JOIN_FAILED_TRY_LATER"},
      {true, 7, "TID_ALLIANCE_JOIN_REQUEST_FAILED"},
      {true, -1, "TID_ALLIANCE_JOIN_REQUEST_FAILED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.request ? "request " : "join ") << c.reason);
    host.lines.clear();
    if (c.request) {
      AllianceJoinRequestFailedMessage failed;
      failed.setReason(c.reason);
      EXPECT_TRUE(receive(failed));
    } else {
      AllianceJoinFailedMessage failed;
      failed.setReason(c.reason);
      EXPECT_TRUE(receive(failed));
    }
    EXPECT_EQ(host.lines, std::vector<std::string>{std::string("text of ") + c.textId + " (red)"});
  }
  host.hud = false;
  host.lines.clear();
  AllianceJoinFailedMessage join;
  join.setReason(2);
  EXPECT_TRUE(receive(join));
  AllianceJoinRequestFailedMessage request;
  EXPECT_TRUE(receive(request));
  EXPECT_TRUE(host.lines.empty());
}

TEST_F(AllianceManagerTest, OtherAllianceMessagesAreNotConsumed) {
  AllianceMemberRemovedMessage removed;
  EXPECT_FALSE(manager.receiveMessage(removed));
  AskForAllianceDataMessage request;
  EXPECT_FALSE(manager.receiveMessage(request));
  EXPECT_TRUE(panel.calls.empty());
}

TEST_F(AllianceManagerTest, RequestsAreSentWithTheirIds) {
  manager.requestAllianceData(new LogicLong(1, 2));
  manager.requestOwnAllianceData();  // in no alliance: nothing
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"AllianceManager::requestOwnAllianceData: the player is in no "
                                     "alliance"});
  host.ownAlliance = std::make_unique<LogicLong>(3, 4);
  manager.requestOwnAllianceData();
  manager.requestJoinableAlliances();
  manager.requestAllianceRanking();
  manager.requestPlayerRanking();
  manager.requestAllianceData(nullptr);
  std::vector<int32_t> types;
  for (const auto& entry : sent.entries) types.push_back(entry.type);
  EXPECT_EQ(types, (std::vector<int32_t>{14302, 14302, 14303, 14401, 14403}));
  EXPECT_EQ(sent.entries[0].body, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 2}));
  // A copy of the player's id: the message released its own, the player's is still there.
  EXPECT_EQ(sent.entries[1].body, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 4}));
  EXPECT_EQ(host.ownAlliance->getLowerInt(), 4);
  EXPECT_TRUE(sent.entries[2].body.empty());
}

TEST(AllianceManagerInstance, CreatedAndDestroyedWithTheModeManagersCalls) {
  EXPECT_EQ(AllianceManager::getInstance(), nullptr);
  AllianceManager* made = AllianceManager::createInstance();
  EXPECT_EQ(AllianceManager::getInstance(), made);
  AllianceManager::destroyInstance();
  EXPECT_EQ(AllianceManager::getInstance(), nullptr);
  AllianceManager::destroyInstance();
}

}  // namespace
}  // namespace ostrel

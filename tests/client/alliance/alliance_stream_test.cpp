// The alliance stream panel over the built "sc/ui.sc" and the data set, with a recording message
// sender and a fake popup host: the alliance manager's 24311/24312/24318 reach the panel's
// items in order, an entry under a known id replaces the old one in place, a removed entry
// fades out and leaves; the unread counter ("!" before the first opening, the number after);
// the 100-line cap of the global chat; the drag's snap table (flick or position) and a slide
// width of 0; the chat inputs' 14315 and 14715 bytes; the donation menu's 14310, which never
// sends past the maximum or the request's free space (unconfirmed donations count) and closes
// at the maximum.
#include "client/alliance/alliance_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/chat_input.h"
#include "client/alliance/donate_menu.h"
#include "client/alliance/global_chat_item.h"
#include "client/alliance/player_context_menus.h"
#include "client/alliance/stream_item.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/progress_bar.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/utf8_text.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/pelagon_message.h"
#include "logic/message/social_messages.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel::test {
namespace {

constexpr int32_t kMe = 7;
constexpr int32_t kOther = 9;

class TestStreamUi : public AllianceUi {
 public:
  bool isPanelShown() override { return shown; }
  MessageSender& sender() override { return sent; }
  PopupHost* popups() override { return &host; }
  void closeHudPopups() override { host.closePopups(); }
  Sprite* contextMenuLayer() override { return &menuLayer; }

  Sprite menuLayer;
  std::unique_ptr<LogicClientAvatar> avatar;
  bool shown = true;
  RecordingMessageSender sent;
  FakePopupHost host;
};

ChatStreamEntry* chat(int32_t id, const char* text, int32_t sender = kOther) {
  auto* entry = new ChatStreamEntry();
  entry->setId(id);
  entry->setSenderAvatarId(new LogicLong(0, sender));
  entry->setSenderName(new String("Member"));
  entry->setMessage(new String(text));
  return entry;
}

DonateStreamEntry* request(int32_t id, int32_t capacity, int32_t sender = kOther) {
  auto* entry = new DonateStreamEntry();
  entry->setId(id);
  entry->setSenderAvatarId(new LogicLong(0, sender));
  entry->setSenderName(new String("Asker"));
  entry->setRequestValues(1, 0, capacity);
  return entry;
}

GlobalChatLineMessage* globalLine(const std::string& text, int32_t sender = kOther) {
  auto* line = new GlobalChatLineMessage();
  line->setMessage(new String(text.c_str()));
  line->setName(new String("Someone"));
  line->setAvatarId(new LogicLong(0, sender));
  line->setHomeId(new LogicLong(0, sender));
  return line;
}

class AllianceStreamTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    if (IsSkipped()) return;
    context.avatar = std::unique_ptr<LogicClientAvatar>(clientAvatar("Me"));
    context.avatar->setAvatarId(new LogicLong(0, kMe));
    context.avatar->setAllianceId(new LogicLong(0, 1));
    context.avatar->setAllianceRole(1);
    context.avatar->setAllianceCastleLevel(0);
    // The panel reads the player and a phone's stage.
    view.avatar = context.avatar.get();
    view.stageWidth = 960;
    panel = std::make_unique<AllianceStream>(&context);
  }
  void TearDown() override {
    panel.reset();
    HudArtTest::TearDown();
  }

  std::string itemIdsTopDown() const {
    std::vector<StreamItem*> items = panel->getItems();
    std::sort(items.begin(), items.end(),
              [](StreamItem* a, StreamItem* b) { return a->getY() < b->getY(); });
    std::string ids;
    for (StreamItem* item : items) ids += std::to_string(item->getEntry()->getId()) + " ";
    return ids;
  }
  std::string counter() const {
    MovieClip* indicator = panel->getNewIndicator();
    if (indicator == nullptr) return "none";
    if (!indicator->isVisible()) return "hidden";
    return panel->getEntryNumberField()->getText().c_str();
  }

  TestStreamUi context;
  std::unique_ptr<AllianceStream> panel;
};

TEST_F(AllianceStreamTest, ManagerRoutesStreamMessagesToThePanelNewestOnTop) {
  AllianceManagerHost* host = nullptr;
  struct Host : AllianceManagerHost {
    AllianceStreamHooks* panel = nullptr;
    bool hasHud() override { return true; }
    AllianceWindowHooks* getOpenAllianceWindow() override { return nullptr; }
    AllianceStreamHooks* getStreamPanel() override { return panel; }
    void showMessage(const String&, bool) override {}
    const LogicLong* getOwnAllianceId() override { return nullptr; }
  } fake;
  fake.panel = panel.get();
  host = &fake;
  RecordingMessageSender requests;
  AllianceManager manager(&requests, host);

  // The whole stream arrives before the panel's first frame: items come with the build.
  AllianceStreamMessage stream;
  auto* list = new LogicArrayList<StreamEntry*>();
  list->add(chat(1, "first"));
  list->add(request(2, 20));
  stream.setStreamEntries(list);
  EXPECT_TRUE(manager.receiveMessage(stream));
  EXPECT_TRUE(panel->getItems().empty());
  panel->update(0.1f);
  ASSERT_EQ(panel->getItems().size(), 2u);
  EXPECT_EQ(itemIdsTopDown(), "2 1 ");
  EXPECT_EQ(counter(), "!");

  AllianceStreamEntryMessage one;
  one.setStreamEntry(chat(3, "third"));
  EXPECT_TRUE(manager.receiveMessage(one));
  EXPECT_EQ(itemIdsTopDown(), "3 2 1 ");
  EXPECT_EQ(panel->getUnreadCount(), 3);

  AllianceStreamEntryRemovedMessage removed;
  removed.setStreamEntryId(2);
  EXPECT_TRUE(manager.receiveMessage(removed));
  EXPECT_TRUE(panel->getEntries()[1]->isRemoved());
  EXPECT_TRUE(requests.entries.empty());
}

// The message's body encoded, then decoded into `into` as the client decodes every frame it
// receives (decodeReceivedMessage, the message path's own decode).
bool throughTheWire(PelagonMessage& sent, PelagonMessage& into) {
  sent.encode();
  const int32_t length = sent.getEncodingLength();
  auto* body = new uint8_t[static_cast<size_t>(length)];
  std::memcpy(body, sent.getByteStream()->getByteArray(), static_cast<size_t>(length));
  return decodeReceivedMessage(into, body, length);
}

// The text is well-formed UTF-8 of at most maxChars characters and 4 bytes a character.
::testing::AssertionResult shownWithin(const String* text, size_t maxChars) {
  if (text == nullptr) return ::testing::AssertionSuccess();
  const std::string_view bytes(text->c_str(), static_cast<size_t>(text->getByteLength()));
  if (!isWellFormedUtf8(bytes)) return ::testing::AssertionFailure() << "malformed UTF-8";
  if (utf8Characters(bytes) > maxChars || bytes.size() > 4 * maxChars) {
    return ::testing::AssertionFailure() << utf8Characters(bytes) << " characters in "
                                         << bytes.size() << " bytes";
  }
  return ::testing::AssertionSuccess();
}

// Whatever texts a server sends (malformed UTF-8, lines of a quarter megabyte, in the chat, the
// senders' names, a join request, a global chat line) reach the panel well-formed and cut to
// their bounds, through the manager as the message path hands them over.
TEST_F(AllianceStreamTest, HostileTextsFromTheNetworkReachThePanelWellFormedAndCut) {
  struct Host : AllianceManagerHost {
    AllianceStreamHooks* panel = nullptr;
    bool hasHud() override { return true; }
    AllianceWindowHooks* getOpenAllianceWindow() override { return nullptr; }
    AllianceStreamHooks* getStreamPanel() override { return panel; }
    void showMessage(const String&, bool) override {}
    const LogicLong* getOwnAllianceId() override { return nullptr; }
  } fake;
  fake.panel = panel.get();
  RecordingMessageSender requests;
  AllianceManager manager(&requests, &fake);

  const std::string continuation(250000, '\x80');
  const std::string longAscii(250000, 'A');
  struct Case {
    const char* what;
    std::string sender;
    std::string text;
  };
  const Case cases[] = {
      {"continuation bytes only", "Member", continuation},
      {"a long line", longAscii, longAscii},
      {"a sequence cut short, an overlong form, a surrogate", "\xC3", "ok \xC3 \xC0\xAF \xED\xA0\x80 ok"},
  };
  AllianceStreamMessage sent;
  auto* list = new LogicArrayList<StreamEntry*>();
  int32_t id = 1;
  for (const Case& c : cases) {
    ChatStreamEntry* line = chat(id++, c.text.c_str());
    line->setSenderName(new String(c.sender.c_str()));
    list->add(line);
  }
  auto* join = new JoinRequestAllianceStreamEntry();
  join->setId(id++);
  join->setSenderAvatarId(new LogicLong(0, kOther));
  join->setSenderName(new String(continuation.c_str()));
  join->setMessage(new String(continuation.c_str()));
  list->add(join);
  sent.setStreamEntries(list);
  AllianceStreamMessage received;
  ASSERT_TRUE(throughTheWire(sent, received));
  EXPECT_TRUE(manager.receiveMessage(received));
  panel->update(0.1f);
  ASSERT_EQ(panel->getEntries().size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto* line = static_cast<const ChatStreamEntry*>(panel->getEntries()[i]);
    EXPECT_TRUE(shownWithin(line->getMessage(), 128));
    EXPECT_TRUE(shownWithin(line->getSenderName(), 32));
  }
  const auto* request = static_cast<const JoinRequestAllianceStreamEntry*>(panel->getEntries()[3]);
  EXPECT_TRUE(shownWithin(request->getMessage(), 128));
  EXPECT_TRUE(shownWithin(request->getSenderName(), 32));
  EXPECT_EQ(panel->getItems().size(), std::size(cases) + 1);
  // A malformed sequence shows as the replacement character, the rest as it came.
  EXPECT_STREQ(static_cast<const ChatStreamEntry*>(panel->getEntries()[2])->getMessage()->c_str(),
               "ok \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ok");

  // A global chat line of continuation bytes from a sender of a long name.
  std::unique_ptr<GlobalChatLineMessage> line(globalLine(continuation));
  line->setName(new String(longAscii.c_str()));
  GlobalChatLineMessage decoded;
  ASSERT_TRUE(throughTheWire(*line, decoded));
  panel->addGlobalChatLine(decoded);
  ASSERT_FALSE(panel->getGlobalItems().empty());
  EXPECT_TRUE(shownWithin(&panel->getGlobalItems().back()->getMessage(), 128));
  EXPECT_TRUE(shownWithin(decoded.getName(), 32));
  line->destruct();
}

// The sender's role beside the name: a member's, a leader's, an elder's; none for a join
// request's sender, who is in no alliance (the server sends role 0).
TEST_F(AllianceStreamTest, AnEntryShowsItsSendersRoleAndAJoinRequestNone) {
  panel->update(0.0f);
  struct Case {
    int32_t role;
    bool joinRequest;
    const char* shown;
  };
  const Case cases[] = {
      {1, false, "TID_ALLIANCE_ROLE_MEMBER"},
      {2, false, "TID_ALLIANCE_ROLE_LEADER"},
      {3, false, "TID_ALLIANCE_ROLE_ADMIN"},
      {0, true, ""},
  };
  int32_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    StreamEntry* entry = nullptr;
    if (c.joinRequest) {
      auto* join = new JoinRequestAllianceStreamEntry();
      join->setSenderAvatarId(new LogicLong(0, kOther));
      join->setSenderName(new String("Asker"));
      join->setMessage(new String("Let me in"));
      entry = join;
    } else {
      entry = chat(id, "hi");
    }
    entry->setId(id++);
    entry->setSenderRole(c.role);
    panel->addEntry(entry);
    StreamItem* item = nullptr;
    for (StreamItem* shown : panel->getItems()) {
      if (shown->getEntry() == entry) item = shown;
    }
    ASSERT_NE(item, nullptr);
    TextField* rank = item->getHeaderClip() != nullptr
                          ? item->getHeaderClip()->getTextFieldByName("alliance_rank")
                          : nullptr;
    ASSERT_NE(rank, nullptr);
    const std::string expected = c.shown[0] != '\0' ? GUIHelpers::getText(c.shown).c_str() : "";
    EXPECT_EQ(rank->getText().c_str(), expected);
    EXPECT_EQ(expected.empty(), c.joinRequest) << "a role's text shows";
  }
}

TEST_F(AllianceStreamTest, SameIdReplacesInPlaceAndRemovedEntriesFadeOut) {
  panel->update(0.0f);
  panel->addEntry(request(5, 20));
  panel->addEntry(chat(6, "hi"));
  ASSERT_EQ(panel->getItems().size(), 2u);
  StreamItem* item = panel->getItems()[0];
  EXPECT_EQ(panel->getUnreadCount(), 2);

  // A newer copy under the same id: same item, new entry, no new unread line.
  DonateStreamEntry* copy = request(5, 20);
  copy->addDonation(std::make_unique<LogicLong>(0, kOther + 1).get(), characterNamed("Brawler"));
  panel->addEntry(copy);
  EXPECT_EQ(panel->getItems().size(), 2u);
  EXPECT_EQ(panel->getItems()[0], item);
  EXPECT_EQ(item->getEntry(), copy);
  EXPECT_EQ(panel->getEntries()[0], copy);
  EXPECT_EQ(panel->getUnreadCount(), 2);
  // The very same object again only refreshes its item.
  panel->addEntry(copy);
  EXPECT_EQ(panel->getEntries()[0], copy);

  // An unknown id changes nothing; a known one fades out over a second, then leaves.
  panel->markEntryRemoved(99);
  for (int i = 0; i < 12; ++i) panel->update(0.1f);  // both fully faded in
  panel->markEntryRemoved(6);
  panel->update(0.5f);
  ASSERT_EQ(panel->getItems().size(), 2u);
  EXPECT_NEAR(panel->getItems()[1]->getFade(), 0.5f, 1e-5f);
  panel->update(0.6f);
  ASSERT_EQ(panel->getItems().size(), 1u);
  ASSERT_EQ(panel->getEntries().size(), 1u);
  EXPECT_EQ(panel->getEntries()[0]->getId(), 5);
  EXPECT_EQ(panel->getItems()[0]->getY(), 0.0f);
}

// What a donation request's end clip shows never overlaps: before a donation the capacity bar,
// the donate button and the age; after one the bar, the thanks, the reward and the age.
TEST_F(AllianceStreamTest, ADonationRequestsPartsLieClearOfEachOther) {
  panel->update(0.0f);
  DonateStreamEntry* open = request(5, 20);
  open->setAgeSeconds(3600);
  panel->addEntry(open);
  DonateStreamEntry* given = request(6, 20);
  given->setAgeSeconds(3600);
  for (int i = 0; i < 5; ++i) given->addDonation(context.avatar->getAvatarId(), characterNamed("Brawler"));
  panel->addEntry(given);
  panel->update(0.1f);
  ASSERT_EQ(panel->getItems().size(), 2u);
  for (StreamItem* item : panel->getItems()) {
    const bool donated = item->getEntry()->getId() == 6;
    SCOPED_TRACE(donated ? "donated" : "open");
    MovieClip* end = item->getEndClip();
    ASSERT_NE(end, nullptr);
    ASSERT_NE(item->getProgressBar(), nullptr);
    ASSERT_NE(item->getThanksText(), nullptr);
    ASSERT_NE(item->getRewardText(), nullptr);
    ASSERT_NE(item->getTimeStampText(), nullptr);
    EXPECT_EQ(item->getDonateButton()->isVisible(), !donated);
    EXPECT_EQ(item->getThanksText()->isVisible(), donated);
    EXPECT_EQ(item->getRewardText()->isVisible(), donated);
    EXPECT_TRUE(item->getTimeStampText()->isVisible());
    std::vector<std::pair<std::string, DisplayObject*>> parts = {
        {"bar", item->getProgressBar()->getBarClip()}, {"age", item->getTimeStampText()}};
    if (donated) {
      parts.emplace_back("thanks", item->getThanksText());
      parts.emplace_back("reward", item->getRewardText());
    } else {
      parts.emplace_back("button", item->getDonateButton());
    }
    std::vector<Rect> boxes;
    for (const auto& [name, part] : parts) {
      Rect box;
      part->getBounds(end, &box);
      EXPECT_GT(box.getWidth(), 0.0f) << name;
      EXPECT_GT(box.getHeight(), 0.0f) << name;
      boxes.push_back(box);
    }
    for (size_t a = 0; a < boxes.size(); ++a) {
      for (size_t b = a + 1; b < boxes.size(); ++b) {
        const bool apart = boxes[a].right <= boxes[b].left || boxes[b].right <= boxes[a].left ||
                           boxes[a].bottom <= boxes[b].top || boxes[b].bottom <= boxes[a].top;
        EXPECT_TRUE(apart) << parts[a].first << " and " << parts[b].first << " overlap";
      }
    }
  }
}

TEST_F(AllianceStreamTest, CounterShowsBangUntilFirstOpenedThenTheNumber) {
  panel->update(0.0f);
  EXPECT_EQ(counter(), "hidden");
  panel->addEntry(chat(1, "a"));
  EXPECT_EQ(counter(), "!");
  panel->setOpen(true);
  EXPECT_EQ(counter(), "hidden");
  panel->addEntry(chat(2, "b"));  // while open: not counted
  EXPECT_EQ(panel->getUnreadCount(), 0);
  panel->setOpen(false);
  panel->addEntry(chat(3, "c"));
  panel->addEntry(chat(4, "d"));
  EXPECT_EQ(counter(), "2");
  panel->setDragging(true);  // a drag counts as opening
  EXPECT_EQ(counter(), "hidden");
}

// A panel built for a player without alliance or castle opens on the global chat and shows no
// points; founding or joining an alliance brings the alliance page up once (the player may go
// back to the global chat), the points show, and leaving hides them again.
TEST_F(AllianceStreamTest, JoiningAnAllianceBringsItsPageUpAndItsPoints) {
  context.avatar->setAllianceId(nullptr);
  context.avatar->setAllianceCastleLevel(-1);
  panel->update(0.0f);
  ASSERT_NE(panel->getPointsField(), nullptr);
  EXPECT_FALSE(panel->isAlliancePageSelected());
  EXPECT_FALSE(panel->getPointsField()->isVisible()) << "no placeholder 0 without an alliance";

  context.avatar->setAllianceCastleLevel(0);  // the castle rebuilt: no alliance yet
  panel->update(0.0f);
  EXPECT_FALSE(panel->isAlliancePageSelected());

  context.avatar->setAllianceId(new LogicLong(0, 3));  // the server's join command ran
  panel->update(0.0f);
  EXPECT_TRUE(panel->isAlliancePageSelected());
  EXPECT_TRUE(panel->getPointsField()->isVisible());
  panel->update(0.0f);
  EXPECT_EQ(panel->getGlobalChatClip()->getParent(), nullptr) << "the global page is off";

  panel->getGlobalTab()->notifyClicked();  // back to the global chat: it stays there
  panel->update(0.0f);
  panel->update(0.0f);
  EXPECT_FALSE(panel->isAlliancePageSelected());

  context.avatar->setAllianceId(nullptr);  // left
  panel->update(0.0f);
  EXPECT_FALSE(panel->getPointsField()->isVisible());
}

TEST_F(AllianceStreamTest, GlobalChatKeepsTheNewest100Lines) {
  // A line before the first frame is dropped.
  std::unique_ptr<GlobalChatLineMessage> early(globalLine("early"));
  panel->addGlobalChatLine(*early);
  panel->update(0.0f);
  EXPECT_TRUE(panel->getGlobalItems().empty());

  for (int i = 0; i < 101; ++i) {
    std::unique_ptr<GlobalChatLineMessage> line(globalLine("line " + std::to_string(i)));
    panel->addGlobalChatLine(*line);
    line->destruct();
  }
  ASSERT_EQ(panel->getGlobalItems().size(), 100u);
  EXPECT_STREQ(panel->getGlobalItems().front()->getMessage().c_str(), "line 1");
  EXPECT_STREQ(panel->getGlobalItems().back()->getMessage().c_str(), "line 100");
  // Newest on top, one point apart.
  GlobalChatItem* newest = panel->getGlobalItems().back();
  GlobalChatItem* next = panel->getGlobalItems()[98];
  EXPECT_EQ(newest->getY(), 0.0f);
  EXPECT_EQ(next->getY(), static_cast<float>(static_cast<int32_t>(newest->getHeight()) + 1));

  // Untrusted text: a format string is shown as it is, an over-long line is cut.
  std::unique_ptr<GlobalChatLineMessage> hostile(globalLine("%s%n%x " + std::string(300, 'A')));
  panel->addGlobalChatLine(*hostile);
  const String& shown = panel->getGlobalItems().back()->getMessage();
  EXPECT_EQ(shown.length(), GlobalChatItem::kMaxShownChars);
  EXPECT_EQ(std::string(shown.c_str()).rfind("%s%n%x ", 0), 0u);
}

// A tap on another player's global chat line opens his menu over the line, in the context-menu
// layer: visit, and invite for a player without an alliance (the viewer leads one); invite sends
// 14322 for him. A second tap on his line closes it, another player's line moves it, one's own
// line opens nothing; a tap elsewhere on the panel, the alliance tab or the panel's closing
// closes it.
TEST_F(AllianceStreamTest, AGlobalChatLineOpensItsSendersMenu) {
  AllianceUi::setCurrent(&context);
  context.avatar->setAllianceRole(2);
  panel->update(0.0f);
  panel->setOpen(true);
  panel->getGlobalTab()->notifyClicked();
  panel->update(0.0f);
  for (auto* line : {globalLine("hello", kOther), globalLine("mine", kMe), globalLine("allied", 11)}) {
    if (line->getAvatarId()->getLowerInt() == 11) {
      line->setAllianceId(new LogicLong(0, 3));
      line->setAllianceName(new String("Ford Keepers"));
    }
    panel->addGlobalChatLine(*line);
    line->destruct();
    delete line;
  }
  ASSERT_EQ(panel->getGlobalItems().size(), 3u);
  GlobalChatItem* other = panel->getGlobalItems()[0];
  GlobalChatItem* mine = panel->getGlobalItems()[1];
  GlobalChatItem* allied = panel->getGlobalItems()[2];
  auto senderOfMenu = [&]() -> int32_t {
    PlayerActionMenu* menu = panel->getPlayerMenu();
    return menu == nullptr ? -1 : menu->getAvatarId()->getLowerInt();
  };

  other->notifyClicked();
  PlayerActionMenu* menu = panel->getPlayerMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getParent(), &context.menuLayer);
  EXPECT_EQ(senderOfMenu(), kOther);
  ASSERT_NE(menu->getVisitButton(), nullptr);
  ASSERT_NE(menu->getInviteButton(), nullptr);
  TextField* name = menu->getMovieClip()->getTextFieldByName("player_name");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->getText().c_str(), "Someone");
  menu->getInviteButton()->notifyClicked();
  ASSERT_EQ(context.sent.entries.size(), 1u);
  EXPECT_EQ(context.sent.entries[0].type, 14322);
  EXPECT_EQ(context.sent.entries[0].body,
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(kOther)}));

  other->notifyClicked();  // the same player again: closed
  EXPECT_EQ(panel->getPlayerMenu(), nullptr);
  EXPECT_EQ(context.menuLayer.getChildCount(), 0);
  allied->notifyClicked();
  EXPECT_EQ(senderOfMenu(), 11);
  EXPECT_EQ(panel->getPlayerMenu()->getInviteButton(), nullptr) << "he has an alliance";
  other->notifyClicked();  // another player: the menu moves to him
  EXPECT_EQ(senderOfMenu(), kOther);
  EXPECT_EQ(context.menuLayer.getChildCount(), 1);
  mine->notifyClicked();  // one's own line: nothing
  EXPECT_EQ(senderOfMenu(), kOther);

  Touch touch;
  touch.id = 1;
  EXPECT_TRUE(panel->touchEnded(touch));  // a tap on the panel itself
  EXPECT_EQ(panel->getPlayerMenu(), nullptr);
  other->notifyClicked();
  panel->getAllianceTab()->notifyClicked();
  panel->update(0.0f);
  EXPECT_EQ(panel->getPlayerMenu(), nullptr);
  panel->getGlobalTab()->notifyClicked();
  panel->update(0.0f);
  other->notifyClicked();
  ASSERT_NE(panel->getPlayerMenu(), nullptr);
  panel->setOpen(false);
  EXPECT_EQ(panel->getPlayerMenu(), nullptr);
  EXPECT_EQ(context.menuLayer.getChildCount(), 0);
  panel->update(0.0f);  // the closed menus go
  AllianceUi::setCurrent(nullptr);
}

// "Invite" in a global chat line's menu sends the invitation and takes the menu off the screen
// at the panel's next update (the click is still running in the menu when it is pressed), so
// "Invitation sent." does not show under a menu that has done its part; the line's next tap
// opens a new one.
TEST_F(AllianceStreamTest, AnInvitationFromAGlobalChatLineTakesItsMenuOffTheScreen) {
  AllianceUi::setCurrent(&context);
  context.avatar->setAllianceRole(2);
  panel->update(0.0f);
  panel->setOpen(true);
  panel->getGlobalTab()->notifyClicked();
  panel->update(0.0f);
  GlobalChatLineMessage* line = globalLine("hello", kOther);
  panel->addGlobalChatLine(*line);
  line->destruct();
  delete line;
  ASSERT_EQ(panel->getGlobalItems().size(), 1u);
  GlobalChatItem* other = panel->getGlobalItems()[0];

  other->notifyClicked();
  PlayerActionMenu* menu = panel->getPlayerMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->getInviteButton(), nullptr);
  menu->getInviteButton()->notifyClicked();
  ASSERT_EQ(context.sent.entries.size(), 1u);
  EXPECT_EQ(context.sent.entries[0].type, 14322);
  panel->update(0.1f);
  EXPECT_EQ(panel->getPlayerMenu(), nullptr) << "the menu stays after its invitation";
  EXPECT_EQ(context.menuLayer.getChildCount(), 0);
  panel->update(0.1f);  // the closed menu is deleted

  other->notifyClicked();
  ASSERT_NE(panel->getPlayerMenu(), nullptr) << "the next tap opens a new menu";
  EXPECT_EQ(context.menuLayer.getChildCount(), 1);
  EXPECT_EQ(context.sent.entries.size(), 1u);
  panel->closePlayerMenu();
  panel->update(0.0f);
  AllianceUi::setCurrent(nullptr);
}

TEST_F(AllianceStreamTest, DragReleaseSnapsByFlickOrPosition) {
  panel->update(0.0f);
  const float width = panel->getSlideWidth();
  ASSERT_GT(width, 0.0f);
  struct Case {
    float offset;               // where the drag leaves the panel, from closed
    std::vector<float> moves;   // the last moves (one per frame)
    int32_t state;
  };
  const std::vector<Case> cases = {
      {width * 0.2f, {5, 5, 5, 5, 5}, AllianceStream::kStateOpen},       // flick open
      {width * 0.8f, {-5, -5, -5, -5, -5}, AllianceStream::kStateClosed},  // flick closed
      {width * 0.6f, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, AllianceStream::kStateOpen},  // by position
      {width * 0.4f, {-0.3f, -0.3f, -0.3f, -0.3f, -0.3f}, AllianceStream::kStateClosed},
      {width * 3.0f, {0, 0, 0, 0, 0}, AllianceStream::kStateOpen},        // clamped to open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    panel->setOpen(false);
    for (int i = 0; i < 10; ++i) panel->update(0.1f);
    ASSERT_EQ(panel->getX(), 0.0f);
    panel->setDragging(true);
    EXPECT_EQ(panel->getState(), AllianceStream::kStateDragging);
    for (float move : c.moves) {
      panel->drag(c.offset, move);
      panel->update(0.0f);
    }
    EXPECT_LE(panel->getX(), width);
    panel->setDragging(false);
    EXPECT_EQ(panel->getState(), c.state);
  }
  // Releasing every touch settles the panel too.
  panel->setDragging(true);
  panel->drag(width * 0.9f, 0.0f);
  for (int i = 0; i < 5; ++i) panel->update(0.1f);
  panel->releaseAllTouches();
  EXPECT_EQ(panel->getState(), AllianceStream::kStateOpen);
}

TEST_F(AllianceStreamTest, ZeroSlideWidthNeverDividesByZero) {
  panel->update(0.0f);
  panel->setSlideWidth(0.0f);
  panel->setDragging(true);
  panel->drag(50.0f, 3.0f);
  EXPECT_EQ(panel->getOpenness(), 0.0f);
  EXPECT_EQ(panel->getX(), 0.0f);
  // And a request of capacity 0 shows a full bar rather than a ratio of 0/0.
  panel->addEntry(request(1, 0));
  ASSERT_EQ(panel->getItems().size(), 1u);
  EXPECT_FALSE(panel->getItems()[0]->getDonateButton()->isVisible());
}

std::vector<uint8_t> stringBody(const std::string& text) {
  const auto n = static_cast<uint32_t>(text.size());
  std::vector<uint8_t> body = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  body.insert(body.end(), text.begin(), text.end());
  return body;
}

TEST_F(AllianceStreamTest, ChatInputsSendTheirLinesAndEmptyTextsNothing) {
  panel->update(0.0f);
  ChatInput* alliance = panel->getAllianceChatInput();
  ChatInputGlobal* global = panel->getGlobalChatInput();
  ASSERT_NE(alliance, nullptr);
  ASSERT_NE(global, nullptr);

  // Empty: nothing by button or return key.
  panel->buttonClicked(panel->getAllianceSendButton());
  alliance->returnPressed();
  EXPECT_TRUE(context.sent.entries.empty());

  alliance->textChanged("hello all");
  panel->buttonClicked(panel->getAllianceSendButton());
  global->textChanged(" ");
  global->returnPressed();
  ASSERT_EQ(context.sent.entries.size(), 2u);
  EXPECT_EQ(context.sent.entries[0].type, 14315);
  EXPECT_EQ(context.sent.entries[0].body, stringBody("hello all"));
  EXPECT_EQ(context.sent.entries[1].type, 14715);
  EXPECT_EQ(context.sent.entries[1].body, stringBody(" "));
  // Both inputs are empty after the send; nothing is shown locally.
  EXPECT_EQ(alliance->getText().length(), 0);
  EXPECT_EQ(global->getText().length(), 0);
  EXPECT_TRUE(panel->getEntries().empty());
  EXPECT_TRUE(panel->getGlobalItems().empty());
}

class DonateMenuTest : public AllianceStreamTest {
 protected:
  void SetUp() override {
    AllianceStreamTest::SetUp();
    if (IsSkipped()) return;
    // The troop buttons' icons too (the panel loads nothing before its first frame).
    clips.reset();
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc"});
    ASSERT_TRUE(clips->ok());
  }
  DonateMenu* openMenu(DonateStreamEntry* entry) {
    panel->update(0.0f);
    panel->addEntry(entry);
    item = panel->getItems().back();
    item->buttonClicked(item->getDonateButton());
    auto* menu = dynamic_cast<DonateMenu*>(context.host.getOpenPopup(TextBoxBase::kTypeDonateMenu));
    return menu;
  }
  DonateItem* button(DonateMenu& menu, const char* unit) {
    for (const auto& b : menu.getItems()) {
      if (b->getUnit() == characterNamed(unit)) return b.get();
    }
    return nullptr;
  }
  StreamItem* item = nullptr;
};

TEST_F(DonateMenuTest, EachPressSendsOneUnitUpToTheMaximumThenTheMenuCloses) {
  context.avatar->setUnitCount(characterNamed("Brawler"), 20);
  DonateMenu* menu = openMenu(request(42, 40));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getItems().size(),
            static_cast<size_t>(LogicDataTables::getTable(LogicDataType::kCharacter)->getItemCount()));
  DonateItem* brawler = button(*menu, "Brawler");
  ASSERT_NE(brawler, nullptr);

  // Hold-repeat or taps: never more than the maximum (5), confirmed or not.
  for (int i = 0; i < 9; ++i) brawler->notifyClicked();
  ASSERT_EQ(context.sent.entries.size(), 5u);
  const int32_t id = characterNamed("Brawler")->getGlobalID();
  const std::vector<uint8_t> expected = {
      static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
      static_cast<uint8_t>(id), 0, 0, 0, 42};
  EXPECT_EQ(context.sent.entries[0].type, 14310);
  EXPECT_EQ(context.sent.entries[0].body, expected);
  menu->update(0.0f);
  EXPECT_TRUE(menu->isClosing());

  // The server's copy with the five units: the count reads 5/5.
  DonateStreamEntry* confirmed = request(42, 40);
  for (int i = 0; i < 5; ++i) confirmed->addDonation(context.avatar->getAvatarId(), characterNamed("Brawler"));
  panel->addEntry(confirmed);
  EXPECT_FALSE(item->getDonateButton()->isVisible());
  EXPECT_TRUE(item->getRewardText()->isVisible());
}

TEST_F(DonateMenuTest, UnitsThatDoNotFitOrAreNotOwnedAreNotSent) {
  context.avatar->setUnitCount(characterNamed("Brawler"), 20);
  const int32_t space = characterNamed("Brawler")->getHousingSpace();
  ASSERT_GT(space, 0);
  // Room for two units: the third is refused even before the server confirms the first two.
  DonateMenu* menu = openMenu(request(8, space * 2 + space - 1));
  ASSERT_NE(menu, nullptr);
  DonateItem* brawler = button(*menu, "Brawler");
  for (int i = 0; i < 4; ++i) brawler->notifyClicked();
  EXPECT_EQ(context.sent.entries.size(), 2u);

  // A unit the player owns none of only clicks.
  context.sent.entries.clear();
  for (const auto& b : menu->getItems()) {
    if (b.get() != brawler) b->notifyClicked();
  }
  EXPECT_TRUE(context.sent.entries.empty());

  // A second press of the item's donate button closes the menu.
  item->buttonClicked(item->getDonateButton());
  EXPECT_TRUE(menu->isClosing());
}

TEST_F(DonateMenuTest, AClosingMenuNoLongerReadsItsDeletedItem) {
  context.avatar->setUnitCount(characterNamed("Brawler"), 20);
  DonateMenu* menu = openMenu(request(42, 40));
  ASSERT_NE(menu, nullptr);
  DonateItem* brawler = button(*menu, "Brawler");
  ASSERT_NE(brawler, nullptr);
  // The stream is emptied while the menu is open: the item (and its entry) goes at once, the
  // menu only closes and stays listed until the host's next update.
  panel->clearEntries();
  item = nullptr;
  EXPECT_TRUE(menu->isClosing());
  EXPECT_EQ(menu->getRequest(), nullptr);
  // A press captured before the close still ends on the button: nothing is read or sent.
  brawler->notifyClicked();
  brawler->updateState();
  EXPECT_EQ(brawler->getDonatedCount(), 0);
  EXPECT_TRUE(context.sent.entries.empty());
}

TEST_F(DonateMenuTest, OwnRequestGetsNoMenu) {
  context.avatar->setUnitCount(characterNamed("Brawler"), 20);
  DonateMenu* menu = openMenu(request(3, 40, kMe));
  EXPECT_EQ(menu, nullptr);
  EXPECT_FALSE(item->getDonateButton()->isVisible());
  EXPECT_TRUE(context.sent.entries.empty());
}

// Faults of the panel's bookkeeping, over an "sc/ui.sc" without the panel's art (one empty clip):
// the panel builds without its clip, and its items without theirs.
class StreamBookkeepingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    contentkit::ScFile file;
    contentkit::ScMovieClip clip;
    clip.id = 1;
    clip.frames.resize(1);
    file.movieClips.push_back(clip);
    file.exports.push_back({"clip", 1});
    clips = UiClipSource::overGeneratedFiles({{"sc/ui.sc", contentkit::scCompile(file)}});
    ASSERT_TRUE(clips->ok());
  }
  void TearDown() override { clips.reset(); }

  std::unique_ptr<UiClipSource> clips;
  TestStreamUi ui;
};

// Entries that arrived before a build that found no clip have no items, so items and entries
// no longer line up by position: a newer copy of such an entry must not go to the item of
// another entry.
TEST_F(StreamBookkeepingTest, ANewerCopyReachesTheItemOfItsOwnIdOnly) {
  AllianceStream panel(&ui);
  panel.addEntry(chat(1, "before the build"));
  panel.update(0.0f);
  ASSERT_TRUE(panel.isBuilt());
  panel.addEntry(chat(2, "after the build"));
  ASSERT_EQ(panel.getItems().size(), 1u);
  StreamItem* item = panel.getItems()[0];
  ASSERT_EQ(item->getEntryId(), 2);

  ChatStreamEntry* copy = chat(1, "edited");
  panel.addEntry(copy);
  EXPECT_EQ(panel.getEntries()[0], copy);
  ASSERT_NE(item->getEntry(), nullptr);
  EXPECT_EQ(item->getEntry()->getId(), 2);
  EXPECT_EQ(item->getEntry(), panel.getEntries()[1]);
}

// Two panels alive at once (a test's panel beside the game's, or the next game's panel made
// before the old one goes): the end of either leaves the stream with the other.
TEST_F(StreamBookkeepingTest, APanelsEndUnregistersOnlyItself) {
  auto first = std::make_unique<AllianceStream>(&ui);
  EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), first.get());
  {
    AllianceStream second(&ui);
    EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), &second);
  }
  EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), first.get());

  auto third = std::make_unique<AllianceStream>(&ui);
  first.reset();
  EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), third.get());
  third.reset();
  EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), nullptr);
}

}  // namespace
}  // namespace ostrel::test

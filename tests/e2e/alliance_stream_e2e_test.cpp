// The alliance stream end to end against the project's game server: two players in one
// alliance, each with the client's own alliance manager and stream panel (over the built
// "sc/ui.sc") in front of a scripted protocol client. The asker requests troops; the request
// reaches the donor's panel as a stream item, whose donation menu sends the units (never more
// than the maximum, however often the button is pressed); the server's commands put them into
// the asker's castle. A chat line typed into the donor's alliance input appears in the asker's
// panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_stream.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/chat_input.h"
#include "client/alliance/donate_menu.h"
#include "client/alliance/stream_item.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/server/alliance_fixture.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace varko::server::test {
namespace {

// Sends what the panel sends through the player's scripted client, counting each type.
class ClientSender : public MessageSender {
 public:
  explicit ClientSender(ScriptedClient& client) : m_client(client) {}
  void sendMessage(PelagonMessage* message) override {
    if (message == nullptr) return;
    ++sent[message->getMessageType()];
    EXPECT_TRUE(m_client.send(message));
  }
  std::map<int32_t, int32_t> sent;

 private:
  ScriptedClient& m_client;
};

// One player's client side: the panel, its context over the player's own avatar, and the
// alliance manager routing the server's stream messages to it.
// What one player's panel reads: that player's own avatar (the home's owner of its client's
// game), on a phone's stage.
class PlayerView : public ostrel::test::FakeGameView {
 public:
  explicit PlayerView(ScriptedClient& scripted) : FakeGameView(false), client(scripted) {
    stageWidth = 960;
    stageHeight = 640;
  }
  LogicAvatar* getPlayerAvatar() override {
    LogicAvatar* owner = client.game()->getLevel()->getHomeOwnerAvatar();
    return owner != nullptr && owner->isClientAvatar() ? owner : nullptr;
  }
  ScriptedClient& client;
};

class PlayerSide : public AllianceUi, public AllianceManagerHost {
 public:
  explicit PlayerSide(ScriptedClient& scripted)
      : client(scripted), playerView(scripted), sent(scripted), manager(&sent, this) {
    panel = std::make_unique<AllianceStream>(this);
    panel->update(0.0f);
  }
  // The panel goes first: its items close their menus in the popup host, which deletes them.
  ~PlayerSide() override { panel.reset(); }

  // AllianceUi.
  GameView& view() override { return playerView; }
  bool isPanelShown() override { return true; }
  MessageSender& sender() override { return sent; }
  PopupHost* popups() override { return &host; }
  void closeHudPopups() override { host.closePopups(); }
  // AllianceManagerHost.
  bool hasHud() override { return true; }
  AllianceWindowHooks* getOpenAllianceWindow() override { return nullptr; }
  AllianceStreamHooks* getStreamPanel() override { return panel.get(); }
  void showMessage(const String&, bool) override {}
  const LogicLong* getOwnAllianceId() override { return nullptr; }

  // Hands every stream message that arrives within the wait to the manager; true when one came.
  bool receiveStream(int timeoutMs = 2000) {
    bool any = false;
    for (int32_t type : {AllianceStreamEntryMessage::kMessageType,
                         AllianceStreamMessage::kMessageType}) {
      while (ReceivedMessage message = client.receiveType(type, any ? 300 : timeoutMs)) {
        EXPECT_TRUE(manager.receiveMessage(*message));
        any = true;
      }
    }
    panel->update(0.1f);
    return any;
  }

  ScriptedClient& client;
  PlayerView playerView;
  ClientSender sent;
  ostrel::test::FakePopupHost host;
  AllianceManager manager;
  std::unique_ptr<AllianceStream> panel;
};

class AllianceStreamEndToEnd : public AllianceTest {
 protected:
  void SetUp() override {
    AllianceTest::SetUp();
    clips = ostrel::test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc"});
    if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  }
  void TearDown() override {
    AllianceTest::TearDown();
    clips.reset();
  }
  std::unique_ptr<ostrel::test::UiClipSource> clips;
};

TEST_F(AllianceStreamEndToEnd, ADonationFromThePanelFillsTheAskersCastleAndChatReachesTheOther) {
  startServer();
  std::unique_ptr<ScriptedClient> asker = player(true, 0, 40000);
  std::unique_ptr<ScriptedClient> donor = player(false, 10, 0);
  const int64_t alliance = createAlliance(*asker, "Herons", Alliance::kTypeOpen);
  join(*donor, alliance);
  PlayerSide askerSide(*asker);
  PlayerSide donorSide(*donor);

  // The request reaches the donor's panel as a troop request item with its donate button.
  asker->addCommand(new LogicRequestAllianceUnitsCommand());
  ASSERT_TRUE(playTurn(*asker));
  ASSERT_TRUE(donorSide.receiveStream());
  StreamItem* requestItem = nullptr;
  for (StreamItem* item : donorSide.panel->getItems()) {
    if (item->getEntry()->getStreamEntryType() == DonateStreamEntry::kType) requestItem = item;
  }
  ASSERT_NE(requestItem, nullptr);
  ASSERT_TRUE(requestItem->getDonateButton()->isVisible());
  const auto* request = static_cast<const DonateStreamEntry*>(requestItem->getEntry());
  const int32_t allowed = std::min(5, request->getCastleCapacity() / brawler()->getHousingSpace());

  // The donation menu: pressing the brawler button far more often than allowed.
  requestItem->buttonClicked(requestItem->getDonateButton());
  auto* menu = dynamic_cast<DonateMenu*>(
      donorSide.host.getOpenPopup(TextBoxBase::kTypeDonateMenu));
  ASSERT_NE(menu, nullptr);
  DonateItem* brawlerButton = nullptr;
  for (const auto& button : menu->getItems()) {
    if (button->getUnit() == brawler()) brawlerButton = button.get();
  }
  ASSERT_NE(brawlerButton, nullptr);
  for (int i = 0; i < 9; ++i) brawlerButton->notifyClicked();
  EXPECT_EQ(donorSide.sent.sent[DonateAllianceUnitMessage::kMessageType], allowed);

  // The server's updated request comes back to the donor's panel; the menu closes at the
  // maximum and the item shows the reward instead of the button.
  for (int i = 0; i < 20 && request->getDonationCount(donorSide.view().getPlayerId()) < allowed;
       ++i) {
    donorSide.receiveStream(500);
    request = static_cast<const DonateStreamEntry*>(requestItem->getEntry());
  }
  EXPECT_EQ(request->getDonationCount(donorSide.view().getPlayerId()), allowed);
  menu->update(0.1f);
  EXPECT_TRUE(menu->isClosing());
  EXPECT_FALSE(requestItem->getDonateButton()->isVisible());

  // The asker's castle holds them once the server's commands ran.
  ASSERT_TRUE(waitForCommands(*asker, 1 + allowed));
  ASSERT_TRUE(playTurn(*asker));
  EXPECT_EQ(avatarOf(asker->accountId())->getAllianceUnitCount(brawler()), allowed);
  EXPECT_EQ(asker->game()->getLevel()->getHomeOwnerAvatar()->getAllianceUnitCount(brawler()),
            allowed);

  // A line typed into the donor's alliance input appears in the asker's panel.
  askerSide.receiveStream(300);  // what arrived so far (the request and its updates)
  const size_t before = askerSide.panel->getItems().size();
  ChatInput* input = donorSide.panel->getAllianceChatInput();
  input->textChanged("thanks for the castle space");
  donorSide.panel->buttonClicked(donorSide.panel->getAllianceSendButton());
  EXPECT_EQ(donorSide.sent.sent[ChatToAllianceStreamMessage::kMessageType], 1);
  ASSERT_TRUE(askerSide.receiveStream());
  ASSERT_EQ(askerSide.panel->getItems().size(), before + 1);
  StreamItem* line = askerSide.panel->getItems().back();
  ASSERT_EQ(line->getEntry()->getStreamEntryType(), ChatStreamEntry::kType);
  EXPECT_STREQ(line->getHeaderClip()->getTextFieldByName("Text")->getText().c_str(),
               "thanks for the castle space");
  EXPECT_EQ(line->getY(), 0.0f);  // newest on top
}

}  // namespace
}  // namespace varko::server::test

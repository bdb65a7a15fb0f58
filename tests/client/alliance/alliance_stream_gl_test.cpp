// The alliance stream panel drawn on a headless EGL context from the project's own art: open,
// with a chat line, a troop request half full and a join request on the alliance page; then
// the global page with lines of a player in an alliance, one without and the player's own;
// then the donation menu beside the request. Each frame is written in the build directory
// ("alliance_stream_panel.png", "alliance_stream_global.png", "alliance_donate_menu.png") for a
// person to look at; the test checks that the panel slid fully open and that the menu sits at
// the request's right edge. Also hostile texts decoded as the client decodes a frame, drawn
// cut and with malformed bytes replaced ("alliance_stream_hostile.png",
// "alliance_stream_hostile_global.png").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/alliance_stream.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/donate_menu.h"
#include "client/alliance/stream_item.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/gui/selectable_button.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/pelagon_message.h"
#include "logic/message/social_messages.h"
#include "tests/support/content_folder.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

// Size of the GL context, the stage, the avatar's stage and every PNG; each frame is read back at
// exactly this size.
constexpr int32_t kAllianceStreamWidth = 960;
constexpr int32_t kAllianceStreamHeight = 640;

// AllianceUi given to the panel: it always reports the panel as shown, records what the panel
// sends, and opens popups on a fake host that draws into the sprite passed in.
class GlStreamUi : public AllianceUi {
 public:
  explicit GlStreamUi(Sprite* layer) : host(layer) {
    view.stageWidth = kAllianceStreamWidth;
    view.stageHeight = kAllianceStreamHeight;
  }
  bool isPanelShown() override { return true; }
  MessageSender& sender() override { return sent; }
  PopupHost* popups() override { return &host; }
  void closeHudPopups() override { host.closePopups(); }
  // Empty until a test fills it; it is declared before the view, so it is constructed first.
  std::unique_ptr<LogicClientAvatar> avatar;
  // What the panel reads: the avatar above on a phone's stage.
  test::OwnedAvatarView view{avatar};
  // Collects every message the panel sends instead of sending it.
  test::RecordingMessageSender sent;
  test::FakePopupHost host;
};

// Returns the character row at the given index from the loaded data set, cast to its concrete
// type.
const LogicCharacterData* character(int32_t index) {
  return static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(index));
}

// Builds a heap global chat line that the caller must destruct and delete: id 5 gives level 8 and
// avatar and home ids (0, 5). A non-null alliance name also sets alliance id 77, the avatar's own,
// and the first badge when the badge table has rows.
GlobalChatLineMessage* line(const char* text, const char* name, int32_t id, const char* alliance) {
  auto* message = new GlobalChatLineMessage();
  message->setMessage(new String(text));
  message->setName(new String(name));
  message->setExpLevel(id + 3);
  message->setAvatarId(new LogicLong(0, id));
  message->setHomeId(new LogicLong(0, id));
  if (alliance != nullptr) {
    message->setAllianceId(new LogicLong(0, 77));
    message->setAllianceName(new String(alliance));
    const LogicDataTable* badges = LogicDataTables::getTable(LogicDataType::kAllianceBadge);
    if (badges != nullptr && badges->getItemCount() > 0) message->setAllianceBadge(badges->getItemAt(0));
  }
  return message;
}

// Renders the whole stage once at time 0, reads the frame back from the context, writes it under
// the build directory and prints the path.
void writeFrame(test::HeadlessGl& context, const char* name) {
  Stage* stage = Stage::getInstance();
  stage->beginFrame(0, 0, kAllianceStreamWidth, kAllianceStreamHeight);
  stage->render(0.0f, true);
  stage->endFrame();
  const std::string png = test_support::projectPaths().buildDir + "/" + name;
  test::writePng(png, kAllianceStreamWidth, kAllianceStreamHeight, context.readFrame());
  std::printf("alliance stream frame: %s\n", png.c_str());
}

TEST(AllianceStreamGl, DrawsThePanelItsPagesAndTheDonationMenu) {
  test::HeadlessGl gl(kAllianceStreamWidth, kAllianceStreamHeight);
  // Each missing prerequisite skips the test rather than failing it.
  if (!gl.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  auto clips = test::UiClipSource::overBuiltContent(
      {"sc/ui.sc", "sc/troops.sc", "sc/badges.sc"}, false);
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kAllianceStreamWidth, kAllianceStreamHeight);
  // English locale for the panel's texts; it is reset to null at the end so later tests start
  // without it.
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  Stage* stage = Stage::getInstance();
  stage->setClearColor(0xFF3F7A3Au);

  auto popupLayer = std::make_unique<Sprite>();
  GlStreamUi context(popupLayer.get());
  context.avatar = std::make_unique<LogicClientAvatar>();
  // Avatar id 1 and alliance 77 make the line "Me" (id 1, "Iron Owls") the player's own on the
  // global page.
  context.avatar->setAvatarId(new LogicLong(0, 1));
  context.avatar->setAllianceId(new LogicLong(0, 77));
  context.avatar->setAllianceName(new String("Iron Owls"));
  context.avatar->setAllianceRole(2);
  context.avatar->setAllianceCastleLevel(0);
  // Troops the player holds, so the donation menu has units to offer.
  context.avatar->setUnitCount(character(0), 12);
  context.avatar->setUnitCount(character(1), 3);

  auto panel = std::make_unique<AllianceStream>(&context);
  stage->getRoot()->addChild(panel.get());
  // Added after the panel so that popups draw over it.
  stage->getRoot()->addChild(popupLayer.get());
  // A first update before any entry is added.
  panel->update(0.0f);

  auto* chat = new ChatStreamEntry();
  chat->setId(1);
  chat->setSenderAvatarId(new LogicLong(0, 2));
  chat->setSenderName(new String("Brena"));
  chat->setSenderLevel(12);
  chat->setSenderRole(3);
  chat->setAgeSeconds(300);
  chat->setMessage(new String("Anyone up for a raid on the goblin camp tonight?"));
  panel->addEntry(chat);
  auto* join = new JoinRequestAllianceStreamEntry();
  join->setId(2);
  join->setSenderAvatarId(new LogicLong(0, 3));
  join->setSenderName(new String("Tovik"));
  join->setSenderLevel(4);
  join->setMessage(new String("Active player, please let me in!"));
  panel->addEntry(join);
  auto* request = new DonateStreamEntry();
  request->setId(3);
  request->setSenderAvatarId(new LogicLong(0, 2));
  request->setSenderName(new String("Brena"));
  request->setSenderLevel(12);
  request->setSenderRole(3);
  request->setRequestValues(1, 4, 20);
  // The LogicLong lives only until the end of this statement.
  request->addDonation(std::make_unique<LogicLong>(0, 4).get(), character(0));
  request->addDonation(std::make_unique<LogicLong>(0, 4).get(), character(0));
  panel->addEntry(request);
  // Entries added while the panel is closed all count as unread.
  EXPECT_EQ(panel->getUnreadCount(), 3);
  writeFrame(gl, "alliance_stream_closed.png");

  panel->setOpen(true);
  // Twenty steps of 0.05 s give the slide one second; fully open means x equals the slide width.
  for (int i = 0; i < 20; ++i) panel->update(0.05f);
  EXPECT_EQ(panel->getX(), panel->getSlideWidth());
  writeFrame(gl, "alliance_stream_panel.png");

  // The donation menu of the request.
  StreamItem* requestItem = panel->getItems().back();
  requestItem->buttonClicked(requestItem->getDonateButton());
  // The donate button opens the menu through the fake host; if it is missing, the test stops here.
  auto* menu = dynamic_cast<DonateMenu*>(context.host.getOpenPopup(TextBoxBase::kTypeDonateMenu));
  ASSERT_NE(menu, nullptr);
  // Half a second of host updates lets the menu settle before its position is checked.
  for (int i = 0; i < 10; ++i) context.host.update(0.05f);
  Rect itemBounds;
  requestItem->getBounds(&itemBounds);
  // The menu's left edge must sit on the request item's right edge.
  EXPECT_FLOAT_EQ(menu->getX(), itemBounds.right);
  writeFrame(gl, "alliance_donate_menu.png");
  menu->close();
  // Lets the host finish closing the menu before the page changes.
  for (int i = 0; i < 10; ++i) context.host.update(0.05f);

  // The global page.
  panel->getGlobalTab()->notifyClicked();
  panel->update(0.0f);
  // A player in another alliance, one without an alliance whose text looks like a format string
  // and markup, and the player's own line.
  for (GlobalChatLineMessage* message :
       {line("Hello world, who wants to trade tips?", "Marla", 5, "Dune Riders"),
        line("%s %n <b>not a format</b>", "Oskar", 6, nullptr),
        line("Good luck everyone!", "Me", 1, "Iron Owls")}) {
    panel->addGlobalChatLine(*message);
    // Destruct releases the message's fields; delete then frees the message itself.
    message->destruct();
    delete message;
  }
  for (int i = 0; i < 20; ++i) panel->update(0.05f);
  // All three lines show, including the one without an alliance.
  EXPECT_EQ(panel->getGlobalItems().size(), 3u);
  writeFrame(gl, "alliance_stream_global.png");

  // The stage singleton outlives the test, so both children are removed before the unique_ptrs
  // delete them at scope end.
  stage->getRoot()->removeChild(popupLayer.get());
  stage->getRoot()->removeChild(panel.get());
  // Clears the locale set at the start of the test.
  GUIHelpers::setLocale(nullptr);
}

// The message through its wire form, decoded as the client decodes a received frame.
template <class Message>
void throughTheWire(Message& sent, Message& into) {
  // Encodes the message, copies its bytes into a fresh buffer and decodes them through the
  // client's receive path. The ASSERT returns only from this helper, so the calling test goes on
  // even when decoding fails.
  sent.encode();
  const int32_t length = sent.getEncodingLength();
  auto* body = new uint8_t[static_cast<size_t>(length)];
  std::memcpy(body, sent.getByteStream()->getByteArray(), static_cast<size_t>(length));
  ASSERT_TRUE(decodeReceivedMessage(into, body, length));
}

TEST(AllianceStreamGl, HostileTextsFromTheWireAreDrawnCutAndReplaced) {
  test::HeadlessGl gl(kAllianceStreamWidth, kAllianceStreamHeight);
  if (!gl.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  auto clips = test::UiClipSource::overBuiltContent(
      {"sc/ui.sc", "sc/troops.sc", "sc/badges.sc"}, false);
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kAllianceStreamWidth, kAllianceStreamHeight);
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  Stage* stage = Stage::getInstance();
  stage->setClearColor(0xFF3F7A3Au);

  auto popupLayer = std::make_unique<Sprite>();
  GlStreamUi context(popupLayer.get());
  context.avatar = std::make_unique<LogicClientAvatar>();
  context.avatar->setAvatarId(new LogicLong(0, 1));
  context.avatar->setAllianceId(new LogicLong(0, 77));
  context.avatar->setAllianceRole(2);
  context.avatar->setAllianceCastleLevel(0);
  auto panel = std::make_unique<AllianceStream>(&context);
  stage->getRoot()->addChild(panel.get());
  stage->getRoot()->addChild(popupLayer.get());
  panel->update(0.0f);

  // 250000 bytes of 0x80, a UTF-8 continuation byte with no lead byte, and at least 250000 bytes
  // of plain words; both are far longer than any line the panel can show.
  const std::string continuation(250000, '\x80');
  std::string words;
  while (words.size() < 250000) words += "a very long line ";
  AllianceStreamMessage sent;
  auto* list = new LogicArrayList<StreamEntry*>();
  // Sender name and text pairs: one with malformed UTF-8 sequences between plain words, then the
  // two long runs used as both name and text.
  const std::string texts[][2] = {
      {"Brena", "Malformed: \xC3( \xC0\xAF \xED\xA0\x80 end"},
      {words, words},
      {continuation, continuation},
  };
  int32_t id = 1;
  for (const auto& [name, text] : texts) {
    auto* chat = new ChatStreamEntry();
    chat->setId(id);
    // The post-increment gives entry ids 1, 2 and 3 and sender ids 2, 3 and 4.
    chat->setSenderAvatarId(new LogicLong(0, 1 + id++));
    chat->setSenderName(new String(name.c_str()));
    chat->setSenderLevel(12);
    chat->setMessage(new String(text.c_str()));
    list->add(chat);
  }
  sent.setStreamEntries(list);
  AllianceStreamMessage received;
  throughTheWire(sent, received);
  // Entries decoded from the wire; only the list container is deleted below, because the entries
  // were handed to the panel.
  LogicArrayList<StreamEntry*>* entries = received.takeStreamEntries();
  ASSERT_NE(entries, nullptr);
  for (int32_t i = 0; i < entries->size(); ++i) panel->addEntry(entries->get(i));
  delete entries;
  // Opened only after the hostile entries are in, with the same one-second slide as the first
  // test.
  panel->setOpen(true);
  for (int i = 0; i < 20; ++i) panel->update(0.05f);
  // Each of the three hostile entries still becomes one item.
  EXPECT_EQ(panel->getItems().size(), 3u);
  writeFrame(gl, "alliance_stream_hostile.png");

  panel->getGlobalTab()->notifyClicked();
  panel->update(0.0f);
  // Each line uses the same text as both name and message, with the run of continuation bytes as
  // its alliance name.
  for (const std::string& text : {continuation, words}) {
    // Built without an alliance so that the id and the hostile name set below are the only
    // alliance fields.
    std::unique_ptr<GlobalChatLineMessage> message(line(text.c_str(), text.c_str(), 5, nullptr));
    message->setAllianceId(new LogicLong(0, 77));
    message->setAllianceName(new String(continuation.c_str()));
    // The panel receives the decoded copy, not the message that was built.
    GlobalChatLineMessage decoded;
    throughTheWire(*message, decoded);
    panel->addGlobalChatLine(decoded);
    // Releases the built message's fields; the unique_ptr then deletes the message itself.
    message->destruct();
  }
  for (int i = 0; i < 20; ++i) panel->update(0.05f);
  // Both hostile global lines become items.
  EXPECT_EQ(panel->getGlobalItems().size(), 2u);
  writeFrame(gl, "alliance_stream_hostile_global.png");

  // Same teardown as the first test, before the unique_ptrs free the panel and the layer.
  stage->getRoot()->removeChild(popupLayer.get());
  stage->getRoot()->removeChild(panel.get());
  GUIHelpers::setLocale(nullptr);
}

}  // namespace
}  // namespace ostrel

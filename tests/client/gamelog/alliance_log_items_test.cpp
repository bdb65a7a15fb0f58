// The alliance tab's rows of the game log over the built art: an invitation shows its sender,
// level and alliance (an invitation without an alliance name keeps the clip's texts), declining
// sends 14418 and accepting 14323 with the entry's id, and neither tap changes the row; a join
// request's answer shows the declined text, its sender, level, alliance and badge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/gamelog/game_log_items.h"
#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/avatar_stream.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

std::string fieldText(MovieClip* clip, const char* name) {
  TextField* field = clip != nullptr ? clip->getTextFieldByName(name) : nullptr;
  return field != nullptr ? field->getText().c_str() : "<missing>";
}

template <class Entry>
std::unique_ptr<Entry> allianceEntry(int32_t id, const char* allianceName) {
  auto entry = std::make_unique<Entry>();
  entry->setId(id);
  entry->setSenderName(new String("Chief Ana"));
  entry->setSenderLevel(23);
  if (allianceName != nullptr) entry->setAllianceName(new String(allianceName));
  return entry;
}

class AllianceLogItemsTest : public test::HudArtTest {
 protected:
  void SetUp() override {
    test::HudArtTest::SetUp();
    if (!IsSkipped()) GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  }
  void TearDown() override {
    GUIHelpers::setLocale(nullptr);
    test::HudArtTest::TearDown();
  }
};

TEST_F(AllianceLogItemsTest, AnInvitationShowsItsAllianceAndSendsTheAnswerOfATap) {
  auto entry = allianceEntry<AllianceInvitationAvatarStreamEntry>(31, "Ford Keepers");
  test::RecordingMessageSender sent;
  InviteItem row(entry.get(), &sent);
  MovieClip* clip = row.getClip();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(fieldText(clip, "player_name"), "Chief Ana");
  EXPECT_EQ(fieldText(clip->getMovieClipByName("xp"), "xp_level"), "23");
  EXPECT_EQ(fieldText(clip, "alliance_name_1"), "Ford Keepers");
  EXPECT_EQ(fieldText(clip, "alliance_name_2"), "Ford Keepers");
  EXPECT_FLOAT_EQ(row.getHeight(), clip->getHeight());
  ASSERT_NE(row.getYesButton(), nullptr);
  ASSERT_NE(row.getNoButton(), nullptr);

  const std::vector<uint8_t> id = {0, 0, 0, 31};
  row.getNoButton()->notifyClicked();
  row.getYesButton()->notifyClicked();
  row.getYesButton()->notifyClicked();  // no guard against a second tap
  ASSERT_EQ(sent.entries.size(), 3u);
  EXPECT_EQ(sent.entries[0].type, 14418);
  EXPECT_EQ(sent.entries[0].body, id);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(sent.entries[i].type, 14323);
    EXPECT_EQ(sent.entries[i].body, id);
  }
  // Declining leaves the row until the server's removal marks the entry.
  EXPECT_FALSE(row.isRemoved());
  entry->markRemoved();
  EXPECT_TRUE(row.isRemoved());

  // Without an alliance name both fields keep the clip's texts.
  std::unique_ptr<MovieClip> plain(GUIHelpers::getMovieClip("sc/ui.sc", "alliance_invite"));
  ASSERT_NE(plain, nullptr);
  auto nameless = allianceEntry<AllianceInvitationAvatarStreamEntry>(32, nullptr);
  InviteItem bare(nameless.get(), &sent);
  EXPECT_EQ(fieldText(bare.getClip(), "alliance_name_1"), fieldText(plain.get(), "alliance_name_1"));
  EXPECT_EQ(fieldText(bare.getClip(), "alliance_name_2"), fieldText(plain.get(), "alliance_name_2"));
  entry->destruct();
  nameless->destruct();
}

// The answer as the client receives it (through the wire) shows whether the request was
// accepted, its alliance and its badge.
TEST_F(AllianceLogItemsTest, AJoinAnswerShowsWhetherItWasAcceptedItsAllianceAndBadge) {
  const LogicData* badge = LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(0);
  ASSERT_NE(badge, nullptr);
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "accepted" : "declined");
    const char* textId = accepted ? "TID_ALLIANCE_REQUEST_ACCEPTED" : "TID_ALLIANCE_REQUEST_DECLINED";
    auto sent = allianceEntry<JoinAllianceResponseAvatarStreamEntry>(40, "Oak Circle");
    sent->setAllianceBadge(badge);
    sent->setAccepted(accepted);
    AvatarStreamEntryMessage message;
    message.setStreamEntry(sent.release());
    test::MessagePtr received = test::decodeAs(message.getMessageType(), test::encodeBody(message));
    ASSERT_NE(received, nullptr);
    std::unique_ptr<AvatarStreamEntry> entry(
        static_cast<AvatarStreamEntryMessage&>(*received).takeStreamEntry());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->getStreamEntryType(), JoinAllianceResponseAvatarStreamEntry::kType);
    JoinAllianceResponseItem row(static_cast<JoinAllianceResponseAvatarStreamEntry*>(entry.get()));
    MovieClip* clip = row.getClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(fieldText(clip, "message_text"), GUIHelpers::getText(textId).c_str());
    EXPECT_NE(fieldText(clip, "message_text"), textId) << "the data set has the text";
    EXPECT_EQ(fieldText(clip, "player_name"), "Chief Ana");
    EXPECT_EQ(fieldText(clip->getMovieClipByName("xp"), "xp_level"), "23");
    EXPECT_EQ(fieldText(clip, "alliance_name"), "Oak Circle");
    EXPECT_EQ(clip->getChildByName("alliance_icon"), nullptr) << "replaced by the badge";
    std::vector<DataIcon*> icons;
    for (int32_t i = 0; i < clip->getChildCount(); ++i) {
      if (auto* icon = dynamic_cast<DataIcon*>(clip->getChildAt(i))) icons.push_back(icon);
    }
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->getData(), badge);
    EXPECT_NE(icons[0]->getIconClip(), nullptr);
    entry->destruct();
  }
}

}  // namespace
}  // namespace ostrel

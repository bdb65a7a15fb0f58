// The alliance window drawn on a headless EGL context from the project's own art, one frame per
// screen: the joinable list, the own and another alliance's page (with a member menu open), both
// leaderboards, the create form, the settings form, the badge picker and the join-request
// popup. Each frame is written as "alliance_<screen>.png" in the build directory for a person to
// look at; the test checks that the window's parchment is drawn and that rows were laid out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/alliance_items.h"
#include "client/alliance/alliance_join_request_popup.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_screen.h"
#include "client/alliance/friend_menu.h"
#include "client/social/facebook_friend.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/message/ranking_messages.h"
#include "tests/client/alliance/alliance_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"

namespace ostrel {
namespace {

// The frame is read back at this size, so these constants also fix the row stride of the pixel
// buffer that parchmentAt indexes.
constexpr int32_t kAllianceScreensWidth = 960;
constexpr int32_t kAllianceScreensHeight = 640;

class AllianceScreensGl : public ::testing::Test {
 protected:
  // Each source the frames need is checked in turn, and the test is skipped when it is missing:
  // the EGL context, the project's data set, then the built ui and badge clips. Only after that
  // does the test UI become the current AllianceUi, which the windows below reach.
  void SetUp() override {
    context = std::make_unique<test::HeadlessGl>(kAllianceScreensWidth, kAllianceScreensHeight);
    if (!context->ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/badges.sc"}, false);
    if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
    clips->setStageSize(kAllianceScreensWidth, kAllianceScreensHeight);
    Stage::getInstance()->setClearColor(0xFF2E4A3Au);
    ui = std::make_unique<test::TestAllianceUi>();
    AllianceUi::setCurrent(ui.get());
  }
  // Teardown runs in the reverse order of SetUp, so the GL context is released last, after
  // everything drawn with it.
  void TearDown() override {
    ui.reset();
    AllianceUi::setCurrent(nullptr);
    clips.reset();
    context.reset();
  }

  // Each call replaces the avatar outright. An allianceId of 0 leaves the alliance fields unset,
  // so `role` is then ignored.
  void makePlayer(int32_t allianceId, int32_t role) {
    ui->avatar = std::make_unique<LogicClientAvatar>();
    ui->avatar->setAvatarId(new LogicLong(0, 1));
    if (allianceId != 0) {
      ui->avatar->setAllianceId(new LogicLong(0, allianceId));
      ui->avatar->setAllianceName(new String("Oak Guard"));
      ui->avatar->setAllianceRole(role);
    }
    ui->avatar->setAllianceCastleLevel(0);
  }

  // Opens the window fully and draws the stage into the file; answers the frame.
  std::vector<uint8_t> draw(const std::string& name) {
    // Ten host updates of 0.05 advance the popup host by half a second before the single render.
    for (int i = 0; i < 10; ++i) ui->host.update(0.05f);
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kAllianceScreensWidth, kAllianceScreensHeight);
    stage->render(0.0f, true);
    stage->endFrame();
    std::vector<uint8_t> frame = context->readFrame();
    const std::string png = test_support::projectPaths().buildDir + "/alliance_" + name + ".png";
    test::writePng(png, kAllianceScreensWidth, kAllianceScreensHeight, frame);
    std::printf("alliance frame: %s\n", png.c_str());
    return frame;
  }

  static bool parchmentAt(const std::vector<uint8_t>& frame, int32_t x, int32_t y) {
    // The pixels are row-major RGBA, 4 bytes each. For (480, 560) that is (560 * 960 + 480) * 4 =
    // 2152320. A light red and green pair there counts as parchment. x and y must lie inside 960 x
    // 640.
    const size_t at = (static_cast<size_t>(y) * kAllianceScreensWidth + static_cast<size_t>(x)) * 4;
    return frame[at] > 200 && frame[at + 1] > 170;
  }

  // Leaderboard mode is chosen before the host shows the window. The default tab is opened only
  // after it is shown.
  AllianceMenu* open(bool leaderboards) {
    auto* menu = new AllianceMenu();
    if (leaderboards) menu->openLeaderboards();
    EXPECT_TRUE(ui->host.showPopup(menu, true, true));
    if (!leaderboards) menu->openDefaultTab();
    return menu;
  }

  // The message goes straight to the test UI's alliance manager, with no encoding step. Afterwards
  // the test frees it, calling destruct before delete.
  void answer(PelagonMessage* message) {
    ui->allianceManager.receiveMessage(*message);
    message->destruct();
    delete message;
  }

  std::unique_ptr<test::HeadlessGl> context;
  test::ProjectDataSet data;
  std::unique_ptr<test::UiClipSource> clips;
  std::unique_ptr<test::TestAllianceUi> ui;
};

TEST_F(AllianceScreensGl, DrawsEveryScreenKindAndWritesThePngs) {
  // The windows hang in the host's layer, which hangs on the stage.
  Stage::getInstance()->getRoot()->addChild(ui->layer.get());

  makePlayer(0, 0);
  AllianceMenu* menu = open(false);
  auto* joinable = new LogicArrayList<AllianceHeaderEntry*>();
  const char* names[] = {"Oak Guard", "River Wolves", "Iron Crown", "Night Owls", "Sun Keep"};
  // The header arguments cycle the alliance type through 1, 2, 3 and give member counts 7, 16, 25,
  // 34, 43.
  for (int32_t i = 0; i < 5; ++i) {
    joinable->add(test::header(i + 1, names[i], 1 + i % 3, 7 + 9 * i));
  }
  auto* list = new JoinableAllianceListMessage();
  list->setAlliances(joinable);
  answer(list);
  const auto joinFrame = draw("join_list");
  EXPECT_TRUE(parchmentAt(joinFrame, 480, 560));
  // One row is laid out for each of the five received headers.
  EXPECT_EQ(menu->getCurrentScreen()->getItems().size(), 5u);

  // For a player without an alliance, the second tab is the create form. menu->update applies the
  // tab switch.
  menu->getTabList()->select(menu->getTabButton(1));
  menu->update(0.0f);
  menu->getCurrentScreen()->getNameField()->setText("Oak Guard");
  menu->getCurrentScreen()->getDescriptionField()->setText("Friendly players from the river");
  menu->getCurrentScreen()->update(0.0f);
  draw("create_form");
  // Browsing the badge opens the picker screen on top of the form.
  menu->getCurrentScreen()->buttonClicked(menu->getCurrentScreen()->getBadgeBrowseButton());
  draw("badge_picker");
  menu->close();

  // Another alliance's page, seen by a player without alliance: the join button.
  menu = open(false);
  // This pushes the page of alliance 77, which stays empty until the AllianceDataMessage answered
  // below arrives.
  menu->showAlliance(new LogicLong(0, 77));
  auto* other = new AllianceDataMessage();
  // Each triple is a member's avatar id, role and score.
  other->setAllianceFullEntry(test::alliance(77, 2, {{5, 2, 410}, {6, 3, 380}, {7, 1, 120}}));
  answer(other);
  draw("other_alliance");
  menu->close();

  // The own page of a leader with a member menu open, then the settings form.
  makePlayer(42, 2);
  menu = open(false);
  auto* own = new AllianceDataMessage();
  own->setAllianceFullEntry(
      test::alliance(42, 1, {{1, 2, 900}, {2, 3, 700}, {3, 1, 650}, {4, 1, 300}, {5, 1, 90}}));
  answer(own);
  AllianceScreen* page = menu->getCurrentScreen();
  for (DisplayObject* item : page->getItems()) {
    auto* row = dynamic_cast<AllianceMemberItem*>(item);
    if (row != nullptr && row->getMember()->getAvatarId()->getLowerInt() == 3) {
      row->notifyClicked();
    }
  }
  ASSERT_NE(page->getContextMenu(), nullptr);
  draw("own_alliance");
  // For a player in an alliance, the same second tab opens the settings form.
  menu->getTabList()->select(menu->getTabButton(1));
  menu->update(0.0f);
  draw("settings_form");
  menu->close();

  // Both leaderboards.
  menu = open(true);
  auto* ranking = new LogicArrayList<AllianceRankingEntry*>();
  // The jump from rank 4 to 9 makes the leaderboard leave an empty line. Scores fall from 4700 at
  // rank 1 to 2000 at rank 10. The names and badges are picked by rank, e.g. rank 1 gives "River
  // Wolves" and badge 1.
  for (int32_t rank : {1, 2, 3, 4, 9, 10}) {
    auto* entry = new AllianceRankingEntry();
    entry->setId(new LogicLong(0, rank));
    entry->setName(new String(names[rank % 5]));
    entry->setRank(rank);
    entry->setScore(5000 - 300 * rank);
    entry->setAllianceBadge(test::badge(rank % 8));
    ranking->add(entry);
  }
  auto* alliances = new AllianceRankingListMessage();
  alliances->setRankingList(ranking);
  answer(alliances);
  draw("alliance_ranking");
  auto* players = new LogicArrayList<AvatarRankingEntry*>();
  // The gap between ranks 5 and 12 only moves rows; the item count stays at six.
  for (int32_t rank : {1, 2, 3, 4, 5, 12}) {
    auto* entry = new AvatarRankingEntry();
    entry->setId(new LogicLong(0, 100 + rank));
    entry->setHomeId(new LogicLong(0, 200 + rank));
    entry->setName(new String(("Player " + std::to_string(rank)).c_str()));
    entry->setRank(rank);
    entry->setScore(3000 - 100 * rank);
    entry->setExpLevel(30 - rank);
    players->add(entry);
  }
  auto* avatars = new AvatarRankingListMessage();
  avatars->setRankingList(players);
  answer(avatars);
  // The player ranking was already received while the alliance tab was showing. Switching tabs
  // shows it without a new answer.
  menu->getTabList()->select(menu->getTabButton(1));
  menu->update(0.0f);
  EXPECT_EQ(menu->getCurrentScreen()->getItems().size(), 6u);
  draw("player_ranking");
  menu->close();

  // The popup is shown on its own, after the menu has closed. Its check point (480, 300) lies in
  // the popup's middle, not at the foot of the window.
  auto* popup = new AllianceJoinRequestPopup(new LogicLong(0, 77), test::badge(2), "Oak Guard");
  ASSERT_TRUE(ui->host.showPopup(popup, true, true));
  const auto popupFrame = draw("join_request");
  EXPECT_TRUE(parchmentAt(popupFrame, 480, 300));
}

TEST_F(AllianceScreensGl, DrawsTheFriendMenuAndWritesThePng) {
  Stage::getInstance()->getRoot()->addChild(ui->layer.get());
  makePlayer(9, 2);
  // records owns the friends, while list holds only non-owning pointers to them. The records must
  // therefore outlive the menu's use in this test.
  auto* menu = new FriendMenu(nullptr, nullptr);
  ASSERT_TRUE(ui->host.showPopup(menu, true, true));
  std::vector<std::unique_ptr<FacebookFriend>> records;
  const char* names[] = {"Ann Example", "Bo Builder", "Cy Archer", "Di Stone", "Ed Wolf"};
  for (int32_t i = 0; i < 5; ++i) {
    // Each friend gets a distinct id string, 1002 to 1006.
    auto record = std::make_unique<FacebookFriend>(std::to_string(1002 + i).c_str());
    record->accountId = std::make_unique<LogicLong>(0, 10 + i);
    record->homeId = std::make_unique<LogicLong>(0, 20 + i);
    record->name = names[i];
    record->expLevel = 5 + 3 * i;
    record->score = 1200 + 150 * i;
    // Only friends 1 and 3 get alliance 42. Friend 1 has role 2 and friend 3 has role 1, each with
    // its own badge.
    if (i % 2 == 1) {
      record->allianceId = std::make_unique<LogicLong>(0, 42);
      record->allianceName = "Oak Guard";
      record->allianceRole = i == 1 ? 2 : 1;
      record->allianceBadge = test::badge(i);
    }
    records.push_back(std::move(record));
  }
  std::vector<const FacebookFriend*> list;
  for (auto& record : records) list.push_back(record.get());
  menu->addFriends(list);
  // Clicking the first friend's row must open the player menu, so the frame shows it.
  menu->getItems()[0]->notifyClicked();
  ASSERT_NE(menu->getPlayerMenu(), nullptr);
  const auto frame = draw("friend_menu");
  EXPECT_TRUE(parchmentAt(frame, 480, 560));
}

}  // namespace
}  // namespace ostrel

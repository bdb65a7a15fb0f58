// The alliance window over the built "sc/ui.sc": opening it with and without an alliance (the
// requests it sends and the rows the answers lay out), the alliance pages of kinds 3 and 6, the
// leaderboard's gap layout, the member menu per role with its confirmations, the create and
// settings form (its checks and message bodies) and the join-request popup, through a test
// AllianceUi (recording sender, fake popup host, an avatar of the test's making).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/alliance_button.h"
#include "client/alliance/alliance_items.h"
#include "client/alliance/alliance_join_request_popup.h"
#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_screen.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/player_context_menus.h"
#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/ranking_messages.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"
#include "tests/client/alliance/alliance_test_support.h"

namespace ostrel {
namespace {

using test::FakePopupHost;
using test::RecordingMessageSender;
using test::UiClipSource;
using test::TestAllianceUi;
using test::badge;
using test::header;
using test::member;
using test::alliance;
using test::bodyOf;
using test::typesOf;
using test::textOf;
using test::kHaveProjectContent;

class AllianceScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/badges.sc"});
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(960, 640);
    ui = std::make_unique<TestAllianceUi>();
    AllianceUi::setCurrent(ui.get());
  }
  void TearDown() override {
    ui.reset();
    AllianceUi::setCurrent(nullptr);
    clips.reset();
  }

  // The player: avatar 1, with gold; in alliance `allianceId` (0: none) with that role.
  void makePlayer(int32_t allianceId, int32_t role, int32_t gold = 50000) {
    ui->avatar = std::make_unique<LogicClientAvatar>();
    ui->avatar->setAvatarId(new LogicLong(0, 1));
    ui->avatar->setHomeId(new LogicLong(0, 1001));
    if (allianceId != 0) {
      ui->avatar->setAllianceId(new LogicLong(0, allianceId));
      ui->avatar->setAllianceName(new String("Oak Guard"));
      ui->avatar->setAllianceBadge(static_cast<const LogicAllianceBadgeData*>(badge(3)));
      ui->avatar->setAllianceRole(role);
    }
    ui->avatar->setAllianceCastleLevel(0);
    const LogicResourceData* gold_ = LogicDataTables::getGlobals()->getAllianceCreateResource();
    ui->avatar->setResourceCap(gold_, 100000);
    ui->avatar->setResourceCount(gold_, gold);
  }

  AllianceMenu* openMenu() {
    auto* menu = new AllianceMenu();
    EXPECT_TRUE(ui->host.showPopup(menu, true, true));
    menu->openDefaultTab();
    return menu;
  }

  void answer(PelagonMessage* message) {
    ui->allianceManager.receiveMessage(*message);
    message->destruct();
    delete message;
  }

  test::ProjectDataSet data;
  std::unique_ptr<UiClipSource> clips;
  std::unique_ptr<TestAllianceUi> ui;
};

TEST_F(AllianceScreensTest, WithoutAllianceAsksForJoinableListAndLaysOutItsRows) {
  makePlayer(0, 0);
  AllianceMenu* menu = openMenu();
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14303}));
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kJoinList);
  EXPECT_TRUE(menu->getTabButton(1)->isVisible());
  EXPECT_FALSE(menu->getBackButton()->isVisible());

  auto* list = new LogicArrayList<AllianceHeaderEntry*>();
  for (int32_t i = 1; i <= 5; ++i) list->add(header(i, "Alliance", AllianceType::kOpen, 7));
  auto* message = new JoinableAllianceListMessage();
  message->setAlliances(list);
  answer(message);

  AllianceScreen* screen = menu->getCurrentScreen();
  ASSERT_EQ(screen->getItems().size(), 5u);
  auto* first = static_cast<AllianceItem*>(screen->getItems()[0]);
  const float w = first->getWidth();
  const float h = first->getHeight();
  // As many per line as fit, 13 units apart; the next line 13 units below.
  const int32_t perLine =
      static_cast<int32_t>((screen->getAreaWidth() + 13.0f) / (w + 13.0f));
  ASSERT_GE(perLine, 1);
  for (int32_t i = 0; i < 5; ++i) {
    auto* row = static_cast<AllianceItem*>(screen->getItems()[static_cast<size_t>(i)]);
    EXPECT_FLOAT_EQ(row->getX(), std::floor(static_cast<float>(i % perLine) * (w + 13.0f)))
        << i;
    EXPECT_FLOAT_EQ(row->getY(), std::floor(static_cast<float>(i / perLine) * (h + 13.0f))) << i;
  }
  auto* face = static_cast<MovieClip*>(first->getTextClip());
  EXPECT_EQ(textOf(face, "members"), "7/50");
  EXPECT_EQ(face->getMovieClipByName("bg")->getCurrentFrame(), 0);
  EXPECT_EQ(static_cast<MovieClip*>(static_cast<AllianceItem*>(screen->getItems()[1])
                                        ->getTextClip())
                ->getMovieClipByName("bg")
                ->getCurrentFrame(),
            1);

  // A second list is not the screen's any more: refused and freed.
  auto* again = new JoinableAllianceListMessage();
  auto* second = new LogicArrayList<AllianceHeaderEntry*>();
  second->add(header(9, "Late", AllianceType::kOpen, 1));
  again->setAlliances(second);
  answer(again);
  EXPECT_EQ(screen->getItems().size(), 5u);
}

TEST_F(AllianceScreensTest, InAllianceShowsOwnPageAndShowAllianceFillsKindsThreeAndSix) {
  makePlayer(42, AllianceRole::kMember);
  AllianceMenu* menu = openMenu();
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kOwnAlliance);
  EXPECT_FALSE(menu->getTabButton(1)->isVisible());
  ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({14302}));
  EXPECT_EQ(ui->sent.entries[0].body, bodyOf([] {
              auto* m = new AskForAllianceDataMessage();
              m->setAllianceId(new LogicLong(0, 42));
              return m;
            }()));

  auto* own = new AllianceDataMessage();
  own->setAllianceFullEntry(alliance(42, AllianceType::kOpen, {{1, 1, 5}, {2, 2, 9}, {3, 3, 7}}));
  answer(own);
  AllianceScreen* page = menu->getCurrentScreen();
  ASSERT_NE(page->getAllianceData(), nullptr);
  ASSERT_NE(menu->getOwnAllianceData(), nullptr);
  // Members by score: 9, 7, 5, ranked 1 to 3; their stripes keep the received order.
  std::vector<int32_t> scores, ranks, stripes;
  std::vector<AllianceMemberItem*> rows;
  for (DisplayObject* item : page->getItems()) {
    if (auto* row = dynamic_cast<AllianceMemberItem*>(item)) rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 3u);
  std::sort(rows.begin(), rows.end(), [](AllianceMemberItem* a, AllianceMemberItem* b) {
    return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
  });
  for (AllianceMemberItem* row : rows) {
    scores.push_back(row->getMember()->getScore());
    ranks.push_back(std::stoi(row->getRankText()->getText().c_str()));
    stripes.push_back(row->getTextClip()->getMovieClipByName("bg")->getCurrentFrame());
  }
  EXPECT_EQ(scores, std::vector<int32_t>({9, 7, 5}));
  EXPECT_EQ(ranks, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(stripes, std::vector<int32_t>({1, 0, 0}));
  // The player's own row has no context marker.
  for (AllianceMemberItem* row : rows) {
    EXPECT_EQ(row->getContextIcon() == nullptr, row->getMember()->getAvatarId()->getLowerInt() == 1);
  }
  // Own page of a plain member: leave only.
  std::vector<std::pair<int32_t, bool>> buttons;
  for (DisplayObject* item : page->getItems()) {
    if (auto* b = dynamic_cast<AllianceButton*>(item)) buttons.push_back({b->getMode(), b->isVisible()});
  }
  EXPECT_EQ(buttons, (std::vector<std::pair<int32_t, bool>>{
                         {AllianceButton::kLeave, true}, {AllianceButton::kEdit, false},
                         {AllianceButton::kJoin, false}}));

  // Another alliance: kind 6, one request, its record fills the page; invite-only gives the
  // join button in request mode, hidden since the player is in an alliance.
  menu->showAlliance(new LogicLong(0, 77));
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kOtherAlliance);
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14302, 14302}));
  EXPECT_TRUE(menu->getBackButton()->isVisible());
  auto* other = new AllianceDataMessage();
  other->setAllianceFullEntry(alliance(77, AllianceType::kInviteOnly, {{5, 2, 1}}));
  answer(other);
  AllianceScreen* otherPage = menu->getCurrentScreen();
  ASSERT_NE(otherPage->getAllianceData(), nullptr);
  MovieClip* headerClip = nullptr;
  for (DisplayObject* item : otherPage->getItems()) {
    if (auto* b = dynamic_cast<AllianceButton*>(item); b != nullptr && b->isVisible()) {
      ADD_FAILURE() << "button of mode " << b->getMode() << " shown";
    }
    if (item->isMovieClip()) headerClip = static_cast<MovieClip*>(item);
  }
  ASSERT_NE(headerClip, nullptr);
  EXPECT_EQ(textOf(headerClip, "members"), "1/50");
  EXPECT_EQ(textOf(headerClip, "alliance_status"), "TID_ALLIANCE_TYPE_INVITE_ONLY");
  EXPECT_EQ(textOf(headerClip, "alliance_description"), "We hold the river");

  // The own alliance again while its record is held: a fresh page that shows it at once.
  menu->popScreen();
  EXPECT_FALSE(menu->getBackButton()->isVisible());
  menu->popScreen();  // an empty history: nothing happens
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kOwnAlliance);
  ui->sent.entries.clear();
  menu->showAlliance(new LogicLong(0, 42));
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14302}));
  ASSERT_NE(menu->getCurrentScreen(), nullptr);
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kOwnAlliance);
  EXPECT_NE(menu->getCurrentScreen()->getAllianceData(), nullptr);
  EXPECT_TRUE(menu->getHistory().empty());
}

// In a visit the player's avatar keeps the values it came with (the server's commands change
// it at the next home): the pages and menus follow the server's answers instead. Hand over the
// lead, leave, be accepted into another alliance: each time the page's buttons match its list
// and the member menus offer what the player's new role may do; each change is told.
TEST_F(AllianceScreensTest, InAVisitThePagesFollowTheServersAnswersNotTheAvatar) {
  makePlayer(42, AllianceRole::kLeader);  // never changes below: the visit's avatar
  AllianceMenu* menu = openMenu();
  ASSERT_EQ(menu->getCurrentKind(), AllianceScreen::kOwnAlliance);
  // The page of an alliance, as the server lists it: its kind, its visible buttons.
  auto page = [&](int32_t id, const std::vector<std::array<int32_t, 3>>& members) {
    menu->showAlliance(new LogicLong(0, id));
    auto* record = new AllianceDataMessage();
    record->setAllianceFullEntry(alliance(id, AllianceType::kOpen, members));
    answer(record);
    std::vector<int32_t> shown;
    for (DisplayObject* item : menu->getCurrentScreen()->getItems()) {
      if (auto* b = dynamic_cast<AllianceButton*>(item); b != nullptr && b->isVisible()) {
        shown.push_back(b->getMode());
      }
    }
    return std::make_pair(menu->getCurrentKind(), shown);
  };
  // The member menu's buttons for a member of alliance 42 with that role.
  auto memberMenu = [&](int32_t role) {
    std::unique_ptr<AllianceMemberEntry> shown(member(9, "Nine", role, 3));
    AllianceMemberMenu opened(shown.get(), new LogicLong(0, 42));
    return opened.getSlotButtons().size();
  };
  using Page = std::pair<int32_t, std::vector<int32_t>>;
  EXPECT_EQ(page(42, {{1, AllianceRole::kLeader, 9}, {2, AllianceRole::kMember, 5}}),
            (Page{AllianceScreen::kOwnAlliance, {AllianceButton::kLeave, AllianceButton::kEdit}}));
  EXPECT_EQ(memberMenu(AllianceRole::kMember), 4u) << "visit, promote twice, kick";

  // The lead handed over: the answer, and the player's own record with the new role.
  ui->lines.clear();
  auto* handed = new ChangeAllianceMemberRoleOkMessage();
  handed->setMemberId(new LogicLong(0, 2));
  handed->setRole(AllianceRole::kLeader);
  answer(handed);
  auto* told = new AllianceMemberMessage();
  told->setMember(member(1, "Player 1", AllianceRole::kAdmin, 9));
  answer(told);
  EXPECT_EQ(ui->lines, (std::vector<std::string>{"TID_ALLIANCE_MEMBER_ROLE_CHANGED",
                                                 "TID_ALLIANCE_ROLE_NOW"}));
  EXPECT_EQ(page(42, {{1, AllianceRole::kAdmin, 9}, {2, AllianceRole::kLeader, 5}}),
            (Page{AllianceScreen::kOwnAlliance, {AllianceButton::kLeave}}));
  EXPECT_EQ(memberMenu(AllianceRole::kLeader), 1u) << "an elder cannot touch the leader";
  EXPECT_EQ(memberMenu(AllianceRole::kMember), 3u) << "visit, promote to elder, kick";

  // Left: the alliance's page lists it without the player, and offers a join.
  ui->lines.clear();
  auto* left = new AllianceLeaveOkMessage();
  auto* leave = new LogicLeaveAllianceCommand();
  leave->setAllianceId(new LogicLong(0, 42));
  left->setCommand(leave);
  answer(left);
  EXPECT_EQ(ui->lines, std::vector<std::string>{"TID_ALLIANCE_LEFT"});
  EXPECT_EQ(page(42, {{2, AllianceRole::kLeader, 5}}),
            (Page{AllianceScreen::kOtherAlliance, {AllianceButton::kJoin}}));
  EXPECT_EQ(memberMenu(AllianceRole::kMember), 1u) << "a visit only";

  // Accepted into another: its page lists the player and offers a leave, no join.
  auto* accepted = new AllianceJoinOkMessage();
  auto* join = new LogicJoinAllianceCommand();
  join->setData(new LogicLong(0, 77), new String("Pine Watch"),
                static_cast<const LogicAllianceBadgeData*>(badge(2)), false);
  accepted->setCommand(join);
  answer(accepted);
  EXPECT_EQ(page(77, {{5, AllianceRole::kLeader, 8}, {1, AllianceRole::kMember, 9}}),
            (Page{AllianceScreen::kOwnAlliance, {AllianceButton::kLeave}}));
  EXPECT_TRUE(menu->isPlayerInAlliance());
}

TEST_F(AllianceScreensTest, LeaderboardLeavesOneEmptyLineForEachGapInTheRanks) {
  makePlayer(0, 0);
  auto* menu = new AllianceMenu();
  menu->openLeaderboards();
  ASSERT_TRUE(ui->host.showPopup(menu, true, true));
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14401, 14403}));
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kAllianceRanking);
  // Titled for the leaderboards over their two tabs; the alliance pages keep their own title.
  EXPECT_EQ(textOf(menu->getMovieClip(), "title"), "TID_LEADERBOARDS_TITLE");
  EXPECT_EQ(textOf(openMenu()->getMovieClip(), "title"), "Alliance");

  struct Case {
    std::vector<int32_t> ranks;
    // Row lines (y / line step) expected, with two rows a line.
    std::vector<int32_t> lines;
  };
  // Rows 330 wide in a 680 area: two a line.
  const std::vector<Case> cases = {
      {{1, 2, 3, 10, 11}, {0, 0, 1, 3, 3}},
      {{7, 8}, {1, 1}},
      {{1, 2, 5}, {0, 0, 2}},  // the gap right after a wrap adds one line, not two
  };
  for (const Case& c : cases) {
    auto* screen = new AllianceScreen(AllianceScreen::kPlayerRanking, nullptr, nullptr);
    auto* list = new LogicArrayList<AvatarRankingEntry*>();
    for (int32_t rank : c.ranks) {
      auto* entry = new AvatarRankingEntry();
      entry->setId(new LogicLong(0, 100 + rank));
      entry->setName(new String("P"));
      entry->setRank(rank);
      list->add(entry);
    }
    ASSERT_TRUE(screen->isWaitingForPlayerRanking());
    screen->setPlayerRanking(list);
    EXPECT_FALSE(screen->isWaitingForPlayerRanking());
    ASSERT_EQ(screen->getItems().size(), c.ranks.size());
    const float h = screen->getItems()[0]->getHeight();
    std::vector<int32_t> lines;
    for (DisplayObject* row : screen->getItems()) {
      lines.push_back(static_cast<int32_t>(std::lround((row->getY() - h / 2.0f) / (h + 8.0f))));
    }
    EXPECT_EQ(lines, c.lines);
    delete screen;
  }
}

TEST_F(AllianceScreensTest, MemberMenuOffersWhatTheViewersRoleMayDoAndConfirmsBeforeSending) {
  struct Case {
    int32_t viewerRole;
    int32_t memberRole;
    bool sameAlliance;
    std::vector<std::string> labels;
  };
  const std::string promoteLeader = "Promote to <role>";
  const std::vector<Case> cases = {
      {AllianceRole::kLeader, AllianceRole::kMember, true,
       {"TID_VISIT_BUTTON", "TID_ALLIANCE_PROMOTE_BUTTON", "TID_ALLIANCE_PROMOTE_BUTTON",
        "TID_KICK_OUT_FROM_ALLIANCE"}},
      {AllianceRole::kLeader, AllianceRole::kAdmin, true,
       {"TID_VISIT_BUTTON", "TID_ALLIANCE_PROMOTE_BUTTON", "TID_ALLIANCE_DEMOTE_BUTTON",
        "TID_KICK_OUT_FROM_ALLIANCE"}},
      {AllianceRole::kLeader, AllianceRole::kLeader, true, {"TID_VISIT_BUTTON"}},
      {AllianceRole::kAdmin, AllianceRole::kMember, true,
       {"TID_VISIT_BUTTON", "TID_ALLIANCE_PROMOTE_BUTTON", "TID_KICK_OUT_FROM_ALLIANCE"}},
      {AllianceRole::kAdmin, AllianceRole::kAdmin, true, {"TID_VISIT_BUTTON"}},
      {AllianceRole::kMember, AllianceRole::kMember, true, {"TID_VISIT_BUTTON"}},
      {AllianceRole::kLeader, AllianceRole::kMember, false, {"TID_VISIT_BUTTON"}},
  };
  for (const Case& c : cases) {
    makePlayer(42, c.viewerRole);
    std::unique_ptr<AllianceMemberEntry> shown(member(9, "Nine", c.memberRole, 3));
    AllianceMemberMenu menu(shown.get(), new LogicLong(0, c.sameAlliance ? 42 : 43));
    std::vector<std::string> labels;
    for (CustomButton* b : menu.getSlotButtons()) {
      labels.push_back(b->getName().c_str());
    }
    // The slot buttons are named after their slots; their labels are the texts.
    ASSERT_EQ(menu.getSlotButtons().size(), c.labels.size())
        << c.viewerRole << "/" << c.memberRole << "/" << c.sameAlliance;
    int32_t visible = 0;
    for (int32_t slot = 1; slot <= 4; ++slot) {
      DisplayObject* child =
          menu.getMovieClip()->getChildByName(String::format("Button%i", slot));
      if (child != nullptr && child->isVisible()) ++visible;
    }
    EXPECT_EQ(visible, static_cast<int32_t>(c.labels.size()));
  }

  // Visit goes at once; the managing buttons ask first (see the confirmation test).
  makePlayer(42, AllianceRole::kLeader);
  std::unique_ptr<AllianceMemberEntry> plain(member(9, "Nine", AllianceRole::kMember, 3));
  AllianceMemberMenu menu(plain.get(), new LogicLong(0, 42));
  menu.buttonClicked(menu.getVisitButton());
  EXPECT_EQ(ui->visits, std::vector<int32_t>({1009}));
  EXPECT_EQ(ui->openQuestion(), nullptr);
  EXPECT_TRUE(ui->sent.entries.empty());

  // The viewer's own entry: no buttons at all.
  std::unique_ptr<AllianceMemberEntry> himself(member(1, "Me", AllianceRole::kLeader, 3));
  AllianceMemberMenu ownMenu(himself.get(), new LogicLong(0, 42));
  EXPECT_TRUE(ownMenu.getSlotButtons().empty());
}

// Every member-management confirmation and the leave question: the button opens the question
// popup in the popup host (closing the alliance window, which is not modal) with the member's
// name in its texts; yes sends the message's bytes, no sends nothing.
TEST_F(AllianceScreensTest, ConfirmationsSendTheirMessageOnYesAndNothingOnNo) {
  auto roleChange = [](int32_t role) {
    auto* m = new ChangeAllianceMemberRoleMessage();
    m->setMemberId(new LogicLong(0, 9));
    m->setRole(role);
    return bodyOf(m);
  };
  auto kick = [] {
    auto* m = new KickAllianceMemberMessage();
    m->setMemberId(new LogicLong(0, 9));
    return bodyOf(m);
  };
  struct Case {
    const char* what;
    int32_t memberRole;
    CustomButton* (*button)(AllianceMemberMenu&);  // null: the own page's leave button
    int32_t question;
    int32_t type;
    std::vector<uint8_t> body;
  };
  const std::vector<Case> cases = {
      {"promote to leader", AllianceRole::kMember,
       [](AllianceMemberMenu& m) { return m.getPromoteToLeaderButton(); },
       QuestionPopUp::kPromoteToLeader, 14306, roleChange(AllianceRole::kLeader)},
      {"promote to admin", AllianceRole::kMember,
       [](AllianceMemberMenu& m) { return m.getPromoteToAdminButton(); },
       QuestionPopUp::kPromoteToAdmin, 14306, roleChange(AllianceRole::kAdmin)},
      {"demote", AllianceRole::kAdmin,
       [](AllianceMemberMenu& m) { return m.getDemoteButton(); }, QuestionPopUp::kDemoteToMember,
       14306, roleChange(AllianceRole::kMember)},
      {"kick", AllianceRole::kMember, [](AllianceMemberMenu& m) { return m.getKickButton(); },
       QuestionPopUp::kKickMember, 14307, kick()},
      {"leave", AllianceRole::kMember, nullptr, QuestionPopUp::kLeaveAlliance, 14308,
       bodyOf(new LeaveAllianceMessage())},
  };
  for (const Case& c : cases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (yes ? " yes" : " no"));
      makePlayer(42, AllianceRole::kLeader);
      ui->sent.entries.clear();
      auto* window = new AllianceMenu();
      ASSERT_TRUE(ui->host.showPopup(window, true, true));
      std::unique_ptr<AllianceMemberEntry> shown(member(9, "Nine", c.memberRole, 3));
      std::unique_ptr<AllianceMemberMenu> menu;
      std::unique_ptr<AllianceButton> leave;
      if (c.button != nullptr) {
        menu = std::make_unique<AllianceMemberMenu>(shown.get(), new LogicLong(0, 42));
        CustomButton* button = c.button(*menu);
        ASSERT_NE(button, nullptr);
        menu->buttonClicked(button);
      } else {
        leave = std::make_unique<AllianceButton>(new LogicLong(0, 42), AllianceButton::kLeave);
        leave->notifyClicked();
      }
      // Nothing is sent before the answer; the question replaced the alliance window.
      EXPECT_TRUE(ui->sent.entries.empty());
      QuestionPopUp* question = ui->openQuestion();
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->getQuestionType(), c.question);
      EXPECT_TRUE(window->isClosing());
      if (c.button != nullptr) {
        EXPECT_NE(std::string(question->getText().c_str()).find("CONFIRMATION"),
                  std::string::npos);
      }
      EXPECT_EQ(ui->answerQuestion(yes), c.question);
      EXPECT_EQ(ui->openQuestion(), nullptr);
      if (!yes) {
        EXPECT_TRUE(ui->sent.entries.empty());
        continue;
      }
      ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({c.type}));
      EXPECT_EQ(ui->sent.entries[0].body, c.body);
    }
  }
}

TEST_F(AllianceScreensTest, PlayerMenuOffersInviteOnlyToLeadersForPlayersWithoutAlliance) {
  makePlayer(42, AllianceRole::kAdmin);
  PlayerActionMenu both(new LogicLong(0, 9), new LogicLong(0, 1009), true);
  EXPECT_NE(both.getVisitButton(), nullptr);
  ASSERT_NE(both.getInviteButton(), nullptr);
  both.buttonClicked(both.getInviteButton());
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14322}));
  PlayerActionMenu none(new LogicLong(0, 9), nullptr, false);
  EXPECT_TRUE(none.getSlotButtons().empty());
  makePlayer(42, AllianceRole::kMember);
  PlayerActionMenu member_(new LogicLong(0, 9), new LogicLong(0, 1009), true);
  EXPECT_EQ(member_.getInviteButton(), nullptr);
  // A menu near the bottom right corner is moved inside the stage.
  member_.placeAt(950.0f, 630.0f);
  Rect bounds;
  member_.getBounds(&bounds);
  EXPECT_LE(bounds.right, 960.0f);
  EXPECT_LE(bounds.bottom, 640.0f);

  // A leaderboard row's menu: "Invite" sends the invitation, and the screen takes the menu off
  // at its next update.
  makePlayer(42, AllianceRole::kLeader);
  ui->sent.entries.clear();
  AllianceScreen screen(AllianceScreen::kPlayerRanking, nullptr, nullptr);
  auto* list = new LogicArrayList<AvatarRankingEntry*>();
  for (const int32_t id : {9, 1}) {  // another player, then the player's own row
    auto* entry = new AvatarRankingEntry();
    entry->setId(new LogicLong(0, id));
    entry->setName(new String(id == 1 ? "Me" : "Nine"));
    entry->setRank(id == 1 ? 2 : 1);
    list->add(entry);
  }
  screen.setPlayerRanking(list);
  // The player's own row opens no menu (it would hold no button).
  auto* ownRow = dynamic_cast<PlayerRankItem*>(screen.getItems().at(1));
  ASSERT_NE(ownRow, nullptr);
  screen.openPlayerMenu(ownRow);
  EXPECT_EQ(screen.getContextMenu(), nullptr);
  EXPECT_EQ(ui->layer->getChildCount(), 0);
  auto* row = dynamic_cast<PlayerRankItem*>(screen.getItems().at(0));
  ASSERT_NE(row, nullptr);
  screen.openPlayerMenu(row);
  auto* rowMenu = dynamic_cast<PlayerActionMenu*>(screen.getContextMenu());
  ASSERT_NE(rowMenu, nullptr);
  ASSERT_NE(rowMenu->getInviteButton(), nullptr);
  rowMenu->getInviteButton()->notifyClicked();
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14322}));
  screen.update(0.1f);
  EXPECT_EQ(screen.getContextMenu(), nullptr) << "the menu stays after its invitation";
  EXPECT_EQ(ui->layer->getChildCount(), 0);
}

TEST_F(AllianceScreensTest, CreateFormChecksMoneyThenNameAndSendsTheChosenBadge) {
  // Not enough gold and a one-character name: only the resource check answers.
  makePlayer(0, 0, 10);
  AllianceMenu* menu = openMenu();
  menu->getTabList()->select(menu->getTabButton(1));
  menu->update(0.0f);
  AllianceScreen* form = menu->getCurrentScreen();
  ASSERT_EQ(form->getKind(), AllianceScreen::kCreate);
  ui->sent.entries.clear();
  form->getNameField()->setText("A");
  form->buttonClicked(form->getCreateButton());
  EXPECT_TRUE(ui->sent.entries.empty());
  EXPECT_TRUE(ui->lines.empty());
  form->update(0.0f);
  MovieClip* createFace = form->getCreateButton()->getTextClip();
  EXPECT_EQ(createFace->getTextFieldByName("Text")->getColor(), 0xFFFF0000u);
  // The price shows with the icon of what it is paid in (gold), beside its number.
  ASSERT_EQ(LogicDataTables::getGlobals()->getAllianceCreateResource(),
            LogicDataTables::getGoldData());
  DisplayObject* goldIcon = createFace->getChildByName("gold");
  DisplayObject* elixirIcon = createFace->getChildByName("elixir");
  ASSERT_NE(goldIcon, nullptr);
  ASSERT_NE(elixirIcon, nullptr);
  EXPECT_TRUE(goldIcon->isVisible());
  EXPECT_FALSE(elixirIcon->isVisible());
  {
    TextField* price = createFace->getTextFieldByName("Text");
    Rect icon;
    goldIcon->getBounds(createFace, &icon);
    const Rect box = GUIHelpers::ownBounds(price);
    const float textWidth = price->getTextWidth();
    const float textLeft = price->getX() + (box.left + box.right - textWidth) * 0.5f;
    EXPECT_LE(icon.right, textLeft) << "the icon under the number " << price->getText().c_str();
  }

  // Enough gold: the short name is refused with the red line.
  ui->avatar->setResourceCount(LogicDataTables::getGlobals()->getAllianceCreateResource(), 50000);
  form->buttonClicked(form->getCreateButton());
  EXPECT_TRUE(ui->sent.entries.empty());
  EXPECT_EQ(ui->lines, std::vector<std::string>({"TID_TOO_SHORT_ALLIANCE_NAME (red)"}));
  form->update(0.0f);
  EXPECT_EQ(createFace->getTextFieldByName("Text")->getColor(), 0xFFFFFFFFu);

  // Three steps of the type return to open; the text follows from the next update.
  form->buttonClicked(form->getTypeNextButton());
  form->update(0.0f);
  EXPECT_EQ(textOf(form->getMovieClip(), "alliance_type"), "TID_ALLIANCE_TYPE_INVITE_ONLY");
  form->buttonClicked(form->getTypeNextButton());
  EXPECT_EQ(form->getAllianceType(), AllianceType::kClosed);
  form->buttonClicked(form->getTypeNextButton());
  EXPECT_EQ(form->getAllianceType(), AllianceType::kOpen);
  form->buttonClicked(form->getTypePreviousButton());
  EXPECT_EQ(form->getAllianceType(), AllianceType::kClosed);

  // The badge picker: badge 7 comes back to the form.
  form->buttonClicked(form->getBadgeBrowseButton());
  AllianceScreen* picker = menu->getCurrentScreen();
  ASSERT_EQ(picker->getKind(), AllianceScreen::kBadgeSelect);
  EXPECT_TRUE(menu->getBackButton()->isVisible());
  ASSERT_GE(picker->getBadgeSlots().size(), 8u);
  picker->buttonClicked(picker->getBadgeSlots()[7]);
  EXPECT_EQ(menu->getCurrentScreen(), form);
  EXPECT_EQ(form->getBadgeIndex(), 7);
  EXPECT_EQ(form->getBadgeIcon()->getData(), badge(7));
  EXPECT_FALSE(menu->getBackButton()->isVisible());

  form->getNameField()->setText("Ok");
  form->getDescriptionField()->setText("Friendly");
  form->buttonClicked(form->getCreateButton());
  ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({14301}));
  auto* expected = new CreateAllianceMessage();
  expected->setName(new String("Ok"));
  expected->setDescription(new String("Friendly"));
  expected->setBadge(badge(7));
  expected->setAllianceType(AllianceType::kClosed);
  EXPECT_EQ(badge(7)->getGlobalID(), 13000007);
  EXPECT_EQ(ui->sent.entries[0].body, bodyOf(expected));
  EXPECT_TRUE(menu->isClosing());
}

// A player short of the gold leaves the window to buy it: the next create form holds the name,
// description, type and badge he left, and its message carries them; once sent, a new form
// starts empty.
TEST_F(AllianceScreensTest, TheCreateFormKeepsWhatThePlayerLeftInItUntilItIsSent) {
  makePlayer(0, 0, 10);
  auto openForm = [&]() {
    AllianceMenu* menu = openMenu();
    menu->getTabList()->select(menu->getTabButton(1));
    menu->update(0.0f);
    AllianceScreen* form = menu->getCurrentScreen();
    EXPECT_EQ(form->getKind(), AllianceScreen::kCreate);
    return std::make_pair(menu, form);
  };
  auto closeWindow = [&](AllianceMenu* menu) {
    menu->close();
    for (int i = 0; i < 30; ++i) ui->host.update(0.05f);
    EXPECT_EQ(AllianceMenu::getOpenMenu(), nullptr);
  };

  auto [menu, form] = openForm();
  form->getNameField()->setText("Oak Guard");
  form->getDescriptionField()->setText("We hold the ford");
  form->buttonClicked(form->getTypeNextButton());
  form->buttonClicked(form->getBadgeBrowseButton());
  menu->getCurrentScreen()->buttonClicked(menu->getCurrentScreen()->getBadgeSlots().at(5));
  menu->update(0.1f);
  ui->sent.entries.clear();
  form->buttonClicked(form->getCreateButton());
  EXPECT_TRUE(ui->sent.entries.empty()) << "not enough gold";
  menu->update(0.1f);
  closeWindow(menu);

  // The gold bought, the window again.
  ui->avatar->setResourceCount(LogicDataTables::getGlobals()->getAllianceCreateResource(), 50000);
  auto [again, kept] = openForm();
  EXPECT_STREQ(kept->getNameField()->getText().c_str(), "Oak Guard");
  EXPECT_STREQ(kept->getDescriptionField()->getText().c_str(), "We hold the ford");
  EXPECT_EQ(kept->getAllianceType(), AllianceType::kInviteOnly);
  EXPECT_EQ(kept->getBadgeIndex(), 5);
  EXPECT_EQ(kept->getBadgeIcon()->getData(), badge(5));
  ui->sent.entries.clear();
  kept->buttonClicked(kept->getCreateButton());
  ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({14301}));
  auto* expected = new CreateAllianceMessage();
  expected->setName(new String("Oak Guard"));
  expected->setDescription(new String("We hold the ford"));
  expected->setBadge(badge(5));
  expected->setAllianceType(AllianceType::kInviteOnly);
  EXPECT_EQ(ui->sent.entries[0].body, bodyOf(expected));
  for (int i = 0; i < 30; ++i) ui->host.update(0.05f);

  // Sent: a new form is empty again.
  auto [third, empty] = openForm();
  EXPECT_STREQ(empty->getNameField()->getText().c_str(), "");
  EXPECT_STREQ(empty->getDescriptionField()->getText().c_str(), "");
  EXPECT_EQ(empty->getAllianceType(), AllianceType::kOpen);
  EXPECT_EQ(empty->getBadgeIndex(), 0);
  closeWindow(third);
}

TEST_F(AllianceScreensTest, SettingsFormSavesOnlyOnceTheAllianceRecordHasArrived) {
  makePlayer(42, AllianceRole::kLeader);
  AllianceMenu* menu = openMenu();
  // Tab 2 before the own record: an empty description.
  menu->getTabList()->select(menu->getTabButton(1));
  menu->update(0.0f);
  AllianceScreen* form = menu->getCurrentScreen();
  ASSERT_EQ(form->getKind(), AllianceScreen::kEditSettings);
  EXPECT_EQ(std::string(form->getDescriptionField()->getText().c_str()), "");
  EXPECT_EQ(std::string(form->getNameField()->getText().c_str()), "Oak Guard");
  EXPECT_FALSE(form->getNameButton()->isEnabled());
  EXPECT_EQ(form->getBadgeIndex(), 3);
  ui->sent.entries.clear();
  form->buttonClicked(form->getSaveButton());
  EXPECT_TRUE(ui->sent.entries.empty());
  EXPECT_FALSE(menu->isClosing());

  auto* own = new AllianceDataMessage();
  own->setAllianceFullEntry(alliance(42, AllianceType::kInviteOnly, {{1, 2, 5}}));
  answer(own);
  EXPECT_EQ(std::string(form->getDescriptionField()->getText().c_str()), "We hold the river");
  EXPECT_EQ(form->getAllianceType(), AllianceType::kInviteOnly);
  form->buttonClicked(form->getSaveButton());
  ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({14316}));
  auto* expected = new ChangeAllianceSettingsMessage();
  expected->setDescription(new String("We hold the river"));
  expected->setBadge(badge(3));
  expected->setAllianceType(AllianceType::kInviteOnly);
  EXPECT_EQ(ui->sent.entries[0].body, bodyOf(expected));
  EXPECT_TRUE(menu->isClosing());
}

TEST_F(AllianceScreensTest, JoinRequestPopupSendsTheMessageOnceAndEmptiesTheDefaultOnFirstTap) {
  makePlayer(0, 0);
  // Sent untouched: the default text.
  {
    auto* popup = new AllianceJoinRequestPopup(new LogicLong(0, 77), badge(2), "Oak Guard");
    ASSERT_TRUE(ui->host.showPopup(popup, true, true));
    EXPECT_EQ(textOf(popup->getMovieClip(), "alliance_name"), "Oak Guard");
    popup->buttonClicked(popup->getSendButton());
    popup->buttonClicked(popup->getSendButton());
    ASSERT_EQ(typesOf(ui->sent), std::vector<int32_t>({14317}));
    auto* expected = new RequestJoinAllianceMessage();
    expected->setAllianceId(new LogicLong(0, 77));
    expected->setMessage(new String("TID_ALLIANCE_DEFAULT_JOIN_REQUEST_MESSAGE"));
    EXPECT_EQ(ui->sent.entries[0].body, bodyOf(expected));
    EXPECT_TRUE(popup->isClosing());
  }
  ui->sent.entries.clear();
  auto* popup = new AllianceJoinRequestPopup(new LogicLong(0, 77), badge(2), "Oak Guard");
  ASSERT_TRUE(ui->host.showPopup(popup, true, true));
  popup->buttonClicked(popup->getFieldButton());
  EXPECT_TRUE(popup->getMessageInput()->isKeyboardVisible());
  EXPECT_EQ(std::string(popup->getMessageInput()->getText().c_str()), "");
  popup->getMessageInput()->setText("Hello");
  popup->buttonClicked(popup->getFieldButton());
  EXPECT_EQ(std::string(popup->getMessageInput()->getText().c_str()), "Hello");
  popup->buttonClicked(popup->getCancelButton());
  EXPECT_TRUE(ui->sent.entries.empty());
  EXPECT_TRUE(popup->isClosing());

  // The join-request button of an invite-only page opens the popup and closes the window.
  AllianceMenu* menu = openMenu();
  AllianceButton request(new LogicLong(0, 77), AllianceButton::kJoinRequest);
  request.setJoinRequestInfo(badge(2), "Oak Guard");
  request.notifyClicked();
  EXPECT_TRUE(menu->isClosing());
  EXPECT_NE(ui->host.getOpenPopup(TextBoxBase::kTypeAllianceJoinRequestPopup), nullptr);
  // A plain join sends one 14305.
  ui->sent.entries.clear();
  AllianceButton join(new LogicLong(0, 78), AllianceButton::kJoin);
  join.notifyClicked();
  EXPECT_EQ(typesOf(ui->sent), std::vector<int32_t>({14305}));
}

}  // namespace
}  // namespace ostrel

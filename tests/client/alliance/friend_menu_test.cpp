// The friend window over the built "sc/ui.sc", with no managers: friends of both lists merged by
// account id (a Game Center row takes the social-network names), the two-column layout, the
// player action menu toggled by taps (no invite for a friend in an alliance, no visit without a
// home id), the banner while the list is empty, and the window's frame drawn headless.
#include "client/alliance/friend_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/player_context_menus.h"
#include "client/social/facebook_friend.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/client/alliance/alliance_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/ui_clip_source.h"

namespace ostrel {
namespace {

std::unique_ptr<FacebookFriend> friendOf(int32_t id, const char* name, bool gameCenter,
                                         bool inAlliance = false, bool withHome = true) {
  auto record = std::make_unique<FacebookFriend>(gameCenter ? "" : std::to_string(5000 + id).c_str());
  record->isGameCenterFriend = gameCenter;
  record->accountId = std::make_unique<LogicLong>(0, id);
  if (withHome) record->homeId = std::make_unique<LogicLong>(0, 1000 + id);
  record->name = name;
  record->expLevel = 7;
  record->score = 1234;
  if (inAlliance) {
    record->allianceId = std::make_unique<LogicLong>(0, 42);
    record->allianceName = "Oak Guard";
    record->allianceRole = 2;
  }
  return record;
}

class FriendMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/badges.sc"});
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(960, 640);
    ui = std::make_unique<test::TestAllianceUi>();
    AllianceUi::setCurrent(ui.get());
    ui->avatar = std::make_unique<LogicClientAvatar>();
    ui->avatar->setAvatarId(new LogicLong(0, 1));
    ui->avatar->setAllianceId(new LogicLong(0, 9));
    ui->avatar->setAllianceRole(2);
    menu = new FriendMenu(nullptr, nullptr);
    ASSERT_TRUE(ui->host.showPopup(menu, true, true));
  }
  void TearDown() override {
    ui.reset();
    AllianceUi::setCurrent(nullptr);
    clips.reset();
  }

  test::ProjectDataSet data;
  std::unique_ptr<test::UiClipSource> clips;
  std::unique_ptr<test::TestAllianceUi> ui;
  FriendMenu* menu = nullptr;
};

TEST_F(FriendMenuTest, FriendsOnBothListsAreListedOnceInTwoColumns) {
  EXPECT_EQ(std::string(menu->getFacebookButton()->getTextClip()->getTextFieldByName("Text")
                            ->getText()
                            .c_str()),
            "TID_CONNECT_WITH_FACEBOOK_BUTTON");
  MovieClip* banner = menu->getMovieClip()->getMovieClipByName("banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->isVisible());
  menu->addFriends({});
  EXPECT_TRUE(banner->isVisible());

  // The Game Center list first, then the social network naming account 3 again.
  auto a = friendOf(2, "gc-two", true);
  auto b = friendOf(3, "gc-three", true);
  menu->addFriends({a.get(), b.get()});
  auto c = friendOf(3, "Ann Three", false);
  auto d = friendOf(4, "Bo Four", false);
  auto e = friendOf(5, "Cy Five", false, true);
  auto f = friendOf(6, "Di Six", false, false, false);
  menu->addFriends({c.get(), d.get(), e.get(), f.get()});
  EXPECT_FALSE(banner->isVisible());
  ASSERT_EQ(menu->getItems().size(), 5u);
  EXPECT_EQ(std::string(menu->getItems()[1]->getFriend()->name.c_str()), "Ann Three");
  EXPECT_EQ(std::string(menu->getItems()[1]
                            ->getTextClip()
                            ->getTextFieldByName("friend_name")
                            ->getText()
                            .c_str()),
            "Ann Three");
  const float w = menu->getItems()[0]->getWidth();
  const float h = menu->getItems()[0]->getHeight();
  const int32_t cells[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(menu->getItems()[i]->getX(),
                    std::floor((static_cast<float>(cells[i][0]) + 0.5f) * w))
        << i;
    EXPECT_FLOAT_EQ(menu->getItems()[i]->getY(),
                    std::floor((static_cast<float>(cells[i][1]) + 0.5f) * h))
        << i;
  }
  EXPECT_EQ(std::string(menu->getItems()[3]->getTextClip()->getTextFieldByName("rank")->getText().c_str()),
            "TID_ALLIANCE_ROLE_LEADER");

  // Taps: the same row twice opens and closes; another row moves the menu.
  FacebookFriendItem* four = menu->getItems()[2].get();
  four->notifyClicked();
  ASSERT_NE(menu->getPlayerMenu(), nullptr);
  EXPECT_NE(menu->getPlayerMenu()->getVisitButton(), nullptr);
  EXPECT_NE(menu->getPlayerMenu()->getInviteButton(), nullptr);
  four->notifyClicked();
  EXPECT_EQ(menu->getPlayerMenu(), nullptr);
  menu->getItems()[3]->notifyClicked();  // in an alliance: no invite
  ASSERT_NE(menu->getPlayerMenu(), nullptr);
  EXPECT_EQ(menu->getPlayerMenu()->getInviteButton(), nullptr);
  menu->getItems()[4]->notifyClicked();  // no home: no visit
  ASSERT_NE(menu->getPlayerMenu(), nullptr);
  EXPECT_EQ(menu->getPlayerMenu()->getVisitButton(), nullptr);
  EXPECT_EQ(menu->getPlayerMenu()->getAvatarId()->getLowerInt(), 6);
  menu->closePlayerMenu();
  EXPECT_EQ(menu->getPlayerMenu(), nullptr);

  // "Invite" sends the invitation; the menu leaves at the window's next update.
  four->notifyClicked();
  ASSERT_NE(menu->getPlayerMenu(), nullptr);
  ASSERT_NE(menu->getPlayerMenu()->getInviteButton(), nullptr);
  menu->getPlayerMenu()->getInviteButton()->notifyClicked();
  EXPECT_EQ(test::typesOf(ui->sent), std::vector<int32_t>({14322}));
  menu->update(0.1f);
  EXPECT_EQ(menu->getPlayerMenu(), nullptr) << "the menu stays after its invitation";
  for (int32_t i = 0; i < ui->layer->getChildCount(); ++i) {
    EXPECT_EQ(dynamic_cast<PlayerActionMenu*>(ui->layer->getChildAt(i)), nullptr);
  }
}

}  // namespace
}  // namespace ostrel

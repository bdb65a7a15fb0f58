// FriendMenu: the window (popup type 1, "pop_up_friend_list") that lists the player's friends
// who play: the social-network friends of the FacebookManager and the Game Center friends of the
// GameCenterManager, each list added once per window, a friend on both listed once (a Game
// Center row takes the social-network names when that list names the same account). Each row
// (FacebookFriendItem, "friend_list_item") shows the friend's picture, name, level, score and
// alliance; a tap opens the PlayerActionMenu (visit, invite). The "facebook_button" starts the
// social-network login; while a logged-in, bound user waits for the server's friend answer the
// list area shows "TID_LOADING_FACEBOOK_FRIENDS".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class AvatarProfilePicture;
class ContextMenuIcon;
class DataIcon;
class FacebookFriend;
class FacebookManager;
class GameCenterManager;
class PlayerActionMenu;
class ProfilePicturePaths;
class ScrollArea;
class TextField;

class FacebookFriendItem : public VanticButton {
 public:
  static constexpr const char* kExport = "friend_list_item";
  // The friend is not taken: the row keeps its own copy. `paths` answers the picture's file
  // (not owned; null: no picture).
  FacebookFriendItem(const FacebookFriend* record, ProfilePicturePaths* paths);
  ~FacebookFriendItem() override;
  void notifyClicked() override;
  void update(float dt);
  // A Game Center row takes the social-network ids, names and picture address of `other`.
  void mergeFriend(const FacebookFriend* other);
  const FacebookFriend* getFriend() const { return m_friend.get(); }
  AvatarProfilePicture* getProfilePicture() const { return m_profilePicture.get(); }

 private:
  std::unique_ptr<FacebookFriend> m_friend;
  std::unique_ptr<AvatarProfilePicture> m_profilePicture;
  std::unique_ptr<DataIcon> m_badgeIcon;
  std::unique_ptr<ContextMenuIcon> m_nameIcon;
};

class FriendMenu : public TextBoxBase {
 public:
  static constexpr const char* kExport = "pop_up_friend_list";

  // The managers default to their instances (either may be null).
  FriendMenu();
  FriendMenu(FacebookManager* facebook, GameCenterManager* gameCenter);
  ~FriendMenu() override;

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  int32_t getPopupType() const override { return kTypeFriendMenu; }

  // Merges and appends rows; the records are not taken.
  void addFriends(std::vector<const FacebookFriend*> friends);
  void openPlayerMenu(FacebookFriendItem* row);
  void closePlayerMenu();

  CustomButton* getFacebookButton() const { return m_facebookButton; }
  TextField* getFriendArea() const { return m_friendArea; }
  const std::vector<std::unique_ptr<FacebookFriendItem>>& getItems() const { return m_items; }
  PlayerActionMenu* getPlayerMenu() const { return m_playerMenu.get(); }
  // The open friend window of the popup host, or null.
  static FriendMenu* getOpenMenu();

 private:
  FacebookManager* m_facebook;
  GameCenterManager* m_gameCenter;
  std::unique_ptr<ProfilePicturePaths> m_paths;
  CustomButton* m_facebookButton = nullptr;
  bool m_facebookLoadingShown = false;
  bool m_facebookFriendsShown = false;
  bool m_gameCenterFriendsShown = false;
  TextField* m_friendArea = nullptr;
  std::unique_ptr<ScrollArea> m_scrollArea;
  std::vector<std::unique_ptr<FacebookFriendItem>> m_items;
  std::unique_ptr<PlayerActionMenu> m_playerMenu;
};

}  // namespace ostrel

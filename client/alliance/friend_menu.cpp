/*
 * Builds the friend window and its rows from the records that the social-network and Game Center
 * managers hold. The window is polled each frame. Once update sees a logged-in, bound
 * social-network user, it shows the loading text. It then hands each manager's list to addFriends
 * exactly once. addFriends merges records into existing rows by account id and lays out new rows
 * in two columns inside a scroll area, which it creates on the first call. A tap on a row reaches
 * the open window through getOpenMenu, which toggles a PlayerActionMenu on the alliance UI's
 * context-menu layer. Every path that takes that menu down goes through closePlayerMenu.
 */
#include "client/alliance/friend_menu.h"

#include "client/alliance/alliance_ui.h"
#include "client/alliance/player_context_menus.h"
#include "client/gui/avatar_profile_picture.h"
#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/popup_host.h"
#include "client/social/facebook_friend.h"
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/resource_manager.h"
#include "logic/message/alliance_messages.h"

namespace ostrel {

namespace {

// The pictures' files as the social-network manager of the window names them.
class ManagerPicturePaths : public ProfilePicturePaths {
 public:
  // Adapts the manager to the picture paths the rows ask for; the manager is not owned.
  explicit ManagerPicturePaths(FacebookManager* manager) : m_manager(manager) {}
  String getPicturePath(const LogicLong& userId) override {
    // With no manager, every path is an empty string.
    return m_manager != nullptr ? m_manager->getProfilePicturePath(userId) : String();
  }

 private:
  FacebookManager* m_manager;
};

// A field missing from the clip is skipped, so a face that lacks one of the named fields still
// builds.
void setField(MovieClip* face, const char* name, const String& text) {
  if (TextField* field = GUIHelpers::findTextField(face, name, "FacebookFriendItem")) {
    field->setText(text);
  }
}

}  // namespace

FacebookFriendItem::FacebookFriendItem(const FacebookFriend* record, ProfilePicturePaths* paths)
    : m_friend(record->clone()) {
  // The face is this class's own export. Without it the row stays bare, with no picture, texts or
  // badge.
  MovieClip* face = ResourceManager::getMovieClip("sc/ui.sc", kExport);
  setMovieClip(face, false);
  if (face == nullptr) return;
  if (DisplayObject* placeholder = face->getChildByName("friend_picture")) {
    // A record without an account id still gets a picture object, keyed by a default LogicLong.
    const LogicLong id = m_friend->accountId != nullptr ? *m_friend->accountId : LogicLong();
    m_profilePicture = std::make_unique<AvatarProfilePicture>(paths, id, placeholder);
  }
  setField(face, "friend_name", record->name);
  m_nameIcon = std::make_unique<ContextMenuIcon>();
  m_nameIcon->attachToTextField(face, "friend_name");
  if (MovieClip* indicator = GUIHelpers::findMovieClip(face, "xp_indicator", "FacebookFriendItem")) {
    if (TextField* level = GUIHelpers::findTextField(indicator, "xp_level", "FacebookFriendItem")) {
      level->setNumber(record->expLevel, 0);
    }
  }
  if (TextField* points = GUIHelpers::findTextField(face, "points", "FacebookFriendItem")) {
    points->setNumber(record->score, 1);
  }
  // Alliance name, rank and badge are filled only for a friend in an alliance; otherwise those
  // fields keep the clip's own content.
  if (record->allianceId != nullptr) {
    setField(face, "alliance_name", record->allianceName);
    const char* role = AllianceRole::textId(record->allianceRole);
    // A role with no text id falls back to the member's text.
    if (role == nullptr) role = AllianceRole::textId(AllianceRole::kMember);
    setField(face, "rank", GUIHelpers::getText(role));
    if (m_friend->allianceBadge != nullptr) {
      m_badgeIcon = std::make_unique<DataIcon>(m_friend->allianceBadge);
      m_badgeIcon->replaceInstanceWithIcon(face, "badge", false);
    }
  }
}

// The helpers are released before the friend copy, whose badge data the badge icon was made from.
FacebookFriendItem::~FacebookFriendItem() {
  m_nameIcon.reset();
  m_profilePicture.reset();
  m_badgeIcon.reset();
  m_friend.reset();
}

void FacebookFriendItem::update(float dt) {
  (void)dt;
  // The picture is drawn each frame from the social-network manager's image cache; with no
  // manager, cache or picture, nothing happens.
  FacebookManager* manager = FacebookManager::getInstance();
  ImageCache* cache = manager != nullptr ? manager->getImageCache() : nullptr;
  if (m_profilePicture == nullptr || cache == nullptr) return;
  m_profilePicture->prepareDraw(*cache, true);
  m_profilePicture->update(*cache, true);
}

void FacebookFriendItem::mergeFriend(const FacebookFriend* other) {
  // Only a Game Center row changes, and a social-network row keeps its own data. The name field is
  // redrawn so the merged name shows at once.
  if (!m_friend->isGameCenterFriend || other == nullptr) return;
  m_friend->facebookId = other->facebookId;
  m_friend->name = other->name;
  m_friend->fullName = other->fullName;
  m_friend->pictureUrl = other->pictureUrl;
  if (MovieClip* face = getTextClip()) setField(face, "friend_name", m_friend->name);
}

void FacebookFriendItem::notifyClicked() {
  VanticButton::notifyClicked();
  // The row reaches its window through getOpenMenu, so a tap while the window is closing opens
  // nothing.
  if (FriendMenu* menu = FriendMenu::getOpenMenu()) menu->openPlayerMenu(this);
}

// Delegates with the current singletons, either of which may be null.
FriendMenu::FriendMenu() : FriendMenu(FacebookManager::getInstance(), GameCenterManager::getInstance()) {}

FriendMenu::FriendMenu(FacebookManager* facebook, GameCenterManager* gameCenter)
    : TextBoxBase("sc/ui.sc", kExport, false),
      m_facebook(facebook),
      m_gameCenter(gameCenter),
      m_paths(std::make_unique<ManagerPicturePaths>(facebook)) {
  initCloseButton();
  MovieClip* clip = getMovieClip();
  if (clip != nullptr) {
    // The banner stays hidden until addFriends knows whether any rows exist.
    if (DisplayObject* banner = clip->getChildByName("banner")) banner->setVisible(false);
  }
  m_facebookButton = addButton("facebook_button");
  if (m_facebookButton != nullptr) {
    // A bound account is offered a login, and an unbound one a connect.
    const bool bound = m_facebook != nullptr && m_facebook->isBound();
    m_facebookButton->setText(GUIHelpers::getText(bound ? "TID_LOGIN_TO_FACEBOOK_BUTTON"
                                                        : "TID_CONNECT_WITH_FACEBOOK_BUTTON"));
  }
  m_friendArea = clip != nullptr ? GUIHelpers::findTextField(clip, "friend_area", "FriendMenu")
                                 : nullptr;
  // Each manager's friend list is dropped only when its account is logged in (or connected) and
  // bound.
  if (m_facebook != nullptr && m_facebook->isLoggedIn() && m_facebook->isBound()) {
    m_facebook->clearFriends();
  }
  if (m_gameCenter != nullptr && m_gameCenter->isConnected() && m_gameCenter->isBound()) {
    m_gameCenter->resetFriends();
  }
}

FriendMenu::~FriendMenu() {
  closePlayerMenu();
  m_items.clear();
  m_scrollArea.reset();
}

FriendMenu* FriendMenu::getOpenMenu() {
  PopupHost* host = AllianceUi::current().popups();
  if (host == nullptr) return nullptr;
  auto* menu = dynamic_cast<FriendMenu*>(host->getOpenPopup(kTypeFriendMenu));
  // A window that is already closing counts as not open.
  return menu != nullptr && !menu->isClosing() ? menu : nullptr;
}

bool FriendMenu::touchBegan(const Touch& touch) {
  TextBoxBase::touchBegan(touch);
  return true;
}

bool FriendMenu::touchEnded(const Touch& touch) {
  TextBoxBase::touchEnded(touch);
  // Any touch that ends on the window closes an open player menu, after the base has handled the
  // touch.
  closePlayerMenu();
  return true;
}

void FriendMenu::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  // The close button is compared as a CustomButton, since that is the type the click hands in.
  if (button == static_cast<CustomButton*>(getCloseButton())) {
    close();
  } else if (button == m_facebookButton && m_facebook != nullptr) {
    m_facebook->login();
  }
}

void FriendMenu::update(float dt) {
  TextBoxBase::update(dt);
  // A player menu whose invitation went out (or whose visit started) goes now, out of its click.
  if (m_playerMenu != nullptr && m_playerMenu->isDone()) closePlayerMenu();
  // Rows keep updating while the window closes, so their pictures still draw; scrolling and the
  // loading checks stop.
  for (auto& item : m_items) item->update(dt);
  if (isClosing()) return;
  if (m_scrollArea != nullptr) m_scrollArea->update(dt);
  // Runs once: the button hides and the list area shows the loading text for a logged-in, bound
  // user.
  if (!m_facebookLoadingShown && m_facebook != nullptr && m_facebook->isLoggedIn() &&
      m_facebook->isBound()) {
    if (m_facebookButton != nullptr) m_facebookButton->setVisible(false);
    m_facebookLoadingShown = true;
    if (m_friendArea != nullptr) {
      m_friendArea->setText(GUIHelpers::getText("TID_LOADING_FACEBOOK_FRIENDS"));
    }
  }
  // Social-network friends are added only after the loading text was shown, so a user who never
  // logged in and bound gets none. The Game Center list does not wait on this.
  if (m_facebookLoadingShown && !m_facebookFriendsShown && m_facebook != nullptr &&
      m_facebook->areFriendsLoaded()) {
    addFriends(m_facebook->getFriends());
    m_facebookFriendsShown = true;
  }
  if (!m_gameCenterFriendsShown && m_gameCenter != nullptr && m_gameCenter->areFriendsReady()) {
    addFriends(m_gameCenter->getFriends());
    m_gameCenterFriendsShown = true;
  }
}

// The vector is taken by value, so records can be nulled out here while merging without touching
// the caller's list.
void FriendMenu::addFriends(std::vector<const FacebookFriend*> friends) {
  MovieClip* clip = getMovieClip();
  // The scroll area is built on the first call over the bounds of the friend_area field, which is
  // then hidden. Without that field, the area is zero-sized at the origin.
  if (m_scrollArea == nullptr) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (m_friendArea != nullptr) {
      const Rect bounds = GUIHelpers::ownBounds(m_friendArea);
      x = m_friendArea->getX() + bounds.left;
      y = m_friendArea->getY() + bounds.top;
      w = bounds.getWidth();
      h = bounds.getHeight();
      m_friendArea->setVisible(false);
    }
    m_scrollArea = std::make_unique<ScrollArea>(w, h);
    m_scrollArea->setPixelXY(x, y);
    m_scrollArea->setZoomEnabled(false);
    m_scrollArea->setScrollHorizontal(false);
    m_scrollArea->clipContent = true;
    m_scrollArea->setAlignFlags(4);
    if (clip != nullptr) clip->addChild(m_scrollArea.get());
  }
  // A record whose account id matches an existing row is dropped from the new rows, whether or not
  // mergeFriend changed the row, so a friend on both lists appears once. Records without an
  // account id never match.
  for (auto& item : m_items) {
    const LogicLong* id = item->getFriend()->accountId.get();
    for (const FacebookFriend*& record : friends) {
      if (record == nullptr || id == nullptr || record->accountId == nullptr) continue;
      if (*record->accountId == *id) {
        item->mergeFriend(record);
        record = nullptr;
      }
    }
  }
  for (const FacebookFriend* record : friends) {
    if (record == nullptr) continue;
    const auto n = static_cast<int32_t>(m_items.size());
    auto row = std::make_unique<FacebookFriendItem>(record, m_paths.get());
    const float w = row->getWidth();
    const float h = row->getHeight();
    row->setPixelXY((static_cast<float>(n % 2) + 0.5f) * w, (static_cast<float>(n / 2) + 0.5f) * h);
    m_scrollArea->addContent(row.get());
    m_items.push_back(std::move(row));
  }
  if (clip != nullptr) {
    // The banner shows only when the window has no rows.
    if (DisplayObject* banner = clip->getChildByName("banner")) banner->setVisible(m_items.empty());
  }
}

void FriendMenu::openPlayerMenu(FacebookFriendItem* row) {
  const FacebookFriend* record = row->getFriend();
  // Tapping the row whose player menu is open closes that menu. Tapping another row closes the old
  // menu and opens a new one.
  if (m_playerMenu != nullptr) {
    const bool same = record->accountId != nullptr && m_playerMenu->getAvatarId() != nullptr &&
                      m_playerMenu->getAvatarId()->equals(record->accountId.get());
    closePlayerMenu();
    if (same) return;
  }
  Rect rect;
  row->getBounds(&rect);
  // The ids are cloned into the menu; the last argument is true for a friend with no alliance.
  m_playerMenu = std::make_unique<PlayerActionMenu>(
      record->accountId != nullptr ? record->accountId->clone() : nullptr,
      record->homeId != nullptr ? record->homeId->clone() : nullptr, record->allianceId == nullptr);
  m_playerMenu->setPlayerName(record->name);
  if (Sprite* layer = AllianceUi::current().contextMenuLayer()) layer->addChild(m_playerMenu.get());
  // The menu is placed at the centre of the row's bounds.
  m_playerMenu->placeAt((rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f);
}

void FriendMenu::closePlayerMenu() {
  if (m_playerMenu == nullptr) return;
  // The menu is detached from its layer before it is deleted, so the layer never holds a freed
  // child.
  m_playerMenu->removeFromParent();
  m_playerMenu.reset();
}

}  // namespace ostrel

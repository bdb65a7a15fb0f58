/*
 * Keeps the player's social-network login, its binding to the game account and the list of friends
 * who play. onServerLogin resets the state and creates the connection once. login or autoLogin
 * then start the network login, whose callbacks onLoggedIn and onFriendsReceived fill in the user
 * and the network friends. update sends those friend ids to the game server once, and onFriendList
 * turns the server's answer into FacebookFriend records named from the network data. Profile
 * pictures are queued on the download manager, and the image cache is stepped each frame.
 */
#include "client/social/facebook_manager.h"

#include <utility>

#include "client/net/server_connection.h"
#include "client/social/facebook_friend.h"
#include "client/social/friend_records.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/download_manager.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/flash/image_cache.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/track.h"
#include "common/platform/platform.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

// When there is no connection or it has no HUD, the question is dropped.
void askThroughHud(int32_t type, const String& name) {
  ServerConnection* connection = ServerConnection::getInstance();
  HudServices* hud = connection != nullptr ? connection->services().hud : nullptr;
  if (hud != nullptr) hud->showQuestionPopupWithName(type, name);
}

}  // namespace

FacebookManager::FacebookManager() : FacebookManager(Services{}) {}

FacebookManager::FacebookManager(Services services)
    : m_services(std::move(services)),
      m_pImageCache(std::make_unique<ImageCache>()),
      m_pDownloadManager(
          std::make_unique<DownloadManager>(kPictureDownloadSlots, m_services.httpClients)) {
  // resetMembers leaves the bound id and the user id alone; only onServerLogin, onLoggedIn and the
  // bind callbacks set them.
  resetMembers();
}

FacebookManager::~FacebookManager() {
  // Leaves the engine context first so getInstance no longer reaches it while its members go. The
  // connection is dropped before the friends, and the download manager before the image cache.
  EngineContext::current().forget(this);
  m_pConnection.reset();
  m_friends.clear();
  m_pDownloadManager.reset();
  m_pImageCache.reset();
}

FacebookManager* FacebookManager::createInstance() {
  // Any previous instance is destroyed first, so the context holds at most one.
  destroyInstance();
  auto* manager = new FacebookManager();
  EngineContext::current().adopt(manager);
  return manager;
}

void FacebookManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<FacebookManager>().reset();
}

FacebookManager* FacebookManager::getInstance() {
  return EngineContext::instance<FacebookManager>();
}

void FacebookManager::resetMembers() {
  m_firstName = String();
  m_name = String();
  m_accessToken = String();
  m_loggedIn = false;
  m_loginStarted = false;
  m_friendsLoaded = false;
  m_friendsAsked = false;
  m_friendInfos.clear();
}

void FacebookManager::send(PelagonMessage* message) {
  if (m_services.send) {
    m_services.send(message);
  } else {
    sendThroughMessageManager(message);
  }
}

// A new server login drops the network user, the friends and the login flags, and takes the
// server's bound id. The connection is made only once and is kept across later server logins.
void FacebookManager::onServerLogin(const String& boundId) {
  m_friendInfos.clear();
  m_firstName = String();
  m_name = String();
  m_boundId = boundId;
  m_loginStarted = false;
  m_loggedIn = false;
  clearFriends();
  if (m_pConnection == nullptr) {
    SocialNetwork& network =
        m_services.network != nullptr ? *m_services.network : platform().socialNetwork();
    KeyValueStore& store =
        m_services.store != nullptr ? *m_services.store : platform().keyValueStore();
    m_pConnection = std::make_unique<FacebookConnection>(kAppId, network, store);
    m_pConnection->setListener(this);
  }
}

void FacebookManager::update(float /*dt*/) {
  if (m_pConnection != nullptr) m_pConnection->update();
  // Sends once per friend list from the network. Only clearFriends resets m_friendsAsked, so a new
  // login or binding asks again.
  if (!m_friendsAsked && !m_friendInfos.empty()) {
    Debugger::hudPrint("Ask Facebook friends from game server");
    auto* ids = new LogicArrayList<String*>();
    for (const FacebookFriendInfo& info : m_friendInfos) ids->add(new String(info.id));
    auto* message = new AskForPlayingFacebookFriendsMessage();
    message->setFriendIds(ids);
    send(message);
    m_friendsAsked = true;
  }
  m_pDownloadManager->update();
  m_pImageCache->update();
  // Usage is reset after each cache update, so each frame counts only its own image use.
  m_pImageCache->resetUsage();
}

// Needs the connection made by onServerLogin, and drops the old friend records before the new
// login.
void FacebookManager::login() {
  if (m_pConnection == nullptr) {
    Debugger::warning("FacebookManager::login before the server login");
    return;
  }
  clearFriends();
  m_loginStarted = true;
  m_pConnection->login();
}

void FacebookManager::autoLogin() {
  // Logs in silently only for a bound account whose stored session is still valid, and at most
  // once until the next server login clears m_loginStarted.
  if (m_pConnection == nullptr || m_loginStarted || !isBound()) return;
  if (!m_pConnection->isSessionValid()) return;
  m_loginStarted = true;
  m_pConnection->login();
}

// Sends the user id and token stored by the last onLoggedIn; force goes to the server unchanged.
void FacebookManager::bindAccount(bool force) {
  auto* message = new BindFacebookAccountMessage();
  message->setForce(force);
  message->setFacebookId(new String(m_userId));
  message->setAccessToken(new String(m_accessToken));
  send(message);
}

// The logged-in user becomes the bound one, and the friend list is fetched again from an empty
// start.
void FacebookManager::onAccountBound() {
  m_boundId = m_userId;
  clearFriends();
  if (m_pConnection != nullptr) m_pConnection->requestFriends();
}

void FacebookManager::onAccountUnbound() { m_boundId = String(); }

std::vector<const FacebookFriend*> FacebookManager::getFriends() const {
  return borrowedView<const FacebookFriend>(m_friends);
}

void FacebookManager::clearFriends() {
  m_friends.clear();
  m_friendsAsked = false;
  m_friendsLoaded = false;
}

// Takes ownership of the list and its entries: each entry is destructed and deleted once its
// record is made, and then the list itself is deleted. A null list or null entries give fewer
// records, but the list still counts as loaded.
void FacebookManager::onFriendList(LogicArrayList<FriendEntry*>* friends) {
  m_friends.clear();
  if (friends != nullptr) {
    for (int32_t i = 0; i < friends->size(); ++i) {
      FriendEntry* entry = friends->get(i);
      if (entry == nullptr) continue;
      FacebookFriend* record = newFriendRecord(*entry);
      // The network's friends of the same id name the record; the last one wins.
      for (const FacebookFriendInfo& info : m_friendInfos) {
        if (info.id == record->facebookId) {
          record->name = info.firstName;
          record->fullName = info.name;
          record->pictureUrl = info.picture;
        }
      }
      m_friends.emplace_back(record);
      entry->destruct();
      delete entry;
    }
    delete friends;
  }
  m_friendsLoaded = true;
}

// The path is built whether or not a download is queued; account 0-42 gives "profile_pic_0-42" in
// the temporary directory. Only the first record of that account is checked, and it is downloaded
// only if it has a picture URL.
String FacebookManager::getProfilePicturePath(const LogicLong& accountId) {
  const std::string directory = !m_services.temporaryDirectory.empty()
                                    ? m_services.temporaryDirectory
                                    : platform().temporaryDirectory();
  String path;
  joinPath(path, String(directory.c_str()),
           String::format("profile_pic_%d-%d", accountId.getHigherInt(), accountId.getLowerInt()));
  for (const auto& record : m_friends) {
    if (record == nullptr || record->accountId == nullptr || !(*record->accountId == accountId)) {
      continue;
    }
    if (!record->pictureUrl.isEmpty()) m_pDownloadManager->addDownload(record->pictureUrl, path);
    break;
  }
  return path;
}

void FacebookManager::onLoggedIn(const FacebookFriendInfo& user, const String& accessToken) {
  Debugger::hudPrint("Logged in to Facebook");
  m_loggedIn = true;
  m_accessToken = accessToken;
  m_userId = user.id;
  m_firstName = user.firstName;
  m_name = user.name;
  // An unbound game account is bound to this user. The bound user fetches friends. Any other user
  // clears the binding and is asked whether to rebind.
  if (m_boundId.isEmpty()) {
    bindAccount(false);
    if (Track::hasSession()) EventTracker::onFacebookConnect(m_userId);
  } else if (m_boundId == user.id) {
    if (m_pConnection != nullptr) m_pConnection->requestFriends();
  } else {
    // Another user than the bound one: the binding is forgotten here and the player is asked
    // whether to move it to the new user.
    m_boundId = String();
    if (m_services.ask) {
      m_services.ask(kQuestionRebind, user.firstName);
    } else {
      askThroughHud(kQuestionRebind, user.firstName);
    }
  }
}

void FacebookManager::onFriendsReceived(int32_t count, const FacebookFriendInfo* friends) {
  Debugger::hudPrint(String::format("Received friends from Facebook (count %i)", count));
  m_friendInfos.clear();
  // A null array gives an empty list whatever count says, and update then sends no ids.
  for (int32_t i = 0; i < count && friends != nullptr; ++i) m_friendInfos.push_back(friends[i]);
}

void FacebookManager::onLoggedOut() {
  Debugger::hudPrint("Logged out from Facebook");
  // Only the flag changes; the token, names, binding and friends stay as they were.
  m_loggedIn = false;
}

}  // namespace ostrel

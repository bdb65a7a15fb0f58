/*
 * Keeps the process-wide Game Center manager and the state that the message manager's calls
 * change. The pending player, set by the platform sign-in, becomes the bound one on
 * onAccountBound. onServerLogin replaces the bound id and clears the connection flags.
 * onFriendList turns the server's entries into owned FacebookFriend records and deletes the
 * entries and the list as it goes; clearFriends frees those records. Binding requests go out
 * through the injected sender, and the message is released when it cannot be sent.
 */
#include "client/alliance/game_center_manager.h"

#include "client/alliance/facebook_friend.h"
#include "client/net/message_manager.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

GameCenterManager* g_gameCenterManager = nullptr;

// An absent string becomes an empty string, and an absent id becomes a null copy.
String textOf(const String* text) { return text != nullptr ? *text : String(); }

std::unique_ptr<LogicLong> copyOf(const LogicLong* id) {
  return std::unique_ptr<LogicLong>(id != nullptr ? id->clone() : nullptr);
}

}  // namespace

GameCenterManager::MessageSender GameCenterManager::messageManagerSender() {
  // With no message manager, the message is destructed and deleted here, since the sender has
  // taken it.
  return [](PelagonMessage* message) {
    if (MessageManager* manager = MessageManager::getInstance()) {
      manager->sendMessage(message);
      return;
    }
    message->destruct();
    delete message;
  };
}

GameCenterManager::GameCenterManager(std::unique_ptr<GameCenter> gameCenter, MessageSender send)
    : m_gameCenter(std::move(gameCenter)), m_send(std::move(send)) {}

GameCenterManager::~GameCenterManager() {
  // Clears the global only when it points here, so deleting some other instance leaves the
  // singleton alone.
  if (g_gameCenterManager == this) g_gameCenterManager = nullptr;
  clearFriends();
}

GameCenterManager* GameCenterManager::createInstance(std::unique_ptr<GameCenter> gameCenter) {
  // Any previous instance is deleted first.
  destroyInstance();
  g_gameCenterManager = new GameCenterManager(std::move(gameCenter));
  return g_gameCenterManager;
}

void GameCenterManager::destroyInstance() {
  GameCenterManager* manager = g_gameCenterManager;
  // The global is cleared before the delete, so nothing reaches a manager that is being destroyed.
  g_gameCenterManager = nullptr;
  delete manager;
}

GameCenterManager* GameCenterManager::getInstance() { return g_gameCenterManager; }

void GameCenterManager::onServerLogin(const String& boundId) {
  m_boundAlias = String();
  m_boundId = boundId;
  m_authenticationStarted = false;
  m_connected = false;
}

void GameCenterManager::onFriendList(LogicArrayList<FriendEntry*>* friends) {
  // Records from an earlier answer are freed first. The list and its entries are taken and deleted
  // here, and the loaded flag is set even for a null list.
  clearFriends();
  if (friends != nullptr) {
    for (int32_t i = 0; i < friends->size(); ++i) {
      FriendEntry* entry = friends->get(i);
      if (entry == nullptr) continue;
      auto* record = new FacebookFriend(textOf(entry->getFacebookId()));
      record->isGameCenterFriend = true;
      record->accountId = copyOf(entry->getAvatarId());
      record->homeId = copyOf(entry->getHomeId());
      record->expLevel = entry->getExpLevel();
      record->gameCenterId = textOf(entry->getGamecenterId());
      record->score = entry->getScore();
      // The alliance fields are copied only when the entry names an alliance.
      if (entry->getAllianceId() != nullptr) {
        record->allianceId = copyOf(entry->getAllianceId());
        record->allianceName = textOf(entry->getAllianceName());
        record->allianceBadge = entry->getAllianceBadge();
        record->allianceRole = entry->getAllianceRole();
      }
      record->extraValue = entry->getUnnamedValue();
      m_friends.push_back(record);
      entry->destruct();
      delete entry;
    }
    delete friends;
  }
  m_friendsLoaded = true;
}

void GameCenterManager::onAccountBound() {
  m_boundId = m_pendingId;
  m_boundAlias = m_pendingAlias;
  m_pendingId = String();
  m_pendingAlias = String();
  m_connected = true;
}

void GameCenterManager::requestFriends() {
  m_detailsLoaded = false;
  if (m_gameCenter != nullptr) m_gameCenter->requestFriends();
}

void GameCenterManager::clearFriends() {
  for (FacebookFriend* record : m_friends) delete record;
  m_friends.clear();
}

void GameCenterManager::bindAccount(bool force) { sendBindAccount(m_pendingId, force); }

void GameCenterManager::sendBindAccount(const String& playerId, bool force) {
  auto* message = new BindGamecenterAccountMessage();
  message->setForce(force);
  message->setGamecenterId(new String(playerId));
  // Without a sender, the message is released unsent.
  if (m_send) {
    m_send(message);
  } else {
    message->destruct();
    delete message;
  }
}

void GameCenterManager::setPendingPlayer(const String& playerId, const String& alias) {
  m_pendingId = playerId;
  m_pendingAlias = alias;
}

}  // namespace ostrel

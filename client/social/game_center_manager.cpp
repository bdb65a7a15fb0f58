/*
 * Keeps the Game Center side of the player's account: one sign-in per server login, the binding of
 * the Game Center player to the game account, and the list of friends who play. Friend ids arrive
 * from GameCenter through the listener calls and are sent to the server from update. The server's
 * answer becomes records named with the aliases loaded meanwhile. Every outgoing message goes
 * through the sender, which releases it when none is set.
 */
#include "client/social/game_center_manager.h"

#include "client/social/facebook_friend.h"
#include "client/social/friend_records.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/track.h"
#include "common/platform/platform.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

String gameCenterText(const String* text) { return text != nullptr ? *text : String(); }

}  // namespace

GameCenterManager::MessageSender GameCenterManager::messageManagerSender() {
  // Adapts the shared sender, so requests go through the server connection's message manager.
  return &sendThroughMessageManager;
}

GameCenterManager::GameCenterManager() : GameCenterManager(platform().gameCenter()) {}

GameCenterManager::GameCenterManager(GameCenterService& service, MessageSender send)
    : m_pGameCenter(std::make_unique<GameCenter>(service)), m_send(std::move(send)) {
  m_pGameCenter->setListener(this);
}

GameCenterManager::~GameCenterManager() {
  // The engine context forgets it first, so getInstance stops finding it; the GameCenter goes
  // next, so its pending completions cannot call this listener once the records are freed.
  EngineContext::current().forget(this);
  m_pGameCenter.reset();
  clearFriends();
}

GameCenterManager* GameCenterManager::createInstance() {
  destroyInstance();
  auto* manager = new GameCenterManager();
  EngineContext::current().adopt(manager);
  return manager;
}

void GameCenterManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<GameCenterManager>().reset();
}

GameCenterManager* GameCenterManager::getInstance() {
  return EngineContext::instance<GameCenterManager>();
}

void GameCenterManager::onServerLogin(const String& boundId) {
  // A new server login leaves the friends as they are but allows one more sign-in and waits for a
  // new binding.
  m_boundAlias = String();
  m_boundId = boundId;
  m_authenticationStarted = false;
  m_connected = false;
}

void GameCenterManager::onFriendList(LogicArrayList<FriendEntry*>* friends) {
  clearFriends();
  if (friends != nullptr) {
    for (int32_t i = 0; i < friends->size(); ++i) {
      FriendEntry* entry = friends->get(i);
      if (entry == nullptr) continue;
      // The entry is freed right after its record is made, and the list at the end, so this call
      // owns what it is given.
      FacebookFriend* record = newFriendRecord(*entry);
      record->isGameCenterFriend = true;
      record->gameCenterId = gameCenterText(entry->getGamecenterId());
      // The first known friend of that id names the record once its alias has arrived.
      for (const GameCenterPlayer& player : m_players) {
        if (player.playerId == record->gameCenterId) {
          if (!player.alias.isEmpty()) {
            record->name = player.alias;
            record->fullName = player.alias;
          }
          break;
        }
      }
      m_friends.emplace_back(record);
      entry->destruct();
      delete entry;
    }
    delete friends;
  }
  // Set even for a null list, which leaves no friends.
  m_friendsLoaded = true;
}

void GameCenterManager::onAccountBound() {
  // The pending player, set by onAuthenticated or setPendingPlayer, becomes the bound one, and the
  // pending fields are emptied.
  m_boundId = m_pendingId;
  m_boundAlias = m_pendingAlias;
  m_pendingId = String();
  m_pendingAlias = String();
  m_connected = true;
}

void GameCenterManager::requestFriends() {
  // Stays false until the next players answer arrives.
  m_detailsLoaded = false;
  m_pGameCenter->requestFriends();
}

void GameCenterManager::authenticate() {
  // Only one sign-in per server login; onServerLogin clears the flag.
  if (m_authenticationStarted) return;
  m_authenticationStarted = true;
  m_pGameCenter->authenticate();
}

void GameCenterManager::update(float /*dt*/) {
  m_pGameCenter->update();
  // A query goes out once per platform friend list, because onFriendsLoaded clears m_friendsAsked.
  // No friends means no query, and the flag stays clear. Three player ids give one message with
  // three id Strings.
  if (m_friendsAsked || m_players.empty()) return;
  auto* ids = new LogicArrayList<String*>();
  for (const GameCenterPlayer& player : m_players) ids->add(new String(player.playerId));
  auto* message = new AskForPlayingGamecenterFriendsMessage();
  message->setFriendIds(ids);
  send(message);
  m_friendsAsked = true;
}

void GameCenterManager::clearFriends() { m_friends.clear(); }

std::vector<const FacebookFriend*> GameCenterManager::getFriends() const {
  return borrowedView<const FacebookFriend>(m_friends);
}

void GameCenterManager::resetFriends() {
  clearFriends();
  // Unlike clearFriends, this also lets the next update query the server again and marks the list
  // as not loaded.
  m_friendsAsked = false;
  m_friendsLoaded = false;
}

void GameCenterManager::onAuthenticated(bool authenticated, const GameCenterPlayer* localPlayer) {
  if (!authenticated || localPlayer == nullptr) {
    m_connected = false;
    return;
  }
  m_pendingId = localPlayer->playerId;
  m_pendingAlias = localPlayer->alias;
  // An empty bound id never matches, so a sign-in with no bound id always sends a binding request;
  // the bound player signing in again is bound locally and asks for friends at once.
  if (!m_boundId.isEmpty() && m_boundId == m_pendingId) {
    onAccountBound();
    requestFriends();
    return;
  }
  if (Track::hasSession()) EventTracker::onGameCenterConnect(m_pendingId);
  sendBindAccount(m_pendingId, false);
}

void GameCenterManager::onFriendsLoaded(int32_t count, const String* playerIds) {
  m_players.clear();
  for (int32_t i = 0; i < count && playerIds != nullptr; ++i) {
    m_players.push_back(GameCenterPlayer{playerIds[i], String()});
  }
  // The aliases come later through onPlayersLoaded, without photos; clearing m_friendsAsked makes
  // the next update send the ids to the server.
  m_pGameCenter->requestPlayerDetails(count, playerIds, 0, String());
  m_friendsAsked = false;
}

void GameCenterManager::onPlayersLoaded(int32_t count, const GameCenterPlayer* players) {
  for (int32_t i = 0; i < count && players != nullptr; ++i) {
    const GameCenterPlayer& loaded = players[i];
    for (GameCenterPlayer& player : m_players) {
      // Every entry of the id takes the alias, and so does every existing record, even when the
      // alias is empty, unlike in onFriendList.
      if (player.playerId == loaded.playerId) player.alias = loaded.alias;
    }
    for (const auto& record : m_friends) {
      if (record != nullptr && record->gameCenterId == loaded.playerId) {
        record->name = loaded.alias;
        record->fullName = loaded.alias;
      }
    }
  }
  m_detailsLoaded = true;
}

// Uses the pending player of the last sign-in or setPendingPlayer.
void GameCenterManager::bindAccount(bool force) { sendBindAccount(m_pendingId, force); }

void GameCenterManager::sendBindAccount(const String& playerId, bool force) {
  auto* message = new BindGamecenterAccountMessage();
  message->setForce(force);
  message->setGamecenterId(new String(playerId));
  send(message);
}

void GameCenterManager::send(PelagonMessage* message) {
  if (m_send) {
    m_send(message);
    return;
  }
  // Without a sender the message is released here.
  message->destruct();
  delete message;
}

void GameCenterManager::setPendingPlayer(const String& playerId, const String& alias) {
  m_pendingId = playerId;
  m_pendingAlias = alias;
}

}  // namespace ostrel

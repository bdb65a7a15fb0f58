// GameCenterManager: the player's Game Center friends and the binding of the Game Center
// player to the game account. The message manager tells it of the server login, the binding
// and the friend list (it is the `gameCenter` member of NetServices); it asks the platform's
// Game Center for the friends and sends the binding request. Sign-in and the friend query to the
// server come with the social screens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/net/net_services.h"
#include "common/ostrel/string.h"

namespace ostrel {

class FacebookFriend;
class PelagonMessage;

// The platform's Game Center, as far as the manager asks it.
class GameCenter {
 public:
  virtual ~GameCenter() = default;
  // Loads the local player's friend ids (when signed in); they come back to the manager later.
  virtual void requestFriends() = 0;
};

class GameCenterManager : public SocialAccountServices {
 public:
  // Takes the message; the default sends through the message manager of the server connection,
  // or releases the message when there is none.
  using MessageSender = std::function<void(PelagonMessage*)>;
  static MessageSender messageManagerSender();

  // Takes the platform's Game Center (null: none, requests are skipped).
  explicit GameCenterManager(std::unique_ptr<GameCenter> gameCenter,
                             MessageSender send = messageManagerSender());
  GameCenterManager(const GameCenterManager&) = delete;
  GameCenterManager& operator=(const GameCenterManager&) = delete;
  ~GameCenterManager() override;

  static GameCenterManager* createInstance(std::unique_ptr<GameCenter> gameCenter);
  static void destroyInstance();
  // The instance, or null.
  static GameCenterManager* getInstance();

  // The message manager's calls.
  // Stores the bound id; clears the bound alias, the sign-in and the connected flags.
  void onServerLogin(const String& boundId) override;
  // The server's answer about the friends: the records made afresh from the entries.
  void onFriendList(LogicArrayList<FriendEntry*>* friends) override;
  // The signed-in player is now the bound one.
  void onAccountBound() override;
  // Clears the friend details flag, then asks the platform for the friends.
  void requestFriends() override;

  // Deletes every friend record and empties the list; the flags stay.
  void clearFriends();
  // Sends the binding request for the signed-in player (the popup that asks whether to move
  // an existing binding passes force).
  void bindAccount(bool force);
  // A BindGamecenterAccountMessage of the player id and the force flag.
  void sendBindAccount(const String& playerId, bool force);

  // The signed-in local player waiting to be bound (the platform's sign-in result sets it).
  void setPendingPlayer(const String& playerId, const String& alias);
  const String& getPendingId() const { return m_pendingId; }
  const String& getBoundId() const { return m_boundId; }
  bool isConnected() const { return m_connected; }
  bool isBound() const { return m_boundId.length() > 0; }
  bool areFriendDetailsLoaded() const { return m_detailsLoaded; }
  bool areFriendsLoaded() const { return m_friendsLoaded; }
  // Owned records; null entries are allowed and skipped.
  std::vector<FacebookFriend*>& getFriends() { return m_friends; }

 private:
  std::unique_ptr<GameCenter> m_gameCenter;
  MessageSender m_send;
  bool m_connected = false;
  bool m_authenticationStarted = false;
  String m_boundId;
  String m_boundAlias;
  String m_pendingId;
  String m_pendingAlias;
  bool m_friendsLoaded = false;
  bool m_detailsLoaded = false;
  std::vector<FacebookFriend*> m_friends;
};

}  // namespace ostrel

// GameCenterManager: ties the platform's Game Center sign-in to the game account and lists the
// player's Game Center friends who play. After every server login the in-game mode asks it once
// to sign in (authenticate); the signed-in local player is either the account's bound player
// (committed at once, friends asked) or is bound with a BindGamecenterAccountMessage (14212).
// The friend ids come from Game Center, the friends' game data from the game server
// (AskForPlayingGamecenterFriendsMessage 10512, answered by a FriendListMessage of list type 2)
// and their aliases from Game Center again; the records are FacebookFriend records marked as
// Game Center friends. The message manager tells it of the server login, the binding and the
// friend list (it is the `gameCenter` member of NetServices).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/net/net_services.h"
#include "client/social/game_center.h"
#include "common/ostrel/string.h"

namespace ostrel {

class FacebookFriend;
class PelagonMessage;

class GameCenterManager : public SocialAccountServices, public IGameCenterListener {
 public:
  // Takes the message; the default sends through the message manager of the server connection,
  // or releases the message when there is none.
  using MessageSender = std::function<void(PelagonMessage*)>;
  static MessageSender messageManagerSender();

  // Over the platform's Game Center unless given.
  GameCenterManager();
  explicit GameCenterManager(GameCenterService& service,
                             MessageSender send = messageManagerSender());
  GameCenterManager(const GameCenterManager&) = delete;
  GameCenterManager& operator=(const GameCenterManager&) = delete;
  ~GameCenterManager() override;

  // The singleton over the platform's Game Center (a second call replaces the first).
  static GameCenterManager* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static GameCenterManager* getInstance();

  // The message manager's calls.
  // Stores the bound id; clears the bound alias, the sign-in and the connected flags.
  void onServerLogin(const String& boundId) override;
  // The server's answer about the friends: the records made afresh from the entries, named by
  // the aliases known so far.
  void onFriendList(LogicArrayList<FriendEntry*>* friends) override;
  // The pending player is now the bound one.
  void onAccountBound() override;
  // Clears the friend details flag, then asks Game Center for the friends.
  void requestFriends() override;

  // Signs in once per server login (the in-game mode calls it).
  void authenticate();
  // Once per frame: Game Center's completions, then the friend query to the server when the
  // friend ids changed.
  void update(float dt);
  // Deletes every friend record and empties the list; the flags stay.
  void clearFriends();
  // clearFriends, and the server is asked again at the next update.
  void resetFriends();
  // Sends the binding request for the pending player (the popup that asks whether to move an
  // existing binding passes force).
  void bindAccount(bool force);
  // A BindGamecenterAccountMessage of the player id and the force flag.
  void sendBindAccount(const String& playerId, bool force);

  // IGameCenterListener.
  void onAuthenticated(bool authenticated, const GameCenterPlayer* localPlayer) override;
  void onFriendsLoaded(int32_t count, const String* playerIds) override;
  void onPlayersLoaded(int32_t count, const GameCenterPlayer* players) override;

  // The player waiting to be bound (the sign-in result sets it).
  void setPendingPlayer(const String& playerId, const String& alias);
  const String& getPendingId() const { return m_pendingId; }
  const String& getBoundId() const { return m_boundId; }
  const String& getBoundAlias() const { return m_boundAlias; }
  bool isConnected() const { return m_connected; }
  bool isBound() const { return m_boundId.length() > 0; }
  bool areFriendDetailsLoaded() const { return m_detailsLoaded; }
  bool areFriendsLoaded() const { return m_friendsLoaded; }
  bool areFriendsReady() const { return m_friendsLoaded && m_detailsLoaded; }
  // A read-only view of the records, in the server's order (the manager owns them; the view
  // is valid until the next friend list, clear or reset).
  std::vector<const FacebookFriend*> getFriends() const;
  // The local player's friends: ids and aliases (empty until the details arrive).
  const std::vector<GameCenterPlayer>& getPlayers() const { return m_players; }
  GameCenter& getGameCenter() { return *m_pGameCenter; }

 private:
  // Through the sender, or released when there is none.
  void send(PelagonMessage* message);

  std::unique_ptr<GameCenter> m_pGameCenter;
  MessageSender m_send;
  bool m_connected = false;
  bool m_authenticationStarted = false;
  String m_boundId;
  String m_boundAlias;
  String m_pendingId;
  String m_pendingAlias;
  bool m_friendsLoaded = false;
  bool m_detailsLoaded = false;
  bool m_friendsAsked = false;
  std::vector<std::unique_ptr<FacebookFriend>> m_friends;
  std::vector<GameCenterPlayer> m_players;
};

}  // namespace ostrel

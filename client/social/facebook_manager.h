// FacebookManager: the game's one owner of the player's social-network (Facebook) account: the
// login through the FacebookConnection, the binding of the game account to one social-network
// user (kept by the game server), the list of the player's friends who play (the friends the
// network reports, asked about on the game server and merged by id with the network's names and
// pictures), and the downloaded profile pictures with their image cache.
//
// A singleton made by the game at start and updated every frame; the message manager tells it
// of the server login, the binding answers and the friend list (it is the `facebook` member of
// NetServices). The connection is made at the first server login.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/net/net_services.h"
#include "common/ostrel/device/facebook_connection.h"
#include "common/ostrel/string.h"
#include "common/platform/http_client.h"

namespace ostrel {

class DownloadManager;
class FacebookFriend;
class ImageCache;
class KeyValueStore;
class LogicLong;
class PelagonMessage;
class SocialNetwork;

class FacebookManager : public SocialAccountServices, public IFacebookListener {
 public:
  // The game's application id on the social network.
  static constexpr const char* kAppId = "100000000000001";
  // The question popup asked when another user than the bound one logs in.
  static constexpr int32_t kQuestionRebind = 14;
  static constexpr int32_t kPictureDownloadSlots = 2;

  // Takes the message.
  using MessageSender = std::function<void(PelagonMessage*)>;
  // Shows a question popup of the type naming the player (see kQuestionRebind).
  using QuestionAsker = std::function<void(int32_t type, const String& name)>;

  // What the manager uses; an empty member is the installed platform's (the network, the store,
  // the HTTP clients, the temporary directory), the message manager of the server connection
  // (sending) and its HUD (questions).
  struct Services {
    SocialNetwork* network = nullptr;
    KeyValueStore* store = nullptr;
    HTTPClient::Factory httpClients;
    std::string temporaryDirectory;
    MessageSender send;
    QuestionAsker ask;
  };

  FacebookManager();
  explicit FacebookManager(Services services);
  ~FacebookManager() override;
  FacebookManager(const FacebookManager&) = delete;
  FacebookManager& operator=(const FacebookManager&) = delete;

  // The singleton over the platform (a second call replaces the first).
  static FacebookManager* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static FacebookManager* getInstance();

  // SocialAccountServices: the message manager's calls.
  // Forgets the network's friends and names and the login, stores the bound id, and makes the
  // connection at the first call.
  void onServerLogin(const String& boundId) override;
  // The server's answer about the friends: records made afresh, named by the network's friends
  // of the same id.
  void onFriendList(LogicArrayList<FriendEntry*>* friends) override;
  // The logged-in user is now bound; the friends are asked for.
  void onAccountBound() override;
  void onAccountUnbound() override;

  // Once per frame: the connection's answers, the friend query to the server, the picture
  // downloads and the image cache's frame step.
  void update(float dt);
  // The player pressed a connect button: log in (the network may ask the user).
  void login();
  // The in-game mode: log in without asking when the account is bound, the stored session is
  // valid and no login was started since the server login.
  void autoLogin();
  // A BindFacebookAccountMessage (14201) of the logged-in user and token; force moves a
  // binding from another game account.
  void bindAccount(bool force);
  // Deletes every friend record; the server is asked again at the next update.
  void clearFriends();
  // The temporary file of the friend's profile picture ("profile_pic_<high>-<low>"); its download
  // is queued when the account is a friend with a picture URL.
  String getProfilePicturePath(const LogicLong& accountId);

  // IFacebookListener.
  void onLoggedIn(const FacebookFriendInfo& user, const String& accessToken) override;
  void onFriendsReceived(int32_t count, const FacebookFriendInfo* friends) override;
  void onUserInfo(const FacebookFriendInfo& /*user*/) override {}
  void onAppRequestSent(const String& /*requestKey*/, const String& /*recipientId*/) override {}
  void onAppRequestReceived(const String& /*requestId*/, const String& /*senderId*/,
                            const String& /*data*/) override {}
  void onLoggedOut() override;

  bool isLoggedIn() const { return m_loggedIn; }
  bool isBound() const { return m_boundId.length() > 0; }
  bool areFriendsLoaded() const { return m_friendsLoaded; }
  // A read-only view of the records, in the server's order (the manager owns them; the view
  // is valid until the next friend list or clear).
  std::vector<const FacebookFriend*> getFriends() const;
  const std::vector<FacebookFriendInfo>& getFriendInfos() const { return m_friendInfos; }
  const String& getUserId() const { return m_userId; }
  const String& getBoundId() const { return m_boundId; }
  const String& getFirstName() const { return m_firstName; }
  const String& getName() const { return m_name; }
  ImageCache* getImageCache() { return m_pImageCache.get(); }
  DownloadManager* getDownloadManager() { return m_pDownloadManager.get(); }
  // Null until the first server login.
  FacebookConnection* getConnection() { return m_pConnection.get(); }

 private:
  void resetMembers();
  void send(PelagonMessage* message);

  Services m_services;
  std::unique_ptr<ImageCache> m_pImageCache;
  std::unique_ptr<DownloadManager> m_pDownloadManager;
  std::unique_ptr<FacebookConnection> m_pConnection;
  bool m_loggedIn = false;
  bool m_loginStarted = false;
  String m_userId;
  String m_boundId;
  String m_firstName;
  String m_name;
  String m_accessToken;
  std::vector<FacebookFriendInfo> m_friendInfos;
  bool m_friendsLoaded = false;
  bool m_friendsAsked = false;
  std::vector<std::unique_ptr<FacebookFriend>> m_friends;
};

}  // namespace ostrel

// The social-network (Facebook) connection: the engine's layer over the platform's social
// network session (common/platform/social_services.h).
//
// FacebookConnection is what the game holds; its FacebookController answers the session's
// callbacks, reads the graph answers into FacebookFriendInfo records and reports them to one
// IFacebookListener (the FacebookManager). The session's token and expiry are kept in the
// device's key-value store ("FBAccessTokenKey", "FBExpirationDateKey"), so a login survives a
// restart. Tracking events about the social network go through Track while a session exists.
//
// Graph answers are untrusted JSON: a field that is missing or not of the expected type is read
// as empty and named in one warning per record ("installed" is false when not a boolean or a
// number, and silently false when left out, as the network does for a false flag); an answer
// that is not JSON, or not the object it should be, is dropped with a warning.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/string.h"
#include "common/platform/social_services.h"

namespace ostrel {

class KeyValueStore;
class LogicJSONObject;

// One social-network user as read from a graph answer.
struct FacebookFriendInfo {
  String id;
  String name;
  String firstName;
  String picture;  // the profile picture's URL
  String gender;
  bool installed = false;  // the user has the game installed
};

class IFacebookListener {
 public:
  virtual ~IFacebookListener() = default;
  // The user's own record and the session's access token.
  virtual void onLoggedIn(const FacebookFriendInfo& user, const String& accessToken) = 0;
  // The user's friends; the array is valid only during the call.
  virtual void onFriendsReceived(int32_t count, const FacebookFriendInfo* friends) = 0;
  virtual void onUserInfo(const FacebookFriendInfo& user) = 0;
  virtual void onAppRequestSent(const String& requestKey, const String& recipientId) = 0;
  virtual void onAppRequestReceived(const String& requestId, const String& senderId,
                                    const String& data) = 0;
  virtual void onLoggedOut() = 0;
};

// Readers of the social network's answers (untrusted text; see the file comment).
namespace FacebookGraph {

// A user object's "id", "name", "first_name", "picture", "gender" and "installed".
FacebookFriendInfo readUser(const LogicJSONObject& user);
// The friends of a "me/friends" answer: false (and a warning) unless it is an object whose
// "data" is an array; an element that is not an object is an empty record.
bool readFriends(const String& json, std::vector<FacebookFriendInfo>* friends);

struct AppRequest {
  bool hasId = false;  // the request named its "id" (then it is deleted on the network)
  String id;
  String senderId;  // the "id" inside "from"
  String data;
};
// The requests of a "me/apprequests" answer: false (and a warning) unless it is an object whose
// "data" is an array.
bool readAppRequests(const String& json, std::vector<AppRequest>* requests);

// What an app-request dialog's URL reports: true when its host is "success"; then the last
// "request" value and every value of a key that starts with "to", in order (percent-unescaped
// as UTF-8; a query part that is not exactly one key and one value, or whose key or value is
// not UTF-8 once unescaped, is skipped).
struct DialogResult {
  String requestId;
  bool hasRequestId = false;
  std::vector<String> recipients;
};
bool readDialogURL(const String& url, DialogResult* result);
// "%XX" sequences decoded to their bytes; a '%' without two hexadecimal digits stays as it is.
// False (and `out` untouched) when the bytes are not well-formed UTF-8.
bool percentUnescape(const String& text, String* out);

}  // namespace FacebookGraph

// The platform side: the session, its delegate and the four awaited answers.
class FacebookController : public SocialNetworkDelegate {
 public:
  static constexpr const char* kAccessTokenKey = "FBAccessTokenKey";
  static constexpr const char* kExpirationDateKey = "FBExpirationDateKey";

  // Makes the session for the application id and restores the stored token and expiry when the
  // store holds both.
  FacebookController(const char* appId, SocialNetwork& network, KeyValueStore& store);
  ~FacebookController() override;
  FacebookController(const FacebookController&) = delete;
  FacebookController& operator=(const FacebookController&) = delete;

  void setListener(IFacebookListener* listener) { m_pListener = listener; }
  IFacebookListener* getListener() const { return m_pListener; }
  SocialNetworkSession& session() { return *m_session; }

  void requestWhoami();
  void requestFriends();
  void requestUser(const String& userId);
  void checkAppRequests();
  void deleteAppRequest(const String& requestId);
  // The own user and the received app requests.
  void afterLogin();
  // Opens the "apprequests" dialog with the texts that are not empty.
  void appRequest(const String& message, const String& title, const String& data, const String& to);

  // SocialNetworkDelegate.
  void sessionLoggedIn() override;
  void sessionNotLoggedIn() override {}
  void sessionLoggedOut() override;
  void sessionInvalidated() override;
  void sessionTokenExtended() override;
  void requestLoaded(uint64_t request, const std::string& json) override;
  void requestFailed(uint64_t request, const std::string& error) override;
  void dialogCompleted(const std::string& url) override;

 private:
  void storeSession();
  void onWhoami(const String& json);
  void onFriends(const String& json);
  void onUser(const String& json);
  void onAppRequests(const String& json);

  KeyValueStore& m_store;
  IFacebookListener* m_pListener = nullptr;
  std::unique_ptr<SocialNetworkSession> m_session;
  // The awaited answers (0: none).
  uint64_t m_whoamiRequest = 0;
  uint64_t m_friendsRequest = 0;
  uint64_t m_userRequest = 0;
  uint64_t m_checkAppRequest = 0;
};

class FacebookConnection {
 public:
  // The session on the installed platform's social network and key-value store unless given.
  explicit FacebookConnection(const char* appId);
  FacebookConnection(const char* appId, SocialNetwork& network, KeyValueStore& store);
  FacebookConnection(const FacebookConnection&) = delete;
  FacebookConnection& operator=(const FacebookConnection&) = delete;

  void setListener(IFacebookListener* listener) { m_pController->setListener(listener); }
  bool isSessionValid();
  // A valid session asks for the user at once; otherwise the user is asked to log in with
  // "email", "user_birthday" and "publish_actions". Where the platform does not serve the
  // social network, the player is told so in a native alert ("TID_SOCIAL_NETWORK_NOT_SERVED")
  // and the session's refusal follows as on a refused login.
  void login();
  bool handleOpenURL(const char* url);
  // Asks for the user's friends; a missing listener is a fatal assertion.
  void requestFriends();
  // Delivers the session's pending answers; once per frame.
  void update();
  FacebookController& getController() { return *m_pController; }

 private:
  std::unique_ptr<FacebookController> m_pController;
  bool m_served = true;  // the platform serves the social network
};

}  // namespace ostrel

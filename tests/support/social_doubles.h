// Test doubles of the platform's social services (common/platform/social_services.h) that
// answer with canned data: a social network whose user logs in and whose graph answers "me",
// "me/friends" and "me/apprequests" (or any path given) with set JSON, and a Game Center with a
// signed-in local player who has friends. Answers wait for dispatchPending, as the platform's
// come on the game's thread; every call is recorded.
//
// SocialDoubles is the hook for a whole game: it holds one of each and installs them on a
// HostPlatform (the application's RuntimePlatform is one) with install(); SocialDoublePlatform
// is a HostPlatform that serves them from the start. Install before the game makes its managers
// (GameMain::init), which take the platform's services then.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/host_platform.h"
#include "common/platform/social_services.h"

namespace ostrel::test {

// One graph request as the session saw it.
struct GraphCall {
  uint64_t id = 0;
  std::string path;
  SocialParameters parameters;
  std::string method;
};

class CannedSocialSession;

class CannedSocialNetwork : public SocialNetwork {
 public:
  // The default canned answers: user "1001" (Ann Example) with three friends of whom "1002"
  // and "1004" have the game, and no app request.
  CannedSocialNetwork();

  // The answer of a graph path; a path without one is never answered.
  std::map<std::string, std::string> answers;
  // The token and expiry (seconds since 2001-01-01) a login gives.
  std::string loginToken = "canned-token";
  double loginExpiration = 1.5e9;
  // Whether authorize logs the user in (else it reports a refused login).
  bool authorizeSucceeds = true;

  std::unique_ptr<SocialNetworkSession> createSession(const std::string& appId,
                                                      SocialNetworkDelegate& delegate) override;
  // The latest session made (null before the first).
  CannedSocialSession* session() const { return m_session; }
  std::string appId() const { return m_appId; }

 private:
  friend class CannedSocialSession;
  CannedSocialSession* m_session = nullptr;
  std::string m_appId;
};

class CannedSocialSession : public SocialNetworkSession {
 public:
  CannedSocialSession(CannedSocialNetwork& network, SocialNetworkDelegate& delegate);
  ~CannedSocialSession() override;

  void setAccessToken(const std::string& token) override { m_token = token; }
  std::string accessToken() override { return m_token; }
  void setExpirationDate(double seconds) override { m_expiration = seconds; }
  double expirationDate() override { return m_expiration; }
  // Valid while a token is set and no logout happened.
  bool isSessionValid() override { return !m_token.empty() && m_valid; }
  void authorize(const std::vector<std::string>& permissions) override;
  bool handleOpenURL(const std::string& url) override;
  uint64_t graphRequest(const std::string& path, const SocialParameters& parameters,
                        const std::string& httpMethod) override;
  void openDialog(const std::string& name, const SocialParameters& parameters) override;
  void extendAccessTokenIfNeeded() override { ++extendCalls; }
  void dispatchPending() override;

  // Queues an answer or a callback for the next dispatchPending.
  void queue(std::function<void(SocialNetworkDelegate&)> callback);
  // Marks the session expired (false) or valid again; a session with a token is valid unless
  // marked.
  void setValid(bool valid) { m_valid = valid; }

  std::vector<GraphCall> calls;
  std::vector<std::vector<std::string>> authorizations;
  std::vector<std::string> openedURLs;
  std::vector<std::pair<std::string, SocialParameters>> dialogs;
  int32_t extendCalls = 0;

 private:
  CannedSocialNetwork& m_network;
  SocialNetworkDelegate& m_delegate;
  std::string m_token;
  double m_expiration = 0.0;
  bool m_valid = true;
  uint64_t m_lastRequest = 0;
  std::deque<std::function<void(SocialNetworkDelegate&)>> m_pending;
};

class CannedGameCenter : public GameCenterService {
 public:
  // The default: local player "G:100" (Ann) with the friends "G:200" (Bob) and "G:300" (Cid).
  CannedGameCenter();

  GameCenterPlayerInfo local;
  std::vector<GameCenterPlayerInfo> friends;
  // The sign-in's error (none: it succeeds and the player is authenticated after it).
  std::optional<GameCenterError> authenticateError;
  std::optional<GameCenterError> friendsError;
  // Photos answered for players (by id); a player without one cannot load a photo.
  std::map<std::string, GameCenterPhoto> photos;

  void authenticateLocalPlayer(AuthenticateDone done) override;
  bool isLocalPlayerAuthenticated() override { return m_authenticated; }
  GameCenterPlayerInfo localPlayer() override { return local; }
  void loadFriends(FriendsDone done) override;
  void loadPlayers(const std::vector<std::string>& playerIds, PlayersDone done) override;
  bool canLoadPhoto(const std::string& playerId) override { return photos.count(playerId) > 0; }
  void loadPhoto(const std::string& playerId, bool small, PhotoDone done) override;
  void dispatchPending() override;

  void setAuthenticated(bool authenticated) { m_authenticated = authenticated; }
  int32_t pendingCount() const { return static_cast<int32_t>(m_pending.size()); }

  int32_t authenticateCalls = 0;
  int32_t friendCalls = 0;
  std::vector<std::vector<std::string>> playerCalls;
  // (player id, small) of each photo asked for.
  std::vector<std::pair<std::string, bool>> photoCalls;

 private:
  bool m_authenticated = false;
  std::deque<std::function<void()>> m_pending;
};

// One double of each, for a whole game.
struct SocialDoubles {
  CannedSocialNetwork socialNetwork;
  CannedGameCenter gameCenter;
  // Serves both from the platform (until the platform goes or another install).
  void install(HostPlatform& platform) { platform.setSocialServices(&socialNetwork, &gameCenter); }
  // The delivery of everything pending, on both.
  void dispatchAll();
};

// A host platform (its roots as HostPlatform's) that serves the doubles.
class SocialDoublePlatform : public HostPlatform {
 public:
  explicit SocialDoublePlatform(HostRoots roots = HostRoots::defaults())
      : HostPlatform(std::move(roots)) {
    doubles.install(*this);
  }
  SocialDoubles doubles;
};

}  // namespace ostrel::test

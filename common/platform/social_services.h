// The platform's social services: the social network's session (authorisation, graph requests,
// dialogs) and the platform's Game Center (local player, friends, player details, photos).
//
// Both are inert unless a platform serves them (NullSocialNetwork, NullGameCenterService): no
// user ever logs in and no local player ever signs in; a login is answered as refused and a
// sign-in with an error, so that nothing waits for an answer that never comes. Answers are
// delivered on the game's thread from dispatchPending, which the engine's layers over these
// services call once per frame; an implementation that gets its answers on another thread
// queues them until then.
//
// Everything a social network answers is untrusted text: the graph answers are handed over as
// the raw JSON text, for the engine to read with care.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// ---- Social network ---------------------------------------------------------------------------

// The session's, the requests' and the dialogs' answers; called from dispatchPending.
class SocialNetworkDelegate {
 public:
  virtual ~SocialNetworkDelegate() = default;
  // Authorisation ended with a logged-in user (the session holds the new token and expiry).
  virtual void sessionLoggedIn() = 0;
  // Authorisation was cancelled or refused.
  virtual void sessionNotLoggedIn() = 0;
  virtual void sessionLoggedOut() = 0;
  virtual void sessionInvalidated() = 0;
  // The token was extended (the session holds the new token and expiry).
  virtual void sessionTokenExtended() = 0;
  // A graph request's answer: the request's id and the answer's JSON text.
  virtual void requestLoaded(uint64_t request, const std::string& json) = 0;
  virtual void requestFailed(uint64_t request, const std::string& error) = 0;
  // A dialog completed with a URL (a dialog that ends otherwise reports nothing).
  virtual void dialogCompleted(const std::string& url) = 0;
};

// A graph request's parameters, in the order given.
using SocialParameters = std::vector<std::pair<std::string, std::string>>;

// One social-network session, made for the game's application id.
class SocialNetworkSession {
 public:
  virtual ~SocialNetworkSession() = default;
  virtual void setAccessToken(const std::string& token) = 0;
  virtual std::string accessToken() = 0;
  // Seconds since the platform's reference date, 2001-01-01 00:00 UTC.
  virtual void setExpirationDate(double seconds) = 0;
  virtual double expirationDate() = 0;
  // A user is logged in with a token that has not expired.
  virtual bool isSessionValid() = 0;
  // Asks the user to log in with the permissions; the outcome comes as sessionLoggedIn or
  // sessionNotLoggedIn (or never, on an inert platform).
  virtual void authorize(const std::vector<std::string>& permissions) = 0;
  // An URL the application was opened with; true when it belonged to the session.
  virtual bool handleOpenURL(const std::string& url) = 0;
  // Starts a graph request; its answer names the id answered here (never 0).
  virtual uint64_t graphRequest(const std::string& path, const SocialParameters& parameters,
                                const std::string& httpMethod) = 0;
  // Opens a dialog of the social network; its completion comes as dialogCompleted.
  virtual void openDialog(const std::string& name, const SocialParameters& parameters) = 0;
  // Extends the access token when it is close to expiring (sessionTokenExtended follows).
  virtual void extendAccessTokenIfNeeded() = 0;
  // Delivers the answers that arrived since the last call, on the game's thread.
  virtual void dispatchPending() = 0;
};

class SocialNetwork {
 public:
  virtual ~SocialNetwork() = default;
  // False where the platform has no social network (the inert NullSocialNetwork).
  virtual bool isServed() const { return true; }
  // A new session for the application id that reports to `delegate` (not owned; it outlives
  // the session).
  virtual std::unique_ptr<SocialNetworkSession> createSession(const std::string& appId,
                                                              SocialNetworkDelegate& delegate) = 0;
};

// A session that never has a user: it keeps the token and expiry it is given, is never valid,
// refuses every authorisation, and no graph request or dialog ever answers.
class NullSocialNetworkSession : public SocialNetworkSession {
 public:
  // `delegate` (not owned; null: none) hears the refusals.
  explicit NullSocialNetworkSession(SocialNetworkDelegate* delegate = nullptr)
      : m_delegate(delegate) {}
  void setAccessToken(const std::string& token) override { m_token = token; }
  std::string accessToken() override { return m_token; }
  void setExpirationDate(double seconds) override { m_expiration = seconds; }
  double expirationDate() override { return m_expiration; }
  bool isSessionValid() override { return false; }
  // Nobody can log in: the authorisation is refused (sessionNotLoggedIn) at the next
  // dispatchPending, when a delegate was given.
  void authorize(const std::vector<std::string>& /*permissions*/) override {
    m_refusals += 1;
  }
  bool handleOpenURL(const std::string& /*url*/) override { return false; }
  uint64_t graphRequest(const std::string& /*path*/, const SocialParameters& /*parameters*/,
                        const std::string& /*httpMethod*/) override {
    return ++m_lastRequest;
  }
  void openDialog(const std::string& /*name*/, const SocialParameters& /*parameters*/) override {}
  void extendAccessTokenIfNeeded() override {}
  void dispatchPending() override {
    for (; m_refusals > 0; --m_refusals) {
      if (m_delegate != nullptr) m_delegate->sessionNotLoggedIn();
    }
  }

 private:
  SocialNetworkDelegate* m_delegate;
  int32_t m_refusals = 0;
  std::string m_token;
  double m_expiration = 0.0;
  uint64_t m_lastRequest = 0;
};

class NullSocialNetwork : public SocialNetwork {
 public:
  bool isServed() const override { return false; }
  std::unique_ptr<SocialNetworkSession> createSession(const std::string& /*appId*/,
                                                      SocialNetworkDelegate& delegate) override {
    return std::make_unique<NullSocialNetworkSession>(&delegate);
  }
};

// ---- Game Center ------------------------------------------------------------------------------

// An error of the platform's Game Center: its domain, code and localised description.
struct GameCenterError {
  // The Game Center's own error domain and its code of a sign-in the player cancelled.
  static constexpr const char* kDomain = "GameCenterErrorDomain";
  static constexpr int32_t kCancelled = 2;

  std::string domain;
  int32_t code = 0;
  std::string description;
};

// A player as the platform reports it; a missing identifier or alias is empty.
struct GameCenterPlayerInfo {
  std::string playerId;
  std::string alias;
};

// A player's photo: width × height RGBA pixels, 4 × width bytes per row.
struct GameCenterPhoto {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// The platform's Game Center. Completions run from dispatchPending, on the game's thread; an
// error pointer is null on success.
class GameCenterService {
 public:
  using AuthenticateDone = std::function<void(const GameCenterError* error)>;
  // Null ids: the platform gave no list.
  using FriendsDone =
      std::function<void(const std::vector<std::string>* ids, const GameCenterError* error)>;
  using PlayersDone = std::function<void(const std::vector<GameCenterPlayerInfo>* players,
                                         const GameCenterError* error)>;
  using PhotoDone = std::function<void(const GameCenterPhoto* photo, const GameCenterError* error)>;

  virtual ~GameCenterService() = default;
  // False where the platform has no Game Center (the inert NullGameCenterService).
  virtual bool isServed() const { return true; }
  // Signs the local player in (the platform may show its own sign-in).
  virtual void authenticateLocalPlayer(AuthenticateDone done) = 0;
  // The local player's state at this moment.
  virtual bool isLocalPlayerAuthenticated() = 0;
  virtual GameCenterPlayerInfo localPlayer() = 0;
  virtual void loadFriends(FriendsDone done) = 0;
  virtual void loadPlayers(const std::vector<std::string>& playerIds, PlayersDone done) = 0;
  // False when the platform cannot load that player's photo.
  virtual bool canLoadPhoto(const std::string& /*playerId*/) { return false; }
  virtual void loadPhoto(const std::string& playerId, bool small, PhotoDone done) = 0;
  virtual void dispatchPending() = 0;
};

// A Game Center without a local player: a sign-in fails with kNotServed at the next
// dispatchPending, nobody is ever signed in, and nothing else is answered (friends, players and
// photos are never loaded).
class NullGameCenterService : public GameCenterService {
 public:
  // The error a sign-in ends with where Game Center is not served (not the cancelled one, so
  // the engine warns about it).
  static constexpr int32_t kNotServed = 15;
  static constexpr const char* kNotServedDescription =
      "Game Center is not served on this platform";

  bool isServed() const override { return false; }
  // The sign-in fails with kNotServed at the next dispatchPending.
  void authenticateLocalPlayer(AuthenticateDone done) override {
    if (done) m_signIns.push_back(std::move(done));
  }
  bool isLocalPlayerAuthenticated() override { return false; }
  GameCenterPlayerInfo localPlayer() override { return {}; }
  void loadFriends(FriendsDone /*done*/) override {}
  void loadPlayers(const std::vector<std::string>& /*playerIds*/, PlayersDone /*done*/) override {}
  void loadPhoto(const std::string& /*playerId*/, bool /*small*/, PhotoDone /*done*/) override {}
  void dispatchPending() override {
    std::vector<AuthenticateDone> due;
    due.swap(m_signIns);
    const GameCenterError error{GameCenterError::kDomain, kNotServed, kNotServedDescription};
    for (AuthenticateDone& done : due) done(&error);
  }

 private:
  std::vector<AuthenticateDone> m_signIns;
};

}  // namespace ostrel

/*
 * Doubles for the social network and the player-centre services. They record every request and
 * queue each answer instead of calling back at once, and the test delivers the answers with
 * dispatchPending or SocialDoubles::dispatchAll. CannedSocialNetwork holds canned GET answers
 * keyed by graph path, plus the login outcome. The session it creates registers itself with the
 * network so that dispatchAll can find it. CannedGameCenter answers authentication, friends,
 * players and photos from its public fields, with optional errors.
 */
#include "tests/support/social_doubles.h"

#include <utility>

namespace ostrel::test {

CannedSocialNetwork::CannedSocialNetwork() {
  // These are the canned answers for the profile, the friends list and the empty app requests. One
  // friend in the list has no picture and no installed flag.
  answers["me"] =
      R"({"id":"1001","name":"Ann Example","first_name":"Ann","last_name":"Example",)"
      R"("picture":"http://127.0.0.1/pictures/1001.png","gender":"female","installed":true})";
  answers["me/friends"] =
      R"({"data":[{"id":"1002","name":"Bob Example","first_name":"Bob",)"
      R"("picture":"http://127.0.0.1/pictures/1002.png","gender":"male","installed":true},)"
      R"({"id":"1003","name":"Cid Example","first_name":"Cid","gender":"male"},)"
      R"({"id":"1004","name":"Dee Example","first_name":"Dee",)"
      R"("picture":"http://127.0.0.1/pictures/1004.png","gender":"female","installed":true}]})";
  answers["me/apprequests"] = R"({"data":[]})";
}

std::unique_ptr<SocialNetworkSession> CannedSocialNetwork::createSession(
    const std::string& appId, SocialNetworkDelegate& delegate) {
  m_appId = appId;
  return std::make_unique<CannedSocialSession>(*this, delegate);
}

CannedSocialSession::CannedSocialSession(CannedSocialNetwork& network,
                                         SocialNetworkDelegate& delegate)
    : m_network(network), m_delegate(delegate) {
  // The newest session takes over the network's slot.
  m_network.m_session = this;
}

CannedSocialSession::~CannedSocialSession() {
  // The slot is cleared only if it still holds this session, so destroying an older session leaves
  // a newer one registered.
  if (m_network.m_session == this) m_network.m_session = nullptr;
}

void CannedSocialSession::authorize(const std::vector<std::string>& permissions) {
  authorizations.push_back(permissions);
  // authorizeSucceeds is read at call time, but the token and expiration are read only at
  // dispatch. The callback captures this, so the session must outlive dispatch.
  if (!m_network.authorizeSucceeds) {
    queue([](SocialNetworkDelegate& delegate) { delegate.sessionNotLoggedIn(); });
    return;
  }
  queue([this](SocialNetworkDelegate& delegate) {
    m_token = m_network.loginToken;
    m_expiration = m_network.loginExpiration;
    m_valid = true;
    delegate.sessionLoggedIn();
  });
}

bool CannedSocialSession::handleOpenURL(const std::string& url) {
  openedURLs.push_back(url);
  // Every URL is recorded, and only URLs that start with "fb" are reported as handled.
  return url.rfind("fb", 0) == 0;
}

uint64_t CannedSocialSession::graphRequest(const std::string& path,
                                           const SocialParameters& parameters,
                                           const std::string& httpMethod) {
  // Each request gets a new id, including requests that will never be answered.
  const uint64_t id = ++m_lastRequest;
  calls.push_back(GraphCall{id, path, parameters, httpMethod});
  auto answer = m_network.answers.find(path);
  // Only a GET whose path has a canned answer is ever answered. Any other request keeps its id but
  // gets no callback.
  if (httpMethod == "GET" && answer != m_network.answers.end()) {
    std::string json = answer->second;
    // The json is captured by value, so changing answers afterwards leaves the queued reply as it
    // was.
    queue([id, json](SocialNetworkDelegate& delegate) { delegate.requestLoaded(id, json); });
  }
  return id;
}

void CannedSocialSession::openDialog(const std::string& name, const SocialParameters& parameters) {
  dialogs.emplace_back(name, parameters);
}

void CannedSocialSession::queue(std::function<void(SocialNetworkDelegate&)> callback) {
  m_pending.push_back(std::move(callback));
}

void CannedSocialSession::dispatchPending() {
  // Answers queued while delivering wait for the next call, as a new frame's would.
  std::deque<std::function<void(SocialNetworkDelegate&)>> now;
  // The queue is swapped out first, so callbacks queued during delivery wait for the next call.
  now.swap(m_pending);
  for (auto& callback : now) callback(m_delegate);
}

CannedGameCenter::CannedGameCenter() {
  // These defaults give a local player and two friends, which loadPlayers and loadFriends answer
  // from.
  local = {"G:100", "Ann"};
  friends = {{"G:200", "Bob"}, {"G:300", "Cid"}};
}

void CannedGameCenter::authenticateLocalPlayer(AuthenticateDone done) {
  ++authenticateCalls;
  // authenticateError is read at dispatch, so a test may set it after the call. The error pointer
  // refers to the stored error.
  m_pending.push_back([this, done = std::move(done)] {
    if (authenticateError) {
      m_authenticated = false;
      done(&*authenticateError);
      return;
    }
    m_authenticated = true;
    done(nullptr);
  });
}

void CannedGameCenter::loadFriends(FriendsDone done) {
  ++friendCalls;
  // A friends error is read at dispatch. On success only the friends' ids are given, in list
  // order.
  m_pending.push_back([this, done = std::move(done)] {
    if (friendsError) {
      done(nullptr, &*friendsError);
      return;
    }
    std::vector<std::string> ids;
    for (const GameCenterPlayerInfo& player : friends) ids.push_back(player.playerId);
    done(&ids, nullptr);
  });
}

void CannedGameCenter::loadPlayers(const std::vector<std::string>& playerIds, PlayersDone done) {
  playerCalls.push_back(playerIds);
  // Players are looked up among the friends only, in the order asked. Unknown ids, including the
  // local player's, are dropped, and no error is ever given.
  m_pending.push_back([this, playerIds, done = std::move(done)] {
    std::vector<GameCenterPlayerInfo> players;
    for (const std::string& id : playerIds) {
      for (const GameCenterPlayerInfo& player : friends) {
        if (player.playerId == id) players.push_back(player);
      }
    }
    done(&players, nullptr);
  });
}

void CannedGameCenter::loadPhoto(const std::string& playerId, bool small, PhotoDone done) {
  photoCalls.emplace_back(playerId, small);
  m_pending.push_back([this, playerId, done = std::move(done)] {
    auto photo = photos.find(playerId);
    if (photo == photos.end()) {
      // A player without an entry in photos gets a fixed error, which lives only during the
      // callback.
      GameCenterError error{"PhotoDomain", 1, "no photo"};
      done(nullptr, &error);
      return;
    }
    done(&photo->second, nullptr);
  });
}

void CannedGameCenter::dispatchPending() {
  std::deque<std::function<void()>> now;
  now.swap(m_pending);
  for (auto& completion : now) completion();
}

void SocialDoubles::dispatchAll() {
  // The session is skipped when none is registered.
  if (CannedSocialSession* session = socialNetwork.session()) session->dispatchPending();
  gameCenter.dispatchPending();
}

}  // namespace ostrel::test

// The session's social accounts and friends (session_social.h).
//
// Binding answers (kind, the id's owner, force):
// - the id is bound to this account already: bound;
// - the id belongs to another account, not forced: already bound, naming that account (its
//   id and avatar, for the question the client asks); forced: the id moves to this account
//   only with the proof it was bound with, the same access token (the server cannot ask the
//   social network about a token, so the one the binding was made with is the only proof it
//   can check); otherwise, and always for a Game Center player, whose request carries no
//   proof, the bind is refused (a server error; nothing changes);
// - a Game Center player not bound to anyone while this account has another one, not forced:
//   already bound without an account id (the client asks whether to bind the new player);
// - otherwise the id is bound to this account (replacing its own id of that kind): bound.
// A binding is committed with the round, before its answer is sent. The already-bound answer
// never carries the other account's pass token: a claimed social id alone (which this server
// cannot verify) does not hand over an account.
#include "server/session_social.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "server/session_helpers.h"

namespace varko::server {

using namespace ostrel;

namespace {

// Social ids are short texts; anything longer is refused.
constexpr size_t kMaxSocialIdBytes = 128;
// The most ids one friend query looks up (a larger list is cut, with a warning).
constexpr int32_t kMaxFriendIds = 1000;

// The proof a binding keeps of an access token: its SHA-256 as hex (empty for no token).
std::string proofOf(const std::string& token) {
  if (token.empty()) return "";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xf];
  }
  return hex;
}

}  // namespace

SessionSocial::SessionSocial(Session& session) : SessionPart(session) {}

SessionSocial::~SessionSocial() = default;

void SessionSocial::onBindSocial(SocialKind kind, const String* socialId, const String* accessToken,
                                 bool force) {
  const std::string id = textOf(socialId);
  const std::string proof = kind == SocialKind::kFacebook ? proofOf(textOf(accessToken)) : "";
  auto refuseBind = [&](const char* why) {
    refuse("bind refused", "a bind request %s", why);
    sendServerError("TID_SOCIAL_BIND_FAILED");
  };
  if (id.empty() || id.size() > kMaxSocialIdBytes ||
      (kind == SocialKind::kFacebook && proof.empty())) {
    return refuseBind("without an id or token");
  }
  GameStorage& stored = storage();
  const std::optional<int64_t> owner = stored.boundAccount(kind, id);
  const bool mine = owner && *owner == accountId();
  const bool otherAccount = owner && !mine;
  const bool replacesOwnPlayer =
      !owner && kind == SocialKind::kGamecenter && !stored.boundSocialId(accountId(), kind).empty();
  if (!mine && !force && (otherAccount || replacesOwnPlayer)) {
    // The avatar shown with the question: the other account's, or the player's own.
    std::optional<PlayerRecord> shown = stored.loadPlayer(otherAccount ? *owner : accountId());
    LogicClientAvatar* avatar = shown ? decodeAvatar(shown->avatar) : nullptr;
    auto fill = [&](auto* message) {
      message->setFirstText(newString(id));
      message->setSecondText(newString(nameOf(avatar)));
      if (otherAccount) message->setBoundAccountId(new LogicLong(0, static_cast<int32_t>(*owner)));
      message->setBoundAvatar(avatar);
      send(message);
    };
    if (kind == SocialKind::kFacebook) {
      fill(new FacebookAccountAlreadyBoundMessage());
    } else {
      fill(new GamecenterAccountAlreadyBoundMessage());
    }
    return;
  }
  if (otherAccount) {
    // Forced: the id moves only for the proof it was bound with.
    const std::string bound = stored.bindingProof(kind, id);
    if (proof.empty() || bound.size() != proof.size() ||
        CRYPTO_memcmp(bound.data(), proof.data(), proof.size()) != 0) {
      return refuseBind("forcing another account's id without its proof");
    }
  }
  if (!mine) batch().bindings.push_back(SocialBinding{kind, id, accountId(), proof});
  if (kind == SocialKind::kFacebook) {
    send(new FacebookAccountBoundMessage());
  } else {
    send(new GamecenterAccountBoundMessage());
  }
}

void SessionSocial::onUnbindFacebook() {
  batch().unbindings.emplace_back(accountId(), SocialKind::kFacebook);
  send(new FacebookAccountUnboundMessage());
}

void SessionSocial::onFriendQuery(SocialKind kind, const LogicArrayList<String*>* ids) {
  const int32_t count = ids ? ids->size() : 0;
  if (count > kMaxFriendIds) {
    refuse("friend query cut", "a friend query of %d ids; the first %d looked up", count,
           kMaxFriendIds);
  }
  std::vector<std::string> socialIds;
  for (int32_t i = 0; i < count && i < kMaxFriendIds; ++i) {
    std::string id = textOf(ids->get(i));
    if (!id.empty() && id.size() <= kMaxSocialIdBytes) socialIds.push_back(std::move(id));
  }
  // Every id in one look-up, with the avatars alone (no homes).
  auto* friends = new LogicArrayList<FriendEntry*>();
  std::set<int64_t> listed;
  for (const GameStorage::BoundAvatar& bound : storage().boundAvatars(kind, socialIds)) {
    if (bound.accountId == accountId() || !listed.insert(bound.accountId).second) continue;
    std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
        decodeAvatar(bound.avatar));
    if (!avatar) continue;
    auto* entry = new FriendEntry();
    entry->setAvatarId(new LogicLong(0, static_cast<int32_t>(bound.accountId)));
    entry->setHomeId(new LogicLong(0, static_cast<int32_t>(bound.accountId)));
    entry->setName(newString(nameOf(avatar.get())));
    if (kind == SocialKind::kFacebook) {
      entry->setFacebookId(newString(bound.socialId));
    } else {
      entry->setGamecenterId(newString(bound.socialId));
    }
    entry->setExpLevel(avatar->getExpLevel());
    entry->setScore(avatar->getScore());
    if (const LogicLong* alliance = avatar->getAllianceId()) {
      entry->setAlliance(new LogicLong(alliance->getHigherInt(), alliance->getLowerInt()),
                         avatar->getAllianceBadge(),
                         newString(textOf(avatar->getAllianceName())), avatar->getAllianceRole());
    }
    friends->add(entry);
  }
  auto* message = new FriendListMessage();
  message->setListType(static_cast<int32_t>(kind));
  message->setFriends(friends);
  send(message);
}

void SessionSocial::onAddableFriendsQuery() {
  // The server suggests no friends: an empty list, which the client does not act on.
  auto* message = new AddableFriendsMessage();
  message->setFriends(new LogicArrayList<AddableFriendEntry*>());
  send(message);
}

}  // namespace varko::server

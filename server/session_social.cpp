// The session's social side: binding the game account to a social-network user and to a
// Game Center player, and the friends who play.
//
// Binding answers (kind, the id's owner, force):
// - the id is bound to this account already: bound;
// - the id belongs to another account, not forced: already bound, naming that account (its
//   id and avatar, for the question the client asks); forced: the id moves to this account;
// - a Game Center player not bound to anyone while this account has another one, not forced:
//   already bound without an account id (the client asks whether to bind the new player);
// - otherwise the id is bound to this account (replacing its own id of that kind): bound.
// A binding is committed with the round, before its answer is sent. The already-bound answer
// never carries the other account's pass token: a claimed social id alone (which this server
// cannot verify) does not hand over an account.
#include <cstdio>
#include <set>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "server/session.h"
#include "server/session_helpers.h"

namespace varko::server {

using namespace ostrel;

namespace {

// Social ids are short texts; anything longer is refused.
constexpr size_t kMaxSocialIdBytes = 128;
// The most ids one friend query looks up (a larger list is cut, with a warning).
constexpr int32_t kMaxFriendIds = 1000;

}  // namespace

void Session::onBindSocial(SocialKind kind, const String* socialId, const String* accessToken,
                           bool force) {
  const std::string id = textOf(socialId);
  if (id.empty() || id.size() > kMaxSocialIdBytes ||
      (kind == SocialKind::kFacebook && textOf(accessToken).empty())) {
    refuse("bind refused", "a bind request without an id or token");
    auto* error = new ServerErrorMessage();
    error->setText(new String("bind refused"));
    send(error);
    return;
  }
  GameStorage& storage = m_host.storage();
  const std::optional<int64_t> owner = storage.boundAccount(kind, id);
  const bool mine = owner && *owner == m_accountId;
  const bool otherAccount = owner && !mine;
  const bool replacesOwnPlayer = !owner && kind == SocialKind::kGamecenter &&
                                 !storage.boundSocialId(m_accountId, kind).empty();
  if (!mine && !force && (otherAccount || replacesOwnPlayer)) {
    // The avatar shown with the question: the other account's, or the player's own.
    std::optional<PlayerRecord> shown =
        storage.loadPlayer(otherAccount ? *owner : m_accountId);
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
  if (!mine) m_host.batch().bindings.push_back(SocialBinding{kind, id, m_accountId});
  if (kind == SocialKind::kFacebook) {
    send(new FacebookAccountBoundMessage());
  } else {
    send(new GamecenterAccountBoundMessage());
  }
}

void Session::onUnbindFacebook() {
  m_host.batch().unbindings.emplace_back(m_accountId, SocialKind::kFacebook);
  send(new FacebookAccountUnboundMessage());
}

void Session::onFriendQuery(SocialKind kind, const LogicArrayList<String*>* ids) {
  GameStorage& storage = m_host.storage();
  auto* friends = new LogicArrayList<FriendEntry*>();
  std::set<int64_t> listed;
  const int32_t count = ids ? ids->size() : 0;
  if (count > kMaxFriendIds) {
    refuse("friend query cut", "a friend query of %d ids; the first %d looked up", count,
           kMaxFriendIds);
  }
  for (int32_t i = 0; i < count && i < kMaxFriendIds; ++i) {
    const std::string id = textOf(ids->get(i));
    if (id.empty() || id.size() > kMaxSocialIdBytes) continue;
    const std::optional<int64_t> account = storage.boundAccount(kind, id);
    if (!account || *account == m_accountId || !listed.insert(*account).second) continue;
    std::optional<PlayerRecord> player = storage.loadPlayer(*account);
    std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
        player ? decodeAvatar(player->avatar) : nullptr);
    if (!avatar) continue;
    auto* entry = new FriendEntry();
    entry->setAvatarId(new LogicLong(0, static_cast<int32_t>(*account)));
    entry->setHomeId(new LogicLong(0, static_cast<int32_t>(*account)));
    entry->setName(newString(nameOf(avatar.get())));
    if (kind == SocialKind::kFacebook) {
      entry->setFacebookId(newString(id));
    } else {
      entry->setGamecenterId(newString(id));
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

void Session::onAddableFriendsQuery() {
  // The server suggests no friends: an empty list, which the client does not act on.
  auto* message = new AddableFriendsMessage();
  message->setFriends(new LogicArrayList<AddableFriendEntry*>());
  send(message);
}

}  // namespace varko::server

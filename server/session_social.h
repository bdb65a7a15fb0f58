// Social accounts and friends (session_social.cpp): binding the game account to a
// social-network user and to a Game Center player, and the friends who play. The part keeps no
// state of its own: the bindings are the database's.
#pragma once

#include "server/session_part.h"

namespace ostrel {
class String;
template <typename T>
class LogicArrayList;
}  // namespace ostrel

namespace varko::server {

class SessionSocial : public SessionPart {
 public:
  explicit SessionSocial(Session& session);
  ~SessionSocial();

  void onBindSocial(SocialKind kind, const ostrel::String* socialId,
                    const ostrel::String* accessToken, bool force);
  void onUnbindFacebook();
  void onFriendQuery(SocialKind kind, const ostrel::LogicArrayList<ostrel::String*>* ids);
  void onAddableFriendsQuery();
};

}  // namespace varko::server

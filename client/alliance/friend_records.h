// What the social-network and Game Center managers share: the friend record made from the game
// server's friend entry, and the one way they send a request to the server.
#pragma once

namespace ostrel {

class FacebookFriend;
class FriendEntry;
class PelagonMessage;

// A new record of the entry: the social-network id (empty when none), copies of the account and
// home ids, the level, score and first integer, and the alliance when the entry has one. The
// names, the picture and the Game Center fields are the caller's.
FacebookFriend* newFriendRecord(const FriendEntry& entry);

// Takes the message: through the message manager of the server connection, or released when
// there is none.
void sendThroughMessageManager(PelagonMessage* message);

}  // namespace ostrel

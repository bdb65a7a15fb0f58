// What the social-network and Game Center managers share: the friend record made from the game
// server's friend entry, and the one way they send a request to the server.
#pragma once

#include <vector>

namespace ostrel {

class FacebookFriend;
class FriendEntry;
class PelagonMessage;

// A new record of the entry: the social-network id (empty when none), copies of the account and
// home ids, the level, score and first integer, and the alliance when the entry has one. The
// names, the picture and the Game Center fields are the caller's.
FacebookFriend* newFriendRecord(const FriendEntry& entry);

// A friend shown from a Game Center record takes the social-network identity of the same
// friend: `other`'s social-network id, names and picture. A record from the social network is
// left as it is.
void mergeFriend(FacebookFriend& shown, const FacebookFriend& other);

// The friend list's merge of a newly arrived list into the records already shown (each row's
// own record, in row order): every shown record and every incoming one of the same account id
// (a missing id matches nothing) are merged with mergeFriend, and that incoming record is used
// up. Answers the incoming records that matched no shown one, in order and without nulls: the
// new rows. So a friend on both services is shown once.
std::vector<const FacebookFriend*> mergeFriendsByAccount(
    const std::vector<FacebookFriend*>& shown, std::vector<const FacebookFriend*> incoming);

// Takes the message: through the message manager of the server connection, or released when
// there is none.
void sendThroughMessageManager(PelagonMessage* message);

}  // namespace ostrel

/*
 * Builds the friend records that both social managers keep from the game server's entries, merges
 * a Game Center record with the social-network record of the same account, and sends requests to
 * the server. newFriendRecord copies the entry's ids, so the record owns them apart from the
 * entry, which the caller may free right after.
 */
#include "client/social/friend_records.h"

#include <memory>

#include "client/net/message_manager.h"
#include "client/social/facebook_friend.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

String textOf(const String* text) { return text != nullptr ? *text : String(); }

// A clone, so the record's id outlives the entry; a missing id stays null.
std::unique_ptr<LogicLong> copyOf(const LogicLong* id) {
  return std::unique_ptr<LogicLong>(id != nullptr ? id->clone() : nullptr);
}

}  // namespace

FacebookFriend* newFriendRecord(const FriendEntry& entry) {
  auto* record = new FacebookFriend(textOf(entry.getFacebookId()));
  record->accountId = copyOf(entry.getAvatarId());
  record->homeId = copyOf(entry.getHomeId());
  record->expLevel = entry.getExpLevel();
  record->score = entry.getScore();
  // The alliance fields are filled only when there is an alliance id; otherwise they keep the
  // record's defaults.
  if (entry.getAllianceId() != nullptr) {
    record->allianceId = copyOf(entry.getAllianceId());
    record->allianceName = textOf(entry.getAllianceName());
    record->allianceBadge = entry.getAllianceBadge();
    record->allianceRole = entry.getAllianceRole();
  }
  record->extraValue = entry.getUnnamedValue();
  return record;
}

void mergeFriend(FacebookFriend& shown, const FacebookFriend& other) {
  if (!shown.isGameCenterFriend) return;
  shown.facebookId = other.facebookId;
  shown.name = other.name;
  shown.fullName = other.fullName;
  shown.pictureUrl = other.pictureUrl;
}

std::vector<const FacebookFriend*> mergeFriendsByAccount(
    const std::vector<FacebookFriend*>& shown, std::vector<const FacebookFriend*> incoming) {
  for (FacebookFriend* row : shown) {
    if (row == nullptr || row->accountId == nullptr) continue;
    // The reference lets a matched incoming record be nulled in place, so no later row can match
    // it; one row may still take several incoming records of its account.
    for (const FacebookFriend*& record : incoming) {
      if (record == nullptr || record->accountId == nullptr) continue;
      if (!(*record->accountId == *row->accountId)) continue;
      mergeFriend(*row, *record);
      record = nullptr;
    }
  }
  std::vector<const FacebookFriend*> rest;
  for (const FacebookFriend* record : incoming) {
    if (record != nullptr) rest.push_back(record);
  }
  return rest;
}

void sendThroughMessageManager(PelagonMessage* message) {
  if (MessageManager* manager = MessageManager::getInstance()) {
    manager->sendMessage(message);
    return;
  }
  // Without a message manager the message is released here, so the caller never keeps it.
  message->destruct();
  delete message;
}

}  // namespace ostrel

// The social messages: binding the game account to a social-network account and to a Game
// Center account, the friends who play, and the global chat; with the two friend records.
//
// Two list forms occur: record lists (a count, -1 for none, then the records) and text lists
// (a count, then the texts; -1, or a count above 10,000, reads as no list without reading the
// texts). A count below -1, or one the remaining bytes cannot hold, fails the decode.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_base.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class LogicData;

// A friend who plays. Wire order: avatar id, home id, name, social-network id, Game Center id,
// an unnamed int, experience level, score, then a flag that is true when the alliance id is
// present, and only then the alliance id, badge, alliance name and role.
class FriendEntry : public LogicBaseRecord<FriendEntry> {
 public:
  static constexpr int32_t kMinWireBytes = 41;
  static constexpr const char* kWireName = "FriendEntry";

  template <class F>
  void fields(F& f) {
    f(m_avatarId);
    f(m_homeId);
    f(m_name, kNameText);
    f(m_facebookId, kTokenText);
    f(m_gamecenterId, kTokenText);
    f(m_unnamedValue);
    f(m_expLevel);
    f(m_score);
    f(kOptional, m_allianceId, [&](auto& g) {
      g(m_allianceId);
      g(m_allianceBadge, LogicDataType::kAllianceBadge);
      g(m_allianceName);
      g(m_allianceRole);
    });
  }

  const LogicLong* getAvatarId() const { return m_avatarId.get(); }
  const LogicLong* getHomeId() const { return m_homeId.get(); }
  const String* getName() const { return m_name.get(); }
  const String* getFacebookId() const { return m_facebookId.get(); }
  const String* getGamecenterId() const { return m_gamecenterId.get(); }
  int32_t getUnnamedValue() const { return m_unnamedValue; }
  int32_t getExpLevel() const { return m_expLevel; }
  int32_t getScore() const { return m_score; }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const LogicData* getAllianceBadge() const { return m_allianceBadge; }
  const String* getAllianceName() const { return m_allianceName.get(); }
  // 2 leader, 3 admin, any other value member.
  int32_t getAllianceRole() const { return m_allianceRole; }

  void setAvatarId(LogicLong* id) { adopt(m_avatarId, id); }
  void setHomeId(LogicLong* id) { adopt(m_homeId, id); }
  void setName(String* name) { adopt(m_name, name); }
  void setFacebookId(String* id) { adopt(m_facebookId, id); }
  void setGamecenterId(String* id) { adopt(m_gamecenterId, id); }
  void setExpLevel(int32_t level) { m_expLevel = level; }
  void setScore(int32_t score) { m_score = score; }
  void setAlliance(LogicLong* id, const LogicData* badge, String* name, int32_t role) {
    adopt(m_allianceId, id);
    m_allianceBadge = badge;
    adopt(m_allianceName, name);
    m_allianceRole = role;
  }

 private:
  std::unique_ptr<LogicLong> m_avatarId;
  std::unique_ptr<LogicLong> m_homeId;
  OwnedString m_name;
  OwnedString m_facebookId;
  OwnedString m_gamecenterId;
  int32_t m_unnamedValue = 0;
  int32_t m_expLevel = 0;
  int32_t m_score = 0;
  std::unique_ptr<LogicLong> m_allianceId;
  const LogicData* m_allianceBadge = nullptr;
  OwnedString m_allianceName;
  int32_t m_allianceRole = 0;
};

// A record of the addable-friends answer, which nothing reads. Wire order: first int, second
// int, third text, last int, first text, second text.
class AddableFriendEntry : public LogicBaseRecord<AddableFriendEntry> {
 public:
  static constexpr int32_t kMinWireBytes = 24;

  int32_t getNumber(int32_t index) const { return m_values[index]; }
  const String* getText(int32_t index) const { return m_texts[index].get(); }
  // index 0..2.
  void setNumber(int32_t index, int32_t value) { m_values[index] = value; }
  void setText(int32_t index, String* text) { adopt(m_texts[index], text); }

  template <class F>
  void fields(F& f) {
    f(m_values[0]);
    f(m_values[1]);
    f(m_texts[2], kTokenText);
    f(m_values[2]);
    f(m_texts[0], kTokenText);
    f(m_texts[1], kTokenText);
  }

 private:
  int32_t m_values[3] = {0, 0, 0};  // first, second, last
  OwnedString m_texts[3];
};

// --- Client to server ------------------------------------------------------------------------

// A body of text lists (FriendIds: one).
template <int32_t Type, int32_t Group, int32_t Lists>
class TextListMessage : public WireMessage<TextListMessage<Type, Group, Lists>, Type, Group> {
 public:
  template <class F>
  void fields(F& f) {
    for (OwnedTextList& texts : m_lists) f(texts);
  }

 protected:
  const LogicArrayList<String*>* list(int32_t index) const { return m_lists[index].get(); }
  void setList(int32_t index, LogicArrayList<String*>* texts) { adopt(m_lists[index], texts); }

 private:
  OwnedTextList m_lists[Lists];
};

// 10503: two text lists; the client never sends it.
class AskForAddableFriendsMessage : public TextListMessage<10503, 1, 2> {
 public:
  const LogicArrayList<String*>* getFirstList() const { return list(0); }
  const LogicArrayList<String*>* getSecondList() const { return list(1); }
  void setFirstList(LogicArrayList<String*>* texts) { setList(0, texts); }
  void setSecondList(LogicArrayList<String*>* texts) { setList(1, texts); }
};

// 10512: the Game Center player ids of the player's friends.
class AskForPlayingGamecenterFriendsMessage : public TextListMessage<10512, 1, 1> {
 public:
  const LogicArrayList<String*>* getFriendIds() const { return list(0); }
  void setFriendIds(LogicArrayList<String*>* ids) { setList(0, ids); }
};

// 10513: the social-network user ids of the player's friends.
class AskForPlayingFacebookFriendsMessage : public TextListMessage<10513, 1, 1> {
 public:
  const LogicArrayList<String*>* getFriendIds() const { return list(0); }
  void setFriendIds(LogicArrayList<String*>* ids) { setList(0, ids); }
};

// 14201: force (first), the social-network user id, the access token.
class BindFacebookAccountMessage : public WireMessage<BindFacebookAccountMessage, 14201, 1> {
 public:
  bool isForce() const { return m_force; }
  const String* getFacebookId() const { return m_facebookId.get(); }
  const String* getAccessToken() const { return m_accessToken.get(); }
  void setForce(bool force) { m_force = force; }
  void setFacebookId(String* id) { adopt(m_facebookId, id); }
  void setAccessToken(String* token) { adopt(m_accessToken, token); }

  template <class F>
  void fields(F& f) {
    f(m_force);
    f(m_facebookId, kTokenText);
    f(m_accessToken, kTokenText);
  }

 private:
  OwnedString m_facebookId;
  OwnedString m_accessToken;
  bool m_force = false;
};

// 14211: no body.
class UnbindFacebookAccountMessage : public TypedMessage<14211, 1> {};

// 14212: force (first), the Game Center player id.
class BindGamecenterAccountMessage : public WireMessage<BindGamecenterAccountMessage, 14212, 1> {
 public:
  bool isForce() const { return m_force; }
  const String* getGamecenterId() const { return m_gamecenterId.get(); }
  void setForce(bool force) { m_force = force; }
  void setGamecenterId(String* id) { adopt(m_gamecenterId, id); }

  template <class F>
  void fields(F& f) {
    f(m_force);
    f(m_gamecenterId, kTokenText);
  }

 private:
  OwnedString m_gamecenterId;
  bool m_force = false;
};

// 14715: the chat line.
class SendGlobalChatLineMessage : public TextBodyMessage<14715, 6, kLineText.maxChars> {
 public:
  const String* getMessage() const { return bodyText(); }
  void setMessage(String* text) { setText(text); }
};

// --- Server to client ------------------------------------------------------------------------

// 20105: the list type (first: 1 social-network friends, 2 Game Center friends), then the
// friends.
class FriendListMessage : public WireMessage<FriendListMessage, 20105, 3> {
 public:
  int32_t getListType() const { return m_listType; }
  void setListType(int32_t type) { m_listType = type; }
  const LogicArrayList<FriendEntry*>* getFriends() const { return m_friends.get(); }
  // Hands the list with its records (or null) to the caller.
  LogicArrayList<FriendEntry*>* removeFriends() { return m_friends.release(); }
  void setFriends(LogicArrayList<FriendEntry*>* friends) { adopt(m_friends, friends); }

  // The records are sized from the count before any is read: a count below -1 is malformed.
  template <class F>
  void fields(F& f) {
    f(m_listType);
    f(m_friends, ListBound{FriendEntry::kMinWireBytes, NegativeCount::kMalformed});
  }

 private:
  OwnedRecordList<FriendEntry> m_friends;
  int32_t m_listType = 0;
};

// 20107: addable friends; nothing acts on it.
class AddableFriendsMessage : public WireMessage<AddableFriendsMessage, 20107, 3> {
 public:
  const LogicArrayList<AddableFriendEntry*>* getFriends() const { return m_friends.get(); }
  void setFriends(LogicArrayList<AddableFriendEntry*>* friends) { adopt(m_friends, friends); }

  template <class F>
  void fields(F& f) {
    f(m_friends, ListBound{AddableFriendEntry::kMinWireBytes, NegativeCount::kMalformed});
  }

 private:
  OwnedRecordList<AddableFriendEntry> m_friends;
};

// 24201: one int (-1 after construction and destruct) that nothing reads.
class FacebookAccountBoundMessage : public IntBodyMessage<24201, 10, -1> {
 public:
  int32_t getValue() const { return bodyValue(); }
  void setValue(int32_t value) { IntBodyMessage::setValue(value); }
};

// The answer to a bind request whose social account already belongs to another game account.
// Wire: the first text, a boolean that is true when the bound account id follows, that id,
// the second text, then the bound account's avatar (always present; an empty one is written
// when none is held).
template <int32_t Type, int32_t Group>
class AccountAlreadyBoundMessage
    : public WireMessage<AccountAlreadyBoundMessage<Type, Group>, Type, Group> {
 public:
  const String* getFirstText() const { return m_firstText.get(); }
  const String* getSecondText() const { return m_secondText.get(); }
  const LogicLong* getBoundAccountId() const { return m_boundAccountId.get(); }
  const LogicClientAvatar* getBoundAvatar() const { return m_boundAvatar.get(); }
  // Each remove hands the object (or null) to the caller and clears the field.
  String* removeFirstText() { return m_firstText.release(); }
  String* removeSecondText() { return m_secondText.release(); }
  LogicLong* removeBoundAccountId() { return m_boundAccountId.release(); }
  LogicClientAvatar* removeBoundAvatar() { return m_boundAvatar.release(); }
  void setFirstText(String* text) { adopt(m_firstText, text); }
  void setSecondText(String* text) { adopt(m_secondText, text); }
  void setBoundAccountId(LogicLong* id) { adopt(m_boundAccountId, id); }
  void setBoundAvatar(LogicClientAvatar* avatar) { adopt(m_boundAvatar, avatar); }

  template <class F>
  void fields(F& f) {
    f(m_firstText, kTokenText);
    f(m_boundAccountId, kOptional);
    f(m_secondText, kNameText);
    f(m_boundAvatar);
  }

 private:
  OwnedString m_firstText;
  OwnedString m_secondText;
  std::unique_ptr<LogicLong> m_boundAccountId;
  OwnedRecord<LogicClientAvatar> m_boundAvatar;
};

// 24202: the social-network account is bound to another game account; the message manager
// asks the player whether to bind anyway.
class FacebookAccountAlreadyBoundMessage : public AccountAlreadyBoundMessage<24202, 1> {};

// 24212: the Game Center account is bound to another game account (or, without a bound
// account id, to none yet); its question popup takes the avatar and the id out.
class GamecenterAccountAlreadyBoundMessage : public AccountAlreadyBoundMessage<24212, 1> {};

// 24211: one int (-1 after construction and destruct) that nothing reads.
class GamecenterAccountBoundMessage : public IntBodyMessage<24211, 10, -1> {
 public:
  int32_t getValue() const { return bodyValue(); }
  void setValue(int32_t value) { IntBodyMessage::setValue(value); }
};

// 24214: no body.
class FacebookAccountUnboundMessage : public TypedMessage<24214, 10> {};

// 24715: a line of the global chat. Wire: message, name, experience level, avatar id, home id,
// a flag that is true when the alliance id is present, and only then the alliance id, name
// and badge.
class GlobalChatLineMessage : public WireMessage<GlobalChatLineMessage, 24715, 6> {
 public:
  template <class F>
  void fields(F& f) {
    f(m_message, kLineText);
    f(m_name, kNameText);
    f(m_expLevel);
    f(m_avatarId);
    f(m_homeId);
    allianceBlock(f, m_allianceId, m_allianceName, m_allianceBadge);
  }

  const String* getMessage() const { return m_message.get(); }
  const String* getName() const { return m_name.get(); }
  int32_t getExpLevel() const { return m_expLevel; }
  const LogicLong* getAvatarId() const { return m_avatarId.get(); }
  const LogicLong* getHomeId() const { return m_homeId.get(); }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getAllianceName() const { return m_allianceName.get(); }
  const LogicData* getAllianceBadge() const { return m_allianceBadge; }
  // Each remove hands the object (or null) to the caller and clears the field.
  String* removeMessage() { return m_message.release(); }
  String* removeName() { return m_name.release(); }
  LogicLong* removeAvatarId() { return m_avatarId.release(); }
  LogicLong* removeHomeId() { return m_homeId.release(); }
  LogicLong* removeAllianceId() { return m_allianceId.release(); }
  String* removeAllianceName() { return m_allianceName.release(); }
  void setMessage(String* text) { adopt(m_message, text); }
  void setName(String* name) { adopt(m_name, name); }
  void setExpLevel(int32_t level) { m_expLevel = level; }
  void setAvatarId(LogicLong* id) { adopt(m_avatarId, id); }
  void setHomeId(LogicLong* id) { adopt(m_homeId, id); }
  void setAllianceId(LogicLong* id) { adopt(m_allianceId, id); }
  void setAllianceName(String* name) { adopt(m_allianceName, name); }
  void setAllianceBadge(const LogicData* badge) { m_allianceBadge = badge; }

 private:
  OwnedString m_message;
  OwnedString m_name;
  int32_t m_expLevel = 0;
  std::unique_ptr<LogicLong> m_avatarId;
  std::unique_ptr<LogicLong> m_homeId;
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_allianceName;
  const LogicData* m_allianceBadge = nullptr;
};

}  // namespace ostrel

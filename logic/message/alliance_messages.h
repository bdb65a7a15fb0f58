// The alliance records (one alliance in a list, one member, one alliance with its members)
// and the alliance messages: requests to create, find, join, leave and manage alliances, and
// the server's answers. The stream messages are in alliance_stream.h.
//
// Enumerations on the wire: alliance type 1 open, 2 invite only, 3 closed; member role
// 1 member, 2 leader, 3 admin. Badges are rows of the alliance badge table, written as their
// global id (0 for none); an id of another table or of no row reads as no badge.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class LogicData;

struct AllianceType {
  static constexpr int32_t kOpen = 1;
  static constexpr int32_t kInviteOnly = 2;
  static constexpr int32_t kClosed = 3;
};

struct AllianceRole {
  static constexpr int32_t kMember = 1;
  static constexpr int32_t kLeader = 2;
  static constexpr int32_t kAdmin = 3;
  // The text id that names a role on the screens; null for a value that is no role (a join
  // request's sender, in no alliance, comes with 0).
  static constexpr const char* textId(int32_t role) {
    return role == kMember   ? "TID_ALLIANCE_ROLE_MEMBER"
           : role == kLeader ? "TID_ALLIANCE_ROLE_LEADER"
           : role == kAdmin  ? "TID_ALLIANCE_ROLE_ADMIN"
                             : nullptr;
  }
};

// The most members an alliance holds.
inline constexpr int32_t kMaxAllianceMembers = 50;

// One alliance as a list shows it. Wire order: alliance id, name, badge, alliance type,
// member count, score.
class AllianceHeaderEntry : public WireRecord<AllianceHeaderEntry> {
 public:
  // The fewest bytes an encoded header takes (id, empty-name length, badge, three ints).
  static constexpr int32_t kMinWireBytes = 28;
  static constexpr const char* kWireName = "AllianceHeaderEntry";

  AllianceHeaderEntry() = default;
  AllianceHeaderEntry(const AllianceHeaderEntry&) = delete;
  AllianceHeaderEntry& operator=(const AllianceHeaderEntry&) = delete;

  // A missing id is written as 0, 0 with a warning.
  template <class F>
  void fields(F& f) {
    f(m_allianceId);
    f(m_name, kNameText);
    f(m_badge, LogicDataType::kAllianceBadge);
    f(m_allianceType);
    f(m_memberCount);
    f(m_score);
  }

  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getName() const { return m_name.get(); }
  const LogicData* getBadge() const { return m_badge; }
  int32_t getAllianceType() const { return m_allianceType; }
  int32_t getMemberCount() const { return m_memberCount; }
  int32_t getScore() const { return m_score; }
  // The pointer setters adopt the object and release a value held before.
  void setAllianceId(LogicLong* id) { adopt(m_allianceId, id); }
  void setName(String* name) { adopt(m_name, name); }
  void setBadge(const LogicData* badge) { m_badge = badge; }
  void setAllianceType(int32_t type) { m_allianceType = type; }
  void setMemberCount(int32_t count) { m_memberCount = count; }
  void setScore(int32_t score) { m_score = score; }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_name;
  const LogicData* m_badge = nullptr;
  int32_t m_allianceType = 0;
  int32_t m_memberCount = 0;
  int32_t m_score = 0;
};

// One member of an alliance. Wire order: avatar id, extra text, name, role, experience level,
// score, home id (the home id last, after the three ints).
class AllianceMemberEntry : public WireRecord<AllianceMemberEntry> {
 public:
  static constexpr int32_t kMinWireBytes = 36;
  static constexpr const char* kWireName = "AllianceMemberEntry";

  AllianceMemberEntry() = default;
  AllianceMemberEntry(const AllianceMemberEntry&) = delete;
  AllianceMemberEntry& operator=(const AllianceMemberEntry&) = delete;

  template <class F>
  void fields(F& f) {
    f(m_avatarId);
    f(m_extraText, kLineText);
    f(m_name, kNameText);
    f(m_role);
    f(m_expLevel);
    f(m_score);
    f(m_homeId);
  }

  // Whether a player of actorRole may promote, demote or kick this member: a leader manages
  // everyone but a leader, an admin manages members only, anyone else nobody.
  bool canBeManagedBy(int32_t actorRole) const;

  const LogicLong* getAvatarId() const { return m_avatarId.get(); }
  const LogicLong* getHomeId() const { return m_homeId.get(); }
  // A second text that travels with the member; nothing shows it.
  const String* getExtraText() const { return m_extraText.get(); }
  const String* getName() const { return m_name.get(); }
  int32_t getRole() const { return m_role; }
  int32_t getExpLevel() const { return m_expLevel; }
  int32_t getScore() const { return m_score; }
  void setAvatarId(LogicLong* id) { adopt(m_avatarId, id); }
  void setHomeId(LogicLong* id) { adopt(m_homeId, id); }
  void setExtraText(String* text) { adopt(m_extraText, text); }
  void setName(String* name) { adopt(m_name, name); }
  void setRole(int32_t role) { m_role = role; }
  void setExpLevel(int32_t level) { m_expLevel = level; }
  void setScore(int32_t score) { m_score = score; }

 private:
  std::unique_ptr<LogicLong> m_avatarId;
  std::unique_ptr<LogicLong> m_homeId;
  OwnedString m_extraText;
  OwnedString m_name;
  int32_t m_role = 0;
  int32_t m_expLevel = 0;
  int32_t m_score = 0;
};

// One alliance with its description and members. Wire order: the header, the description,
// the member count (-1 for no list), then each member.
class AllianceFullEntry : public WireRecord<AllianceFullEntry> {
 public:
  static constexpr int32_t kMinWireBytes = AllianceHeaderEntry::kMinWireBytes + 8;

  AllianceFullEntry() = default;
  AllianceFullEntry(const AllianceFullEntry&) = delete;
  AllianceFullEntry& operator=(const AllianceFullEntry&) = delete;

  // A missing header is written as an empty one (with the id warning).
  template <class F>
  void fields(F& f) {
    f(m_header);
    f(m_description, kLineText);
    f(m_members);
  }
  // A deep copy made through the wire form, owned by the caller (badges are the same rows).
  AllianceFullEntry* clone() const;

  const AllianceHeaderEntry* getHeader() const { return m_header.get(); }
  AllianceHeaderEntry* getHeader() { return m_header.get(); }
  const LogicArrayList<AllianceMemberEntry*>* getMembers() const { return m_members.get(); }
  const String* getDescription() const { return m_description.get(); }
  void setHeader(AllianceHeaderEntry* header) { adopt(m_header, header); }
  void setMembers(LogicArrayList<AllianceMemberEntry*>* members) { adopt(m_members, members); }
  void setDescription(String* text) { adopt(m_description, text); }

 private:
  OwnedRecord<AllianceHeaderEntry> m_header;
  OwnedRecordList<AllianceMemberEntry> m_members;
  OwnedString m_description;
};

// --- Client to server ------------------------------------------------------------------------

// 14301: name, description, badge, alliance type.
class CreateAllianceMessage : public WireMessage<CreateAllianceMessage, 14301, 10> {
 public:
  void setName(String* name) { adopt(m_name, name); }
  void setDescription(String* text) { adopt(m_description, text); }
  void setBadge(const LogicData* badge) { m_badge = badge; }
  void setAllianceType(int32_t type) { m_allianceType = type; }
  const String* getName() const { return m_name.get(); }
  const String* getDescription() const { return m_description.get(); }
  const LogicData* getBadge() const { return m_badge; }
  int32_t getAllianceType() const { return m_allianceType; }

  template <class F>
  void fields(F& f) {
    f(m_name, kNameText);
    f(m_description, kLineText);
    f(m_badge, LogicDataType::kAllianceBadge);
    f(m_allianceType);
  }

 private:
  OwnedString m_name;
  OwnedString m_description;
  const LogicData* m_badge = nullptr;
  int32_t m_allianceType = 0;
};

// 14302: the alliance id; answered by AllianceDataMessage.
class AskForAllianceDataMessage : public IdBodyMessage<14302, 11> {
 public:
  void setAllianceId(LogicLong* id) { setId(id); }
  const LogicLong* getAllianceId() const { return bodyId(); }
};

// 14303: no body; answered by JoinableAllianceListMessage.
class AskForJoinableAlliancesListMessage : public TypedMessage<14303, 11> {};

// 14305: the alliance id.
class JoinAllianceMessage : public IdBodyMessage<14305, 10> {
 public:
  void setAllianceId(LogicLong* id) { setId(id); }
  const LogicLong* getAllianceId() const { return bodyId(); }
};

// 14306: the member's avatar id, then the new role.
class ChangeAllianceMemberRoleMessage : public IdBodyMessage<14306, 11, true> {
 public:
  void setMemberId(LogicLong* id) { setId(id); }
  void setRole(int32_t role) { setValue(role); }
  const LogicLong* getMemberId() const { return bodyId(); }
  int32_t getRole() const { return bodyValue(); }
};

// 14307: the member's avatar id.
class KickAllianceMemberMessage : public IdBodyMessage<14307, 11> {
 public:
  void setMemberId(LogicLong* id) { setId(id); }
  const LogicLong* getMemberId() const { return bodyId(); }
};

// 14308: no body.
class LeaveAllianceMessage : public TypedMessage<14308, 11> {};

// 14316: description, badge, alliance type (no name).
class ChangeAllianceSettingsMessage : public WireMessage<ChangeAllianceSettingsMessage, 14316, 11> {
 public:
  void setDescription(String* text) { adopt(m_description, text); }
  void setBadge(const LogicData* badge) { m_badge = badge; }
  void setAllianceType(int32_t type) { m_allianceType = type; }
  const String* getDescription() const { return m_description.get(); }
  const LogicData* getBadge() const { return m_badge; }
  int32_t getAllianceType() const { return m_allianceType; }

  template <class F>
  void fields(F& f) {
    f(m_description, kLineText);
    f(m_badge, LogicDataType::kAllianceBadge);
    f(m_allianceType);
  }

 private:
  OwnedString m_description;
  const LogicData* m_badge = nullptr;
  int32_t m_allianceType = 0;
};

// 14317: the alliance id, then the requester's text.
class RequestJoinAllianceMessage : public WireMessage<RequestJoinAllianceMessage, 14317, 10> {
 public:
  void setAllianceId(LogicLong* id) { adopt(m_allianceId, id); }
  void setMessage(String* text) { adopt(m_message, text); }
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getMessage() const { return m_message.get(); }

  template <class F>
  void fields(F& f) {
    f(m_allianceId);
    f(m_message, kLineText);
  }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_message;
};

// 14322: the invited player's avatar id.
class SendAllianceInvitationMessage : public IdBodyMessage<14322, 11> {
 public:
  void setAvatarId(LogicLong* id) { setId(id); }
  const LogicLong* getAvatarId() const { return bodyId(); }
};

// 14323: the id of the invitation entry of the player's avatar stream.
class JoinAllianceUsingInvitationMessage : public IntBodyMessage<14323, 10> {
 public:
  void setStreamEntryId(int32_t id) { setValue(id); }
  int32_t getStreamEntryId() const { return bodyValue(); }
};

// --- Server to client ------------------------------------------------------------------------

// 24301: one alliance with its members.
class AllianceDataMessage : public WireMessage<AllianceDataMessage, 24301, 11> {
 public:
  const AllianceFullEntry* getAllianceFullEntry() const { return m_entry.get(); }
  // Hands the entry (or null) to the caller and clears the field.
  AllianceFullEntry* takeAllianceFullEntry() { return m_entry.release(); }
  void setAllianceFullEntry(AllianceFullEntry* entry) { adopt(m_entry, entry); }

  template <class F>
  void fields(F& f) {
    f(m_entry);
  }

 private:
  OwnedRecord<AllianceFullEntry> m_entry;
};

// 24302: the reason (nothing reads it).
class AllianceJoinFailedMessage : public IntBodyMessage<24302, 11> {
 public:
  int32_t getReason() const { return bodyValue(); }
  void setReason(int32_t reason) { setValue(reason); }
};

// A body that is one server command of a fixed type, in the command's own form (no type id in
// front). Decoding releases a command held already and makes a new one of CommandType; while
// no class of that type exists, or when its body is short, the decode fails and the message
// is dropped.
LogicCommand* decodeCommandOfType(ByteStream& stream, int32_t commandType, const char* messageName);
void encodeHeldCommand(ByteStream& stream, LogicCommand* command, const char* messageName);

template <int32_t Type, int32_t Group, int32_t CommandType>
class CommandBodyMessage : public TypedMessage<Type, Group> {
 public:
  static constexpr int32_t kCommandType = CommandType;
  void destruct() override {
    PelagonMessage::destruct();
    m_command.reset();
  }
  const LogicCommand* getCommand() const { return m_command.get(); }
  LogicCommand* removeCommand() { return m_command.release(); }
  // Adopts the command (the sender's or a test's; the wire does not carry its type).
  void setCommand(LogicCommand* command) { adopt(m_command, command); }

 protected:
  void encodeBody(ByteStream& stream) override {
    encodeHeldCommand(stream, m_command.get(), messageClassName(Type));
  }
  void decodeBody(ByteStream& stream) override {
    m_command.reset();
    m_command.reset(decodeCommandOfType(stream, CommandType, messageClassName(Type)));
  }

 private:
  OwnedRecord<LogicCommand> m_command;
};

// 24303: the join went through: the join-alliance server command (type 1); nothing reads it.
class AllianceJoinOkMessage : public CommandBodyMessage<24303, 10, 1> {};

// 24304: the alliances that may be joined (count, then headers; -1 for none).
class JoinableAllianceListMessage : public WireMessage<JoinableAllianceListMessage, 24304, 11> {
 public:
  const LogicArrayList<AllianceHeaderEntry*>* getAlliances() const { return m_alliances.get(); }
  LogicArrayList<AllianceHeaderEntry*>* takeAlliances() { return m_alliances.release(); }
  void setAlliances(LogicArrayList<AllianceHeaderEntry*>* list) { adopt(m_alliances, list); }

  template <class F>
  void fields(F& f) {
    f(m_alliances);
  }

 private:
  OwnedRecordList<AllianceHeaderEntry> m_alliances;
};

// 24305: the leave went through: the leave-alliance server command (type 2); nothing reads it.
class AllianceLeaveOkMessage : public CommandBodyMessage<24305, 10, 2> {};

// 24306: the member's avatar id, then the new role.
class ChangeAllianceMemberRoleOkMessage : public IdBodyMessage<24306, 11, true> {
 public:
  void setMemberId(LogicLong* id) { setId(id); }
  void setRole(int32_t role) { setValue(role); }
  const LogicLong* getMemberId() const { return bodyId(); }
  int32_t getRole() const { return bodyValue(); }
};

// 24307: the kicked member's avatar id.
class KickAllianceMemberOkMessage : public IdBodyMessage<24307, 11> {
 public:
  void setMemberId(LogicLong* id) { setId(id); }
  const LogicLong* getMemberId() const { return bodyId(); }
};

// 24308: one member.
class AllianceMemberMessage : public WireMessage<AllianceMemberMessage, 24308, 11> {
 public:
  const AllianceMemberEntry* getMember() const { return m_member.get(); }
  AllianceMemberEntry* takeMember() { return m_member.release(); }
  void setMember(AllianceMemberEntry* member) { adopt(m_member, member); }

  template <class F>
  void fields(F& f) {
    f(m_member);
  }

 private:
  OwnedRecord<AllianceMemberEntry> m_member;
};

// 24309: the removed member's avatar id.
class AllianceMemberRemovedMessage : public IdBodyMessage<24309, 11> {
 public:
  void setMemberId(LogicLong* id) { setId(id); }
  const LogicLong* getMemberId() const { return bodyId(); }
};

// 24319: no body.
class AllianceJoinRequestOkMessage : public TypedMessage<24319, 10> {};

// 24320: the reason (nothing reads it).
class AllianceJoinRequestFailedMessage : public IntBodyMessage<24320, 11> {
 public:
  int32_t getReason() const { return bodyValue(); }
  void setReason(int32_t reason) { setValue(reason); }
};

// 24321: the reason: 3 no alliance castle, 4 the player is in an alliance already, 5 the
// player has an invitation already.
class AllianceInvitationSendFailedMessage : public IntBodyMessage<24321, 11> {
 public:
  static constexpr int32_t kNoCastle = 3;
  static constexpr int32_t kAlreadyInAlliance = 4;
  static constexpr int32_t kAlreadyInvited = 5;
  int32_t getReason() const { return bodyValue(); }
  void setReason(int32_t reason) { setValue(reason); }
};

// 24322: no body.
class AllianceInvitationSentOkMessage : public TypedMessage<24322, 10> {};

}  // namespace ostrel

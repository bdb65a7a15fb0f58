// The home, attack and visit messages: the player's own village, an opponent's village or a
// single-player level to attack, a village to visit, the requests that ask for them, the
// answers to attack requests, and the two records of the report and target lists. Every
// class has service group 10 except ChangeHomeNameMessage (9).
//
// Nested logic objects (the home, the avatars) travel in their own wire form with nothing in
// front of them. A received home message creates each of them empty and decodes it; a
// remover hands one to the caller (the game flow), and the message's later destruct leaves it
// alone. A home or avatar missing on encode is written as an empty one, so the body keeps its
// shape.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

// One line of the battle report box. Wire: time (seconds), two texts nothing reads, name.
class AttackReportEntry : public WireRecord<AttackReportEntry> {
 public:
  // An int and three texts of at least their length each.
  static constexpr int32_t kMinWireBytes = 16;

  template <class F>
  void fields(F& f) {
    f(m_time);
    f(m_firstText);
    f(m_secondText);
    f(m_name);
  }

  int32_t getTime() const { return m_time; }
  const String* getFirstText() const { return m_firstText.get(); }
  const String* getSecondText() const { return m_secondText.get(); }
  const String* getName() const { return m_name.get(); }
  // Hands the name (or null) to the caller.
  String* removeName() { return m_name.release(); }
  void setTime(int32_t seconds) { m_time = seconds; }
  void setFirstText(String* text) { adopt(m_firstText, text); }
  void setSecondText(String* text) { adopt(m_secondText, text); }
  void setName(String* name) { adopt(m_name, name); }

 private:
  int32_t m_time = 0;
  OwnedString m_firstText;
  OwnedString m_secondText;
  OwnedString m_name;
};

// A village the server offers as a target; nothing reads it. Wire: three ints, an id (long),
// a text, an int.
class TargetHomeEntry : public WireRecord<TargetHomeEntry> {
 public:
  static constexpr int32_t kMinWireBytes = 28;
  static constexpr const char* kWireName = "TargetHomeEntry";

  template <class F>
  void fields(F& f) {
    f(m_values[0]);
    f(m_values[1]);
    f(m_values[2]);
    f(m_id);
    f(m_text);
    f(m_values[3]);
  }

  // index 0..3: the three leading ints, then the last one.
  int32_t getNumber(int32_t index) const { return m_values[index]; }
  const LogicLong* getId() const { return m_id.get(); }
  const String* getText() const { return m_text.get(); }
  void setNumber(int32_t index, int32_t value) { m_values[index] = value; }
  void setId(LogicLong* id) { adopt(m_id, id); }
  void setText(String* text) { adopt(m_text, text); }

 private:
  int32_t m_values[4] = {0, 0, 0, 0};
  std::unique_ptr<LogicLong> m_id;
  OwnedString m_text;
};

// --- Client to server ------------------------------------------------------------------------

// 14101: back to the own village from an attack or a visit; no body.
class GoHomeMessage : public TypedMessage<14101, 10> {};

// 14102: one turn of the client's simulation: the commands the logic executed since the
// previous turn, and the sub-tick and checksum at which the turn ends, so that the server can
// replay them and compare. Wire (the two ints before the list, unlike the declaration):
// subTick, checksum, the command count (0, not -1, when there is no list), then each command
// as its type id and its own fields.
class EndClientTurnMessage : public TypedMessage<14102, 10> {
 public:
  void destruct() override;
  // The list with its commands, in execution order; null until set (or after remove).
  const LogicArrayList<LogicCommand*>* getCommands() const { return m_commands.get(); }
  // Hands the list with its commands (or null) to the caller.
  LogicArrayList<LogicCommand*>* removeCommands() { return m_commands.release(); }
  // Adopts the list and every command in it.
  void setCommands(LogicArrayList<LogicCommand*>* commands) { adopt(m_commands, commands); }
  int32_t getSubTick() const { return m_subTick; }
  int32_t getChecksum() const { return m_checksum; }
  void setSubTick(int32_t subTick) { m_subTick = subTick; }
  void setChecksum(int32_t checksum) { m_checksum = checksum; }

 protected:
  void encodeBody(ByteStream& stream) override;
  // A decoded message always has a list (empty for a count of 0 or -1); a count below -1 or
  // larger than the remaining bytes could hold, an unknown command type or a short command
  // fails the decode.
  void decodeBody(ByteStream& stream) override;

 private:
  std::unique_ptr<LogicArrayList<LogicCommand*>, LogicCommandManager::ListRelease> m_commands;
  int32_t m_subTick = 0;
  int32_t m_checksum = 0;
};

// 14104: no body; the client never sends it.
class AskForTargetHomeListMessage : public TypedMessage<14104, 10> {};

// 14106: attack a chosen village. Wire: homeId (long), attackSource, streamEntryId.
// attackSource: 1 a chosen player's village, 2 revenge of a reported attack (streamEntryId
// names the report's stream entry), 3 matchmaking; both ints are -1 until set.
class AttackHomeMessage : public WireMessage<AttackHomeMessage, 14106, 10> {
 public:
  // Both ints go back to -1.
  void destruct() override {
    WireMessage::destruct();
    m_attackSource = -1;
    m_streamEntryId = -1;
  }
  const LogicLong* getHomeId() const { return m_homeId.get(); }
  int32_t getAttackSource() const { return m_attackSource; }
  int32_t getStreamEntryId() const { return m_streamEntryId; }
  void setHomeId(LogicLong* id) { adopt(m_homeId, id); }
  void setAttackSource(int32_t source) { m_attackSource = source; }
  void setStreamEntryId(int32_t id) { m_streamEntryId = id; }

  template <class F>
  void fields(F& f) {
    f(m_homeId);
    f(m_attackSource);
    f(m_streamEntryId);
  }

 private:
  std::unique_ptr<LogicLong> m_homeId;
  int32_t m_attackSource = -1;
  int32_t m_streamEntryId = -1;
};

// 14108: a new village name (group 9); the client never sends it.
class ChangeHomeNameMessage : public TextBodyMessage<14108, 9, kNameText.maxChars> {
 public:
  const String* getName() const { return bodyText(); }
  void setName(String* name) { setText(name); }
};

// 14113: visit the village of this home id.
class VisitHomeMessage : public IdBodyMessage<14113, 10> {
 public:
  const LogicLong* getHomeId() const { return bodyId(); }
  void setHomeId(LogicLong* id) { setId(id); }
};

// 14123: ask for a matched opponent; no body.
class AttackMatchedHomeMessage : public TypedMessage<14123, 10> {};

// 14134: attack a single-player village: its row of the NPC table as a data reference (0 for
// none); an id of no row of that table reads as null.
class AttackNpcMessage : public WireMessage<AttackNpcMessage, 14134, 10> {
 public:
  const LogicNpcData* getNpcData() const { return m_npcData; }
  void setNpcData(const LogicNpcData* data) { m_npcData = data; }

  template <class F>
  void fields(F& f) {
    f(m_npcData, LogicDataType::kNpc);
  }

 private:
  const LogicNpcData* m_npcData = nullptr;
};

// --- Server to client ------------------------------------------------------------------------

// 24101: the player's own village. Wire: passedTime, the home, the avatar.
class OwnHomeDataMessage : public WireMessage<OwnHomeDataMessage, 24101, 10> {
 public:
  // Seconds since the server last simulated the village.
  int32_t getPassedTime() const { return m_passedTime; }
  const LogicClientHome* getHome() const { return m_home.get(); }
  const LogicClientAvatar* getAvatar() const { return m_avatar.get(); }
  LogicClientHome* removeHome() { return m_home.release(); }
  LogicClientAvatar* removeAvatar() { return m_avatar.release(); }
  void setPassedTime(int32_t seconds) { m_passedTime = seconds; }
  // Both setters release the object they replace.
  void setHome(LogicClientHome* home) { adopt(m_home, home); }
  void setAvatar(LogicClientAvatar* avatar) { adopt(m_avatar, avatar); }

  template <class F>
  void fields(F& f) {
    f(m_passedTime);
    f(m_home);
    f(m_avatar);
  }

 private:
  int32_t m_passedTime = 0;
  OwnedRecord<LogicClientHome> m_home;
  OwnedRecord<LogicClientAvatar> m_avatar;
};

// 24103: an attack request was refused. Wire: reason, an int nothing reads.
// Reasons: 1 owner online, 2 already under attack, 3 own alliance, 4 shield, 5 level
// difference, 6 newbie protection, 7 no match found, 8 not enough resources.
class AttackHomeFailedMessage : public WireMessage<AttackHomeFailedMessage, 24103, 10> {
 public:
  int32_t getReason() const { return m_reason; }
  int32_t getSecondValue() const { return m_secondValue; }
  void setReason(int32_t reason) { m_reason = reason; }
  void setSecondValue(int32_t value) { m_secondValue = value; }

  template <class F>
  void fields(F& f) {
    f(m_reason);
    f(m_secondValue);
  }

 private:
  int32_t m_reason = 0;
  int32_t m_secondValue = 0;
};

// 24104: the server's simulation diverged from the client's: three ints nothing reads.
class OutOfSyncMessage : public WireMessage<OutOfSyncMessage, 24104, 10> {
 public:
  // index 0..2.
  int32_t getValue(int32_t index) const { return m_values[index]; }
  void setValue(int32_t index, int32_t value) { m_values[index] = value; }

  template <class F>
  void fields(F& f) {
    f(m_values);
  }

 private:
  int32_t m_values[3] = {0, 0, 0};
};

// 24105: target villages (a record list, -1 for none); nothing acts on it.
class TargetHomeListMessage : public WireMessage<TargetHomeListMessage, 24105, 10> {
 public:
  const LogicArrayList<TargetHomeEntry*>* getHomes() const { return m_homes.get(); }
  void setHomes(LogicArrayList<TargetHomeEntry*>* homes) { adopt(m_homes, homes); }

  template <class F>
  void fields(F& f) {
    f(m_homes);
  }

 private:
  OwnedRecordList<TargetHomeEntry> m_homes;
};

// 24106: the battle reports (a record list, -1 for none).
class AttackReportListMessage : public WireMessage<AttackReportListMessage, 24106, 10> {
 public:
  const LogicArrayList<AttackReportEntry*>* getReports() const { return m_reports.get(); }
  // Hands the list with its records (or null) to the caller.
  LogicArrayList<AttackReportEntry*>* removeReports() { return m_reports.release(); }
  void setReports(LogicArrayList<AttackReportEntry*>* reports) { adopt(m_reports, reports); }

  template <class F>
  void fields(F& f) {
    f(m_reports);
  }

 private:
  OwnedRecordList<AttackReportEntry> m_reports;
};

// 24107: the opponent's village to attack. Wire: passedTime, the home, the home owner's
// avatar (the opponent), the visitor's avatar (the player), attackSource, streamEntryId.
class EnemyHomeDataMessage : public WireMessage<EnemyHomeDataMessage, 24107, 10> {
 public:
  // attackSource and streamEntryId go back to -1.
  void destruct() override {
    WireMessage::destruct();
    m_attackSource = -1;
    m_streamEntryId = -1;
  }
  int32_t getPassedTime() const { return m_passedTime; }
  int32_t getAttackSource() const { return m_attackSource; }
  int32_t getStreamEntryId() const { return m_streamEntryId; }
  const LogicClientHome* getHome() const { return m_home.get(); }
  const LogicClientAvatar* getHomeOwnerAvatar() const { return m_homeOwnerAvatar.get(); }
  const LogicClientAvatar* getVisitorAvatar() const { return m_visitorAvatar.get(); }
  LogicClientHome* removeHome() { return m_home.release(); }
  LogicClientAvatar* removeHomeOwnerAvatar() { return m_homeOwnerAvatar.release(); }
  LogicClientAvatar* removeVisitorAvatar() { return m_visitorAvatar.release(); }
  void setPassedTime(int32_t seconds) { m_passedTime = seconds; }
  void setAttackSource(int32_t source) { m_attackSource = source; }
  void setStreamEntryId(int32_t id) { m_streamEntryId = id; }
  void setHome(LogicClientHome* home) { adopt(m_home, home); }
  void setHomeOwnerAvatar(LogicClientAvatar* avatar) { adopt(m_homeOwnerAvatar, avatar); }
  void setVisitorAvatar(LogicClientAvatar* avatar) { adopt(m_visitorAvatar, avatar); }

  template <class F>
  void fields(F& f) {
    f(m_passedTime);
    f(m_home);
    f(m_homeOwnerAvatar);
    f(m_visitorAvatar);
    f(m_attackSource);
    f(m_streamEntryId);
  }

 private:
  int32_t m_passedTime = 0;
  OwnedRecord<LogicClientHome> m_home;
  OwnedRecord<LogicClientAvatar> m_homeOwnerAvatar;
  OwnedRecord<LogicClientAvatar> m_visitorAvatar;
  int32_t m_attackSource = -1;
  int32_t m_streamEntryId = -1;
};

// 24111: a command the server issues, for the running logic's command manager. Wire: the
// command's type id, then its own fields (as in EndClientTurnMessage). An unknown type fails
// the decode, so the message is dropped.
class AvailableServerCommandMessage : public TypedMessage<24111, 10> {
 public:
  void destruct() override;
  const LogicCommand* getCommand() const { return m_command.get(); }
  // Hands the command (or null) to the caller.
  LogicCommand* removeCommand() { return m_command.release(); }
  void setCommand(LogicCommand* command) { adopt(m_command, command); }

 protected:
  // A missing command writes nothing but a warning: the body has no form for it.
  void encodeBody(ByteStream& stream) override;
  // Releases a command held already, then decodes a new one.
  void decodeBody(ByteStream& stream) override;

 private:
  OwnedRecord<LogicCommand> m_command;
};

// 24112: the own village is under attack; free again in about this many seconds.
class WaitingToGoHomeMessage : public IntBodyMessage<24112, 10> {
 public:
  int32_t getEstimatedSeconds() const { return bodyValue(); }
  void setEstimatedSeconds(int32_t seconds) { setValue(seconds); }
};

// 24113: a village to visit. Wire: passedTime, the home, the home owner's avatar, a boolean
// that is true when the visitor's avatar follows, then that avatar.
class VisitedHomeDataMessage : public WireMessage<VisitedHomeDataMessage, 24113, 10> {
 public:
  int32_t getPassedTime() const { return m_passedTime; }
  const LogicClientHome* getHome() const { return m_home.get(); }
  const LogicClientAvatar* getHomeOwnerAvatar() const { return m_homeOwnerAvatar.get(); }
  const LogicClientAvatar* getVisitorAvatar() const { return m_visitorAvatar.get(); }
  LogicClientHome* removeHome() { return m_home.release(); }
  LogicClientAvatar* removeHomeOwnerAvatar() { return m_homeOwnerAvatar.release(); }
  LogicClientAvatar* removeVisitorAvatar() { return m_visitorAvatar.release(); }
  void setPassedTime(int32_t seconds) { m_passedTime = seconds; }
  void setHome(LogicClientHome* home) { adopt(m_home, home); }
  void setHomeOwnerAvatar(LogicClientAvatar* avatar) { adopt(m_homeOwnerAvatar, avatar); }
  void setVisitorAvatar(LogicClientAvatar* avatar) { adopt(m_visitorAvatar, avatar); }

  template <class F>
  void fields(F& f) {
    f(m_passedTime);
    f(m_home);
    f(m_homeOwnerAvatar);
    f(m_visitorAvatar, kOptional);
  }

 private:
  int32_t m_passedTime = 0;
  OwnedRecord<LogicClientHome> m_home;
  OwnedRecord<LogicClientAvatar> m_homeOwnerAvatar;
  OwnedRecord<LogicClientAvatar> m_visitorAvatar;
};

// 24115: a refusal or an end the server tells the client: a text id ("TID_...") or a text,
// cut when read to 128 characters (written whole).
class ServerErrorMessage : public TextBodyMessage<24115, 10, kLineText.maxChars> {
 public:
  const String* getText() const { return bodyText(); }
  void setText(String* text) { TextBodyMessage::setText(text); }
};

// 24133: a single-player level to attack. Wire: passedTime, the level's village JSON (a
// text), the player's avatar, the computer village's avatar.
class NpcDataMessage : public WireMessage<NpcDataMessage, 24133, 10> {
 public:
  int32_t getPassedTime() const { return m_passedTime; }
  const String* getHomeJSON() const { return m_homeJSON.get(); }
  const LogicClientAvatar* getAvatar() const { return m_avatar.get(); }
  const LogicNpcAvatar* getNpcAvatar() const { return m_npcAvatar.get(); }
  String* removeHomeJSON() { return m_homeJSON.release(); }
  LogicClientAvatar* removeAvatar() { return m_avatar.release(); }
  LogicNpcAvatar* removeNpcAvatar() { return m_npcAvatar.release(); }
  void setPassedTime(int32_t seconds) { m_passedTime = seconds; }
  void setHomeJSON(String* json) { adopt(m_homeJSON, json); }
  void setAvatar(LogicClientAvatar* avatar) { adopt(m_avatar, avatar); }
  void setNpcAvatar(LogicNpcAvatar* avatar) { adopt(m_npcAvatar, avatar); }

  template <class F>
  void fields(F& f) {
    f(m_passedTime);
    f(m_homeJSON);
    f(m_avatar);
    f(m_npcAvatar);
  }

 private:
  int32_t m_passedTime = 0;
  OwnedString m_homeJSON;
  OwnedRecord<LogicClientAvatar> m_avatar;
  OwnedRecord<LogicNpcAvatar> m_npcAvatar;
};

}  // namespace ostrel

// The server commands: changes the server makes to the player's avatar and pushes to the
// client (alliance join, leave, settings and role, a new name, a donated or received troop,
// added diamonds). They run at the next update in every state but visit, and go back to the
// server with the id it gave them.
//
// Wire form: each command's own fields, then int m_id, then int m_executeSubTick. A long is
// its two ints, a string the stream's string, a data reference a row's global id, a bool the
// stream's packed boolean. Decoding is untrusted: a join without alliance id or name, or a
// rename without a name, fails the decode (the stream's read error set).
#pragma once

#include <cstdint>

#include "logic/command/logic_command.h"

namespace ostrel {

class LogicAllianceBadgeData;
class LogicCharacterData;
class LogicLong;
class String;

class LogicServerCommand : public LogicCommand {
 public:
  void destruct() override;
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  int32_t getId() const { return m_id; }
  void setId(int32_t id) { m_id = id; }

 private:
  // The server's identifier of the command; -1 until decoded.
  int32_t m_id = -1;
};

// Type 1: the player founded (paying the creation cost, at most the resource's cap) or joined
// an alliance: id, name, badge and role (2 founder, 1 member) replace the avatar's.
class LogicJoinAllianceCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 1;
  ~LogicJoinAllianceCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  const LogicLong* getAllianceId() const { return m_pAllianceId; }
  const String* getAllianceName() const { return m_pAllianceName; }
  const LogicAllianceBadgeData* getAllianceBadge() const { return m_pAllianceBadge; }
  bool isCreatedAlliance() const { return m_createdAlliance; }

 private:
  LogicLong* m_pAllianceId = nullptr;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
  String* m_pAllianceName = nullptr;
  bool m_createdAlliance = false;
};

// Type 2: the player left the alliance of that id (nothing changes for another id); the game
// listener always hears allianceStreamChanged.
class LogicLeaveAllianceCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 2;
  ~LogicLeaveAllianceCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  LogicLong* m_pAllianceId = nullptr;
};

// Type 3: the player's new name, set by the user.
class LogicChangeAvatarNameCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 3;
  ~LogicChangeAvatarNameCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  // Takes ownership of name; the name held before is freed.
  void setName(String* name);
  const String* getName() const { return m_pName; }

 private:
  String* m_pName = nullptr;
};

// Type 4: the player donated one troop of the kind: the count falls, the troop's housing space
// is gained as experience and, at home or in a defence, the first army camp holding the kind
// gives one up. Without a troop of the kind only the change listener hears of the failure.
class LogicDonateAllianceUnitCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 4;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  void setData(int32_t value, const LogicCharacterData* unit) {
    m_value = value;
    m_pUnitData = unit;
  }
  const LogicCharacterData* getUnitData() const { return m_pUnitData; }

 private:
  int32_t m_value = 0;
  const LogicCharacterData* m_pUnitData = nullptr;
};

// Type 5: an alliance member sent a troop into the castle; refused without a troop row or
// without free castle space.
class LogicAllianceUnitReceivedCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 5;
  ~LogicAllianceUnitReceivedCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  // Takes ownership of senderName; the one held before is freed.
  void setData(String* senderName, const LogicCharacterData* unit);

 private:
  String* m_pSenderName = nullptr;
  const LogicCharacterData* m_pUnitData = nullptr;
};

// Type 6: the alliance of that id has a new badge.
class LogicAllianceSettingsChangedCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 6;
  ~LogicAllianceSettingsChangedCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

 private:
  LogicLong* m_pAllianceId = nullptr;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
};

// Type 7: diamonds added (also to the free diamonds when free); any amount is taken.
class LogicDiamondsAddedCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 7;
  ~LogicDiamondsAddedCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  // Takes ownership of text (may be null); the text held before is freed.
  void setData(bool isFree, int32_t amount, String* text);
  bool isFree() const { return m_isFree; }
  int32_t getAmount() const { return m_amount; }

 private:
  bool m_isFree = false;
  int32_t m_amount = 0;
  String* m_text = nullptr;
};

// Type 8: the player's role in the alliance of that id; any role is stored.
class LogicChangeAllianceRoleCommand : public LogicServerCommand {
 public:
  static constexpr int32_t kType = 8;
  ~LogicChangeAllianceRoleCommand() override;
  void destruct() override;
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  void decode(ByteStream& stream) override;

  // Takes ownership of allianceId; the one held before is freed.
  void setData(LogicLong* allianceId, int32_t role);

 private:
  LogicLong* m_pAllianceId = nullptr;
  int32_t m_role = 0;
};

}  // namespace ostrel

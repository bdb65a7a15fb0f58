// The server commands: changes the server makes to the player's avatar and pushes to the
// client (alliance join, leave, settings and role, a new name, a donated or received troop,
// added diamonds). They run at the next update in every state but visit, and go back to the
// server with the id it gave them.
//
// Wire form: each command's own fields (its fields() list), then int m_id, then int
// m_executeSubTick. A long is its two ints, a string the stream's string, a data reference a
// row's global id, a bool the stream's packed boolean. The server makes them with their
// setters. Decoding is untrusted: a join without alliance id or name, or a rename without a
// name, fails the decode (the stream's read error set).
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/command/wire_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_small_data.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class LogicServerCommand : public LogicCommand {
 public:
  // The id goes back to -1 (the owned fields of the commands are freed with them).
  void destruct() override {
    LogicCommand::destruct();
    m_id = -1;
  }
  // int m_id, then the sub-tick.
  void encode(ChecksumEncoder& encoder) override {
    encoder.writeInt(m_id);
    LogicCommand::encode(encoder);
  }
  void decode(ByteStream& stream) override {
    m_id = stream.readInt();
    LogicCommand::decode(stream);
  }

  int32_t getId() const { return m_id; }
  void setId(int32_t id) { m_id = id; }

 private:
  // The server's identifier of the command; -1 until decoded.
  int32_t m_id = -1;
};

// Type 1: the player founded (paying the creation cost, at most the resource's cap) or joined
// an alliance: id, name, badge and role (2 founder, 1 member) replace the avatar's.
class LogicJoinAllianceCommand
    : public WireCommand<LogicJoinAllianceCommand, LogicServerCommand, 1> {
 public:
  bool execute(LogicLevel* level) override;

  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getAllianceName() const { return m_allianceName.get(); }
  const LogicAllianceBadgeData* getAllianceBadge() const { return m_pAllianceBadge; }
  bool isCreatedAlliance() const { return m_createdAlliance; }
  // Takes ownership of allianceId and name; what was held before is freed.
  void setData(LogicLong* allianceId, String* name, const LogicAllianceBadgeData* badge,
               bool createdAlliance) {
    adopt(m_allianceId, allianceId);
    adopt(m_allianceName, name);
    m_pAllianceBadge = badge;
    m_createdAlliance = createdAlliance;
  }

  template <class F>
  void fields(F& f) {
    f(m_allianceId);
    f(m_allianceName, kNameText);
    f(m_pAllianceBadge, LogicDataType::kAllianceBadge);
    f(m_createdAlliance);
  }
  // Executing copies the id and the name: a join without them is no join.
  void checkDecoded(ByteStream& stream);

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_allianceName;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
  bool m_createdAlliance = false;
};

// Type 2: the player left the alliance of that id (nothing changes for another id); the game
// listener always hears allianceStreamChanged.
class LogicLeaveAllianceCommand
    : public WireCommand<LogicLeaveAllianceCommand, LogicServerCommand, 2> {
 public:
  bool execute(LogicLevel* level) override;

  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  // Takes ownership of allianceId; the one held before is freed.
  void setAllianceId(LogicLong* allianceId) { adopt(m_allianceId, allianceId); }

  template <class F>
  void fields(F& f) {
    f(m_allianceId);
  }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
};

// Type 3: the player's new name, set by the user.
class LogicChangeAvatarNameCommand
    : public WireCommand<LogicChangeAvatarNameCommand, LogicServerCommand, 3> {
 public:
  bool execute(LogicLevel* level) override;

  // Takes ownership of name; the name held before is freed.
  void setName(String* name) { adopt(m_name, name); }
  const String* getName() const { return m_name.get(); }

  template <class F>
  void fields(F& f) {
    f(m_name, kNameText);
  }
  // A rename without a name is refused.
  void checkDecoded(ByteStream& stream);

 private:
  OwnedString m_name;
};

// Type 4: the player donated one troop of the kind: the count falls, the troop's housing space
// is gained as experience and, at home or in a defence, the first army camp holding the kind
// gives one up. Without a troop of the kind only the change listener hears of the failure.
class LogicDonateAllianceUnitCommand
    : public WireCommand<LogicDonateAllianceUnitCommand, LogicServerCommand, 4> {
 public:
  bool execute(LogicLevel* level) override;

  void setData(int32_t value, const LogicCharacterData* unit) {
    m_value = value;
    m_pUnitData = unit;
  }
  const LogicCharacterData* getUnitData() const { return m_pUnitData; }

  template <class F>
  void fields(F& f) {
    f(m_value);
    f(m_pUnitData, LogicDataType::kCharacter);
  }

 private:
  int32_t m_value = 0;
  const LogicCharacterData* m_pUnitData = nullptr;
};

// Type 5: an alliance member sent a troop into the castle; refused without a troop row or
// without free castle space.
class LogicAllianceUnitReceivedCommand
    : public WireCommand<LogicAllianceUnitReceivedCommand, LogicServerCommand, 5> {
 public:
  bool execute(LogicLevel* level) override;

  // Takes ownership of senderName; the one held before is freed.
  void setData(String* senderName, const LogicCharacterData* unit) {
    adopt(m_senderName, senderName);
    m_pUnitData = unit;
  }

  template <class F>
  void fields(F& f) {
    f(m_senderName, kNameText);
    f(m_pUnitData, LogicDataType::kCharacter);
  }

 private:
  OwnedString m_senderName;
  const LogicCharacterData* m_pUnitData = nullptr;
};

// Type 6: the alliance of that id has a new badge.
class LogicAllianceSettingsChangedCommand
    : public WireCommand<LogicAllianceSettingsChangedCommand, LogicServerCommand, 6> {
 public:
  bool execute(LogicLevel* level) override;

  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const LogicAllianceBadgeData* getAllianceBadge() const { return m_pAllianceBadge; }
  // Takes ownership of allianceId; the one held before is freed.
  void setData(LogicLong* allianceId, const LogicAllianceBadgeData* badge) {
    adopt(m_allianceId, allianceId);
    m_pAllianceBadge = badge;
  }

  template <class F>
  void fields(F& f) {
    f(m_allianceId);
    f(m_pAllianceBadge, LogicDataType::kAllianceBadge);
  }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  const LogicAllianceBadgeData* m_pAllianceBadge = nullptr;
};

// Type 7: diamonds added (also to the free diamonds when free); any amount is taken.
class LogicDiamondsAddedCommand
    : public WireCommand<LogicDiamondsAddedCommand, LogicServerCommand, 7> {
 public:
  bool execute(LogicLevel* level) override;

  // Takes ownership of text (may be null); the text held before is freed.
  void setData(bool isFree, int32_t amount, String* text) {
    m_isFree = isFree;
    m_amount = amount;
    adopt(m_text, text);
  }
  bool isFree() const { return m_isFree; }
  int32_t getAmount() const { return m_amount; }

  template <class F>
  void fields(F& f) {
    f(m_isFree);
    f(m_amount);
    f(m_text, kTokenText);
  }

 private:
  bool m_isFree = false;
  int32_t m_amount = 0;
  OwnedString m_text;
};

// Type 8: the player's role in the alliance of that id; any role is stored.
class LogicChangeAllianceRoleCommand
    : public WireCommand<LogicChangeAllianceRoleCommand, LogicServerCommand, 8> {
 public:
  bool execute(LogicLevel* level) override;

  // Takes ownership of allianceId; the one held before is freed.
  void setData(LogicLong* allianceId, int32_t role) {
    adopt(m_allianceId, allianceId);
    m_role = role;
  }

  template <class F>
  void fields(F& f) {
    f(m_allianceId);
    f(m_role);
  }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  int32_t m_role = 0;
};

}  // namespace ostrel

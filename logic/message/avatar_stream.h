// The player's own stream (the game log): battle reports, answers to join requests and
// alliance invitations, their factory, the avatar stream messages and the name messages.
//
// On the wire an entry is its type (2 battle report, 3 join response, 4 invitation; no class
// has type 1) followed by its own form. A stream message holding an entry of another type is
// dropped whole.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class LogicData;

// The base of the avatar stream entries. Wire order: entry id, sender avatar id, sender name,
// sender experience level, age in seconds, removed, new (the two flags share one byte).
class AvatarStreamEntry {
 public:
  static constexpr int32_t kMinWireBytes = 25;

  AvatarStreamEntry() = default;
  AvatarStreamEntry(const AvatarStreamEntry&) = delete;
  AvatarStreamEntry& operator=(const AvatarStreamEntry&) = delete;
  virtual ~AvatarStreamEntry() = default;

  // Each kind writes and reads its fields() (a WireRecord over this class).
  virtual void encode(ChecksumEncoder& encoder) const = 0;
  virtual void decode(ByteStream& stream) = 0;
  virtual int32_t getStreamEntryType() const = 0;
  // Takes over what a newer copy of the same entry changes; the base takes nothing.
  virtual void updateFrom(const AvatarStreamEntry& other);
  // Releases what the entry owns; the fields go back to their constructor values (new true).
  virtual void destruct() = 0;

  int32_t getId() const { return m_id; }
  const LogicLong* getSenderAvatarId() const { return m_senderAvatarId.get(); }
  const String* getSenderName() const { return m_senderName.get(); }
  int32_t getSenderLevel() const { return m_senderLevel; }
  int32_t getAgeSeconds() const { return m_ageSeconds; }
  bool isRemoved() const { return m_removed; }
  bool isNew() const { return m_new; }
  void setId(int32_t id) { m_id = id; }
  void setSenderAvatarId(LogicLong* id) { adopt(m_senderAvatarId, id); }
  void setSenderName(String* name) { adopt(m_senderName, name); }
  void setSenderLevel(int32_t level) { m_senderLevel = level; }
  void setAgeSeconds(int32_t seconds) { m_ageSeconds = seconds; }
  void markRemoved() { m_removed = true; }
  void setNew(bool isNewEntry) { m_new = isNewEntry; }

  // The fields every kind starts with (the two flags share one byte).
  template <class F>
  void fields(F& f) {
    f(m_id);
    f(m_senderAvatarId);
    f(m_senderName, kNameText);
    f(m_senderLevel);
    f(m_ageSeconds);
    f(m_removed);
    f(m_new);
  }

 private:
  int32_t m_id = 0;
  std::unique_ptr<LogicLong> m_senderAvatarId;
  OwnedString m_senderName;
  int32_t m_senderLevel = 0;
  int32_t m_ageSeconds = 0;
  bool m_removed = false;
  bool m_new = true;
};

// Type 2: a battle in which the player's village was attacked. Wire: base, battle log text,
// revenge used.
class BattleReportStreamEntry : public WireRecord<BattleReportStreamEntry, AvatarStreamEntry> {
 public:
  static constexpr int32_t kType = 2;
  static constexpr const char* kWireName = "BattleReportStreamEntry";

  int32_t getStreamEntryType() const override { return kType; }
  // From another battle report: its revenge-used flag.
  void updateFrom(const AvatarStreamEntry& other) override;
  void destruct() override {
    WireRecord::destruct();
    setNew(true);
  }

  template <class F>
  void fields(F& f) {
    AvatarStreamEntry::fields(f);
    f(m_battleLog);
    f(m_revengeUsed);
  }

  const String* getBattleLog() const { return m_battleLog.get(); }
  void setBattleLog(String* text) { adopt(m_battleLog, text); }
  bool isRevengeUsed() const { return m_revengeUsed; }
  void setRevengeUsed(bool used) { m_revengeUsed = used; }

 private:
  OwnedString m_battleLog;
  bool m_revengeUsed = false;
};

// The alliance fields of the two alliance kinds. Wire: base, alliance id, alliance name, badge.
class AllianceAvatarStreamEntry : public AvatarStreamEntry {
 public:
  const LogicLong* getAllianceId() const { return m_allianceId.get(); }
  const String* getAllianceName() const { return m_allianceName.get(); }
  const LogicData* getAllianceBadge() const { return m_allianceBadge; }
  void setAllianceId(LogicLong* id) { adopt(m_allianceId, id); }
  void setAllianceName(String* name) { adopt(m_allianceName, name); }
  void setAllianceBadge(const LogicData* badge) { m_allianceBadge = badge; }

  template <class F>
  void fields(F& f) {
    AvatarStreamEntry::fields(f);
    f(m_allianceId);
    f(m_allianceName, kNameText);
    f(m_allianceBadge, LogicDataType::kAllianceBadge);
  }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  OwnedString m_allianceName;
  const LogicData* m_allianceBadge = nullptr;
};

// Type 3: the answer of an alliance to the player's join request. Wire: the alliance fields,
// then whether the request was accepted (a boolean, in a byte of its own after the badge).
class JoinAllianceResponseAvatarStreamEntry
    : public WireRecord<JoinAllianceResponseAvatarStreamEntry, AllianceAvatarStreamEntry> {
 public:
  static constexpr int32_t kType = 3;
  static constexpr const char* kWireName = "JoinAllianceResponseAvatarStreamEntry";
  int32_t getStreamEntryType() const override { return kType; }
  bool isAccepted() const { return m_accepted; }
  void setAccepted(bool accepted) { m_accepted = accepted; }
  void destruct() override {
    WireRecord::destruct();
    setNew(true);
    m_accepted = false;
  }

  template <class F>
  void fields(F& f) {
    AllianceAvatarStreamEntry::fields(f);
    f(m_accepted);
  }

 private:
  bool m_accepted = false;
};

// Type 4: an invitation into an alliance.
class AllianceInvitationAvatarStreamEntry
    : public WireRecord<AllianceInvitationAvatarStreamEntry, AllianceAvatarStreamEntry> {
 public:
  static constexpr int32_t kType = 4;
  static constexpr const char* kWireName = "AllianceInvitationAvatarStreamEntry";
  int32_t getStreamEntryType() const override { return kType; }
  void destruct() override {
    WireRecord::destruct();
    setNew(true);
  }
};

class AvatarStreamEntryFactory {
 public:
  AvatarStreamEntryFactory() = delete;
  // A new empty entry of the type (owned by the caller), null for another type.
  static AvatarStreamEntry* createStreamEntryByType(int32_t type);
};

// --- Messages --------------------------------------------------------------------------------

// 10212: the new name, then a flag (sent as true).
class ChangeAvatarNameMessage : public WireMessage<ChangeAvatarNameMessage, 10212, 9> {
 public:
  const String* getName() const { return m_name.get(); }
  bool getFlag() const { return m_flag; }
  void setName(String* name) { adopt(m_name, name); }
  void setFlag(bool flag) { m_flag = flag; }

  template <class F>
  void fields(F& f) {
    f(m_name, kNameText);
    f(m_flag);
  }

 private:
  OwnedString m_name;
  bool m_flag = false;
};

// 14405: no body.
class AskForAvatarStreamMessage : public TypedMessage<14405, 9> {};

// 14418: the id of the entry the player deleted.
class RemoveAvatarStreamEntryMessage : public IntBodyMessage<14418, 9> {
 public:
  int32_t getStreamEntryId() const { return bodyValue(); }
  void setStreamEntryId(int32_t id) { setValue(id); }
};

// 20205: the reason (nothing reads it).
class AvatarNameChangeFailedMessage : public IntBodyMessage<20205, 9> {
 public:
  int32_t getReason() const { return bodyValue(); }
  void setReason(int32_t reason) { setValue(reason); }
};

// How an avatar stream entry is made from its type number.
inline constexpr EntryTypes<AvatarStreamEntry> kAvatarStreamEntryTypes{
    &AvatarStreamEntryFactory::createStreamEntryByType, "avatar stream entry"};

// 24411: the whole stream.
class AvatarStreamMessage
    : public StreamMessage<AvatarStreamEntry, &kAvatarStreamEntryTypes, 24411, 9> {};

// 24412: one new entry.
class AvatarStreamEntryMessage
    : public StreamEntryMessage<AvatarStreamEntry, &kAvatarStreamEntryTypes, 24412, 9> {};

// 24418: the removed entry's id.
class AvatarStreamEntryRemovedMessage : public StreamEntryRemovedMessage<24418, 9> {};

}  // namespace ostrel

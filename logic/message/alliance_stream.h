// The alliance stream: its entries (chat lines, troop donation requests, join requests), the
// factory that makes an entry from its type number, the donation bookkeeping of a donation
// request with the rules of who may still donate what, and the stream messages.
//
// On the wire an entry is its type (1 donation request, 2 chat, 3 join request) followed by
// its own form. A stream message holding an entry of another type is dropped whole: the
// entry's length is unknown, so nothing after it can be read.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

// The base of the stream entries. Wire order: entry id, sender avatar id, sender name, sender
// experience level, sender role, age in seconds, removed.
class StreamEntry {
 public:
  static constexpr int32_t kMinWireBytes = 25;

  StreamEntry() = default;
  StreamEntry(const StreamEntry&) = delete;
  StreamEntry& operator=(const StreamEntry&) = delete;
  virtual ~StreamEntry() = default;

  // Each kind writes and reads its fields() (a WireRecord over this class).
  virtual void encode(ChecksumEncoder& encoder) const = 0;
  virtual void decode(ByteStream& stream) = 0;
  virtual int32_t getStreamEntryType() const = 0;
  // Releases what the entry owns; the fields go back to their constructor values.
  virtual void destruct() = 0;

  int32_t getId() const { return m_id; }
  const LogicLong* getSenderAvatarId() const { return m_senderAvatarId.get(); }
  const String* getSenderName() const { return m_senderName.get(); }
  int32_t getSenderLevel() const { return m_senderLevel; }
  int32_t getSenderRole() const { return m_senderRole; }
  int32_t getAgeSeconds() const { return m_ageSeconds; }
  bool isRemoved() const { return m_removed; }
  void setId(int32_t id) { m_id = id; }
  void setSenderAvatarId(LogicLong* id) { adopt(m_senderAvatarId, id); }
  void setSenderName(String* name) { adopt(m_senderName, name); }
  void setSenderLevel(int32_t level) { m_senderLevel = level; }
  void setSenderRole(int32_t role) { m_senderRole = role; }
  void setAgeSeconds(int32_t seconds) { m_ageSeconds = seconds; }
  void markRemoved() { m_removed = true; }

  // The fields every kind starts with.
  template <class F>
  void fields(F& f) {
    f(m_id);
    f(m_senderAvatarId);
    f(m_senderName, kNameText);
    f(m_senderLevel);
    f(m_senderRole);
    f(m_ageSeconds);
    f(m_removed);
  }

 private:
  int32_t m_id = 0;
  std::unique_ptr<LogicLong> m_senderAvatarId;
  OwnedString m_senderName;
  int32_t m_senderLevel = 0;
  int32_t m_senderRole = 0;
  int32_t m_ageSeconds = 0;
  bool m_removed = false;
};

// Type 2: a chat line. Wire: base, message.
class ChatStreamEntry : public WireRecord<ChatStreamEntry, StreamEntry> {
 public:
  static constexpr int32_t kType = 2;
  static constexpr const char* kWireName = "ChatStreamEntry";
  int32_t getStreamEntryType() const override { return kType; }

  const String* getMessage() const { return m_message.get(); }
  void setMessage(String* text) { adopt(m_message, text); }

  template <class F>
  void fields(F& f) {
    StreamEntry::fields(f);
    f(m_message, kLineText);
  }

 private:
  OwnedString m_message;
};

// Type 3: a request to join. Wire: base, second id, message, responder name, state (the state
// after the responder name).
class JoinRequestAllianceStreamEntry
    : public WireRecord<JoinRequestAllianceStreamEntry, StreamEntry> {
 public:
  static constexpr int32_t kType = 3;
  static constexpr int32_t kPending = 1;
  static constexpr int32_t kAccepted = 2;
  static constexpr int32_t kRejected = 3;
  static constexpr const char* kWireName = "JoinRequestAllianceStreamEntry";

  int32_t getStreamEntryType() const override { return kType; }
  // The state goes back to pending.
  void destruct() override {
    WireRecord::destruct();
    m_state = kPending;
  }

  // An id carried with the request that nothing reads.
  const LogicLong* getSecondId() const { return m_secondId.get(); }
  const String* getMessage() const { return m_message.get(); }
  int32_t getState() const { return m_state; }
  const String* getResponderName() const { return m_responderName.get(); }
  void setSecondId(LogicLong* id) { adopt(m_secondId, id); }
  void setMessage(String* text) { adopt(m_message, text); }
  void setState(int32_t state) { m_state = state; }
  void setResponderName(String* name) { adopt(m_responderName, name); }

  template <class F>
  void fields(F& f) {
    StreamEntry::fields(f);
    f(m_secondId);
    f(m_message, kLineText);
    f(m_responderName, kNameText);
    f(m_state);
  }

 private:
  std::unique_ptr<LogicLong> m_secondId;
  OwnedString m_message;
  int32_t m_state = kPending;
  OwnedString m_responderName;
};

// One donor's donations to one request. Wire: donor avatar id, unit count, each unit as a
// character row reference.
class DonationContainer : public WireRecord<DonationContainer> {
 public:
  static constexpr int32_t kMinWireBytes = 12;
  static constexpr const char* kWireName = "DonationContainer";

  // An empty container for the donor (0, 0).
  DonationContainer() : m_donorAvatarId(std::make_unique<LogicLong>()) {}
  // Adopts the donor id (null is kept as 0, 0).
  explicit DonationContainer(LogicLong* donorAvatarId);
  DonationContainer(const DonationContainer&) = delete;
  DonationContainer& operator=(const DonationContainer&) = delete;

  // A unit that is no character row fails the decode with the warning
  // "DonationContainer::decode() character data is NULL".
  template <class F>
  void fields(F& f) {
    f(m_donorAvatarId);
    f(m_units,
      RowList{LogicDataType::kCharacter, "DonationContainer::decode() character data is NULL"});
  }

  const LogicLong* getDonorAvatarId() const { return m_donorAvatarId.get(); }
  const LogicArrayList<const LogicCharacterData*>& getUnits() const { return m_units; }
  // A null unit is not added.
  void addUnit(const LogicCharacterData* unit);
  // Removes the last unit of that row and answers it; null when there is none.
  const LogicCharacterData* removeUnit(const LogicCharacterData* unit);
  int32_t countUnit(const LogicCharacterData* unit) const;
  // The housing space of every unit.
  int32_t getHousingSpace() const;
  // Holds at least "MAX_TROOP_DONATION_COUNT" units.
  bool isFull() const;

 private:
  LogicArrayList<const LogicCharacterData*> m_units;
  std::unique_ptr<LogicLong> m_donorAvatarId;
};

// Type 1: a request for troops. Wire: base, castle level, castle capacity, used space at
// request (capacity before used space), donor count, each donor's container.
class DonateStreamEntry : public WireRecord<DonateStreamEntry, StreamEntry> {
 public:
  static constexpr int32_t kType = 1;
  static constexpr const char* kWireName = "DonateStreamEntry";

  DonateStreamEntry() : m_donations(new LogicArrayList<DonationContainer*>()) {}

  // Releases the containers held before, then reads the new ones (a list of none for a
  // negative count: the list is never null while the entry lives).
  void decode(ByteStream& stream) override;
  int32_t getStreamEntryType() const override { return kType; }
  // Leaves an empty list of donations.
  void destruct() override;

  template <class F>
  void fields(F& f) {
    StreamEntry::fields(f);
    f(m_castleLevel);
    f(m_castleCapacity);
    f(m_usedSpaceAtRequest);
    f(m_donations);
  }

  void setRequestValues(int32_t castleLevel, int32_t usedSpaceAtRequest, int32_t castleCapacity) {
    m_castleLevel = castleLevel;
    m_usedSpaceAtRequest = usedSpaceAtRequest;
    m_castleCapacity = castleCapacity;
  }
  int32_t getCastleLevel() const { return m_castleLevel; }
  int32_t getCastleCapacity() const { return m_castleCapacity; }
  int32_t getUsedSpaceAtRequest() const { return m_usedSpaceAtRequest; }
  const LogicArrayList<DonationContainer*>& getDonations() const { return *m_donations; }

  // The space in use at the request plus the housing space of every donated unit.
  int32_t getUsedCapacity() const;
  // Whether the donor may still donate to this request at all: not to their own request
  // (unless offline, where the one local player may), not once the castle is full, and not
  // past "MAX_TROOP_DONATION_COUNT" units.
  bool canDonate(const LogicLong* donorAvatarId, bool offlineMode) const;
  // Whether the donor may give one unit of that troop now: never to their own request, only
  // when the unit fits into the space left, and not past "MAX_TROOP_DONATION_COUNT" units.
  bool canDonateUnit(const LogicLong* donorAvatarId, const LogicCharacterData* unit) const;
  int32_t getDonationCount(const LogicLong* donorAvatarId) const;
  int32_t getDonatedUnitCount(const LogicLong* donorAvatarId, const LogicCharacterData* unit) const;
  int32_t getDonatedHousingSpace(const LogicLong* donorAvatarId) const;

  // Adds the unit to the donor's container, made (with a copy of the id) for a new donor; a
  // null unit adds nothing, though a new donor still gets an empty container. The caller
  // keeps its id.
  virtual void addDonation(const LogicLong* donorAvatarId, const LogicCharacterData* unit);
  // Takes the donor's last unit of that row back; nothing without a container or such a unit.
  // The caller keeps its id.
  virtual void removeDonation(const LogicLong* donorAvatarId, const LogicCharacterData* unit);

 private:
  DonationContainer* findContainer(const LogicLong* donorAvatarId) const;

  int32_t m_castleLevel = 0;
  int32_t m_usedSpaceAtRequest = 0;
  int32_t m_castleCapacity = 0;
  OwnedRecordList<DonationContainer> m_donations;
};

class StreamEntryFactory {
 public:
  StreamEntryFactory() = delete;
  // A new empty entry of the type (owned by the caller), null for another type.
  static StreamEntry* createStreamEntryByType(int32_t type);
  // A new copy of the entry (owned by the caller), made through its wire form: an entry owns
  // its texts and ids (a request, its donors' containers) and has no copy of its own, and its
  // wire form is the one copy every kind shares. Null, with the warning "Stream entry of type
  // <n> does not read back from its own form", when the decode fails or leaves bytes unread
  // (a text longer than a reader takes).
  static StreamEntry* copyStreamEntry(const StreamEntry& entry);
};

// --- Messages --------------------------------------------------------------------------------

// 14309: no body (troop requests travel as a command).
class AskForAllianceUnitDonationsMessage : public TypedMessage<14309, 11> {};

// 14310: the unit (a character row), then the request's entry id.
class DonateAllianceUnitMessage : public WireMessage<DonateAllianceUnitMessage, 14310, 10> {
 public:
  const LogicCharacterData* getUnit() const { return m_unit; }
  int32_t getStreamEntryId() const { return m_streamEntryId; }
  void setUnit(const LogicCharacterData* unit) { m_unit = unit; }
  void setStreamEntryId(int32_t id) { m_streamEntryId = id; }

  template <class F>
  void fields(F& f) {
    f(m_unit, LogicDataType::kCharacter);
    f(m_streamEntryId);
  }

 private:
  const LogicCharacterData* m_unit = nullptr;
  int32_t m_streamEntryId = 0;
};

// 14315: the chat line.
class ChatToAllianceStreamMessage : public TextBodyMessage<14315, 11, kLineText.maxChars> {
 public:
  void setMessage(String* text) { setText(text); }
  const String* getMessage() const { return bodyText(); }
};

// 14321: the join request's entry id, then whether it is accepted.
class RespondToAllianceJoinRequestMessage
    : public WireMessage<RespondToAllianceJoinRequestMessage, 14321, 9> {
 public:
  int32_t getStreamEntryId() const { return m_streamEntryId; }
  bool isAccepted() const { return m_accepted; }
  void setStreamEntryId(int32_t id) { m_streamEntryId = id; }
  void setAccepted(bool accepted) { m_accepted = accepted; }

  template <class F>
  void fields(F& f) {
    f(m_streamEntryId);
    f(m_accepted);
  }

 private:
  int32_t m_streamEntryId = 0;
  bool m_accepted = false;
};

// How a stream entry is made from its type number.
inline constexpr EntryTypes<StreamEntry> kStreamEntryTypes{
    &StreamEntryFactory::createStreamEntryByType, "stream entry"};

// 24311: the whole stream.
class AllianceStreamMessage : public StreamMessage<StreamEntry, &kStreamEntryTypes, 24311, 11> {};

// 24312: one new or updated entry.
class AllianceStreamEntryMessage
    : public StreamEntryMessage<StreamEntry, &kStreamEntryTypes, 24312, 11> {};

// 24318: the removed entry's id.
class AllianceStreamEntryRemovedMessage : public StreamEntryRemovedMessage<24318, 11> {};

}  // namespace ostrel

#include "logic/message/alliance_stream.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

namespace {

// "MAX_TROOP_DONATION_COUNT"; 0 without data tables.
int32_t maxDonationCount() {
  return LogicDataTables::isInitialized() && LogicDataTables::getGlobals() != nullptr
             ? LogicDataTables::getGlobals()->getMaxTroopDonationCount()
             : 0;
}

int32_t housingSpace(const LogicCharacterData* unit) {
  return unit != nullptr ? unit->getHousingSpace() : 0;
}

const LogicCharacterData* readUnit(ByteStream& stream) {
  return static_cast<const LogicCharacterData*>(
      readDataReferenceIn(stream, LogicDataType::kCharacter));
}

}  // namespace

// --- StreamEntry -----------------------------------------------------------------------------

void StreamEntry::encode(ByteStream& stream) const {
  stream.writeInt(m_id);
  writeRequiredId(stream, m_senderAvatarId.get(), "StreamEntry");
  stream.writeString(m_senderName.get());
  stream.writeInt(m_senderLevel);
  stream.writeInt(m_senderRole);
  stream.writeInt(m_ageSeconds);
  stream.writeBoolean(m_removed);
}

void StreamEntry::decode(ByteStream& stream) {
  m_id = stream.readInt();
  m_senderAvatarId.reset(stream.readLong());
  m_senderName.reset(stream.readString());
  m_senderLevel = stream.readInt();
  m_senderRole = stream.readInt();
  m_ageSeconds = stream.readInt();
  m_removed = stream.readBoolean();
}

void StreamEntry::destruct() {
  m_id = 0;
  m_senderAvatarId.reset();
  m_senderName.reset();
  m_senderLevel = 0;
  m_senderRole = 0;
  m_ageSeconds = 0;
  m_removed = false;
}

void ChatStreamEntry::encode(ByteStream& stream) const {
  StreamEntry::encode(stream);
  stream.writeString(m_message.get());
}

void ChatStreamEntry::decode(ByteStream& stream) {
  StreamEntry::decode(stream);
  m_message.reset(stream.readString());
}

void ChatStreamEntry::destruct() {
  StreamEntry::destruct();
  m_message.reset();
}

void JoinRequestAllianceStreamEntry::encode(ByteStream& stream) const {
  StreamEntry::encode(stream);
  writeRequiredId(stream, m_secondId.get(), "JoinRequestAllianceStreamEntry");
  stream.writeString(m_message.get());
  stream.writeString(m_responderName.get());
  stream.writeInt(m_state);
}

void JoinRequestAllianceStreamEntry::decode(ByteStream& stream) {
  StreamEntry::decode(stream);
  m_secondId.reset(stream.readLong());
  m_message.reset(stream.readString());
  m_responderName.reset(stream.readString());
  m_state = stream.readInt();
}

void JoinRequestAllianceStreamEntry::destruct() {
  StreamEntry::destruct();
  m_secondId.reset();
  m_message.reset();
  m_responderName.reset();
  m_state = kPending;
}

// --- DonationContainer -----------------------------------------------------------------------

DonationContainer::DonationContainer(LogicLong* donorAvatarId)
    : m_donorAvatarId(donorAvatarId != nullptr ? donorAvatarId : new LogicLong()) {}

void DonationContainer::encode(ByteStream& stream) const {
  writeRequiredId(stream, m_donorAvatarId.get(), "DonationContainer");
  stream.writeInt(m_units.size());
  for (int32_t i = 0; i < m_units.size(); ++i)
    ByteStreamHelper::writeDataReference(stream, m_units.get(i));
}

void DonationContainer::decode(ByteStream& stream) {
  if (!m_donorAvatarId) m_donorAvatarId = std::make_unique<LogicLong>();
  stream.readLong(m_donorAvatarId.get());
  // A negative count reads no unit.
  const int32_t count = readListCount(stream, 4, NegativeCount::kNoList);
  m_units.clear();
  if (count > 0) m_units.ensureCapacity(count);
  for (int32_t i = 0; i < count && !stream.hasReadError(); ++i) {
    const LogicCharacterData* unit = readUnit(stream);
    if (stream.hasReadError()) break;
    if (unit == nullptr) {
      // A donation of something that is no troop: the message cannot be used.
      Debugger::warning("DonationContainer::decode() character data is NULL");
      stream.setReadError();
      break;
    }
    m_units.add(unit);
  }
}

void DonationContainer::destruct() {
  m_donorAvatarId.reset();
  m_units.release();
}

void DonationContainer::addUnit(const LogicCharacterData* unit) {
  if (unit != nullptr) m_units.add(unit);
}

const LogicCharacterData* DonationContainer::removeUnit(const LogicCharacterData* unit) {
  if (unit == nullptr) return nullptr;
  for (int32_t i = m_units.size() - 1; i >= 0; --i) {
    if (m_units.get(i) == unit) return m_units.remove(i);
  }
  return nullptr;
}

int32_t DonationContainer::countUnit(const LogicCharacterData* unit) const {
  int32_t count = 0;
  for (int32_t i = 0; i < m_units.size(); ++i) count += m_units.get(i) == unit ? 1 : 0;
  return count;
}

int32_t DonationContainer::getHousingSpace() const {
  int32_t space = 0;
  for (int32_t i = 0; i < m_units.size(); ++i) space += housingSpace(m_units.get(i));
  return space;
}

bool DonationContainer::isFull() const { return m_units.size() >= maxDonationCount(); }

// --- DonateStreamEntry -----------------------------------------------------------------------

void DonateStreamEntry::encode(ByteStream& stream) const {
  StreamEntry::encode(stream);
  stream.writeInt(m_castleLevel);
  stream.writeInt(m_castleCapacity);
  stream.writeInt(m_usedSpaceAtRequest);
  encodeRecordList(stream, m_donations.get());
}

void DonateStreamEntry::decode(ByteStream& stream) {
  StreamEntry::decode(stream);
  m_castleLevel = stream.readInt();
  m_castleCapacity = stream.readInt();
  m_usedSpaceAtRequest = stream.readInt();
  OwnedRecordList<DonationContainer> donations = decodeRecordList<DonationContainer>(
      stream, DonationContainer::kMinWireBytes,
      [](ByteStream&) { return new DonationContainer(); });
  // The list is never null while the entry lives: a negative count reads as no donations.
  m_donations = donations ? std::move(donations)
                          : OwnedRecordList<DonationContainer>(new LogicArrayList<DonationContainer*>());
}

void DonateStreamEntry::destruct() {
  StreamEntry::destruct();
  m_castleLevel = 0;
  m_usedSpaceAtRequest = 0;
  m_castleCapacity = 0;
  m_donations.reset(new LogicArrayList<DonationContainer*>());
}

DonationContainer* DonateStreamEntry::findContainer(const LogicLong* donorAvatarId) const {
  if (donorAvatarId == nullptr) return nullptr;
  for (int32_t i = 0; i < m_donations->size(); ++i) {
    DonationContainer* container = m_donations->get(i);
    if (container != nullptr && donorAvatarId->equals(container->getDonorAvatarId()))
      return container;
  }
  return nullptr;
}

int32_t DonateStreamEntry::getUsedCapacity() const {
  int32_t used = m_usedSpaceAtRequest;
  for (int32_t i = 0; i < m_donations->size(); ++i) {
    if (const DonationContainer* container = m_donations->get(i))
      used += container->getHousingSpace();
  }
  return used;
}

bool DonateStreamEntry::canDonate(const LogicLong* donorAvatarId, bool offlineMode) const {
  if (!offlineMode && donorAvatarId != nullptr && donorAvatarId->equals(getSenderAvatarId()))
    return false;
  if (getUsedCapacity() >= m_castleCapacity) return false;
  if (const DonationContainer* container = findContainer(donorAvatarId))
    return container->getUnits().size() < maxDonationCount();
  return true;
}

bool DonateStreamEntry::canDonateUnit(const LogicLong* donorAvatarId,
                                      const LogicCharacterData* unit) const {
  if (donorAvatarId != nullptr && donorAvatarId->equals(getSenderAvatarId())) return false;
  if (housingSpace(unit) > m_castleCapacity - getUsedCapacity()) return false;
  if (const DonationContainer* container = findContainer(donorAvatarId))
    return container->getUnits().size() < maxDonationCount();
  return true;
}

int32_t DonateStreamEntry::getDonationCount(const LogicLong* donorAvatarId) const {
  const DonationContainer* container = findContainer(donorAvatarId);
  return container != nullptr ? container->getUnits().size() : 0;
}

int32_t DonateStreamEntry::getDonatedUnitCount(const LogicLong* donorAvatarId,
                                               const LogicCharacterData* unit) const {
  const DonationContainer* container = findContainer(donorAvatarId);
  return container != nullptr ? container->countUnit(unit) : 0;
}

int32_t DonateStreamEntry::getDonatedHousingSpace(const LogicLong* donorAvatarId) const {
  const DonationContainer* container = findContainer(donorAvatarId);
  return container != nullptr ? container->getHousingSpace() : 0;
}

void DonateStreamEntry::addDonation(const LogicLong* donorAvatarId,
                                    const LogicCharacterData* unit) {
  DonationContainer* container = findContainer(donorAvatarId);
  if (container == nullptr) {
    container = new DonationContainer(donorAvatarId != nullptr ? donorAvatarId->clone() : nullptr);
    m_donations->add(container);
  }
  container->addUnit(unit);
}

void DonateStreamEntry::removeDonation(const LogicLong* donorAvatarId,
                                       const LogicCharacterData* unit) {
  if (DonationContainer* container = findContainer(donorAvatarId)) container->removeUnit(unit);
}

// --- StreamEntryFactory ----------------------------------------------------------------------

StreamEntry* StreamEntryFactory::createStreamEntryByType(int32_t type) {
  switch (type) {
    case DonateStreamEntry::kType:
      return new DonateStreamEntry();
    case ChatStreamEntry::kType:
      return new ChatStreamEntry();
    case JoinRequestAllianceStreamEntry::kType:
      return new JoinRequestAllianceStreamEntry();
    default:
      return nullptr;
  }
}

// --- Messages --------------------------------------------------------------------------------

void DonateAllianceUnitMessage::encodeBody(ByteStream& stream) {
  ByteStreamHelper::writeDataReference(stream, m_unit);
  stream.writeInt(m_streamEntryId);
}

void DonateAllianceUnitMessage::decodeBody(ByteStream& stream) {
  m_unit = readUnit(stream);
  m_streamEntryId = stream.readInt();
}

void DonateAllianceUnitMessage::destruct() {
  PelagonMessage::destruct();
  m_unit = nullptr;
  m_streamEntryId = 0;
}

void RespondToAllianceJoinRequestMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_streamEntryId);
  stream.writeBoolean(m_accepted);
}

void RespondToAllianceJoinRequestMessage::decodeBody(ByteStream& stream) {
  m_streamEntryId = stream.readInt();
  m_accepted = stream.readBoolean();
}

void RespondToAllianceJoinRequestMessage::destruct() {
  PelagonMessage::destruct();
  m_streamEntryId = 0;
  m_accepted = false;
}

void AllianceStreamMessage::encodeBody(ByteStream& stream) {
  encodeTypedEntryList(stream, m_entries.get());
}

void AllianceStreamMessage::decodeBody(ByteStream& stream) {
  m_entries = decodeRecordList<StreamEntry>(
      stream, 4 + StreamEntry::kMinWireBytes, [](ByteStream& in) {
        return makeTypedEntry(in, &StreamEntryFactory::createStreamEntryByType, "stream entry");
      });
}

void AllianceStreamMessage::destruct() {
  PelagonMessage::destruct();
  m_entries.reset();
}

void AllianceStreamEntryMessage::encodeBody(ByteStream& stream) {
  if (!m_entry) {
    stream.writeInt(0);
    return;
  }
  stream.writeInt(m_entry->getStreamEntryType());
  m_entry->encode(stream);
}

void AllianceStreamEntryMessage::decodeBody(ByteStream& stream) {
  m_entry.reset(makeTypedEntry(stream, &StreamEntryFactory::createStreamEntryByType,
                               "stream entry"));
  if (m_entry)
    m_entry->decode(stream);
  else
    stream.setReadError();
}

void AllianceStreamEntryMessage::destruct() {
  PelagonMessage::destruct();
  m_entry.reset();
}

}  // namespace ostrel

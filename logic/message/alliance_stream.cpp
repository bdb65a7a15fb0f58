/*
 * Implements the donation bookkeeping of a troop request and the factory for alliance stream
 * entries. A DonateStreamEntry holds one DonationContainer per donor, found by comparing avatar
 * ids. The can-donate checks add up housing space over those containers, then compare it with the
 * castle capacity and with the per-donor unit limit from the globals. copyStreamEntry clones any
 * entry by encoding it, making an empty entry of the same type and decoding the bytes back into
 * it.
 */
#include "logic/message/alliance_stream.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/wire/byte_stream_helper.h"

namespace ostrel {

namespace {

// "MAX_TROOP_DONATION_COUNT"; 0 without data tables.
int32_t maxDonationCount() {
  // Without data tables or globals the limit is 0, so any existing container counts as full and
  // its donor is refused, while a donor with no container yet still passes canDonate.
  return LogicDataTables::isInitialized() && LogicDataTables::getGlobals() != nullptr
             ? LogicDataTables::getGlobals()->getMaxTroopDonationCount()
             : 0;
}

int32_t housingSpace(const LogicCharacterData* unit) {
  // A null unit takes no space, so it never overflows the castle in canDonateUnit.
  return unit != nullptr ? unit->getHousingSpace() : 0;
}

}  // namespace

// --- DonationContainer -----------------------------------------------------------------------

DonationContainer::DonationContainer(LogicLong* donorAvatarId)
    : m_donorAvatarId(donorAvatarId != nullptr ? donorAvatarId : new LogicLong()) {}

void DonationContainer::addUnit(const LogicCharacterData* unit) {
  if (unit != nullptr) m_units.add(unit);
}

const LogicCharacterData* DonationContainer::removeUnit(const LogicCharacterData* unit) {
  if (unit == nullptr) return nullptr;
  // Scans from the end so the most recently added unit of that row goes first; rows match by
  // pointer identity.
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

// With a limit of 0 every container, even an empty one, is full.
bool DonationContainer::isFull() const { return m_units.size() >= maxDonationCount(); }

// --- DonateStreamEntry -----------------------------------------------------------------------

void DonateStreamEntry::decode(ByteStream& stream) {
  WireRecord::decode(stream);
  // The generic decode may leave the list unset; an empty one keeps findContainer and
  // getUsedCapacity, which use it without a null check, working.
  if (!m_donations) m_donations.reset(new LogicArrayList<DonationContainer*>());
}

void DonateStreamEntry::destruct() {
  WireRecord::destruct();
  // A new empty list replaces the old one rather than leaving it null, since the lookups
  // dereference it unchecked.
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
  // Example: 10 space used at the request plus containers holding 5 and 3 gives 18.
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
  // Capacity 20 with 20 used refuses; with 19 used it passes.
  if (getUsedCapacity() >= m_castleCapacity) return false;
  if (const DonationContainer* container = findContainer(donorAvatarId))
    return container->getUnits().size() < maxDonationCount();
  return true;
}

bool DonateStreamEntry::canDonateUnit(const LogicLong* donorAvatarId,
                                      const LogicCharacterData* unit) const {
  if (donorAvatarId != nullptr && donorAvatarId->equals(getSenderAvatarId())) return false;
  // Capacity 20, used 18: a unit of housing space 3 exceeds the 2 left and is refused, one of
  // space 2 fits. Unlike canDonate there is no offline exception for the requester.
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
    // The id is cloned so the container owns its own. A null id yields a (0, 0) donor, and since
    // findContainer never matches null, each such call makes another container.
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
  // Type numbers 1, 2 and 3 make a donation request, a chat line and a join request; any other
  // gives null.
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

StreamEntry* StreamEntryFactory::copyStreamEntry(const StreamEntry& entry) {
  ByteStream stream;
  // Encoding into a scratch stream and decoding back is the deep copy; written marks where the
  // encoding ended.
  entry.encode(stream);
  const int32_t written = stream.getOffset();
  // Rewinds so the decode reads from the first byte written.
  stream.resetOffset();
  // OwnedRecord deletes the copy on the early returns; release hands it to the caller only on
  // success.
  OwnedRecord<StreamEntry> copy(createStreamEntryByType(entry.getStreamEntryType()));
  if (copy == nullptr) return nullptr;  // a kind the factory does not make (none today)
  copy->decode(stream);
  // A read error or a mismatched offset means the decode did not consume exactly what encode
  // wrote, so the copy is discarded.
  if (stream.hasReadError() || stream.getOffset() != written) {
    Debugger::warning(String::format(
        "Stream entry of type %d does not read back from its own form", entry.getStreamEntryType()));
    return nullptr;
  }
  return copy.release();
}

}  // namespace ostrel

#include "logic/avatar/logic_client_avatar.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/logic_math.h"
#include "common/ostrel/string.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_game_listener.h"
#include "logic/level/logic_level.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

namespace {

// Wire size of one slot (data reference + count) and of one data reference.
constexpr int32_t kSlotBytes = 8;
constexpr int32_t kReferenceBytes = 4;

template <typename T>
void replaceOwned(T*& field, T* value) {
  if (value == field) return;
  delete field;
  field = value;
}

void encodeSlots(ChecksumEncoder& encoder, const LogicDataSlotList* list) {
  const int32_t count = list ? list->size() : 0;
  encoder.writeInt(count);
  for (int32_t i = 0; i < count; ++i) list->get(i)->encode(encoder);
}

// Fails the decode: one warning, and the stream's read error for the caller to see.
bool failDecode(ByteStream& stream, const char* message) {
  Debugger::warning(message);
  stream.setReadError();
  return false;
}

// The count of a list of elements of elementBytes each: false (decode failed) for a
// truncated body or a count that the bytes left cannot hold. A negative count reads nothing
// (0).
bool readListCount(ByteStream& stream, int32_t elementBytes, int32_t* count) {
  *count = stream.readInt();
  if (stream.hasReadError()) return false;
  if (*count < 0) {
    *count = 0;
    return true;
  }
  if (*count > stream.getRemaining() / elementBytes) {
    return failDecode(stream, "LogicClientAvatar::decode - list count exceeds the data");
  }
  return true;
}

// Reads a slot list into list. A slot whose row is missing or not of the table fails the
// decode with message; with a table of -1 every slot is kept, whatever its row (none
// included).
bool decodeSlots(ByteStream& stream, LogicDataSlotList* list, int32_t table, const char* message) {
  int32_t count = 0;
  if (!readListCount(stream, kSlotBytes, &count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* slot = new LogicDataSlot();
    slot->decode(stream);
    if (stream.hasReadError()) {
      delete slot;
      return false;
    }
    const LogicData* data = slot->getData();
    if (table >= 0 && (!data || data->getDataType() != table)) {
      delete slot;
      return failDecode(stream, message);
    }
    list->add(slot);
  }
  return true;
}

}  // namespace

LogicClientAvatar::LogicClientAvatar() { init(); }

LogicClientAvatar::~LogicClientAvatar() { clearOwnFields(); }

void LogicClientAvatar::init() {
  LogicAvatar::init();
  replaceOwned(m_pName, new String());
  replaceOwned(m_pAvatarId, new LogicLong());
  replaceOwned(m_pHomeId, new LogicLong());
}

LogicClientAvatar* LogicClientAvatar::getDefaultAvatar() {
  auto* avatar = new LogicClientAvatar();
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  avatar->m_expLevel = 1;
  if (const LogicResourceData* gold = LogicDataTables::getGoldData()) {
    avatar->setResourceCount(gold, globals->getStartingGold());
  }
  if (const LogicResourceData* elixir = LogicDataTables::getElixirData()) {
    avatar->setResourceCount(elixir, globals->getStartingElixir());
  }
  avatar->m_score = 0;
  avatar->m_serverValueA = 1200;
  avatar->m_serverValueB = 60;
  avatar->m_diamonds = globals->getStartingDiamonds();
  avatar->m_freeDiamonds = globals->getStartingDiamonds();
  return avatar;
}

void LogicClientAvatar::clearOwnFields() {
  replaceOwned<LogicLong>(m_pAvatarId, nullptr);
  replaceOwned<LogicLong>(m_pHomeId, nullptr);
  replaceOwned<LogicLong>(m_pAllianceId, nullptr);
  replaceOwned<String>(m_pAllianceName, nullptr);
  replaceOwned<String>(m_pName, nullptr);
  replaceOwned<String>(m_pServerString, nullptr);
  m_pAllianceBadge = nullptr;
  m_allianceRole = 0;
  m_expLevel = 1;
  m_expPoints = 0;
  m_diamonds = 0;
  m_freeDiamonds = 0;
  m_serverValueA = 0;
  m_serverValueB = 0;
  m_score = 0;
  m_nameSetByUser = false;
}

void LogicClientAvatar::destruct() {
  LogicAvatar::destruct();
  clearOwnFields();
}

// --- Wire format -----------------------------------------------------------------------------

void LogicClientAvatar::encode(ChecksumEncoder& encoder) {
  LogicBase::encode(encoder);
  encoder.writeLong(m_pAvatarId ? *m_pAvatarId : LogicLong());
  encoder.writeLong(m_pHomeId ? *m_pHomeId : LogicLong());
  encoder.writeBoolean(m_pAllianceId != nullptr);
  if (m_pAllianceId) {
    encoder.writeLong(*m_pAllianceId);
    encoder.writeString(m_pAllianceName);
    ByteStreamHelper::writeDataReference(encoder, m_pAllianceBadge);
    encoder.writeInt(m_allianceRole);
  }
  encoder.writeInt(m_allianceCastleLevel);
  encoder.writeInt(m_allianceCastleTotalCapacity);
  encoder.writeInt(m_allianceCastleUsedCapacity);
  encoder.writeInt(m_townHallLevel);
  encoder.writeString(m_pName);
  encoder.writeString(m_pServerString);
  encoder.writeInt(m_expLevel);
  encoder.writeInt(m_expPoints);
  encoder.writeInt(m_diamonds);
  encoder.writeInt(m_freeDiamonds);
  encoder.writeInt(m_serverValueA);
  encoder.writeInt(m_serverValueB);
  encoder.writeInt(m_score);
  encoder.writeBoolean(m_nameSetByUser);

  encodeSlots(encoder, m_pResourceCap);
  encodeSlots(encoder, m_pResourceCount);
  encodeSlots(encoder, m_pUnitCount);
  encodeSlots(encoder, m_pUnitUpgradeLevel);
  encodeSlots(encoder, m_pAllianceUnitCount);
  const int32_t missions = m_pMissionCompleted ? m_pMissionCompleted->size() : 0;
  encoder.writeInt(missions);
  for (int32_t i = 0; i < missions; ++i) {
    ByteStreamHelper::writeDataReference(encoder, m_pMissionCompleted->get(i));
  }
  encodeSlots(encoder, m_pNpcMapProgress);
  encodeSlots(encoder, m_pNpcLootedGold);
  encodeSlots(encoder, m_pNpcLootedElixir);
}

void LogicClientAvatar::decode(ByteStream& stream) {
  LogicBase::decode(stream);
  // A destructed avatar has no lists to decode into.
  if (!m_pResourceCount) init();
  replaceOwned<LogicLong>(m_pAllianceId, nullptr);
  replaceOwned(m_pAvatarId, stream.readLong());
  replaceOwned(m_pHomeId, stream.readLong());
  if (stream.readBoolean()) {
    replaceOwned(m_pAllianceId, stream.readLong());
    OwnedString allianceName(stream.readString());
    boundText(allianceName, kNameText);
    replaceOwned(m_pAllianceName, allianceName.release());
    m_pAllianceBadge = static_cast<const LogicAllianceBadgeData*>(
        ByteStreamHelper::readDataReference(stream, LogicDataType::kAllianceBadge));
    m_allianceRole = stream.readInt();
  }
  m_allianceCastleLevel = stream.readInt();
  m_allianceCastleTotalCapacity = stream.readInt();
  m_allianceCastleUsedCapacity = stream.readInt();
  m_townHallLevel = stream.readInt();
  // The player always has a name: a null one decodes as empty.
  OwnedString name(stream.readString());
  boundText(name, kNameText);
  replaceOwned(m_pName, name ? name.release() : new String());
  replaceOwned(m_pServerString, stream.readString());
  m_expLevel = stream.readInt();
  m_expPoints = stream.readInt();
  m_diamonds = stream.readInt();
  m_freeDiamonds = stream.readInt();
  m_serverValueA = stream.readInt();
  m_serverValueB = stream.readInt();
  m_score = stream.readInt();
  m_nameSetByUser = stream.readBoolean();

  clearSlots(m_pResourceCap);
  clearSlots(m_pResourceCount);
  clearSlots(m_pUnitCount);
  clearSlots(m_pUnitUpgradeLevel);
  clearSlots(m_pAllianceUnitCount);
  m_pMissionCompleted->clear();
  clearSlots(m_pNpcMapProgress);
  clearSlots(m_pNpcLootedGold);
  clearSlots(m_pNpcLootedElixir);
  if (stream.hasReadError()) return;
  decodeLists(stream);
}

bool LogicClientAvatar::decodeLists(ByteStream& stream) {
  using T = LogicDataType;
  // Resource caps are kept as they come, rows the data tables do not know included: they
  // travel back to the server unchanged.
  if (!decodeSlots(stream, m_pResourceCap, -1, "") ||
      !decodeSlots(stream, m_pResourceCount, T::kResource,
                   "LogicClientAvatar::decode - resource slot data is NULL") ||
      !decodeSlots(stream, m_pUnitCount, T::kCharacter,
                   "LogicClientAvatar::decode - unit slot data is NULL") ||
      !decodeSlots(stream, m_pUnitUpgradeLevel, T::kCharacter,
                   "LogicClientAvatar::decode - unit upgrade slot data is NULL") ||
      !decodeSlots(stream, m_pAllianceUnitCount, T::kCharacter,
                   "LogicClientAvatar::decode - alliance unit data is NULL")) {
    return false;
  }
  int32_t missions = 0;
  if (!readListCount(stream, kReferenceBytes, &missions)) return false;
  for (int32_t i = 0; i < missions; ++i) {
    const LogicData* mission = ByteStreamHelper::readDataReference(stream, T::kMission);
    if (stream.hasReadError()) return false;
    if (mission) m_pMissionCompleted->add(static_cast<const LogicMissionData*>(mission));
  }
  return decodeSlots(stream, m_pNpcMapProgress, T::kNpc,
                     "LogicClientAvatar::decode - npc map proress data is NULL") &&
         decodeSlots(stream, m_pNpcLootedGold, T::kNpc,
                     "LogicClientAvatar::decode - npc looted gold data is NULL") &&
         decodeSlots(stream, m_pNpcLootedElixir, T::kNpc,
                     "LogicClientAvatar::decode - npc looted elixir data is NULL");
}

// --- Setters ---------------------------------------------------------------------------------

void LogicClientAvatar::setAvatarId(LogicLong* id) { replaceOwned(m_pAvatarId, id); }
void LogicClientAvatar::setHomeId(LogicLong* id) { replaceOwned(m_pHomeId, id); }
void LogicClientAvatar::setAllianceId(LogicLong* id) { replaceOwned(m_pAllianceId, id); }
void LogicClientAvatar::setAllianceName(String* name) { replaceOwned(m_pAllianceName, name); }
void LogicClientAvatar::setName(String* name) { replaceOwned(m_pName, name); }
void LogicClientAvatar::setServerString(String* text) { replaceOwned(m_pServerString, text); }

// --- Resources and diamonds ------------------------------------------------------------------

int32_t LogicClientAvatar::getResourceCount(const LogicResourceData* resource) const {
  if (resource && resource->isPremiumCurrency()) return m_diamonds;
  return LogicAvatar::getResourceCount(resource);
}

void LogicClientAvatar::useDiamonds(int32_t amount) {
  m_diamonds = WrapSub(m_diamonds, amount);
  m_freeDiamonds = LogicMath::max(WrapSub(m_freeDiamonds, amount), 0);
}

bool LogicClientAvatar::hasEnoughResources(const LogicResourceData* resource, int32_t amount,
                                           bool notify, LogicCommand* command) const {
  const int32_t count = getResourceCount(resource);
  if (count < amount && notify && m_pLevel) {
    m_pLevel->getGameListener()->notEnoughResources(resource, amount, command);
  }
  return count >= amount;
}

bool LogicClientAvatar::hasEnoughDiamonds(int32_t amount, bool notify,
                                          const LogicLevel* level) const {
  if (m_diamonds < amount && notify && level) level->getGameListener()->notEnoughDiamonds();
  return m_diamonds >= amount;
}

void LogicClientAvatar::addResourceCount(const LogicResourceData* resource, int32_t amount) {
  if (!resource || amount < 1) return;
  setResourceCount(resource, WrapAdd(getResourceCount(resource), amount));
  m_pChangeListener->commodityCountChanged(0, resource, amount);
}

// --- Experience ------------------------------------------------------------------------------

bool LogicClientAvatar::isMaxExpLevel() const {
  return getExpLevel() >= LogicDataTables::getTable(LogicDataType::kExperienceLevel)->getItemCount();
}

bool LogicClientAvatar::isInNewbieProtection() const {
  return m_townHallLevel <= LogicDataTables::getGlobals()->getNewbieProtectionLevel();
}

void LogicClientAvatar::xpGained(int32_t amount) {
  if (amount < 1) return;
  const int32_t level = getExpLevel();
  const int32_t last = LogicDataTables::getTable(LogicDataType::kExperienceLevel)->getItemCount();
  // At the last level nothing is added; a level the table does not have (the server's value)
  // is left alone rather than read out of the table.
  if (level < 1 || level >= last) return;
  const int32_t needed = LogicDataTables::getExperienceLevel(level)->getExpPoints();
  int32_t points = WrapAdd(m_expPoints, amount);
  if (points < needed) {
    m_pChangeListener->expPointsGained(amount);
    m_expPoints = points;
    return;
  }
  if (level + 1 == last) {
    // The surplus is dropped at the last level.
    amount = WrapSub(needed, m_expPoints);
    points = needed;
  }
  m_expLevel = level + 1;
  m_pChangeListener->expLevelGained(WrapSub(amount, needed));
  points = WrapSub(points, needed);
  if (m_pLevel && m_pLevel->getPlayerAvatar() == this) {
    // Analytics are fire and forget: a simulation run without an event log (a replay, a
    // server) must not stop on them.
    if (Track::hasSession()) EventTracker::trackLevelUp(m_expLevel);
    m_pLevel->getGameListener()->levelUp(m_expLevel);
  }
  m_expPoints = points;
}

// --- Checksum --------------------------------------------------------------------------------

void LogicClientAvatar::writeChecksum(ChecksumHelper& checksum) const {
  checksum.startObject("LogicClientAvatar");
  LogicAvatar::writeChecksum(checksum);
  checksum.writeValue("m_score", m_score);
  checksum.writeValue("m_expPoints", m_expPoints);
  checksum.writeValue("m_expLevel", m_expLevel);
  checksum.writeValue("m_diamonds", m_diamonds);
  checksum.writeValue("m_freeDiamonds", m_freeDiamonds);
  checksum.writeValue("m_nameSetByUser", m_nameSetByUser ? 1 : 0);
  if (isInAlliance()) checksum.writeValue("inAlliance", 13);
  checksum.endObject();
}

}  // namespace ostrel

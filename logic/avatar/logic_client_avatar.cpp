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

// The warning of a list count that the bytes left cannot hold, in every list of the block.
constexpr const char* kListTooLong = "LogicClientAvatar::decode - list count exceeds the data";

// A list of the block: the rows its elements must be of, and the warning of one that is not.
constexpr HeldList heldList(int32_t table, const char* missingRow) {
  return HeldList{table, missingRow, kListTooLong};
}

}  // namespace

LogicClientAvatar::LogicClientAvatar() { init(); }

LogicClientAvatar::~LogicClientAvatar() = default;

void LogicClientAvatar::init() {
  LogicAvatar::init();
  m_pName = std::make_unique<String>();
  m_pAvatarId = std::make_unique<LogicLong>();
  m_pHomeId = std::make_unique<LogicLong>();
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
  m_pAvatarId.reset();
  m_pHomeId.reset();
  m_pAllianceId.reset();
  m_pAllianceName.reset();
  m_pName.reset();
  m_pServerString.reset();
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

// --- Wire format ---------------------------------------------------------------------------

template <class F>
void LogicClientAvatar::fields(F& f) {
  using T = LogicDataType;
  f(m_pAvatarId);
  f(m_pHomeId);
  // Out of an alliance only the id is emptied: the name, badge and role stay as they were.
  f(kOptionalKeepingRest, m_pAllianceId, [&](auto& g) {
    g(m_pAllianceId);
    g(m_pAllianceName, kNameText);
    g(m_pAllianceBadge, T::kAllianceBadge);
    g(m_allianceRole);
  });
  f(m_allianceCastleLevel);
  f(m_allianceCastleTotalCapacity);
  f(m_allianceCastleUsedCapacity);
  f(m_townHallLevel);
  f(m_pName, kNameText);
  f(m_pServerString);
  f(m_expLevel);
  f(m_expPoints);
  f(m_diamonds);
  f(m_freeDiamonds);
  f(m_serverValueA);
  f(m_serverValueB);
  f(m_score);
  f(m_nameSetByUser);
  // Resource caps are kept as they come, rows the data tables do not know included: they
  // travel back to the server unchanged. A mission reference of no mission is skipped.
  f(m_pResourceCap, heldList(kAnyTable, nullptr));
  f(m_pResourceCount,
    heldList(T::kResource, "LogicClientAvatar::decode - resource slot data is NULL"));
  f(m_pUnitCount, heldList(T::kCharacter, "LogicClientAvatar::decode - unit slot data is NULL"));
  f(m_pUnitUpgradeLevel,
    heldList(T::kCharacter, "LogicClientAvatar::decode - unit upgrade slot data is NULL"));
  f(m_pAllianceUnitCount,
    heldList(T::kCharacter, "LogicClientAvatar::decode - alliance unit data is NULL"));
  f(m_pMissionCompleted, heldList(T::kMission, nullptr));
  f(m_pNpcMapProgress,
    heldList(T::kNpc, "LogicClientAvatar::decode - npc map proress data is NULL"));
  f(m_pNpcLootedGold,
    heldList(T::kNpc, "LogicClientAvatar::decode - npc looted gold data is NULL"));
  f(m_pNpcLootedElixir,
    heldList(T::kNpc, "LogicClientAvatar::decode - npc looted elixir data is NULL"));
}

void LogicClientAvatar::encode(ChecksumEncoder& encoder) {
  LogicBase::encode(encoder);
  writeFields(*this, encoder);
}

void LogicClientAvatar::decode(ByteStream& stream) {
  LogicBase::decode(stream);
  // A destructed avatar has no lists to decode into.
  if (!m_pResourceCount) init();
  readFields(*this, stream);
  // The player always has a name: a null one decodes as empty.
  if (!m_pName) m_pName = std::make_unique<String>();
}

// --- Setters ---------------------------------------------------------------------------------

void LogicClientAvatar::setAvatarId(LogicLong* id) { adopt(m_pAvatarId, id); }
void LogicClientAvatar::setHomeId(LogicLong* id) { adopt(m_pHomeId, id); }
void LogicClientAvatar::setAllianceId(LogicLong* id) { adopt(m_pAllianceId, id); }
void LogicClientAvatar::setAllianceName(String* name) { adopt(m_pAllianceName, name); }
void LogicClientAvatar::setName(String* name) { adopt(m_pName, name); }
void LogicClientAvatar::setServerString(String* text) { adopt(m_pServerString, text); }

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

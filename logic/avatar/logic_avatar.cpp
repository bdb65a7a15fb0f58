/*
 * Keeps the avatar's per-row quantities in slot lists it owns and answers and changes them through
 * small helpers: every setter goes through upsertSlot and every getter through slotCount, so an
 * avatar whose lists are absent (before init, after destruct) reads 0 and ignores writes. init
 * builds the listener and empty lists, releaseAll drops them, and destruct and the destructor both
 * rely on it. setCommodityCount and commodityCountChangeHelper pick a getter and setter by the
 * row's table and the commodity type; the helper clamps the new value and reports it to the change
 * listener that init created. Sums and differences go through WrapAdd, WrapSub and WrapMul rather
 * than the plain operators.
 */
#include "logic/avatar/logic_avatar.h"

#include "logic/component/logic_component_manager.h"
#include "logic/level/logic_level.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_helper.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_math.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

namespace {

// A null resource is not premium, so it passes the diamond checks and reaches the slot lists as a
// row of its own.
bool isPremium(const LogicResourceData* resource) {
  return resource && resource->isPremiumCurrency();
}

// A null row takes no space, so it adds 0 to unit totals and to the castle's used capacity.
int32_t housingSpace(const LogicData* data) {
  return data ? static_cast<const LogicCharacterData*>(data)->getHousingSpace() : 0;
}

}  // namespace

// The lists stay empty optionals here; nothing is usable until the subclass calls init.
LogicAvatar::LogicAvatar() : LogicBase(0) {}

// releaseAll lets an avatar deleted without destruct still tell its listener destruct and free it.
LogicAvatar::~LogicAvatar() { releaseAll(); }

// --- Lists -----------------------------------------------------------------------------------

LogicDataSlot* LogicAvatar::findSlot(const HeldSlots& list, const LogicData* data) {
  return list ? ostrel::findSlot(*list, data) : nullptr;
}

int32_t LogicAvatar::slotCount(const HeldSlots& list, const LogicData* data) {
  const LogicDataSlot* slot = findSlot(list, data);
  return slot ? slot->getCount() : 0;
}

// Setting row A to 5 and then to 7 leaves one slot holding 7; setting row B afterwards appends
// after A, so slot order follows first use.
void LogicAvatar::upsertSlot(HeldSlots& list, const LogicData* data, int32_t count) {
  if (!list) return;
  if (LogicDataSlot* slot = findSlot(list, data)) {
    slot->setCount(count);
  } else {
    list->push_back(std::make_unique<LogicDataSlot>(data, count));
  }
}

// --- Life cycle ------------------------------------------------------------------------------

void LogicAvatar::init() {
  // Dropping first makes a second init safe: the old listener hears destruct and the old lists go
  // before fresh empty ones replace them.
  releaseAll();
  m_pChangeListener = std::make_unique<LogicAvatarChangeListener>();
  m_pUnitCount.emplace();
  m_pResourceCount.emplace();
  m_pAllianceUnitCount.emplace();
  m_pResourceCap.emplace();
  m_pUnitUpgradeLevel.emplace();
  m_pMissionCompleted = std::make_unique<LogicArrayList<const LogicMissionData*>>();
  m_pNpcMapProgress.emplace();
  m_pNpcLootedGold.emplace();
  m_pNpcLootedElixir.emplace();
}

// Only owned storage is touched; scalar fields such as the castle level and the level binding keep
// their values.
void LogicAvatar::releaseAll() {
  m_pResourceCount.reset();
  m_pUnitCount.reset();
  m_pAllianceUnitCount.reset();
  m_pResourceCap.reset();
  m_pUnitUpgradeLevel.reset();
  m_pNpcMapProgress.reset();
  m_pNpcLootedGold.reset();
  m_pNpcLootedElixir.reset();
  if (m_pChangeListener) {
    m_pChangeListener->destruct();
    m_pChangeListener.reset();
  }
  m_pMissionCompleted.reset();
}

// Castle level -1 makes hasAllianceCastle answer false after destruct.
void LogicAvatar::destruct() {
  LogicBase::destruct();
  releaseAll();
  m_allianceCastleLevel = -1;
  m_allianceCastleTotalCapacity = 0;
  m_allianceCastleUsedCapacity = 0;
  m_pLevel = nullptr;
  m_townHallLevel = 0;
}

void LogicAvatar::copyTo(LogicBase& target) {
  if (&target == this) return;
  ByteStream stream;
  encode(stream);
  // Rewinding is needed so that decode reads what encode just wrote instead of starting at the
  // stream's end.
  stream.resetOffset();
  target.decode(stream);
}

void LogicAvatar::setChangeListener(LogicAvatarChangeListener* listener) {
  // Without the same-pointer check, reset would free the listener being handed over and keep a
  // dangling pointer to it.
  if (!listener || listener == m_pChangeListener.get()) return;
  if (m_pChangeListener) m_pChangeListener->destruct();
  m_pChangeListener.reset(listener);
}

// --- Resources -------------------------------------------------------------------------------

void LogicAvatar::setResourceCount(const LogicResourceData* resource, int32_t count) {
  if (isPremium(resource)) {
    Debugger::warning("LogicAvatar::setResourceCount shouldn't be used for diamonds");
    return;
  }
  upsertSlot(m_pResourceCount, resource, count);
  // The storages hold a copy of the count: keep them in step in the home village.
  if (m_pLevel && m_pLevel->getState() == LogicLevelMode::kStateHome) {
    m_pLevel->getComponentManager()->divideAvatarResourcesToStorages();
  }
}

int32_t LogicAvatar::getResourceCount(const LogicResourceData* resource) const {
  if (isPremium(resource)) {
    Debugger::warning("LogicClientAvatar::getResourceCount shouldn't be used for diamonds");
    return 0;
  }
  return slotCount(m_pResourceCount, resource);
}

void LogicAvatar::setResourceCap(const LogicResourceData* resource, int32_t cap) {
  if (isPremium(resource)) {
    Debugger::warning("LogicClientAvatar::setResourceCap shouldn't be used for diamonds");
    return;
  }
  upsertSlot(m_pResourceCap, resource, cap);
}

int32_t LogicAvatar::getResourceCap(const LogicResourceData* resource) const {
  if (isPremium(resource)) {
    Debugger::warning("LogicClientAvatar::getResourceCap shouldn't be used for diamonds");
    return 0;
  }
  return slotCount(m_pResourceCap, resource);
}

int32_t LogicAvatar::getUnusedResourceCap(const LogicResourceData* resource) const {
  // Cap 1000 and count 400 give 600; cap 1000 and count 1200 give -200, answered as 0.
  const int32_t unused = WrapSub(getResourceCap(resource), getResourceCount(resource));
  return unused < 1 ? 0 : unused;
}

// --- Units -----------------------------------------------------------------------------------

int32_t LogicAvatar::getUnitsTotalCount() const {
  int32_t total = 0;
  if (!m_pUnitCount) return 0;
  for (const std::unique_ptr<LogicDataSlot>& slot : *m_pUnitCount) {
    total = WrapAdd(total, slot->getCount());
  }
  return total;
}

int32_t LogicAvatar::getUnitsTotalHousingSpace() const {
  int32_t total = 0;
  if (!m_pUnitCount) return 0;
  for (const std::unique_ptr<LogicDataSlot>& slot : *m_pUnitCount) {
    // Three units of housing space 5 and two of housing space 1 give 3*5 + 2*1 = 17.
    total = WrapAdd(total, WrapMul(housingSpace(slot->getData()), slot->getCount()));
  }
  return total;
}

void LogicAvatar::setUnitCount(const LogicCharacterData* unit, int32_t count) {
  upsertSlot(m_pUnitCount, unit, count);
}

int32_t LogicAvatar::getUnitCount(const LogicCharacterData* unit) const {
  return slotCount(m_pUnitCount, unit);
}

int32_t LogicAvatar::getUnitUpgradeLevel(const LogicCharacterData* unit) const {
  return slotCount(m_pUnitUpgradeLevel, unit);
}

void LogicAvatar::setUnitUpgradeLevel(const LogicCharacterData* unit, int32_t level) {
  // A null unit has 0 levels, so any level at or above 0 becomes -1. With 5 levels, 7 becomes 4;
  // negative levels pass unchanged.
  const int32_t levels = unit ? unit->getUpgradeLevelCount() : 0;
  if (level >= levels) {
    Debugger::warning("LogicAvatar::setUnitUpgradeLevel - Level is out of bounds!");
    level = levels - 1;
  }
  upsertSlot(m_pUnitUpgradeLevel, unit, level);
}

// --- Commodities -----------------------------------------------------------------------------

void LogicAvatar::setCommodityCount(int32_t commodityType, const LogicData* data, int32_t count) {
  // Null data takes table -1 and falls to the default case, so nothing is set.
  const int32_t table = data ? data->getDataType() : -1;
  switch (table) {
    case LogicDataType::kResource: {
      const auto* resource = static_cast<const LogicResourceData*>(data);
      if (commodityType == 0) {
        setResourceCount(resource, count);
      } else if (commodityType == 1) {
        setResourceCap(resource, count);
      } else {
        Debugger::error("setCommodityCount - Unknown resource commodity");
      }
      break;
    }
    case LogicDataType::kCharacter: {
      const auto* unit = static_cast<const LogicCharacterData*>(data);
      if (commodityType == 0) {
        setUnitCount(unit, count);
      } else if (commodityType == 1) {
        setUnitUpgradeLevel(unit, count);
      } else {
        Debugger::error("setCommodityCount - Unknown character commodity");
      }
      break;
    }
    // Only map progress can be set here; the looted gold and elixir types are ignored without an
    // error.
    case LogicDataType::kNpc:
      if (commodityType == 0) setNpcMapProgress(static_cast<const LogicNpcData*>(data), count);
      break;
    case LogicDataType::kMission:
      if (commodityType == 0) {
        // Any nonzero count marks the mission completed; zero removes it.
        setMissionCompleted(static_cast<const LogicMissionData*>(data), count != 0);
      }
      break;
    default:
      break;
  }
}

int32_t LogicAvatar::commodityCountChangeHelper(int32_t commodityType, const LogicData* data,
                                                int32_t delta) {
  const int32_t table = data ? data->getDataType() : -1;
  if (table == LogicDataType::kResource) {
    const auto* resource = static_cast<const LogicResourceData*>(data);
    if (commodityType == 0) {
      const int32_t old = getResourceCount(resource);
      // With old 300, cap 1000: delta 900 gives 1200, cut to 1000, answer 700; delta -500 gives
      // max(-200, 0) = 0, answer -300.
      int32_t value = LogicMath::max(WrapAdd(old, delta), 0);
      if (delta > 0) {
        const int32_t cap = getResourceCap(resource);
        if (old >= cap) return 0;
        value = LogicMath::min(value, cap);
        // A rise that cannot raise the value, such as a cap already at or below the count, writes
        // nothing and answers 0.
        if (value <= old) return 0;
      }
      setResourceCount(resource, value);
      // The setter refuses the premium currency: nothing changed, so nothing is reported.
      if (isPremium(resource)) return 0;
      // The listener hears the new value, not the delta; it must exist, which init ensures.
      m_pChangeListener->commodityCountChanged(0, data, value);
      return WrapSub(value, old);
    }
    if (commodityType == 1) {
      // Cap changes are neither clamped nor reported to the listener.
      setResourceCap(resource, WrapAdd(getResourceCap(resource), delta));
      return isPremium(resource) ? 0 : delta;
    }
    // Other commodity types for resources write nothing but still answer delta.
    return delta;
  }
  if (table == LogicDataType::kCharacter) {
    const auto* unit = static_cast<const LogicCharacterData*>(data);
    if (commodityType == 0) {
      const int32_t old = getUnitCount(unit);
      const int32_t value = LogicMath::max(WrapAdd(old, delta), 0);
      setUnitCount(unit, value);
      m_pChangeListener->commodityCountChanged(0, data, value);
      return WrapSub(value, old);
    }
    if (commodityType == 1) {
      const int32_t old = getUnitUpgradeLevel(unit);
      // With 5 levels, old 3 and delta 4: 7 is clamped to 4 and the answer is 1.
      const int32_t value =
          LogicMath::clamp(WrapAdd(old, delta), 0, unit->getUpgradeLevelCount() - 1);
      setUnitUpgradeLevel(unit, value);
      m_pChangeListener->commodityCountChanged(1, data, value);
      return WrapSub(value, old);
    }
    return delta;
  }
  if (table == LogicDataType::kNpc) {
    const auto* npc = static_cast<const LogicNpcData*>(data);
    if (commodityType == 0) {
      // Computer-village values are neither clamped nor reported, and the answer is always delta.
      setNpcMapProgress(npc, WrapAdd(getNpcMapProgress(npc), delta));
    } else if (commodityType == 1) {
      setNpcLootedGold(npc, WrapAdd(getNpcLootedGold(npc), delta));
    } else if (commodityType == 2) {
      setNpcLootedElixir(npc, WrapAdd(getNpcLootedElixir(npc), delta));
    }
    return delta;
  }
  return delta;
}

// --- Alliance castle -------------------------------------------------------------------------

void LogicAvatar::setAllianceCastleLevel(int32_t level) {
  m_allianceCastleLevel = level;
  // Removing the castle clears only its total capacity; the used capacity and the donated unit
  // slots remain.
  if (level == -1) {
    m_allianceCastleTotalCapacity = 0;
    return;
  }
  const LogicBuildingData* castle = LogicDataTables::getBunkerData();
  // Without bunker data in the tables the total capacity becomes 0.
  m_allianceCastleTotalCapacity = castle ? castle->getHousingSpace(level) : 0;
}

int32_t LogicAvatar::getAllianceCastleFreeCapacity() const {
  return WrapSub(getAllianceCastleTotalCapacity(), getAllianceCastleUsedCapacity());
}

bool LogicAvatar::canAddAllianceUnit(const LogicCharacterData* unit) const {
  // Free capacity may be negative when used exceeds total, so then no unit fits; a null unit needs
  // 0 space and fits whenever free is at least 0.
  return housingSpace(unit) <= getAllianceCastleFreeCapacity();
}

void LogicAvatar::setAllianceUnitCount(const LogicCharacterData* unit, int32_t count) {
  if (!m_pAllianceUnitCount) return;
  const int32_t space = housingSpace(unit);
  if (LogicDataSlot* slot = findSlot(m_pAllianceUnitCount, unit)) {
    // Only the difference is charged: housing space 5, count 2 set to 4 adds 5 * (4 - 2) = 10 to
    // the used capacity.
    m_allianceCastleUsedCapacity =
        WrapAdd(m_allianceCastleUsedCapacity, WrapMul(space, WrapSub(count, slot->getCount())));
    slot->setCount(count);
  } else {
    m_pAllianceUnitCount->push_back(std::make_unique<LogicDataSlot>(unit, count));
    // A new slot charges its full count; a negative count lowers the used capacity.
    m_allianceCastleUsedCapacity = WrapAdd(m_allianceCastleUsedCapacity, WrapMul(space, count));
  }
}

void LogicAvatar::addAllianceUnit(const LogicCharacterData* unit) {
  setAllianceUnitCount(unit, WrapAdd(getAllianceUnitCount(unit), 1));
}

void LogicAvatar::removeAllianceUnit(const LogicCharacterData* unit) {
  const int32_t count = getAllianceUnitCount(unit);
  // Decrements only while positive, so the count never goes below 0 through this path.
  if (count > 0) {
    setAllianceUnitCount(unit, count - 1);
  } else {
    Debugger::warning("LogicClientAvatar::removeAllianceUnit called but unit count is already 0");
  }
}

int32_t LogicAvatar::getAllianceUnitCount(const LogicCharacterData* unit) const {
  return slotCount(m_pAllianceUnitCount, unit);
}

// --- Missions and computer villages ----------------------------------------------------------

void LogicAvatar::setMissionCompleted(const LogicMissionData* mission, bool completed) {
  if (!m_pMissionCompleted) return;
  // Missions are kept as plain pointers, not slots; a linear search finds the first match.
  int32_t found = -1;
  for (int32_t i = 0; i < m_pMissionCompleted->size(); ++i) {
    if (m_pMissionCompleted->get(i) == mission) {
      found = i;
      break;
    }
  }
  // Adding an already completed mission or removing an absent one changes nothing, so repeated
  // calls are harmless.
  if (completed && found < 0) {
    m_pMissionCompleted->add(mission);
  } else if (!completed && found >= 0) {
    m_pMissionCompleted->remove(found);
  }
}

bool LogicAvatar::isMissionCompleted(const LogicMissionData* mission) const {
  if (!m_pMissionCompleted) return false;
  for (int32_t i = 0; i < m_pMissionCompleted->size(); ++i) {
    if (m_pMissionCompleted->get(i) == mission) return true;
  }
  return false;
}

void LogicAvatar::setNpcMapProgress(const LogicNpcData* npc, int32_t progress) {
  upsertSlot(m_pNpcMapProgress, npc, progress);
}

int32_t LogicAvatar::getNpcMapProgress(const LogicNpcData* npc) const {
  return slotCount(m_pNpcMapProgress, npc);
}

void LogicAvatar::setNpcLootedGold(const LogicNpcData* npc, int32_t gold) {
  upsertSlot(m_pNpcLootedGold, npc, gold);
}

int32_t LogicAvatar::getNpcLootedGold(const LogicNpcData* npc) const {
  return slotCount(m_pNpcLootedGold, npc);
}

void LogicAvatar::setNpcLootedElixir(const LogicNpcData* npc, int32_t elixir) {
  upsertSlot(m_pNpcLootedElixir, npc, elixir);
}

int32_t LogicAvatar::getNpcLootedElixir(const LogicNpcData* npc) const {
  return slotCount(m_pNpcLootedElixir, npc);
}

// --- Checksum --------------------------------------------------------------------------------

void LogicAvatar::writeChecksum(ChecksumHelper& checksum) const {
  // Holding a reference to each optional lets an absent list still be visited.
  struct Named {
    const char* name;
    const HeldSlots& list;
  };
  // The array order fixes the order in the checksum; reordering it changes every checksum value.
  const Named lists[] = {
      {"m_pResourceCount", m_pResourceCount},         {"m_pResourceCap", m_pResourceCap},
      {"m_pUnitCount", m_pUnitCount},                 {"m_pAllianceUnitCount", m_pAllianceUnitCount},
      {"m_pUnitUpgradeLevel", m_pUnitUpgradeLevel},
  };
  checksum.startObject("LogicAvatar");
  for (const Named& named : lists) {
    checksum.startArray(named.name);
    // An absent list still writes an empty array, so the checksum has the same shape before init
    // and after destruct.
    if (named.list) {
      for (const std::unique_ptr<LogicDataSlot>& slot : *named.list) slot->writeChecksum(checksum);
    }
    checksum.endArray();
  }
  // The town-hall level is the only scalar written; castle values, missions and the
  // computer-village lists are left out of the checksum.
  checksum.writeValue("m_townHallLevel", m_townHallLevel);
  checksum.endObject();
}

}  // namespace ostrel

/*
 * Records one attack in three lists of data slots: the loot taken, the units deployed and the loot
 * the defender's village offered. Alongside them it keeps the battle's flags, score changes and
 * the attacker's alliance and home id. Counts enter through increase, which merges repeats of a
 * row into one slot. getRemainingLoot gives 0 until calculateAvailableLoot has filled the
 * offered-loot snapshot. load adds onto existing slots, so it expects an empty log; save and load
 * share the "loot", "units" and "stats" layout.
 */
#include "logic/avatar/logic_battle_log.h"

#include <memory>

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicBattleLog::LogicBattleLog() = default;

LogicBattleLog::~LogicBattleLog() { destruct(); }

// The destructor calls this too, and a virtual call made from a destructor runs this class's
// version, so an override in a subclass is not reached from there.
void LogicBattleLog::destruct() {
  m_loot.clear();
  m_availableLoot.clear();
  m_units.clear();
  m_homeId = LogicLong();
  m_allianceName = String();
  m_allianceUsed = false;
  m_townhallDestroyed = false;
  m_destructionPercentage = 0;
  m_battleEnded = false;
  m_battleTime = 0;
  m_attackerScore = 0;
  m_defenderScore = 0;
  m_pAllianceBadge = nullptr;
}

// A second call for the same row adds to the one slot: gold 300 then gold 200 leaves a single slot
// of 500. A new row is appended at the end, which keeps the lists in first-counted order.
void LogicBattleLog::increase(LogicDataSlots& list, const LogicData* data, int32_t amount) {
  if (LogicDataSlot* slot = findSlot(list, data)) {
    slot->setCount(WrapAdd(slot->getCount(), amount));
  } else {
    list.push_back(std::make_unique<LogicDataSlot>(data, amount));
  }
}

void LogicBattleLog::increaseLootCount(const LogicData* resource, int32_t amount) {
  increase(m_loot, resource, amount);
}

void LogicBattleLog::increaseUnitCount(const LogicData* character, int32_t amount) {
  increase(m_units, character, amount);
}

void LogicBattleLog::calculateAvailableLoot(const LogicLevel* level) {
  // Cleared first, so a second call replaces the snapshot instead of appending a second set of
  // slots.
  m_availableLoot.clear();
  const LogicComponentManager* components = level->getComponentManager();
  const LogicArrayList<LogicComponent*>& producers =
      components->getComponents(LogicComponent::kTypeResourceProduction);
  const LogicArrayList<LogicComponent*>& storages =
      components->getComponents(LogicComponent::kTypeResourceStorage);
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  for (int32_t i = 0; i < resources->getItemCount(); ++i) {
    const LogicData* resource = resources->getItemAt(i);
    int32_t available = 0;
    for (int32_t j = 0; j < producers.size(); ++j) {
      // The casts rely on each component list holding only components of the requested type.
      const auto* producer = static_cast<const LogicResourceProductionComponent*>(producers.get(j));
      // Destroyed or disabled buildings offer nothing: two living gold mines with 100 stealable
      // each plus a storage with 1000 give a gold slot of 1200.
      if (!producer->getParent()->isAlive() || !producer->isEnabled()) continue;
      if (producer->getResourceData() != resource) continue;
      available = WrapAdd(available, producer->getStealableResourceCount());
    }
    for (int32_t j = 0; j < storages.size(); ++j) {
      const auto* storage = static_cast<const LogicResourceStorageComponent*>(storages.get(j));
      if (!storage->getParent()->isAlive() || !storage->isEnabled()) continue;
      // Storages are asked by table index i rather than by the row, so their per-resource counts
      // must follow resources-table order.
      available = WrapAdd(available, storage->getStealableResourceCount(i));
    }
    // A slot is appended for every row, even at 0, so slot i is row i; getRemainingLoot depends on
    // that.
    m_availableLoot.push_back(std::make_unique<LogicDataSlot>(resource, available));
  }
}

int32_t LogicBattleLog::getRemainingLoot(const LogicData* resource) const {
  // Slot i is resources row i; a row outside them, or a log not counted yet, offers nothing
  // (the list lookup would be out of bounds).
  const int32_t index = resource ? resource->getInstanceID() : -1;
  if (index < 0 || index >= static_cast<int32_t>(m_availableLoot.size()) ||
      ownedAt(m_availableLoot, index)->getData() != resource) {
    return 0;
  }
  const int32_t available = ownedAt(m_availableLoot, index)->getCount();
  const LogicDataSlot* looted = findSlot(m_loot, resource);
  if (!looted) return available;
  // An available 1200 with 500 looted gives 700; with 1300 looted the difference is -100, which is
  // returned as 0.
  const int32_t remaining = WrapSub(available, looted->getCount());
  return remaining < 1 ? 0 : remaining;
}

int32_t LogicBattleLog::getLootCount(const LogicData* resource) const {
  const LogicDataSlot* slot = findSlot(m_loot, resource);
  return slot ? slot->getCount() : 0;
}

int32_t LogicBattleLog::getUnitCount(const LogicData* character) const {
  const LogicDataSlot* slot = findSlot(m_units, character);
  return slot ? slot->getCount() : 0;
}

void LogicBattleLog::setDestructionPercentage(int32_t percent) {
  // An equal value passes without a warning; 40 followed by 35 keeps 40.
  if (m_destructionPercentage <= percent) {
    m_destructionPercentage = percent;
  } else {
    Debugger::warning("LogicBattleLog: m_destructionPercentage decreases");
  }
}

void LogicBattleLog::buildingDestroyed(const LogicData* building) {
  // A null row or a non-building is ignored; once set, the flag is cleared only by destruct or by
  // load.
  if (building && building->getDataType() == LogicDataType::kBuilding &&
      static_cast<const LogicBuildingData*>(building)->isTownHall()) {
    m_townhallDestroyed = true;
  }
}

void LogicBattleLog::setBattleEnded(int32_t battleTime) {
  m_battleTime = battleTime;
  m_battleEnded = true;
}

void LogicBattleLog::setHomeId(const LogicLong& id) {
  m_homeId = LogicLong(id.getHigherInt(), id.getLowerInt());
}

// A destroyed town hall with 60 % gives 2 stars; 100 % gives 2 without the town hall and 3 with
// it; 49 % gives 0 or 1.
int32_t LogicBattleLog::getStars() const {
  int32_t stars = m_townhallDestroyed ? 1 : 0;
  if (m_destructionPercentage > 49) ++stars;
  if (m_destructionPercentage == 100) ++stars;
  return stars;
}

void LogicBattleLog::trackAttackEnd(const LogicClientAvatar* defender) const {
  // Without a defender or an analytics session no event is sent at all.
  if (!defender || !Track::hasSession()) return;
  // The troop with the largest housing space times count; the first wins a tie, none at 0.
  const LogicData* favorite = nullptr;
  int32_t largest = 0;
  for (const std::unique_ptr<LogicDataSlot>& slot : m_units) {
    // Slots without a row are skipped; the cast assumes unit slots hold character rows, as load
    // ensures for JSON input.
    if (!slot->getData()) continue;
    const int32_t space =
        WrapMul(static_cast<const LogicCharacterData*>(slot->getData())->getHousingSpace(),
                slot->getCount());
    // The strict comparison keeps the earlier slot on a tie: 20 units of housing 1 and 4 of
    // housing 5 both give 20, and the first stays.
    if (space > largest) {
      largest = space;
      favorite = slot->getData();
    }
  }
  // The score change sent is the attacker's; without a favorite troop the value is an empty
  // string.
  const EventTracker::Words& w = EventTracker::words();
  Track::event(w.attackEnd, w.enemyThLvl, String::valueOf(defender->getTownHallLevel()),
               w.enemyScore, String::valueOf(defender->getScore()), w.stars,
               String::valueOf(getStars()), w.elixirLoot,
               String::valueOf(getLootCount(LogicDataTables::getElixirData())), w.goldLoot,
               String::valueOf(getLootCount(LogicDataTables::getGoldData())), w.scoreChange,
               String::valueOf(m_attackerScore), w.favoriteTroop,
               favorite ? String::valueOf(favorite->getGlobalID()) : String());
}

namespace {

LogicJSONArray* slotsToJSON(const LogicDataSlots& list) {
  // Each slot becomes a two-element [global id, count] array, with id 0 for a slot without a row;
  // this is the element shape slotsFromJSON accepts.
  auto* array = new LogicJSONArray();
  for (const std::unique_ptr<LogicDataSlot>& slot : list) {
    auto* pair = new LogicJSONArray();
    pair->add(new LogicJSONNumber(slot->getData() ? slot->getData()->getGlobalID() : 0));
    pair->add(new LogicJSONNumber(slot->getCount()));
    array->add(pair);
  }
  return array;
}

// Each [id, count] element whose id names a row of the table; other elements are skipped.
template <typename Add>
void slotsFromJSON(const LogicJSONObject* json, const char* key, const char* missing,
                   int32_t table, Add add) {
  const LogicJSONNode* node = json->get(key);
  // A missing or non-array key warns and leaves the list as it was.
  if (!node || node->getType() != LogicJSONNode::kTypeArray) {
    Debugger::warning(missing);
    return;
  }
  const auto* array = static_cast<const LogicJSONArray*>(node);
  for (int32_t i = 0; i < array->size(); ++i) {
    const LogicJSONNode* element = array->get(i);
    // Malformed elements, whether not arrays, not exactly two numbers or not numeric, are skipped
    // silently, without a warning.
    if (element->getType() != LogicJSONNode::kTypeArray) continue;
    const auto* pair = static_cast<const LogicJSONArray*>(element);
    if (pair->size() != 2 || pair->get(0)->getType() != LogicJSONNode::kTypeNumber ||
        pair->get(1)->getType() != LogicJSONNode::kTypeNumber) {
      continue;
    }
    const int32_t id = static_cast<const LogicJSONNumber*>(pair->get(0))->getIntValue();
    // The id is looked up only in the given table; a null result skips the element.
    const LogicData* row = LogicDataTables::getDataByIdInTable(id, table);
    if (!row) continue;
    // Repeated rows merge through increase: two gold entries of 100 each load as one slot of 200.
    add(row, static_cast<const LogicJSONNumber*>(pair->get(1))->getIntValue());
  }
}

}  // namespace

LogicJSONObject* LogicBattleLog::save() const {
  auto* json = new LogicJSONObject();
  json->put("loot", slotsToJSON(m_loot));
  json->put("units", slotsToJSON(m_units));
  auto* stats = new LogicJSONObject();
  stats->put("townhallDestroyed", new LogicJSONBoolean(m_townhallDestroyed));
  stats->put("battleEnded", new LogicJSONBoolean(m_battleEnded));
  stats->put("allianceUsed", new LogicJSONBoolean(m_allianceUsed));
  stats->put("destructionPercentage", new LogicJSONNumber(m_destructionPercentage));
  stats->put("battleTime", new LogicJSONNumber(m_battleTime));
  stats->put("attackerScore", new LogicJSONNumber(m_attackerScore));
  stats->put("defenderScore", new LogicJSONNumber(m_defenderScore));
  stats->put("allianceName", new LogicJSONString(m_allianceName));
  // The home id is saved as [high, low], the pair load reads back.
  auto* homeId = new LogicJSONArray();
  homeId->add(new LogicJSONNumber(m_homeId.getHigherInt()));
  homeId->add(new LogicJSONNumber(m_homeId.getLowerInt()));
  stats->put("homeID", homeId);
  // The badge key is written only when a badge is set, so loading such a log leaves the badge
  // null.
  if (m_pAllianceBadge) {
    stats->put("allianceBadge",
               new LogicJSONNumber(m_pAllianceBadge->getGlobalID()));
  }
  json->put("stats", stats);
  return json;
}

void LogicBattleLog::load(const LogicJSONObject* json) {
  // The loot and units lists are read before stats is checked, so a log without stats still gets
  // its lists.
  slotsFromJSON(json, "loot", "LogicBattleLog has no loot.", LogicDataType::kResource,
                [this](const LogicData* row, int32_t count) { increaseLootCount(row, count); });
  slotsFromJSON(json, "units", "LogicBattleLog has no units.", LogicDataType::kCharacter,
                [this](const LogicData* row, int32_t count) { increaseUnitCount(row, count); });
  const LogicJSONNode* node = json->get("stats");
  if (!node || node->getType() != LogicJSONNode::kTypeObject) {
    Debugger::warning("LogicBattleLog has no stats.");
    return;
  }
  const auto* stats = static_cast<const LogicJSONObject*>(node);
  // Each stats key that is absent or of the wrong type leaves its field at its current value.
  if (const LogicJSONBoolean* value = stats->getJSONBoolean("townhallDestroyed")) {
    m_townhallDestroyed = value->isTrue();
  }
  if (const LogicJSONBoolean* value = stats->getJSONBoolean("battleEnded")) {
    m_battleEnded = value->isTrue();
  }
  if (const LogicJSONBoolean* value = stats->getJSONBoolean("allianceUsed")) {
    m_allianceUsed = value->isTrue();
  }
  if (const LogicJSONNumber* value = stats->getJSONNumber("destructionPercentage")) {
    m_destructionPercentage = value->getIntValue();
  }
  if (const LogicJSONNumber* value = stats->getJSONNumber("battleTime")) {
    m_battleTime = value->getIntValue();
  }
  if (const LogicJSONNumber* value = stats->getJSONNumber("attackerScore")) {
    m_attackerScore = value->getIntValue();
  }
  if (const LogicJSONNumber* value = stats->getJSONNumber("defenderScore")) {
    m_defenderScore = value->getIntValue();
  }
  if (const LogicJSONNumber* value = stats->getJSONNumber("allianceBadge")) {
    // The number is looked up only in the alliance badge table.
    m_pAllianceBadge = static_cast<const LogicAllianceBadgeData*>(
        LogicDataTables::getDataByIdInTable(value->getIntValue(), LogicDataType::kAllianceBadge));
  }
  if (const LogicJSONString* value = stats->getJSONString("allianceName")) {
    // A string node without a value gives an empty name.
    m_allianceName = value->getStringValue() ? *value->getStringValue() : String();
  }
  if (const LogicJSONArray* value = stats->getJSONArray("homeID")) {
    // A homeID without exactly two elements is ignored; a non-number half keeps that half's
    // current value, so [5, "x"] sets the high half to 5 and keeps the low half.
    if (value->size() == 2) {
      int32_t high = m_homeId.getHigherInt();
      int32_t low = m_homeId.getLowerInt();
      if (value->get(0)->getType() == LogicJSONNode::kTypeNumber) {
        high = static_cast<const LogicJSONNumber*>(value->get(0))->getIntValue();
      }
      if (value->get(1)->getType() == LogicJSONNode::kTypeNumber) {
        low = static_cast<const LogicJSONNumber*>(value->get(1))->getIntValue();
      }
      m_homeId = LogicLong(high, low);
    }
  }
}

}  // namespace ostrel

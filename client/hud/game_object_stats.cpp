/*
 * Turns a building's data rows and live components into the rows of a stats panel, and builds the
 * text keys for defence range, damage and target type, plus the list of what a town hall's next
 * level unlocks. buildingStatKinds picks which stat kinds a building shows. statValues reads each
 * kind's numbers, either from the level columns (upgrade view) or from live component counts (info
 * view). statValueText and statBarFrames then turn those numbers into text and bar frames, and
 * statLabel and statIcon look up each kind's label and icon in a table indexed by kind.
 */
#include "client/hud/game_object_stats.h"

#include <algorithm>

#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_bunker_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

namespace {

// Text key of a stat row's label and export name of its icon.
struct KindInfo {
  const char* label;
  const char* icon;
};

// The row at index k describes kind k, so reordering rows or kind constants changes what each kind
// shows; gold and elixir rate and capacity share a label and differ only by icon.
constexpr KindInfo kKinds[kStatKindCount] = {
    {"TID_HITPOINTS", "info_icon_hp"},
    {"TID_UNIT_STORAGE_CAPACITY", "info_icon_capacity_housing"},
    {"TID_DPS", "info_icon_damage"},
    {"TID_PRODUCTION_RATE", "info_icon_rate_elixir"},
    {"TID_PRODUCTION_CAPACITY", "info_icon_capacity_elixir"},
    {"TID_PRODUCTION_RATE", "info_icon_rate_gold"},
    {"TID_PRODUCTION_CAPACITY", "info_icon_capacity_gold"},
    {"TID_RESOURCE_STORAGE_CAPACITY", "info_icon_capacity_gold"},
    {"TID_RESOURCE_STORAGE_CAPACITY", "info_icon_capacity_elixir"},
};

// Indexes the level's max-stored list by the resource's instance ID; a null resource, a level
// outside the upgrade levels or an index outside the list gives 0 instead of reading past the
// list.
int32_t maxStoredAt(const LogicBuildingData& data, int32_t level, const LogicResourceData* res) {
  if (res == nullptr || level < 0 || level >= data.getUpgradeLevelCount()) return 0;
  const LogicArrayList<int32_t>& stored = data.getMaxStored(level);
  const int32_t index = res->getInstanceID();
  return index >= 0 && index < stored.size() ? stored.get(index) : 0;
}

// The per-level column of a kind.
int32_t columnAt(const LogicBuildingData& data, int32_t kind, int32_t level) {
  // One column serves both gold and elixir for rate and capacity; which resource applies was
  // already settled when buildingStatKinds picked the kind. Unknown kinds give 0.
  switch (kind) {
    case kStatHitpoints: return data.getHitpoints(level);
    case kStatHousing: return data.getHousingSpace(level);
    case kStatDamage: return data.getDamage(level);
    case kStatElixirRate:
    case kStatGoldRate: return data.getResourcePerHour(level);
    case kStatElixirCapacity:
    case kStatGoldCapacity: return data.getResourceMax(level);
    case kStatGoldStorage: return maxStoredAt(data, level, LogicDataTables::getGoldData());
    case kStatElixirStorage: return maxStoredAt(data, level, LogicDataTables::getElixirData());
    default: return 0;
  }
}

}  // namespace

// A kind outside the table gives an empty string instead of an out-of-range read.
const char* statLabel(int32_t kind) {
  return kind >= 0 && kind < kStatKindCount ? kKinds[kind].label : "";
}

const char* statIcon(int32_t kind) {
  return kind >= 0 && kind < kStatKindCount ? kKinds[kind].icon : "";
}

// Kinds come in a fixed order: damage, housing, elixir storage, gold storage, production capacity
// then rate, and hitpoints always last; null data gives an empty list.
std::vector<int32_t> buildingStatKinds(const LogicBuilding& building) {
  std::vector<int32_t> kinds;
  const LogicBuildingData* data = building.getBuildingData();
  if (data == nullptr) return kinds;
  const int32_t level = building.getUpgradeLevel();
  if (data->getDamage(level) > 0) kinds.push_back(kStatDamage);
  if (data->getHousingSpace(level) > 0) kinds.push_back(kStatHousing);
  if (maxStoredAt(*data, level, LogicDataTables::getElixirData()) > 0) {
    kinds.push_back(kStatElixirStorage);
  }
  if (maxStoredAt(*data, level, LogicDataTables::getGoldData()) > 0) {
    kinds.push_back(kStatGoldStorage);
  }
  if (const LogicResourceData* produces = data->getProducesResource()) {
    if (produces == LogicDataTables::getElixirData()) {
      kinds.push_back(kStatElixirCapacity);
      kinds.push_back(kStatElixirRate);
    } else {
      kinds.push_back(kStatGoldCapacity);
      kinds.push_back(kStatGoldRate);
    }
  }
  kinds.push_back(kStatHitpoints);
  return kinds;
}

// Upgrade view: next is clamped to the last level, e.g. level 4 of 5 levels gives next = current,
// which statValueText shows without a gain.
StatValues statValues(const LogicBuilding& building, int32_t kind, bool infoMode) {
  StatValues v;
  const LogicBuildingData* data = building.getBuildingData();
  if (data == nullptr) return v;
  const int32_t level = building.getUpgradeLevel();
  const int32_t last = data->getUpgradeLevelCount() - 1;
  if (!infoMode) {
    v.current = columnAt(*data, kind, level);
    v.next = columnAt(*data, kind, std::min(level + 1, last));
    v.maximum = columnAt(*data, kind, last);
    return v;
  }
  // Info view shows live amounts as fractions of the current level's maximum, except the default
  // kinds.
  switch (kind) {
    case kStatHitpoints: {
      LogicHitpointComponent* hp = building.getHitpointComponent();
      v.current = hp != nullptr ? hp->getHitpoints() / 100 : 0;
      v.maximum = hp != nullptr ? hp->getMaxHitpoints() / 100 : 0;
      v.fraction = true;
      break;
    }
    case kStatHousing: {
      const LogicUnitStorageComponent* storage = building.getUnitStorageComponent();
      // A building without unit storage reads its used capacity from the bunker component.
      if (storage == nullptr) storage = building.getBunkerComponent();
      v.current = storage != nullptr ? storage->getUsedCapacity() : 0;
      v.maximum = data->getHousingSpace(level);
      v.fraction = true;
      break;
    }
    case kStatElixirCapacity:
    case kStatGoldCapacity: {
      LogicResourceProductionComponent* production = building.getResourceProductionComponent();
      v.current = production != nullptr ? production->getResourceCount() : 0;
      v.maximum = data->getResourceMax(level);
      v.fraction = true;
      break;
    }
    case kStatGoldStorage:
    case kStatElixirStorage: {
      const LogicResourceData* res = kind == kStatGoldStorage ? LogicDataTables::getGoldData()
                                                              : LogicDataTables::getElixirData();
      LogicResourceStorageComponent* storage = building.getResourceStorageComponent();
      v.current = storage != nullptr && res != nullptr
                      ? storage->getResourceCount(res->getInstanceID())
                      : 0;
      v.maximum = columnAt(*data, kind, level);
      v.fraction = true;
      break;
    }
    // Damage (and any other kind) shows the current level against the last level's value, not a
    // fraction.
    default:
      v.current = columnAt(*data, kind, level);
      v.maximum = columnAt(*data, kind, last);
      break;
  }
  return v;
}

// Upgrade view shows the gain, e.g. current 400 and next 450 give "400+50"; info view gives
// "current/maximum" for fractions.
String statValueText(const StatValues& v, bool infoMode) {
  if (!infoMode) {
    return v.next == v.current ? String::format("%i", v.current)
                               : String::format("%i+%i", v.current, v.next - v.current);
  }
  return v.fraction ? String::format("%i/%i", v.current, v.maximum)
                    : String::format("%i", v.current);
}

// Upgrade view caps the scale at ten times the next value, e.g. next 50 and maximum 900 give 500,
// so the next value fills a tenth of the bar.
int32_t statBarScale(const StatValues& v, bool infoMode) {
  return infoMode ? v.maximum : std::min(10 * v.next, v.maximum);
}

// Frame = value / scale * (frameCount - 1), truncated and clamped; e.g. 11 frames, scale 500,
// current 200 gives frame 4 and next 250 gives frame 5. Info view leaves the second bar at frame
// 0.
std::pair<int32_t, int32_t> statBarFrames(const StatValues& v, bool infoMode,
                                          int32_t frameCount) {
  const int32_t scale = statBarScale(v, infoMode);
  // A 0 scale would divide by zero: both bars stay empty.
  if (scale <= 0 || frameCount < 1) return {0, 0};
  const float last = static_cast<float>(frameCount - 1);
  const auto frameOf = [&](int32_t value) {
    const float f = static_cast<float>(value) / static_cast<float>(scale) * last;
    return std::clamp(static_cast<int32_t>(f), 0, frameCount - 1);
  };
  return {frameOf(v.current), infoMode ? 0 : frameOf(v.next)};
}

String defenceRangeText(int32_t minRangeUnits, int32_t rangeUnits) {
  // Integer division truncates, e.g. 1300 gives 2; a minimum range is shown only when it is at
  // least 1.
  if (minRangeUnits >= 1) return String::format("%i - %i", minRangeUnits / 512, rangeUnits / 512);
  return String::format("%i", rangeUnits / 512);
}

const char* defenceDamageTypeText(const LogicBuilding& building) {
  const LogicBuildingData* data = building.getBuildingData();
  // Any nonzero damage radius at the current level counts as area damage.
  return data != nullptr && data->getDamageRadius(building.getUpgradeLevel()) != 0
             ? "TID_INFO_DAMAGE_TYPE_AOE"
             : "TID_INFO_DAMAGE_TYPE_SINGLE";
}

const char* defenceTargetTypeText(const LogicBuilding& building) {
  const LogicBuildingData* data = building.getBuildingData();
  // No data, or no air targets, reads as ground only.
  if (data == nullptr || !data->getAirTargets()) return "TID_INFO_TARGET_TYPE_GROUND";
  return data->getGroundTargets() ? "TID_INFO_TARGET_TYPE_GROUND_AND_AIR"
                                  : "TID_INFO_TARGET_TYPE_AIR";
}

// For each building and trap row, compares the counts allowed at this town hall level and the
// next. An item records the row, whether it is new (0 allowed before) and how many more are
// allowed, e.g. 2 then 3 gives {row, false, 1}. The next level must exist, otherwise the list is
// empty.
std::vector<UnlockItem> townHallUnlocks(int32_t level) {
  std::vector<UnlockItem> items;
  if (level < 0 || level + 1 >= LogicDataTables::getTownHallLevelCount()) return items;
  const LogicTownHallLevelData* cur = LogicDataTables::getTownHallLevel(level);
  const LogicTownHallLevelData* next = LogicDataTables::getTownHallLevel(level + 1);
  if (cur == nullptr || next == nullptr) return items;
  if (const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding)) {
    for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
      const auto* row = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
      const int32_t a = cur->getUnlockedBuildingCount(row);
      const int32_t b = next->getUnlockedBuildingCount(row);
      if (a < b) items.push_back({row, a == 0, b - a});
    }
  }
  if (const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap)) {
    for (int32_t i = 0; i < traps->getItemCount(); ++i) {
      const auto* row = static_cast<const LogicTrapData*>(traps->getItemAt(i));
      const int32_t a = cur->getUnlockedTrapCount(row);
      const int32_t b = next->getUnlockedTrapCount(row);
      if (a < b) items.push_back({row, a == 0, b - a});
    }
  }
  return items;
}

}  // namespace ostrel

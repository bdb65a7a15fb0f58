/*
 * Reads one building row into scalar fields and per-level lists, and answers queries about them by
 * upgrade level. The constructor and destruct both end in clearFields, so a destructed object is
 * back in the state of a fresh one. createReferences fills everything from the CSV row; it reads
 * the resource table's item count and names, so that table must already hold its rows. All
 * per-level lists are appended in one loop over the levels, so entry i of each is level i.
 * Effects, resources, projectiles, classes and characters are looked up by name through
 * LogicDataTables, with this row passed along.
 */
#include "logic/data/logic_building_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

LogicBuildingData::LogicBuildingData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

// Resets scalars, strings and references only; the per-level lists are released in destruct before
// this runs.
void LogicBuildingData::clearFields() {
  m_locked = false;
  m_width = 0;
  m_height = 0;
  m_buildingWidth = 0;
  m_buildingHeight = 0;
  m_defenderCharacter = nullptr;
  m_defenderZ = 0;
  m_upgradeLevelCount = 0;
  m_bunker = false;
  m_airTargets = false;
  m_groundTargets = false;
  m_canNotSellLast = false;
  m_minAttackRange = 0;
  m_exportNameBase = String();
  m_exportNameBaseNpc = String();
  m_exportNameBuildAnim = String();
  m_exportNameConstruction = String();
  m_swf = String();
  m_exportNameDamaged = String();
  m_producesResource = nullptr;
  m_pushBack = false;
  m_resourceCount = 0;
  m_buildingClass = nullptr;
  m_upgradesUnits = false;
  m_pickUpEffect = nullptr;
  m_placingEffect = nullptr;
}

// Releases every per-level list, then the base data, then the scalars, leaving the state the
// constructor sets.
void LogicBuildingData::destruct() {
  m_maxStored.release();
  m_housingSpace.release();
  m_exportNameDamageAnim.release();
  m_exportName.release();
  m_exportNameNpc.release();
  m_buildTime.release();
  m_buildResource.release();
  m_buildCost.release();
  m_resourcePerHour.release();
  m_resourceMax.release();
  m_hitpoints.release();
  m_attackRange.release();
  m_attackSpeed.release();
  m_damage.release();
  m_damageRadius.release();
  m_projectile.release();
  m_hitEffect.release();
  m_attackEffect.release();
  m_destroyEffect.release();
  m_regenTime.release();
  m_townHallLevel.release();
  m_defenderCount.release();
  m_destructionXP.release();
  m_unitProduction.release();
  LogicData::destruct();
  clearFields();
}

void LogicBuildingData::createReferences() {
  LogicData::createReferences();
  const CSVRow* row = m_csvRow;
  String name = getName();

  // The resource count fixes how many MaxStored columns are read and how long each level's storage
  // list is.
  m_resourceCount = LogicDataTables::getTable(LogicDataType::kResource)->getItemCount();
  m_buildingClass = LogicDataTables::getBuildingClassByName(row->getValue("BuildingClass"), this);
  // The is* class queries still test m_buildingClass for null before using it.
  if (!m_buildingClass) Debugger::error("Building class is not defined for " + name);

  m_width = row->getIntegerValue("Width");
  m_height = row->getIntegerValue("Height");
  m_exportNameBuildAnim = row->getValue("ExportNameBuildAnim");
  m_exportNameConstruction = row->getValue("ExportNameConstruction");
  m_exportNameDamaged = row->getValue("ExportNameDamaged");
  m_exportNameBase = row->getValue("ExportNameBase");
  m_exportNameBaseNpc = row->getValue("ExportNameBaseNpc");

  m_pickUpEffect = LogicDataTables::getEffectByName(row->getValue("PickUpEffect"), this);
  m_placingEffect = LogicDataTables::getEffectByName(row->getValue("PlacingEffect"), this);
  // An empty or unknown effect name falls back to the generic effect of that name.
  if (!m_pickUpEffect) m_pickUpEffect = LogicDataTables::getEffectByName("Generic Pick Up", this);
  if (!m_placingEffect) {
    m_placingEffect = LogicDataTables::getEffectByName("Generic Placing", this);
  }

  m_pushBack = row->getBooleanValue("PushBack");
  // The longest per-level column sets the level count; shorter columns repeat their last value
  // through the clamped readers. Example: three BuildCost values and five Hitpoints values give
  // five levels, with levels 3 and 4 costing the third value.
  m_upgradeLevelCount = row->getBiggestArraySize();
  m_buildingWidth = row->getIntegerValue("BuildingW");
  m_buildingHeight = row->getIntegerValue("BuildingH");
  m_upgradesUnits = row->getBooleanValue("UpgradesUnits");
  m_bunker = row->getBooleanValue("Bunker");
  m_airTargets = row->getBooleanValue("AirTargets");
  m_groundTargets = row->getBooleanValue("GroundTargets");
  m_canNotSellLast = row->getBooleanValue("CanNotSellLast");
  m_locked = row->getBooleanValue("Locked");
  // Ranges and radii are converted with toLogicUnits, as AttackRange, DamageRadius and DefenderZ
  // are below.
  m_minAttackRange = toLogicUnits(row->getIntegerValue("MinAttackRange"));
  // A BuildingW or BuildingH of 0 takes the full Width or Height: Width 3, BuildingW 0 gives 3.
  if (m_buildingWidth == 0) m_buildingWidth = m_width;
  if (m_buildingHeight == 0) m_buildingHeight = m_height;

  // One storage column per resource row ("MaxStored" + its name), the same at every level.
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  // Column names are built once, outside the level loop; entry j is resource j of the resource
  // table, so getMaxStored(level).get(j) is that resource's capacity.
  LogicArrayList<String> maxStoredColumns(m_resourceCount);
  for (int32_t j = 0; j < m_resourceCount; ++j) {
    maxStoredColumns.add("MaxStored" + resources->getItemAt(j)->getName());
  }
  m_maxStored.ensureCapacity(m_upgradeLevelCount);
  for (int32_t i = 0; i < m_upgradeLevelCount; ++i) {
    m_damage.add(row->getClampedIntegerValue("Damage", i));
    m_attackSpeed.add(row->getClampedIntegerValue("AttackSpeed", i));

    m_destroyEffect.add(
        LogicDataTables::getEffectByName(row->getClampedValue("DestroyEffect", i), this));
    m_attackEffect.add(
        LogicDataTables::getEffectByName(row->getClampedValue("AttackEffect", i), this));
    m_hitEffect.add(LogicDataTables::getEffectByName(row->getClampedValue("HitEffect", i), this));

    String exportName = row->getClampedValue("ExportName", i);
    String exportNameNpc = row->getClampedValue("ExportNameNpc", i);
    m_exportName.add(exportName);
    // An empty ExportNameNpc falls back to the same level's ExportName.
    m_exportNameNpc.add(exportNameNpc.isEmpty() ? exportName : exportNameNpc);

    m_buildResource.add(
        LogicDataTables::getResourceByName(row->getClampedValue("BuildResource", i), this));
    m_buildCost.add(row->getClampedIntegerValue("BuildCost", i));
    // Build time in seconds from four columns: 1 day, 2 hours, 0 minutes and 30 seconds give 86400
    // + 7200 + 30 = 93630.
    m_buildTime.add(row->getClampedIntegerValue("BuildTimeD", i) * 86400 +
                    row->getClampedIntegerValue("BuildTimeH", i) * 3600 +
                    row->getClampedIntegerValue("BuildTimeM", i) * 60 +
                    row->getClampedIntegerValue("BuildTimeS", i));

    m_resourcePerHour.add(row->getClampedIntegerValue("ResourcePerHour", i));
    m_resourceMax.add(row->getClampedIntegerValue("ResourceMax", i));
    m_housingSpace.add(row->getClampedIntegerValue("HousingSpace", i));
    m_hitpoints.add(row->getClampedIntegerValue("Hitpoints", i));
    m_unitProduction.add(row->getClampedIntegerValue("UnitProduction", i));

    m_damageRadius.add(toLogicUnits(row->getClampedIntegerValue("DamageRadius", i)));
    m_attackRange.add(toLogicUnits(row->getClampedIntegerValue("AttackRange", i)));

    m_exportNameDamageAnim.add(row->getClampedValue("ExportNameDamageAnim", i));

    m_regenTime.add(row->getClampedIntegerValue("RegenTime", i));
    // The column is 1-based; it is stored 0-based and held at 0 or more, so 3 gives 2, and both 0
    // and 1 give 0.
    int32_t townHallLevel = row->getClampedIntegerValue("TownHallLevel", i) - 1;
    m_townHallLevel.add(townHallLevel > 0 ? townHallLevel : 0);
    m_defenderCount.add(row->getClampedIntegerValue("DefenderCount", i));
    m_destructionXP.add(row->getClampedIntegerValue("DestructionXP", i));

    // A fresh list per level, one entry per resource in table order, moved into m_maxStored.
    LogicArrayList<int32_t> stored(m_resourceCount);
    for (int32_t j = 0; j < m_resourceCount; ++j) {
      stored.add(row->getClampedIntegerValue(maxStoredColumns.get(j), i));
    }
    m_maxStored.add(std::move(stored));

    String projectile = row->getClampedValue("Projectile", i);
    // An empty projectile name stores null without a lookup.
    m_projectile.add(projectile.isEmpty() ? nullptr
                                          : LogicDataTables::getProjectileByName(projectile, this));

    // Housing space may stay level or rise between levels; the check runs after level i is
    // appended, against level i - 1. Example: 20, 25, 20 fails at level 2.
    if (i > 0 && m_housingSpace.get(i) < m_housingSpace.get(i - 1)) {
      Debugger::error("Building " + name + " unit storage space decreases by upgrade level!");
    }
  }

  String produces = row->getValue("ProducesResource");
  // An empty ProducesResource stores null; the premium-currency rule is checked later, in
  // checkProducedResource.
  m_producesResource =
      produces.isEmpty() ? nullptr : LogicDataTables::getResourceByName(produces, this);

  m_defenderCharacter =
      LogicDataTables::getCharacterByName(row->getValue("DefenderCharacter"), this);
  m_defenderZ = toLogicUnits(row->getIntegerValue("DefenderZ"));
  m_swf = row->getValue("SWF");
}

void LogicBuildingData::checkProducedResource() const {
  if (m_producesResource && m_producesResource->isPremiumCurrency()) {
    Debugger::error("Buildings can't produce premium currency!");
  }
}

String LogicBuildingData::getIconSWF(int32_t) const { return m_swf; }

String LogicBuildingData::getIconExportName(int32_t upgradeLevel) const {
  return m_exportName.get(upgradeLevel);
}

// Level 0 scans the town-hall levels in order for the first that unlocks at least one of this
// building: if levels 0 and 1 unlock none and level 2 unlocks one, the result is 2.
int32_t LogicBuildingData::getRequiredTownHallLevel(int32_t level) const {
  if (level != 0) return m_townHallLevel.get(level);
  int32_t count = LogicDataTables::getTownHallLevelCount();
  for (int32_t t = 0; t < count; ++t) {
    if (LogicDataTables::getTownHallLevel(t)->getUnlockedBuildingCount(this) > 0) return t;
  }
  return m_townHallLevel.get(0);
}

int32_t LogicBuildingData::getBuildCost(int32_t level, const LogicLevel* gameLevel) const {
  // The worker building ignores the level: its price comes from the globals and depends on the
  // game level.
  if (isWorkerBuilding()) return LogicDataTables::getGlobals()->getWorkerCost(gameLevel);
  return m_buildCost.get(level);
}

int32_t LogicBuildingData::getDamagePerAttack(int32_t level) const {
  // Integer division truncates: damage 25 at attack speed 15 gives 375 / 10 = 37.
  return m_damage.get(level) * m_attackSpeed.get(level) / 10;
}

String LogicBuildingData::getExportName(int32_t level, bool npc) const {
  return npc ? m_exportNameNpc.get(level) : m_exportName.get(level);
}

const String& LogicBuildingData::getExportNameBase(bool npc) const {
  // The NPC base name falls back to the regular base when empty.
  return npc && !m_exportNameBaseNpc.isEmpty() ? m_exportNameBaseNpc : m_exportNameBase;
}

bool LogicBuildingData::isStorage() const {
  // Only level 0 is tested; storage given only at later levels does not make this true.
  const LogicArrayList<int32_t>& stored = m_maxStored.get(0);
  for (int32_t i = 0; i < stored.size(); ++i) {
    if (stored.get(i) > 0) return true;
  }
  return false;
}

bool LogicBuildingData::isWorkerBuilding() const {
  return m_buildingClass && m_buildingClass->isWorker();
}

bool LogicBuildingData::isTownHall() const {
  return m_buildingClass && m_buildingClass->isTownHall();
}

bool LogicBuildingData::isWall() const { return m_buildingClass && m_buildingClass->isWall(); }

}  // namespace ostrel

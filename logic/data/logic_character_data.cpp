/*
 * Reads one troop row: the per-level lists are appended in one loop over the longest column, so
 * entry i of each is level i, and the single-value fields follow. Constructor and destruct both
 * end in clearFields. The animation sub-table is found by the troop's own name.
 */
#include "logic/data/logic_character_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicCharacterData::LogicCharacterData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicCharacterData::clearFields() {
  m_trainingResource = nullptr;
  m_upgradeResource = nullptr;
  // -1 means no barrack level unlocks the troop, as isUnlockedForBarrackLevel tests.
  m_barrackLevel = -1;
  m_housingSpace = 0;
  m_maxTrainingCount = 0;
  m_preferedTargetBuilding = nullptr;
  m_preferedTargetDamageMod = 0;
  m_upgradeLevelCount = 0;
  m_speed = 0;
  m_swf = String();
  m_animations = nullptr;
  m_isFlying = false;
  m_balloonGoblin = false;
  m_airTargets = false;
  m_groundTargets = false;
}

void LogicCharacterData::destruct() {
  LogicData::destruct();
  m_hitpoints.release();
  m_trainingTime.release();
  m_trainingCost.release();
  m_upgradeTime.release();
  m_upgradeCost.release();
  m_damage.release();
  m_attackRange.release();
  m_damageRadius.release();
  m_attackSpeed.release();
  m_laboratoryLevel.release();
  m_attackCount.release();
  m_projectile.release();
  m_deployEffect.release();
  m_hitEffect.release();
  m_attackEffect.release();
  m_dieEffect.release();
  m_bigPicture.release();
  clearFields();
}

void LogicCharacterData::createReferences() {
  LogicData::createReferences();
  const CSVRow* row = m_csvRow;
  String name = getName();

  // Looked up by the row's name; null when animations.csv has no child of that name.
  m_animations = LogicDataTables::getAnimationByName(name);
  // Shorter per-level columns repeat their last value up to this count.
  m_upgradeLevelCount = row->getBiggestArraySize();
  for (int32_t i = 0; i < m_upgradeLevelCount; ++i) {
    m_bigPicture.add(row->getClampedValue("BigPicture", i));
    m_hitpoints.add(row->getClampedIntegerValue("Hitpoints", i));
    m_trainingTime.add(row->getClampedIntegerValue("TrainingTime", i));
    m_trainingCost.add(row->getClampedIntegerValue("TrainingCost", i));
    m_damage.add(row->getClampedIntegerValue("Damage", i));
    m_damageRadius.add(toLogicUnits(row->getClampedIntegerValue("DamageRadius", i)));
    m_attackSpeed.add(row->getClampedIntegerValue("AttackSpeed", i));
    m_hitEffect.add(LogicDataTables::getEffectByName(row->getClampedValue("HitEffect", i), this));
    m_attackEffect.add(
        LogicDataTables::getEffectByName(row->getClampedValue("AttackEffect", i), this));
    m_deployEffect.add(
        LogicDataTables::getEffectByName(row->getClampedValue("DeployEffect", i), this));
    m_dieEffect.add(LogicDataTables::getEffectByName(row->getClampedValue("DieEffect", i), this));
    m_attackCount.add(row->getClampedIntegerValue("AttackCount", i));
    // Upgrade time comes in hours only: 24 gives 86400 seconds.
    m_upgradeTime.add(row->getClampedIntegerValue("UpgradeTimeH", i) * 3600);
    m_upgradeCost.add(row->getClampedIntegerValue("UpgradeCost", i));
    // Stored 0-based with no lower limit, unlike the buildings' town-hall level: 1 gives 0, and 0
    // gives -1.
    m_laboratoryLevel.add(row->getClampedIntegerValue("LaboratoryLevel", i) - 1);
    m_attackRange.add(toLogicUnits(row->getClampedIntegerValue("AttackRange", i)));
    String projectile = row->getClampedValue("Projectile", i);
    m_projectile.add(projectile.isEmpty() ? nullptr
                                          : LogicDataTables::getProjectileByName(projectile, this));
  }

  m_swf = row->getValue("SWF");
  m_housingSpace = row->getIntegerValue("HousingSpace");
  m_maxTrainingCount = row->getIntegerValue("MaxTrainingCount");
  m_preferedTargetBuilding =
      LogicDataTables::getBuildingClassByName(row->getValue("PreferedTargetBuilding"), this);
  m_preferedTargetDamageMod = row->getIntegerValue("PreferedTargetDamageMod");

  m_trainingResource = LogicDataTables::getResourceByName(row->getValue("TrainingResource"), this);
  if (!m_trainingResource) Debugger::error("TrainingResource is not defined for " + name);
  m_upgradeResource = LogicDataTables::getResourceByName(row->getValue("UpgradeResource"), this);
  if (!m_upgradeResource) Debugger::error("UpgradeResource is not defined for " + name);

  // BarrackLevel 0 gives -1, the value meaning no barrack unlocks the troop.
  m_barrackLevel = row->getIntegerValue("BarrackLevel") - 1;
  m_isFlying = row->getBooleanValue("IsFlying");
  // Set only by an exact match of the row name.
  m_balloonGoblin = name.equals("Balloon Goblin");
  m_airTargets = row->getBooleanValue("AirTargets");
  m_groundTargets = row->getBooleanValue("GroundTargets");
  // A column value of 0 reads as unset, so 0 percent cannot be stored.
  if (m_preferedTargetDamageMod == 0) m_preferedTargetDamageMod = 100;
  m_speed = toLogicUnits(row->getIntegerValue("Speed"));
}

// Integer division truncates: damage 8 at attack speed 12 gives 96 / 10 = 9.
int32_t LogicCharacterData::getDamagePerAttack(int32_t level) const {
  return m_damage.get(level) * m_attackSpeed.get(level) / 10;
}

}  // namespace ostrel

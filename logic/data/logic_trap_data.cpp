/*
 * Reads a single-level trap row in createReferences: build cost and resource, scaled damage and
 * radii, effects and eject settings. A missing build resource is reported as an error, and a
 * converted trigger radius over 768 as a warning. getRequiredTownHallLevel scans the town-hall
 * level rows for the first one that unlocks this trap.
 */
#include "logic/data/logic_trap_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_level_data.h"

namespace ostrel {

LogicTrapData::LogicTrapData(CSVRow* row, LogicDataTable* table) : LogicClipData(row, table) {
  clearFields();
}

void LogicTrapData::clearFields() {
  m_exportNameTriggered = String();
  m_triggerRadius = 0;
  m_buildResource = nullptr;
  m_buildCost = 0;
  m_damage = 0;
  m_damageRadius = 0;
  m_ejectVictims = false;
  m_ejectHousingLimit = 0;
  m_effect = nullptr;
  m_damageEffect = nullptr;
  m_pickUpEffect = nullptr;
  m_placingEffect = nullptr;
  m_actionFrame = 0;
}

void LogicTrapData::destruct() {
  LogicClipData::destruct();
  clearFields();
}

void LogicTrapData::createReferences() {
  LogicClipData::createReferences();
  const CSVRow* row = m_csvRow;
  m_buildCost = row->getIntegerValue("BuildCost");
  m_buildResource = LogicDataTables::getResourceByName(row->getValue("BuildResource"), this);
  // Multiplying by 1000 and then dividing by 10 is a factor of 100: Damage 25 gives 25000 / 10 =
  // 2500.
  m_damage = row->getIntegerValue("Damage") * 1000 / 10;
  m_damageRadius = toLogicUnits(row->getIntegerValue("DamageRadius"));
  m_ejectVictims = row->getBooleanValue("EjectVictims");
  m_exportNameTriggered = row->getValue("ExportNameTriggered");
  // Converts a frame to milliseconds at 24 frames a second, truncated: ActionFrame 12 gives 12000
  // / 24 = 500, and frame 5 gives 5000 / 24 = 208.
  m_actionFrame = row->getIntegerValue("ActionFrame") * 1000 / 24;
  m_effect = LogicDataTables::getEffectByName(row->getValue("Effect"), this);
  m_ejectHousingLimit = row->getIntegerValue("EjectHousingLimit");
  m_damageEffect = LogicDataTables::getEffectByName(row->getValue("DamageEffect"), this);
  m_pickUpEffect = LogicDataTables::getEffectByName(row->getValue("PickUpEffect"), this);
  m_placingEffect = LogicDataTables::getEffectByName(row->getValue("PlacingEffect"), this);
  if (!m_buildResource) Debugger::error("build resource is not defined for trap: " + getName());
  m_triggerRadius = toLogicUnits(row->getIntegerValue("TriggerRadius"));
  // The check follows the toLogicUnits conversion, so 768 is compared in converted units, not in
  // the column's units.
  if (m_triggerRadius > 768) Debugger::warning("Trap TriggerRadius too big " + getName());
}

int32_t LogicTrapData::getRequiredTownHallLevel() const {
  int32_t count = LogicDataTables::getTownHallLevelCount();
  for (int32_t t = 0; t < count; ++t) {
    // Indices are tried from 0 upward, so the lowest index with any unlocked count wins; the 1000
    // below is returned only when no level unlocks the trap.
    if (LogicDataTables::getTownHallLevel(t)->getUnlockedTrapCount(this) > 0) return t;
  }
  return 1000;
}

}  // namespace ostrel

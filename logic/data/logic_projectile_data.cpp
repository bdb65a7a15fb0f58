/*
 * Holds a projectile row's graphics names, launch height and offset, ballistic flag, optional
 * particle emitter and speed, all read from the CSV in createReferences. The constructor and
 * destruct reset them through clearFields.
 */
#include "logic/data/logic_projectile_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

LogicProjectileData::LogicProjectileData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table) {
  clearFields();
}

void LogicProjectileData::clearFields() {
  m_swf = String();
  m_exportName = String();
  m_speed = 0;
  m_startHeight = 0;
  m_startOffset = 0;
  m_ballistic = false;
  m_particleEmitter = nullptr;
}

void LogicProjectileData::destruct() {
  LogicData::destruct();
  clearFields();
}

void LogicProjectileData::createReferences() {
  LogicData::createReferences();
  m_swf = m_csvRow->getValue("SWF");
  m_exportName = m_csvRow->getValue("ExportName");
  m_startHeight = m_csvRow->getIntegerValue("StartHeight");
  m_startOffset = m_csvRow->getIntegerValue("StartOffset");
  String emitter = m_csvRow->getValue("ParticleEmitter");
  // An empty ParticleEmitter column gives a null emitter without any table lookup.
  m_particleEmitter =
      emitter.isEmpty() ? nullptr : LogicDataTables::getParticleEmitterByName(emitter, this);
  m_ballistic = m_csvRow->getBooleanValue("IsBallistic");
  // Speed is stored after toLogicUnits conversion, unlike StartHeight and StartOffset, which keep
  // the raw column values.
  m_speed = toLogicUnits(m_csvRow->getIntegerValue("Speed"));
}

}  // namespace ostrel

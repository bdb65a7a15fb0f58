#include "logic/data/logic_npc_data.h"

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/level/logic_data_slot.h"

namespace ostrel {

LogicNpcData::LogicNpcData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_expLevel(1), m_gold(0), m_elixir(0) {}

LogicNpcData::~LogicNpcData() { releaseUnits(); }

void LogicNpcData::releaseUnits() {
  for (int32_t i = 0; i < m_units.size(); ++i) delete m_units.get(i);
  LogicArrayList<LogicDataSlot*>().swap(m_units);
}

void LogicNpcData::destruct() {
  LogicData::destruct();
  releaseUnits();
  LogicArrayList<LogicNpcData*>().swap(m_mapDependencies);
  m_mapInstanceName = String();
  m_expLevel = 1;
  m_levelFile = String();
  m_allianceName = String();
  m_gold = 0;
  m_elixir = 0;
}

void LogicNpcData::createReferences() {
  LogicData::createReferences();
  const CSVRow* row = m_csvRow;
  m_mapInstanceName = row->getValue("MapInstanceName");
  m_expLevel = row->getIntegerValue("ExpLevel");
  m_levelFile = row->getValue("LevelFile");
  m_gold = row->getIntegerValue("Gold");
  m_elixir = row->getIntegerValue("Elixir");

  int32_t dependencyCount = row->getArraySize("MapDependencies");
  for (int32_t i = 0; i < dependencyCount; ++i) {
    LogicNpcData* dependency =
        LogicDataTables::getNpcByName(row->getValueAt("MapDependencies", i), this);
    if (dependency) m_mapDependencies.add(dependency);
  }

  int32_t unitLines = row->getArraySize("UnitType");
  for (int32_t i = 0; i < unitLines; ++i) {
    LogicCharacterData* character =
        LogicDataTables::getCharacterByName(row->getValueAt("UnitType", i), this);
    int32_t count = row->getIntegerValueAt("UnitCount", i);
    if (count < 1) continue;
    if (!character) {
      // A slot without a troop kind would hand every user of the troops a null row.
      Debugger::warning(String::format("npcs.csv: %s has %d troops without a UnitType, skipped",
                                       getName().c_str(), count));
      continue;
    }
    m_units.add(new LogicDataSlot(character, count));
  }
}

LogicArrayList<LogicDataSlot*>* LogicNpcData::cloneUnits() const {
  auto* units = new LogicArrayList<LogicDataSlot*>(m_units.size());
  for (int32_t i = 0; i < m_units.size(); ++i) units->add(m_units.get(i)->clone());
  return units;
}

bool LogicNpcData::isUnlocked(const LogicAvatar* avatar) const {
  if (m_mapInstanceName.isEmpty()) return false;
  if (m_mapDependencies.size() == 0) return true;
  for (int32_t i = 0; i < m_mapDependencies.size(); ++i) {
    if (avatar->getNpcStars(m_mapDependencies.get(i)) > 0) return true;
  }
  return false;
}

int32_t LogicNpcData::getDependencyDepth() const {
  LogicArrayList<const LogicNpcData*> path;
  return depthAlong(path);
}

int32_t LogicNpcData::depthAlong(LogicArrayList<const LogicNpcData*>& path) const {
  if (m_mapDependencies.size() == 0) return 0;
  path.add(this);
  int32_t deepest = -1;
  for (int32_t i = 0; i < m_mapDependencies.size(); ++i) {
    const LogicNpcData* dependency = m_mapDependencies.get(i);
    bool onPath = false;
    for (int32_t j = 0; j < path.size() && !onPath; ++j) onPath = path.get(j) == dependency;
    if (onPath) continue;
    int32_t depth = dependency->depthAlong(path);
    if (depth > deepest) deepest = depth;
  }
  path.remove(path.size() - 1);
  return deepest + 1;
}

bool LogicNpcData::hasDependencyCycle() const {
  // Depth-first over the rows reachable from this one, each visited once.
  LogicArrayList<const LogicNpcData*> seen;
  LogicArrayList<const LogicNpcData*> pending;
  for (int32_t i = 0; i < m_mapDependencies.size(); ++i) pending.add(m_mapDependencies.get(i));
  while (pending.size() > 0) {
    const LogicNpcData* row = pending.remove(pending.size() - 1);
    if (row == this) return true;
    bool visited = false;
    for (int32_t j = 0; j < seen.size() && !visited; ++j) visited = seen.get(j) == row;
    if (visited) continue;
    seen.add(row);
    for (int32_t i = 0; i < row->m_mapDependencies.size(); ++i) {
      pending.add(row->m_mapDependencies.get(i));
    }
  }
  return false;
}

}  // namespace ostrel

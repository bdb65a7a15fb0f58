// LogicNpcData: a row of "csv/npcs.csv", one computer-controlled village of the single-player
// map: its place on the map, level, village file, gold and elixir, troops, and the villages
// that must be beaten before it opens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

class LogicAvatar;

class LogicNpcData : public LogicData {
 public:
  LogicNpcData(CSVRow* row, LogicDataTable* table);
  ~LogicNpcData() override;
  void destruct() override;
  // A troop line with a count but no character (an empty or unknown "UnitType") is skipped
  // with a warning.
  void createReferences() override;

  // Clones of the troop slots, in the row's order.
  LogicDataSlots cloneUnits() const;
  // Never without a map instance name; always without dependencies; otherwise when any
  // dependency has at least one star.
  // (Asks the avatar: defined in logic/level/logic_data_rules.cpp.)
  bool isUnlocked(const LogicAvatar* avatar) const;
  // 0 without dependencies, else 1 + the deepest dependency's depth. A dependency that leads
  // back into the chain being measured (a cycle in the data) is not followed. Linear in the
  // rows and dependencies reached, without recursion.
  int32_t getDependencyDepth() const;
  // Whether following the dependencies from this row comes back to it.
  bool hasDependencyCycle() const;
  // Warns "npcs.csv: MapDependencies of <name> form a cycle" for each row that a dependency
  // leads back to, in one walk over the table.
  static void warnDependencyCycles(const LogicDataTable* npcs);

  int32_t getUnitCount() const { return static_cast<int32_t>(m_units.size()); }
  // An index out of range is the list's out-of-bounds error.
  const LogicDataSlot* getUnit(int32_t index) const { return ownedAt(m_units, index); }
  int32_t getMapDependencyCount() const { return m_mapDependencies.size(); }
  const LogicNpcData* getMapDependency(int32_t index) const { return m_mapDependencies.get(index); }
  const String& getMapInstanceName() const { return m_mapInstanceName; }
  int32_t getExpLevel() const { return m_expLevel; }
  const String& getLevelFile() const { return m_levelFile; }
  const String& getAllianceName() const { return m_allianceName; }
  int32_t getGold() const { return m_gold; }
  int32_t getElixir() const { return m_elixir; }

 private:
  // The troops, a slot a troop line, in the row's order.
  LogicDataSlots m_units;
  LogicArrayList<const LogicNpcData*> m_mapDependencies;
  String m_mapInstanceName;
  int32_t m_expLevel;
  String m_levelFile;
  String m_allianceName;
  int32_t m_gold;
  int32_t m_elixir;
};

}  // namespace ostrel

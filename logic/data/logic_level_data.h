// What a level allows: LogicExperienceLevelData ("csv/experience_levels.csv", one row per
// experience level) and LogicTownHallLevelData ("csv/townhall_levels.csv", one row per
// town-hall level).
//
// Besides plain columns each row holds one count per row of another table, read from the
// column headed with that row's name: an experience level a count per decoration, a town-hall
// level a count per building and per trap. A 0 or empty cell repeats the previous level's
// count, so the file lists only changes.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicBuildingData;
class LogicTrapData;

class LogicExperienceLevelData : public LogicData {
 public:
  LogicExperienceLevelData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  // The number of experience levels (rows).
  static int32_t getLevelCount();
  // The experience needed to advance from this level to the next.
  int32_t getExpPoints() const { return m_expPoints; }
  // The decorations of the deco with that instance id allowed at this level (the list's fatal
  // range error outside the decos).
  int32_t getDecoCount(int32_t decoIndex) const { return m_decoCounts.get(decoIndex); }

 private:
  LogicArrayList<int32_t> m_decoCounts;
  int32_t m_expPoints;
};

class LogicTownHallLevelData : public LogicData {
 public:
  LogicTownHallLevelData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  int32_t getUnlockedBuildingCount(const LogicBuildingData* building) const;
  int32_t getUnlockedTrapCount(const LogicTrapData* trap) const;
  // The price of an attack at this level, in gold.
  int32_t getAttackCost() const { return m_attackCost; }

 private:
  LogicArrayList<int32_t> m_buildingCounts;
  LogicArrayList<int32_t> m_trapCounts;
  int32_t m_attackCost;
};

}  // namespace ostrel

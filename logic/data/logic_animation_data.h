// The animations of the animated figures: "csv/animations.csv" is a CSV node with one named
// child table per figure (a troop's child carries the troop's name; the village's own figures
// use "Villager", "Goblin" and "Worker"). LogicAnimationTable holds one sub-table per child;
// each row of a sub-table is one action of the figure ("walk", "idle", "attack", "celebrate",
// "die", "busy") with one or more weighted variations, one per line of the row.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class CSVNode;
class LogicDataTable;

class LogicAnimationData : public LogicData {
 public:
  static constexpr int32_t kActionWalk = 0;
  static constexpr int32_t kActionIdle = 1;
  static constexpr int32_t kActionAttack = 2;
  static constexpr int32_t kActionCelebrate = 3;
  static constexpr int32_t kActionDie = 4;
  static constexpr int32_t kActionBusy = 5;

  LogicAnimationData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // A row name that is no action is the fatal error "Illegal type ID:<name>"; two or more
  // variations whose weights add up to 0 or less warn "Animation table broken, invalid
  // variation weight(s)".
  void createReferences() override;

  int32_t getActionType() const { return m_actionType; }
  int32_t getVariationCount() const { return m_variationCount; }
  int32_t getTotalVariationWeight() const { return m_totalVariationWeight; }
  int32_t getActionFrame() const { return m_actionFrame; }
  bool isLooping() const { return m_looping; }
  bool hasDirections(int32_t variation) const { return m_hasDirections.get(variation); }
  int32_t getVariationWeight(int32_t variation) const { return m_variationWeight.get(variation); }
  String getExportName(int32_t variation) const { return m_exportName.get(variation); }
  // The variation's line in the sub-table: unique per variation within the sub-table.
  int32_t getVariationLineIndex(int32_t variation) const;

 private:
  void clearFields();

  int32_t m_actionType;
  int32_t m_variationCount;
  int32_t m_totalVariationWeight;
  int32_t m_actionFrame;
  bool m_looping;
  LogicArrayList<bool> m_hasDirections;
  LogicArrayList<int32_t> m_variationWeight;
  LogicArrayList<String> m_exportName;
};

class LogicAnimationTable {
 public:
  // One LogicDataTable (with that table index and the child's name) per child of the node.
  LogicAnimationTable(CSVNode* node, int32_t tableIndex);
  LogicAnimationTable(const LogicAnimationTable&) = delete;
  LogicAnimationTable& operator=(const LogicAnimationTable&) = delete;
  virtual ~LogicAnimationTable();

  // Destructs and frees every sub-table.
  virtual void destruct();
  void createReferences();
  // The file loaded again (a restart of the game hands every file over once more): each
  // sub-table is re-pointed at the child of its name (LogicDataTable::reloadTable), so the
  // sub-tables and rows that other rows refer to (a troop's animations) stay the same objects.
  // A figure new to the file gets a new sub-table (its columns are read by the next reference
  // pass); a figure the file no longer has is the fatal error "LogicAnimationTable: <file> has
  // no animations for <name>", as a table reloaded with fewer rows is.
  void reloadTable(CSVNode* node);
  // The first sub-table of that name, null when none.
  const LogicDataTable* getTableByName(const String& name) const;
  int32_t getTableCount() const { return m_tables.size(); }
  const LogicDataTable* getTableAt(int32_t index) const { return m_tables.get(index); }

 private:
  // A new sub-table of the child's rows, named after the child.
  void addTable(CSVNode* child);

  LogicArrayList<LogicDataTable*> m_tables;
  int32_t m_tableIndex;
};

}  // namespace ostrel

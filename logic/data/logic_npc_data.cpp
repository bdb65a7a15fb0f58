/*
 * Reads NPC village rows and walks the graph their MapDependencies form. createReferences reads
 * the plain columns, resolves dependency names to rows and builds one owned troop slot per line
 * with a positive count. The three graph methods use explicit stacks instead of recursion and end
 * even when the data contains cycles. getDependencyDepth measures the longest chain,
 * hasDependencyCycle asks whether this row can reach itself, and warnDependencyCycles scans the
 * whole table once. They read only the dependency lists that createReferences has filled.
 */
#include "logic/data/logic_npc_data.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/ostrel/csv_row.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_slot.h"

namespace ostrel {

LogicNpcData::LogicNpcData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_expLevel(1), m_gold(0), m_elixir(0) {}

LogicNpcData::~LogicNpcData() = default;

void LogicNpcData::destruct() {
  LogicData::destruct();
  m_units.clear();
  m_mapDependencies.release();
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
    const LogicNpcData* dependency =
        LogicDataTables::getNpcByName(row->getValueAt("MapDependencies", i), this);
    // Unknown dependency names are dropped.
    if (dependency) m_mapDependencies.add(dependency);
  }

  int32_t unitLines = row->getArraySize("UnitType");
  for (int32_t i = 0; i < unitLines; ++i) {
    const LogicCharacterData* character =
        LogicDataTables::getCharacterByName(row->getValueAt("UnitType", i), this);
    int32_t count = row->getIntegerValueAt("UnitCount", i);
    // Lines with a count below 1 are skipped before the character is checked, so they never draw
    // the missing-UnitType warning.
    if (count < 1) continue;
    if (!character) {
      // A slot without a troop kind would hand every user of the troops a null row.
      Debugger::warning(String::format("npcs.csv: %s has %d troops without a UnitType, skipped",
                                       getName().c_str(), count));
      continue;
    }
    m_units.push_back(std::make_unique<LogicDataSlot>(character, count));
  }
}

LogicDataSlots LogicNpcData::cloneUnits() const {
  LogicDataSlots units;
  units.reserve(m_units.size());
  // Each slot is cloned, so the caller gets its own slots, separate from those the row owns.
  for (const std::unique_ptr<LogicDataSlot>& unit : m_units) units.push_back(unit->clone());
  return units;
}

namespace {

enum class Visit : uint8_t { kOnPath, kDone };

struct Frame {
  const LogicNpcData* row;
  int32_t next;  // the next dependency to follow
};

}  // namespace

int32_t LogicNpcData::getDependencyDepth() const {
  // Depth-first with an explicit stack; a dependency still on the path is a way back (a cycle)
  // and is not followed; a finished one is not walked again.
  std::unordered_map<const LogicNpcData*, Visit> visits;
  std::unordered_map<const LogicNpcData*, int32_t> depths;
  // Example: A depends on B and C, and B depends on C. C finishes at 0 and B at 1; A's edge to C
  // is not pushed again, and A gets max(1, 0) + 1 = 2.
  std::vector<Frame> stack{{this, 0}};
  visits[this] = Visit::kOnPath;
  while (!stack.empty()) {
    // The reference is not used after push_back, which can move the stack's storage.
    Frame& frame = stack.back();
    const LogicNpcData* row = frame.row;
    if (frame.next < row->m_mapDependencies.size()) {
      const LogicNpcData* dependency = row->m_mapDependencies.get(frame.next++);
      // Emplacing fails for any row seen before, whether still on the path or finished; neither is
      // pushed, and finished rows already have a depth.
      if (visits.emplace(dependency, Visit::kOnPath).second) stack.push_back({dependency, 0});
      continue;
    }
    // Only finished rows have a depth; a dependency still on the path has none yet.
    int32_t deepest = -1;
    for (int32_t i = 0; i < row->m_mapDependencies.size(); ++i) {
      auto found = depths.find(row->m_mapDependencies.get(i));
      if (found != depths.end() && found->second > deepest) deepest = found->second;
    }
    depths[row] = deepest + 1;
    visits[row] = Visit::kDone;
    stack.pop_back();
  }
  // This row is the last to finish, so its depth is always set by now.
  return depths[this];
}

void LogicNpcData::warnDependencyCycles(const LogicDataTable* npcs) {
  std::unordered_map<const LogicNpcData*, Visit> visits;
  std::unordered_set<const LogicNpcData*> warned;
  std::vector<Frame> stack;
  for (int32_t i = 0; i < npcs->getItemCount(); ++i) {
    auto* start = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    // Rows finished from an earlier start are skipped, so each row is walked once across the whole
    // table.
    if (!visits.emplace(start, Visit::kOnPath).second) continue;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const LogicNpcData* row = frame.row;
      if (frame.next >= row->m_mapDependencies.size()) {
        visits[row] = Visit::kDone;
        stack.pop_back();
        continue;
      }
      const LogicNpcData* dependency = row->m_mapDependencies.get(frame.next++);
      auto [visit, fresh] = visits.emplace(dependency, Visit::kOnPath);
      if (fresh) {
        stack.push_back({dependency, 0});
      } else if (visit->second == Visit::kOnPath && warned.insert(dependency).second) {
        Debugger::warning("npcs.csv: MapDependencies of " + dependency->getName() +
                          " form a cycle");
      }
    }
  }
}

bool LogicNpcData::hasDependencyCycle() const {
  // Depth-first over the rows reachable from this one, each visited once.
  std::unordered_set<const LogicNpcData*> seen;
  std::vector<const LogicNpcData*> pending;
  for (int32_t i = 0; i < m_mapDependencies.size(); ++i)
    pending.push_back(m_mapDependencies.get(i));
  while (!pending.empty()) {
    const LogicNpcData* row = pending.back();
    pending.pop_back();
    // This row is never put into `seen`, so reaching it again is checked before the seen test.
    if (row == this) return true;
    // Rows already expanded are not expanded again, so shared dependencies and cycles that avoid
    // this row still end the walk.
    if (!seen.insert(row).second) continue;
    for (int32_t i = 0; i < row->m_mapDependencies.size(); ++i) {
      pending.push_back(row->m_mapDependencies.get(i));
    }
  }
  return false;
}

}  // namespace ostrel

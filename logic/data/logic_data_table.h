// LogicDataTable: the rows of one CSV table, one row object per logical CSV row.
//
// The constructor makes every row at once (holding only its CSV row, this table and its global
// id); createReferences makes them read their columns. The table owns its rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVRow;
class CSVTable;
class LogicData;

class LogicDataTable {
 public:
  // Stores both and creates one row per CSV row, in order.
  LogicDataTable(CSVTable* table, int32_t tableIndex);
  LogicDataTable(const LogicDataTable&) = delete;
  LogicDataTable& operator=(const LogicDataTable&) = delete;
  // Releases whatever destruct has not released yet.
  virtual ~LogicDataTable();

  // Destructs and deletes every row; the table forgets its CSV table, index and name.
  virtual void destruct();
  // Runs every row's createReferences, in row order. Rows read their columns on the first
  // pass only, except effects and particle emitters, which read them again on every pass
  // (their CSV table may have been reloaded by a content update).
  virtual void createReferences();

  // A new row of the class that the table index selects. An index outside the tables is the
  // fatal error "Invalid data table id: <index>".
  LogicData* createItem(CSVRow* row);
  // Re-points row i at CSV row i of the new table; nothing is read or created.
  void reloadTable(CSVTable* table);

  int32_t getItemCount() const { return m_items.size(); }
  // The list's fatal range error outside [0, count).
  const LogicData* getItemAt(int32_t index) const { return m_items.get(index); }
  // The row with that global id's instance id; null, with the warning "LogicDataTable::
  // getItemById() - Instance id out of bounds!", when it is outside the table.
  const LogicData* getItemById(int32_t globalId) const;
  // The first row with exactly that name (found through an index of the names). On a miss,
  // when `referencing` is given and the name is not empty, the warning "CSV row (<referencing>)
  // has an invalid reference (<name>)".
  const LogicData* getDataByName(const String& name, const LogicData* referencing) const;

  int32_t getTableIndex() const { return m_tableIndex; }
  CSVTable* getCSVTable() const { return m_csvTable; }
  const String& getTableName() const { return m_tableName; }
  void setTableName(const String& name) { m_tableName = name; }

 protected:
  void releaseItems();
  // Maps every row name to its first row; rebuilt when the rows get new CSV rows.
  void indexNames();

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  LogicArrayList<LogicData*> m_items;
  int32_t m_tableIndex;
  CSVTable* m_csvTable;
  bool m_referencesCreated;
  String m_tableName;
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> m_nameIndex;
};

}  // namespace ostrel

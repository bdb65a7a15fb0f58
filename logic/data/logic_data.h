// LogicData: the base of every data-table row.
//
// A row is made in two steps. The table constructs it with only its CSV row, its table and its
// global id; once every file of the data set has been handed over, the registry runs
// createReferences on every row, which reads the row's own columns and resolves the names of
// the rows it refers to. The row's name is not stored: getName reads the first column.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class CSVRow;
class LogicDataTable;

class LogicData {
 public:
  // The four text fields empty; the id from the table's index and its current row count.
  LogicData(CSVRow* row, LogicDataTable* table);
  LogicData(const LogicData&) = delete;
  LogicData& operator=(const LogicData&) = delete;
  virtual ~LogicData();

  // Empties the text fields and forgets the row, the table and the id.
  virtual void destruct();
  // Reads "IconSWF", "IconExportName", "TID" and "InfoTID". Every row class's own pass calls
  // this first.
  virtual void createReferences();
  // The asset file and export name of the row's icon at an upgrade level (the base row has
  // one icon for every level).
  virtual String getIconSWF(int32_t upgradeLevel) const;
  virtual String getIconExportName(int32_t upgradeLevel) const;

  // The first column of the row's first line.
  String getName() const;
  int32_t getGlobalID() const { return m_globalId; }
  int32_t getInstanceID() const;
  // The owning table's index, -1 without a table.
  int32_t getDataType() const;
  CSVRow* getCSVRow() const { return m_csvRow; }
  const LogicDataTable* getTable() const { return m_table; }
  void setCSVRow(CSVRow* row) { m_csvRow = row; }
  const String& getTID() const { return m_tid; }
  const String& getInfoTID() const { return m_infoTid; }

  // A distance, speed or radius column (hundredths of a tile) in logic units (512 per tile),
  // truncated toward zero.
  static int32_t toLogicUnits(int32_t hundredths) { return hundredths * 512 / 100; }

 protected:
  CSVRow* m_csvRow;
  LogicDataTable* m_table;
  int32_t m_globalId;
  String m_iconSWF;
  String m_iconExportName;
  String m_tid;
  String m_infoTid;
};

}  // namespace ostrel

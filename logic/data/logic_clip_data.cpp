/*
 * Reads one clip row: its asset file, export name and size, filled by createReferences and reset
 * by destruct. Both icon accessors ignore the level and return the same file and clip.
 */
#include "logic/data/logic_clip_data.h"

#include "common/ostrel/csv_row.h"

namespace ostrel {

LogicClipData::LogicClipData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table), m_width(0), m_height(0) {}

void LogicClipData::destruct() {
  LogicData::destruct();
  m_swf = String();
  m_exportName = String();
  m_width = 0;
  m_height = 0;
}

void LogicClipData::createReferences() {
  LogicData::createReferences();
  m_swf = m_csvRow->getValue("SWF");
  m_exportName = m_csvRow->getValue("ExportName");
  m_width = m_csvRow->getIntegerValue("Width");
  m_height = m_csvRow->getIntegerValue("Height");
}

String LogicClipData::getIconSWF(int32_t) const { return m_swf; }

String LogicClipData::getIconExportName(int32_t) const { return m_exportName; }

}  // namespace ostrel

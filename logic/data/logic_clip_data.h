// LogicClipData: the base of the rows drawn on the map as one clip of an asset file over a
// footprint of tiles: obstacles, traps, decorations and the alliance portal. Each has the columns
// "SWF", "ExportName", "Width" and "Height", and its own clip stands for its icon.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicClipData : public LogicData {
 public:
  LogicClipData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // The base columns, then "SWF", "ExportName", "Width" and "Height".
  void createReferences() override;
  String getIconSWF(int32_t upgradeLevel) const override;
  String getIconExportName(int32_t upgradeLevel) const override;

  const String& getSWF() const { return m_swf; }
  const String& getExportName() const { return m_exportName; }
  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }

 private:
  String m_swf;
  String m_exportName;
  int32_t m_width;
  int32_t m_height;
};

}  // namespace ostrel

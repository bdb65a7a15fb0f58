// LogicDataFiles: the CSV files of the data set read from a content folder, kept for as long
// as the tables that point into them.
//
// Each file's bytes are read and parsed with the engine's CSV reader. The nodes must outlive
// the data tables and the localised string table built from them: release those
// (LogicDataTables::destruct, LogicStringTable::destroyInstance) before this object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicDataTableResource;

class LogicDataFiles {
 public:
  // Reads and parses one file; null, with a warning, when it cannot be read.
  static std::unique_ptr<CSVNode> readCSVFile(const std::string& path, const String& fileName);

  // Reads every file of the list from the folder (the entry's file name appended to it), in
  // list order. False, after a warning naming the file, when one cannot be read.
  bool readAll(const std::string& directory, const LogicArrayList<LogicDataTableResource*>& list);
  // Hands every file to LogicResources::load in list order (LogicDataTables::init first).
  void loadAll(const LogicArrayList<LogicDataTableResource*>& list) const;

  int32_t getFileCount() const { return static_cast<int32_t>(m_nodes.size()); }
  CSVNode* getNode(int32_t index) const { return m_nodes.at(static_cast<size_t>(index)).get(); }

 private:
  std::vector<std::unique_ptr<CSVNode>> m_nodes;
};

}  // namespace ostrel

// LogicResources: the CSV files that make up the game data, in the order they are loaded, and
// the hand-over of each loaded file to its receiver (a data table to LogicDataTables, the
// texts to the localised string table). Handing over the last file runs the reference pass.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVNode;

// One entry of the resource list: a CSV file, its table index and its kind.
class LogicDataTableResource {
 public:
  static constexpr int32_t kTypeDataTable = 0;
  static constexpr int32_t kTypeStringTable = 3;

  LogicDataTableResource(const String& fileName, int32_t tableIndex, int32_t type)
      : m_fileName(fileName), m_tableIndex(tableIndex), m_type(type) {}

  void destruct() {
    m_tableIndex = 0;
    m_type = 0;
    m_fileName = String();
  }

  String getFileName() const { return m_fileName; }
  int32_t getTableIndex() const { return m_tableIndex; }
  int32_t getType() const { return m_type; }

 private:
  String m_fileName;
  int32_t m_tableIndex;
  int32_t m_type;
};

class LogicResources {
 public:
  LogicResources() = delete;

  // A new list of the 23 files in load order, owned by the caller (release it with
  // destroyResourceList).
  static LogicArrayList<LogicDataTableResource*>* createResourceList();
  // Destructs and deletes every entry, then the list.
  static void destroyResourceList(LogicArrayList<LogicDataTableResource*>* list);

  // Hands the loaded file of entry `index` to its receiver; for the last entry, then runs the
  // registry's reference pass. A kind other than table or texts is the fatal error
  // "LogicResources::Invalid resource type".
  static void load(const LogicArrayList<LogicDataTableResource*>* list, int32_t index,
                   CSVNode* node);
};

}  // namespace ostrel

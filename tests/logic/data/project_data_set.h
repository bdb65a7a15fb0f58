// The project's own data set (the CSV files under content/) loaded into the data tables for as
// long as it lives, for the tests that run on the real rows.
#pragma once

#include <string>
#include <utility>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {

// The folder whose csv/ holds the project's data set.
inline const std::string kProjectContentFolder = test_support::projectSourceDir() + "/content";

class ProjectDataSet {
 public:
  ProjectDataSet() = default;
  ProjectDataSet(const ProjectDataSet&) = delete;
  ProjectDataSet& operator=(const ProjectDataSet&) = delete;
  ~ProjectDataSet() { unload(); }

  // False when the tables cannot be read.
  bool load() {
    unload();  // a second load (a test's fresh start) replaces the first
    m_list = LogicResources::createResourceList();
    if (!m_files.readAll(kProjectContentFolder, *m_list)) return false;
    LogicDataTables::init();
    m_files.loadAll(*m_list);
    m_loaded = true;
    return true;
  }
  // Hands every file over once more, over the tables that exist, as a restart of the game
  // does: the files read at load(), or (freshFiles) the folder read again, after which the
  // first files are freed, so that a row still pointing into them is a use after free.
  bool reload(bool freshFiles) {
    if (!m_loaded) return false;
    if (!freshFiles) {
      m_files.loadAll(*m_list);
      return true;
    }
    LogicDataFiles fresh;
    if (!fresh.readAll(kProjectContentFolder, *m_list)) return false;
    fresh.loadAll(*m_list);
    m_files = std::move(fresh);
    return true;
  }
  // The loaded file of a position of the resource list.
  CSVNode* getNode(int32_t index) const { return m_files.getNode(index); }
  // Empties the tables and the string table again (at the latest when it goes).
  void unload() {
    if (m_loaded) {
      LogicDataTables::destruct();
      LogicStringTable::destroyInstance();
      m_loaded = false;
    }
    if (m_list != nullptr) LogicResources::destroyResourceList(m_list);
    m_list = nullptr;
  }

 private:
  LogicArrayList<LogicDataTableResource*>* m_list = nullptr;
  LogicDataFiles m_files;
  bool m_loaded = false;
};

}  // namespace ostrel::test

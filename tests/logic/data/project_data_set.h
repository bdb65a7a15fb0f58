// The project's own data set (the CSV files under content/) loaded into the data tables for as
// long as it lives, for the tests that run on the real rows.
#pragma once

#include <string>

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

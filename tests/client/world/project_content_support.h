// The project's own content for the client world's tests: the data set of content/csv loaded
// into the data tables, and the content folder the build makes (asset files, ground pictures).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"

namespace ostrel::test {

#if defined(VARKO_SOURCE_DIR) && defined(VARKO_BUILT_CONTENT_DIR)
inline constexpr bool kHaveProjectContent = true;
inline const std::string kProjectCsvFolder = std::string(VARKO_SOURCE_DIR) + "/content/csv";
inline const std::string kBuiltContentFolder = VARKO_BUILT_CONTENT_DIR;
#else
inline constexpr bool kHaveProjectContent = false;
inline const std::string kProjectCsvFolder;
inline const std::string kBuiltContentFolder;
#endif

// The data set of content/csv in the data tables for as long as it lives.
class ProjectDataSet {
 public:
  // False when the tables cannot be read.
  bool load() {
    m_list = LogicResources::createResourceList();
    if (!m_files.readAll(kProjectCsvFolder.substr(0, kProjectCsvFolder.size() - 4), *m_list)) {
      return false;
    }
    LogicDataTables::init();
    m_files.loadAll(*m_list);
    m_loaded = true;
    return true;
  }
  ~ProjectDataSet() {
    if (m_loaded) {
      LogicDataTables::destruct();
      LogicStringTable::destroyInstance();
    }
    if (m_list != nullptr) LogicResources::destroyResourceList(m_list);
  }

 private:
  LogicArrayList<LogicDataTableResource*>* m_list = nullptr;
  LogicDataFiles m_files;
  bool m_loaded = false;
};

}  // namespace ostrel::test

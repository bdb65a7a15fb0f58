// The project's data set (content/csv) loaded into the data tables once for the whole bench
// process, for the benchmarks that run the simulation on the real rows.
#pragma once

#include "tests/logic/data/project_data_set.h"

namespace bench {

// Loads the data set on the first call and keeps it for the process; false when the tables
// cannot be read. One instance for every benchmark file, so the tables are loaded only once.
inline bool LoadProjectDataSet() {
  static const bool loaded = [] {
    auto* dataSet = new ostrel::test::ProjectDataSet();  // kept: the tables point into it
    return dataSet->load();
  }();
  return loaded;
}

}  // namespace bench

// The project's data set (content/csv) loaded into the data tables for one benchmark run, for
// the benchmarks that run the simulation on the real rows. Each run loads it and releases it
// again (the tables and the string table), so no benchmark depends on what another loaded or
// released before it: the suite runs in any order, interleaved and repeated.
#pragma once

#include "tests/logic/data/project_data_set.h"

namespace bench {

// Loads on construction; loaded() is false when the tables cannot be read.
class ScopedDataSet {
 public:
  ScopedDataSet() : loaded_(data_.load()) {}
  ScopedDataSet(const ScopedDataSet&) = delete;
  ScopedDataSet& operator=(const ScopedDataSet&) = delete;

  bool loaded() const { return loaded_; }

 private:
  ostrel::test::ProjectDataSet data_;
  bool loaded_;
};

}  // namespace bench

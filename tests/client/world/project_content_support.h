// The project's own content for the client world's tests: the data set of content/csv loaded
// into the data tables, and the content folder the build makes (asset files, ground pictures).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/logic/data/project_data_set.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {

// False when the program runs outside a build directory of the project (the tests then skip).
inline const bool kHaveProjectContent = !test_support::projectSourceDir().empty();
inline const std::string kProjectCsvFolder = test_support::projectSourceDir() + "/content/csv";
inline const std::string kBuiltContentFolder = test_support::builtContentDir();

}  // namespace ostrel::test

// The project's own content for the client world's tests: the data set of content/csv loaded
// into the data tables, and the content folder the build makes (asset files, ground pictures).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/logic/data/project_data_set.h"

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

}  // namespace ostrel::test

// The duration text, on the project's English unit texts (d, h, m, s).
#include "client/gui/time_text.h"

#include <gtest/gtest.h>

#include "client/gui/gui_helpers.h"
#include "logic/data/logic_data_tables.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

class TimeTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
    GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  }
  void TearDown() override { GUIHelpers::setLocale(nullptr); }
  test::ProjectDataSet data;
};

TEST_F(TimeTextTest, LongAndShortForms) {
  struct Case {
    int32_t seconds;
    const char* longForm;
    const char* shortForm;
  } cases[] = {
      {0, "0s", "0s"},
      {45, "45s", "45s"},
      {60, "1m", "1m 0s"},  // the short form under an hour always shows seconds
      {3600, "1h", "1h"},
      {3661, "1h 1m 1s", "1h 1m"},
      {86400, "1d", "1d"},
      {86460, "1d 1m", "1d"},  // from a day up: days and hours only
      {90061, "1d 1h 1m 1s", "1d 1h"},
      {-61, "-1m -1s", "-1m -1s"},  // every unit carries the sign
      {-90061, "-1d -1h -1m -1s", "-1d -1h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_STREQ(TimeText::formatDuration(c.seconds, false).c_str(), c.longForm);
    EXPECT_STREQ(TimeText::formatDuration(c.seconds, true).c_str(), c.shortForm);
  }
}

TEST_F(TimeTextTest, UnitsAreLookedUpOnEveryCall) {
  GUIHelpers::setLocale(nullptr);  // no language: the text ids themselves
  EXPECT_STREQ(TimeText::formatDuration(61, false).c_str(), "1TID_TIME_MINS 1TID_TIME_SECS");
}

}  // namespace
}  // namespace ostrel

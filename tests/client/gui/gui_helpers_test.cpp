// The GUI helper routines: text fields localised by their instance names when a clip is fetched,
// the small screen's "iphone_" export variant, and text fields looked up by kind.
#include "client/gui/gui_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_data_tables.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

class GuiHelpersTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
    GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  }
  void TearDown() override {
    GUIHelpers::setLocale(nullptr);
    GuiTest::TearDown();
  }
  test::ProjectDataSet data;
};

TEST_F(GuiHelpersTest, TextFieldsAreLocalisedByTheirInstanceNamesOnly) {
  test::ScBuilder sc;
  // Each field's asset text is "asset"; the instance name alone decides.
  const char* names[] = {"TID_ALLIANCE_PORTAL", "tid_ALLIANCE_PORTAL", "TID", "TID_", "title"};
  std::vector<test::ScBuilder::Child> children;
  for (const char* name : names) children.push_back({sc.text(0, 0, 100, 20, "asset"), name});
  children.push_back({sc.text(0, 0, 100, 20, "asset"), std::nullopt});  // no name
  // A nested clip names its own children.
  const int16_t inner = sc.clip({{sc.text(0, 0, 100, 20, "asset"), "TID_ALLIANCE_PORTAL"}});
  children.push_back({inner, "inner"});
  sc.exportAs("window", sc.clip(children));
  load({{"sc/test.sc", sc.bytes()}});

  std::unique_ptr<MovieClip> clip(GUIHelpers::getMovieClip(String("sc/test.sc"), String("window")));
  ASSERT_NE(clip, nullptr);
  const struct {
    const char* name;
    const char* text;
  } expected[] = {
      {"TID_ALLIANCE_PORTAL", "Alliance Portal"},
      {"tid_ALLIANCE_PORTAL", "asset"},  // the prefix is case-sensitive
      {"TID", "asset"},                  // too short
      {"TID_", "TID_"},                  // looked up, not found: the id itself
      {"title", "asset"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    TextField* field = clip->getTextFieldByName(e.name);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->getText().c_str(), e.text);
  }
  EXPECT_STREQ(static_cast<TextField*>(clip->getChildAt(5))->getText().c_str(), "asset");
  MovieClip* nested = clip->getMovieClipByName("inner");
  ASSERT_NE(nested, nullptr);
  EXPECT_STREQ(nested->getTextFieldByName("TID_ALLIANCE_PORTAL")->getText().c_str(),
               "Alliance Portal");
  // The table's warning for the one id it lacks, and nothing else.
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("TID_"), std::string::npos);
}

TEST_F(GuiHelpersTest, BothTextLookupsAgree) {
  EXPECT_STREQ(GUIHelpers::getText("TID_ALLIANCE_PORTAL").c_str(), "Alliance Portal");
  EXPECT_EQ(GUIHelpers::getText(String("TID_ALLIANCE_PORTAL")),
            GUIHelpers::getText("TID_ALLIANCE_PORTAL"));
}

TEST_F(GuiHelpersTest, TheSmallScreenTakesTheIphoneVariantWhenTheFileHasIt) {
  // Frame counts tell the clips apart: "window" 1, "iphone_window" 2, "plain" 3.
  test::ScBuilder sc;
  sc.exportAs("window", sc.clip({}, 1));
  sc.exportAs("iphone_window", sc.clip({}, 2));
  sc.exportAs("plain", sc.clip({}, 3));
  load({{"sc/test.sc", sc.bytes()}});
  const struct {
    bool large;
    const char* exportName;
    int32_t frames;
  } cases[] = {
      {false, "window", 2},  // small screen, variant there
      {true, "window", 1},   // large screen: never the variant
      {false, "plain", 3},   // small screen, no variant: the export itself
      {true, "plain", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exportName);
    GUIHelpers::setLargeScreen(c.large);
    std::unique_ptr<MovieClip> clip(
        GUIHelpers::getMovieClip(String("sc/test.sc"), String(c.exportName)));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTotalFrames(), c.frames);
  }
  EXPECT_TRUE(takeWarnings().empty());
  // A missing export is null, reported by the resource manager alone.
  EXPECT_EQ(GUIHelpers::getMovieClip(String("sc/test.sc"), String("none")), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(), "Unable to create MovieClip, export name none, file name sc/test.sc");
}

TEST_F(GuiHelpersTest, AChildUsedAsTextMustBeATextField) {
  test::ScBuilder sc;
  const int16_t bar = sc.clip({}, 1);
  sc.exportAs("window", sc.clip({{bar, "time"}, {sc.text(0, 0, 10, 10, "x"), "label"}}));
  load({{"sc/test.sc", sc.bytes()}});
  std::unique_ptr<MovieClip> clip(GUIHelpers::getMovieClip(String("sc/test.sc"), String("window")));
  ASSERT_NE(clip, nullptr);
  EXPECT_NE(GUIHelpers::findTextField(clip.get(), "label", "Test"), nullptr);
  EXPECT_TRUE(takeWarnings().empty());
  // A clip named like the field is no text field; a missing name neither.
  EXPECT_EQ(GUIHelpers::findTextField(clip.get(), "time", "Test"), nullptr);
  EXPECT_EQ(GUIHelpers::findTextField(clip.get(), "none", "Test"), nullptr);
  EXPECT_EQ(GUIHelpers::findTextField(nullptr, "label", "Test"), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "Test: no text field named time");
  EXPECT_NE(GUIHelpers::findMovieClip(clip.get(), "time", "Test"), nullptr);
}

}  // namespace
}  // namespace ostrel

// Data icons: fitting into a placeholder's rectangle (never enlarged unless allowed), centring,
// the resource and turret children's frames, one load per row and level; the contextual marker
// after a text.
#include "client/gui/data_icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/logic/data/project_data_set.h"

namespace ostrel {
namespace {

class DataIconTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    test::ScBuilder sc;
    sc.exportAs("wide", sc.clip({{sc.shape(5, 7, 100, 50), std::nullopt}}));
    sc.exportAs("square", sc.clip({{sc.shape(0, 0, 30, 30), std::nullopt}}));
    const int16_t coin = sc.clip({{sc.shape(0, 0, 20, 20), std::nullopt}}, 7);
    sc.exportAs("res", sc.clip({{coin, "resource"}}));
    const int16_t gun = sc.clip({{sc.shape(0, 0, 20, 20), std::nullopt}}, 4);
    sc.exportAs("tower", sc.clip({{gun, "turret"}}, 3));
    // A screen: a title, the placeholder "slot" (60 x 60 at (10, 20)), a name field.
    sc.exportAs("screen", sc.clip({{sc.text(0, 0, 100, 20, "Title"), "title"},
                                   {sc.text(0, 0, 60, 60, ""), "slot", 10, 20},
                                   {sc.text(0, 0, 200, 30, "Player"), "name", 10, 20}}));
    sc.exportAs("button_contextual", sc.clip({{sc.shape(0, 0, 20, 20), std::nullopt}}));
    load({{"sc/ui.sc", sc.bytes()}}, true);
  }
  MovieClip* clip(const char* name) { return clips->getMovieClip("sc/ui.sc", name); }
};

TEST_F(DataIconTest, AnIconFitsAndCentresInItsPlaceholder) {
  const struct {
    const char* icon;
    bool upscale;
    float scale;
    float x, y;  // the icon's place in the screen
  } cases[] = {
      // 100 x 50 at (5, 7) into 60 x 60 at (10, 20): 0.6, centred vertically.
      {"wide", false, 0.6f, 7.0f, 30.0f},
      {"square", false, 1.0f, 25.0f, 35.0f},  // never enlarged...
      {"square", true, 2.0f, 10.0f, 20.0f},   // ...unless allowed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    std::unique_ptr<MovieClip> screen(clip("screen"));
    DataIcon icon(nullptr);
    icon.setClip(clip(c.icon));
    const int32_t slotIndex = screen->getChildByName("slot")->getChildIndexInParent();
    icon.replaceInstanceWithIcon(screen.get(), String("slot"), c.upscale);
    EXPECT_EQ(screen->getChildByName("slot"), nullptr);
    EXPECT_EQ(icon.getParent(), screen.get());
    EXPECT_EQ(icon.getChildIndexInParent(), slotIndex);
    ASSERT_NE(icon.getTargetRect(), nullptr);
    EXPECT_FLOAT_EQ(icon.getIconClip()->getScaleX(), c.scale);
    // Whole units: the halves are truncated (50 x 0.6 may land a hair above 30).
    EXPECT_NEAR(icon.getX(), c.x, 1.0f);
    EXPECT_NEAR(icon.getY(), c.y, 1.0f);
    EXPECT_EQ(icon.getX(), std::floor(icon.getX()));
    EXPECT_EQ(icon.getY(), std::floor(icon.getY()));
    // A later clip fits into the same rectangle.
    icon.setClip(clip("square"));
    EXPECT_FLOAT_EQ(icon.getIconClip()->getScaleX(), c.upscale ? 2.0f : 1.0f);
    icon.removeFromParent();
  }
  EXPECT_EQ(DataIcon::fitScale(60, 60, 0, 0, true), 1.0f);  // nothing to measure
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(DataIconTest, WithoutAScreenOrPlaceholderTheIconWarnsAndStaysOut) {
  DataIcon icon(nullptr);
  icon.setClip(clip("square"));
  icon.replaceInstanceWithIcon(nullptr, String("slot"), false);
  std::unique_ptr<MovieClip> screen(clip("screen"));
  icon.replaceInstanceWithIcon(screen.get(), String("none"), false);
  EXPECT_EQ(icon.getParent(), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "DataIcon::replaceInstanceWithIcon: pClip is NULL");
  EXPECT_EQ(warnings[1], "DataIcon::replaceInstanceWithIcon: instance name none was not found");
}

TEST_F(DataIconTest, IconsStopAndShowTheirResourceOrTurretFrame) {
  DataIcon resource(nullptr);
  resource.setClip(clip("res"));
  EXPECT_EQ(resource.getIconClip()->getMovieClipByName("resource")->getCurrentFrame(), 3);
  EXPECT_FALSE(resource.getIconClip()->isPlaying());
  DataIcon tower(nullptr);
  MovieClip* towerClip = clip("tower");
  towerClip->getMovieClipByName("turret")->gotoAndStop(2);
  tower.setClip(towerClip);
  EXPECT_EQ(towerClip->getMovieClipByName("turret")->getCurrentFrame(), 0);
  // The picture starts at the icon's origin.
  DataIcon wide(nullptr);
  wide.setClip(clip("wide"));
  EXPECT_FLOAT_EQ(wide.getIconClip()->getX(), -5.0f);
  EXPECT_FLOAT_EQ(wide.getIconClip()->getY(), -7.0f);
}

TEST_F(DataIconTest, TheMarkerFollowsTheText) {
  std::unique_ptr<MovieClip> screen(clip("screen"));
  TextField* name = screen->getTextFieldByName("name");
  ASSERT_NE(name, nullptr);
  const float width = name->getTextWidth();
  ASSERT_GT(width, 20.0f);
  auto* marker = new ContextMenuIcon();
  ASSERT_NE(marker->getMarkerClip(), nullptr);
  marker->attachToTextField(screen.get(), String("name"));
  EXPECT_EQ(marker->getParent(), screen.get());
  EXPECT_EQ(marker->getChildIndexInParent(), screen->getChildCount() - 1);
  EXPECT_FLOAT_EQ(marker->getMarkerClip()->getX(), std::floor(10.0f + width));
  EXPECT_FLOAT_EQ(marker->getMarkerClip()->getY(), 20.0f + 15.0f - 3.0f);
  delete marker;  // leaves the screen
  EXPECT_EQ(screen->getChildCount(), 3);
}

class DataIconRowsTest : public test::GuiTest {};

TEST_F(DataIconRowsTest, ARowsIconLoadsOncePerRowAndLevel) {
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
  const LogicData* gold = resources->getDataByName(String("Gold"), nullptr);
  const LogicData* elixir = resources->getDataByName(String("Elixir"), nullptr);
  ASSERT_NE(gold, nullptr);
  ASSERT_NE(elixir, nullptr);
  DataIcon icon(gold);
  MovieClip* first = icon.getIconClip();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getExportName(), "icon_gold");
  icon.setData(gold, 0);
  EXPECT_EQ(icon.getIconClip(), first);  // the same row and level: nothing loads
  icon.setData(elixir, 0);
  ASSERT_NE(icon.getIconClip(), nullptr);
  EXPECT_STREQ(icon.getIconClip()->getExportName(), "icon_elixir");
  icon.setData(nullptr, 0);
  EXPECT_EQ(icon.getIconClip(), nullptr);
  EXPECT_EQ(icon.getChildCount(), 0);
  EXPECT_TRUE(takeWarnings().empty());
}

// In the shipped art, the marker after a player's name lands after the name's last letter, not
// over it, in every row that puts one there (a field whose box starts right of its position
// would have the marker over the name's end).
TEST_F(DataIconRowsTest, TheMarkerFollowsTheNameInEveryRowThatShowsOne) {
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  struct Row {
    const char* exportName;
    const char* field;
  };
  for (const Row& row : {Row{"stream_entry_global", "Name"},
                         Row{"stream_entry_global_no_alliance", "Name"},
                         Row{"member_item", "player_name"}, Row{"player_rank_item", "player_name"},
                         Row{"friend_list_item", "friend_name"}}) {
    SCOPED_TRACE(row.exportName);
    std::unique_ptr<MovieClip> face(clips->getMovieClip("sc/ui.sc", row.exportName));
    ASSERT_NE(face, nullptr);
    TextField* name = face->getTextFieldByName(row.field);
    ASSERT_NE(name, nullptr);
    name->setText(String("Mossbeard"));
    const float width = name->getTextWidth();
    ASSERT_GT(width, 20.0f);
    auto* marker = new ContextMenuIcon();
    marker->attachToTextField(face.get(), String(row.field));
    // The letters run from the box's left edge (left-aligned fields).
    const float lettersEnd = name->getX() + name->getLeft() + width;
    const float markerX = marker->getMarkerClip()->getX();
    EXPECT_GE(markerX, std::floor(lettersEnd)) << "the marker covers the name's end";
    EXPECT_LE(markerX, lettersEnd + 4.0f) << "the marker is far from the name";
    // Beside the letters, not above or below them.
    const float middle = name->getY() + (name->getTop() + name->getBottom()) / 2.0f;
    EXPECT_NEAR(marker->getMarkerClip()->getY() + 3.0f, middle, 4.0f);
    delete marker;
  }
  takeWarnings();
}

}  // namespace
}  // namespace ostrel

// The UI names table (content/ui_names/*.tsv): every export and child name the client asks of
// the asset files resolves in the built content, with its kind and the frame count the code
// relies on. Malformed lines fail the test with their file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

struct Row {
  std::string where;  // file:line
  std::string file, exportName, child, kind, frames;
};

std::vector<Row> readTable(const fs::path& folder, std::vector<std::string>& errors) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tsv") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Row> rows;
  for (const fs::path& path : files) {
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::stringstream cellsIn(line);
      for (std::string cell; std::getline(cellsIn, cell, '\t');) cells.push_back(cell);
      const std::string where = path.filename().string() + ":" + std::to_string(number);
      if (cells.size() != 5) {
        errors.push_back(where + ": expected 5 tab-separated cells");
        continue;
      }
      rows.push_back({where, cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
  }
  return rows;
}

// "a/b": the child b of the child movie clip a.
DisplayObject* findChild(MovieClip* clip, const std::string& path) {
  DisplayObject* at = clip;
  std::stringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (at == nullptr || !at->isMovieClip()) return nullptr;
    at = static_cast<MovieClip*>(at)->getChildByName(part.c_str());
  }
  return at;
}

class UiNamesTest : public test::GuiTest {};

TEST_F(UiNamesTest, EveryNameTheClientAsksForResolvesInTheBuiltContent) {
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "outside a build directory";
  std::vector<std::string> errors;
  const std::vector<Row> rows =
      readTable(fs::path(test_support::projectSourceDir()) / "content" / "ui_names", errors);
  ASSERT_FALSE(rows.empty());
  std::set<std::string> files;
  for (const Row& row : rows) files.insert(row.file);
  clips =
      test::UiClipSource::overBuiltContent(std::vector<std::string>(files.begin(), files.end()));
  ASSERT_TRUE(clips->ok()) << "a file of the table is not in the built content";
  for (const Row& row : rows) {
    std::unique_ptr<MovieClip> clip(clips->getMovieClip(row.file.c_str(), row.exportName.c_str()));
    if (clip == nullptr) {
      errors.push_back(row.where + ": no export " + row.exportName + " in " + row.file);
      continue;
    }
    DisplayObject* target = clip.get();
    const std::string name = row.exportName + (row.child == "-" ? "" : "/" + row.child);
    if (row.child != "-") target = findChild(clip.get(), row.child);
    if (target == nullptr) {
      errors.push_back(row.where + ": no child " + name);
      continue;
    }
    if (row.kind == "movieclip"   ? !target->isMovieClip()
        : row.kind == "textfield" ? !target->isTextField()
                                  : row.kind != "any") {
      errors.push_back(row.where + ": " + name + " is not of kind " + row.kind);
      continue;
    }
    if (row.frames != "-") {
      const int32_t frames =
          target->isMovieClip() ? static_cast<MovieClip*>(target)->getTotalFrames() : -1;
      if (std::to_string(frames) != row.frames) {
        errors.push_back(row.where + ": " + name + " has " + std::to_string(frames) +
                         " frames, not " + row.frames);
      }
    }
  }
  takeWarnings();
  for (const std::string& e : errors) ADD_FAILURE() << e;
}

// The faces the client makes selectable tabs of (the alliance window's and the Ranks window's
// two tabs, the game log's two, the stream panel's global and alliance chat) show which tab is
// chosen: a selectable button goes to its face's frame "active" when selected and "inactive"
// otherwise, so each face has both frames, they look different, and the tab's text stays the
// same field on both.
TEST_F(UiNamesTest, EveryTabFaceShowsWhetherItIsTheChosenOne) {
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "outside a build directory";
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  struct Tab {
    const char* exportName;
    const char* face;
    const char* text;
  };
  for (const Tab& tab : {Tab{"alliance", "tab1", "Text"}, Tab{"alliance", "tab2", "Text"},
                         Tab{"battle_log", "tab1", "label"}, Tab{"battle_log", "tab2", "label"},
                         Tab{"stream", "tab_global", "Text"},
                         Tab{"stream", "tab_alliance", "Text"}}) {
    SCOPED_TRACE(std::string(tab.exportName) + "/" + tab.face);
    std::unique_ptr<MovieClip> clip(clips->getMovieClip("sc/ui.sc", tab.exportName));
    ASSERT_NE(clip, nullptr);
    MovieClip* face = clip->getMovieClipByName(tab.face);
    ASSERT_NE(face, nullptr);
    ASSERT_GE(face->getFrameIndex("active"), 0);
    ASSERT_GE(face->getFrameIndex("inactive"), 0);
    EXPECT_NE(face->getFrameIndex("active"), face->getFrameIndex("inactive"));
    face->gotoAndStop("active");
    DisplayObject* text = face->getChildByName(tab.text);
    DisplayObject* bg = face->getChildByName("bg");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bg, nullptr);
    const ColorTransform active = bg->getColorTransform();
    face->gotoAndStop("inactive");
    EXPECT_EQ(face->getChildByName(tab.text), text) << "the text is another field";
    ASSERT_EQ(face->getChildByName("bg"), bg);
    const ColorTransform inactive = bg->getColorTransform();
    EXPECT_FALSE(active.mulRed == inactive.mulRed && active.mulGreen == inactive.mulGreen &&
                 active.mulBlue == inactive.mulBlue && active.mulAlpha == inactive.mulAlpha)
        << "both frames look the same";
  }
  takeWarnings();
}

// The campaign map's attack cost is a price in gold: the gold icon stands beside its digits (right
// of a cost of four digits, at its height), as every other price shows its resource.
TEST_F(UiNamesTest, TheCampaignMapsCostShowsItsGoldIcon) {
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "outside a build directory";
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"});
  ASSERT_TRUE(clips->ok());
  std::unique_ptr<MovieClip> window(clips->getMovieClip("sc/ui.sc", "map_bg"));
  ASSERT_NE(window, nullptr);
  TextField* cost = window->getTextFieldByName("cost_amount");
  DisplayObject* icon = window->getChildByName("cost_icon");
  ASSERT_NE(cost, nullptr);
  ASSERT_NE(icon, nullptr) << "the cost has no icon";
  cost->setText(String("9999"));
  Rect digits;
  cost->getBounds(window.get(), &digits);
  digits.right = digits.left + cost->getTextWidth();
  Rect coin;
  icon->getBounds(window.get(), &coin);
  EXPECT_GE(coin.left, digits.right) << "the icon covers the digits: " << coin.left << " < "
                                     << digits.right;
  EXPECT_LE(coin.left, digits.right + 40.0f) << "the icon is far from the digits";
  EXPECT_LT(coin.top, digits.bottom);
  EXPECT_GT(coin.bottom, digits.top);
  takeWarnings();
}

}  // namespace
}  // namespace ostrel

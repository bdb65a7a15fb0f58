// A sample popup drawn on a headless EGL context from the project's own art: the window clip
// "sample_popup" of "sc/ui.sc" with its title and text, a progress bar on its "progress_bar"
// child, three data icons of the data set's resources in its icon placeholders, the contextual
// marker after the player's name, its close and OK buttons, shown through a popup host and
// opened by its animation. The frame is written as "gui_sample_popup.png" in the build
// directory for a person to look at; the test checks the bar's fill and the panel's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/data_icon.h"
#include "client/gui/progress_bar.h"
#include "client/gui/text_box_base.h"
#include "client/gui/vantic_button.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

constexpr int32_t kSamplePopupWidth = 1024;
constexpr int32_t kSamplePopupHeight = 768;

class SamplePopup : public TextBoxBase {
 public:
  SamplePopup() : TextBoxBase(String("sc/ui.sc"), String("sample_popup"), false) {
    setName(String("SamplePopup"));
    initCloseButton();
    addButton(String("ok_button"));
    setText("title", String("Barracks Upgrade"), false);
    setText("text",
            String("The barracks train stronger troops at the next level. The upgrade costs the "
                   "resources below and keeps a builder busy until it is done."),
            true);
    setText("progress_text", String("60% done - 2h 15m left"), false);
    MovieClip* clip = getMovieClip();
    bar = std::make_unique<ProgressBar>(clip->getMovieClipByName("progress_bar"), 0.6f, false);
    const LogicDataTable* resources = LogicDataTables::getTable(LogicDataType::kResource);
    const char* rows[] = {"Gold", "Elixir", "Diamonds"};
    for (int i = 0; i < 3; ++i) {
      const LogicData* row = resources->getDataByName(String(rows[i]), nullptr);
      icons.push_back(std::make_unique<DataIcon>(row));
      icons.back()->replaceInstanceWithIcon(clip, String::format("icon_%d", i + 1), true);
    }
    setText("name", String("Chief Varko"), false);
    marker = std::make_unique<ContextMenuIcon>();
    marker->attachToTextField(clip, String("name"));
  }
  int32_t getPopupType() const override { return kTypeCastleRepairScreen; }
  void buttonClicked(CustomButton* button) override {
    if (button == getCloseButton()) close();
  }

  std::unique_ptr<ProgressBar> bar;
  std::vector<std::unique_ptr<DataIcon>> icons;
  std::unique_ptr<ContextMenuIcon> marker;
};

TEST(SamplePopupGl, DrawsFromTheBuiltContentAndWritesThePng) {
  test::HeadlessGl context(kSamplePopupWidth, kSamplePopupHeight);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  auto clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"}, false);
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kSamplePopupWidth, kSamplePopupHeight);
  Stage* stage = Stage::getInstance();
  stage->setClearColor(0xFF2E4A3Au);

  test::FakePopupHost host(stage->getRoot());
  auto* popup = new SamplePopup();
  ASSERT_NE(popup->getMovieClip(), nullptr);
  ASSERT_NE(popup->getCloseButton(), nullptr);
  ASSERT_TRUE(host.showPopup(popup, true, true));
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  ASSERT_EQ(popup->getOpenProgress(), 1.0f);
  EXPECT_EQ(popup->getScrollAreaCount(), 1);  // the text is longer than its field
  for (const auto& icon : popup->icons) {
    ASSERT_NE(icon->getIconClip(), nullptr);
    EXPECT_EQ(icon->getParent(), popup->getMovieClip());
  }

  stage->beginFrame(0, 0, kSamplePopupWidth, kSamplePopupHeight);
  stage->render(0.0f, true);
  stage->endFrame();
  const std::vector<uint8_t> frame = context.readFrame();
  const std::string png = test_support::projectPaths().buildDir + "/gui_sample_popup.png";
  test::writePng(png, kSamplePopupWidth, kSamplePopupHeight, frame);
  std::printf("sample popup frame: %s\n", png.c_str());

  auto pixel = [&](float x, float y) {
    const size_t at = (static_cast<size_t>(y) * kSamplePopupWidth + static_cast<size_t>(x)) * 4;
    return std::vector<int>{frame[at], frame[at + 1], frame[at + 2]};
  };
  // The window is centred on its bounds: the panel (420 x 330) with the close button over its
  // top right corner (to x 426, from y -6).
  EXPECT_FLOAT_EQ(popup->getX(), (1024.0f - 426.0f) / 2.0f);
  EXPECT_FLOAT_EQ(popup->getY(), (768.0f - 336.0f) / 2.0f + 6.0f);
  // Every text field found its font (a style the fonts lack would draw nothing).
  for (const char* name : {"title", "progress_text", "name"}) {
    TextField* field = popup->getMovieClip()->getTextFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_NE(field->getFont(), nullptr) << name;
  }
  // Parchment inside the panel, the background outside.
  const auto panel = pixel(299 + 30, 222 + 150);
  EXPECT_GT(panel[0], 200);
  EXPECT_GT(panel[1], 180);
  const auto outside = pixel(100, 100);
  EXPECT_EQ(outside, (std::vector<int>{0x2E, 0x4A, 0x3A}));
  // The bar (centre (210, 160) in the window) is filled to 6/9 of its 200 units: green at the
  // left, the dark track at the right.
  const auto filled = pixel(299 + 210 - 60, 222 + 160);
  EXPECT_GT(filled[1], 150);
  EXPECT_LT(filled[0], filled[1]);
  const auto empty = pixel(299 + 210 + 80, 222 + 160);
  EXPECT_LT(empty[1], 80);

  // Closed by its own button, the window goes at the host's updates.
  popup->getCloseButton()->notifyClicked();
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  EXPECT_TRUE(host.popups.getPopups().empty());
}

}  // namespace
}  // namespace ostrel

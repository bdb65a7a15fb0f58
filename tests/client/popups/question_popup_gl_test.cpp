// The shield-removal question and the gem purchase question drawn on a headless EGL context
// from the project's own art and texts, shown through a popup host and opened by their
// animation; each frame is written as PNG in the build directory ("question_shield.png",
// "question_gems.png") for a person to look at. The test checks the parchment and the buttons'
// colours where the art puts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/flash/stage.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

constexpr int32_t kQuestionPopupWidth = 960;
constexpr int32_t kQuestionPopupHeight = 640;

std::vector<uint8_t> drawPopup(test::HeadlessGl& context, TextBoxBase* popup, const char* png) {
  Stage* stage = Stage::getInstance();
  test::FakePopupHost host(stage->getRoot());
  EXPECT_TRUE(host.showPopup(popup, true, true));
  for (int i = 0; i < 10; ++i) host.update(0.05f);
  stage->beginFrame(0, 0, kQuestionPopupWidth, kQuestionPopupHeight);
  stage->render(0.0f, true);
  stage->endFrame();
  std::vector<uint8_t> frame = context.readFrame();
  const std::string path = test_support::projectPaths().buildDir + "/" + png;
  test::writePng(path, kQuestionPopupWidth, kQuestionPopupHeight, frame);
  std::printf("question frame: %s\n", path.c_str());
  return frame;
}

std::vector<int> pixel(const std::vector<uint8_t>& frame, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kQuestionPopupWidth + static_cast<size_t>(x)) * 4;
  return {frame[at], frame[at + 1], frame[at + 2]};
}

TEST(QuestionPopupGl, DrawsTheShieldAndGemQuestionsAndWritesThePngs) {
  test::HeadlessGl context(kQuestionPopupWidth, kQuestionPopupHeight);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  test::ProjectDataSet data;
  if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
  auto clips = test::UiClipSource::overBuiltContent({"sc/ui.sc"}, false);
  if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
  clips->setStageSize(kQuestionPopupWidth, kQuestionPopupHeight);
  Stage::getInstance()->setClearColor(0xFF2E4A3Au);
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));

  // The window (460 x 280) is centred: its panel spans x 250..710, y 180..460.
  const auto shield = drawPopup(context, new QuestionPopUp(QuestionPopUp::kShieldRemoval),
                                "question_shield.png");
  EXPECT_GT(pixel(shield, 270, 300)[0], 200);  // parchment
  const auto yes = pixel(shield, 250 + 70, 180 + 232);
  EXPECT_GT(yes[1], yes[0]);  // the green yes button
  const auto no = pixel(shield, 250 + 270, 180 + 232);
  EXPECT_GT(no[0], no[1]);  // the red no button

  const auto gems = drawPopup(
      context,
      new QuestionPopUp(QuestionPopUp::kBuyResourcePack,
                        new LogicBuyResourcesCommand(LogicDataTables::getGoldData(), 1000, nullptr)),
      "question_gems.png");
  EXPECT_GT(pixel(gems, 270, 300)[0], 200);
  GUIHelpers::setLocale(nullptr);
}

}  // namespace
}  // namespace ostrel

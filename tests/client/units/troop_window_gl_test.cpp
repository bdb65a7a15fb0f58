// The troop window drawn on a headless EGL context from the project's own art: the training
// page with a queue, the information page of a troop and the laboratory with a research
// running. Each frame is written as a PNG in the build directory for a person to look at
// ("troop_window_train.png", "troop_window_info.png", "troop_window_lab.png").
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/units/train_item.h"
#include "client/units/train_screen.h"
#include "client/units/unit_info_screen.h"
#include "client/units/upgrade_screen.h"
#include "tests/client/units/units_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {
namespace {

constexpr int32_t kTroopWindowWidth = 1136;
constexpr int32_t kTroopWindowHeight = 640;

class TroopWindowGl : public UnitsTest {
 protected:
  TroopWindowGl() : context(kTroopWindowWidth, kTroopWindowHeight) { recordGl = false; }
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    UnitsTest::SetUp();
    Stage::getInstance()->setClearColor(0xFF2E4A3Au);
  }
  // Draws the stage and writes it; the frame's pixels, top row first.
  std::vector<uint8_t> shoot(const char* name) {
    render();
    std::vector<uint8_t> frame = context.readFrame();
    const std::string png = test_support::projectPaths().buildDir + "/" + name;
    writePng(png, kTroopWindowWidth, kTroopWindowHeight, frame);
    std::printf("troop window frame: %s\n", png.c_str());
    return frame;
  }
  static bool isBackground(const std::vector<uint8_t>& frame, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * kTroopWindowWidth + static_cast<size_t>(x)) * 4;
    return frame[at] == 0x2E && frame[at + 1] == 0x4A && frame[at + 2] == 0x3A;
  }

  HeadlessGl context;
};

TEST_F(TroopWindowGl, TheTrainingInformationAndLaboratoryPagesAreDrawnAndWritten) {
  loadHome(troopVillage(2, 1), false, {{"Slinger", 1}});
  avatar()->setResourceCount(LogicDataTables::getElixirData(), 100000);
  UnitMenu* menu = open("Barracks", UnitMenu::kScreenTrain);
  auto* train = dynamic_cast<TrainScreen*>(menu->getCurrentScreen());
  ASSERT_NE(train, nullptr);
  for (int i = 0; i < 3; ++i) train->getTrainItems()[0]->notifyClicked();
  for (int i = 0; i < 2; ++i) train->getTrainItems()[1]->notifyClicked();
  train->getTrainItems()[2]->notifyClicked();
  for (int i = 0; i < 5; ++i) run(60);
  std::vector<uint8_t> frame = shoot("troop_window_train.png");
  // The window covers the middle of the stage; the corners show the clear colour.
  EXPECT_TRUE(isBackground(frame, 2, 2));
  EXPECT_FALSE(isBackground(frame, kTroopWindowWidth / 2, kTroopWindowHeight / 2));

  train->getTrainItems()[1]->getInfoButton()->notifyClicked();
  run(1);
  shoot("troop_window_info.png");
  menu->close();
  for (int i = 0; i < 10; ++i) run(1, 0.05f);
  ASSERT_TRUE(host->popups.getPopups().empty());

  menu = open("Laboratory", UnitMenu::kScreenUpgrade);
  log.selectedObjectId = buildingNamed("Laboratory")->getGlobalID();
  auto* lab = dynamic_cast<UpgradeScreen*>(menu->getCurrentScreen());
  ASSERT_NE(lab, nullptr);
  lab->getItems()[1]->notifyClicked();
  auto* info = dynamic_cast<UnitInfoScreen*>(menu->getCurrentScreen());
  ASSERT_NE(info, nullptr);
  info->getUpgradeButton()->notifyClicked();
  run(1);
  menu->closeUnitInfoScreen();
  run(60);
  ASSERT_TRUE(lab->getFinishButton()->isVisible());
  shoot("troop_window_lab.png");
}

}  // namespace
}  // namespace ostrel::test

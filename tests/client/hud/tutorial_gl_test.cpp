// The tutorial drawn on a headless EGL context from the project's own art, written as PNG in the
// build directory for a person to look at: the character with its speech bubble and the arrow
// on the HUD's shop button ("tutorial_shop_arrow.png"), and the troop window with the arrow's
// "7/20" beside the first train item ("tutorial_train_count.png") and turned 45 degrees onto
// the finish button once 20 are owned or queued ("tutorial_train_finish.png").
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/units/train_screen.h"
#include "client/units/unit_menu.h"
#include "common/ostrel/flash/stage.h"
#include "logic/component/logic_unit_production_component.h"
#include "tests/client/hud/tutorial_test_support.h"
#include "tests/client/units/units_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {
namespace {

class TutorialGlTest : public TutorialTest {
 protected:
  void SetUp() override {
    gl = std::make_unique<HeadlessGl>(1136, 640);
    if (!gl->ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    recordGl = false;
    TutorialTest::SetUp();
    if (IsSkipped()) return;
    Stage::getInstance()->setClearColor(0xFF3C7A3Cu);
  }
  void TearDown() override {
    TutorialTest::TearDown();
    gl.reset();
  }
  // Draws one more frame and writes it; answers whether anything but the clear colour shows
  // around (x, y).
  bool draw(const char* name, int32_t x, int32_t y) {
    frame(0.1f);
    std::vector<uint8_t> pixels = gl->readFrame();
    const std::string png = test_support::projectPaths().buildDir + "/" + name;
    writePng(png, 1136, 640, pixels);
    std::printf("tutorial frame: %s\n", png.c_str());
    for (int32_t dy = -6; dy <= 6; ++dy) {
      for (int32_t dx = -6; dx <= 6; ++dx) {
        const size_t at = (static_cast<size_t>(y + dy) * 1136 + static_cast<size_t>(x + dx)) * 4;
        if (at + 2 < pixels.size() &&
            (pixels[at] != 0x3C || pixels[at + 1] != 0x7A || pixels[at + 2] != 0x3C)) {
          return true;
        }
      }
    }
    return false;
  }
  std::unique_ptr<HeadlessGl> gl;
};

TEST_F(TutorialGlTest, TheCharacterSpeaksAndTheArrowPointsAtTheShopThenAtTheTrainWindow) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower", villageOf(element("Town Hall", 20, 20))));
  makeTutorialHud();
  frames(8);
  tap();
  tap();
  ASSERT_NE(tutorial(), nullptr);
  ASSERT_EQ(tutorial()->getCurrentStep(), 1);
  ASSERT_NE(tutorial()->getArrow(), nullptr);
  // The arrow's tip and the character's bubble are drawn.
  EXPECT_TRUE(draw("tutorial_shop_arrow.png", static_cast<int32_t>(tutorial()->getArrow()->getX()),
                   static_cast<int32_t>(tutorial()->getArrow()->getY()) - 20));

  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  HUD& hud = makeTutorialHud();
  auto* owner = static_cast<LogicClientAvatar*>(game->getLevel()->getHomeOwnerAvatar());
  owner->setUnitCount(characterNamed("Brawler"), 7);
  LogicBuilding* barracks = buildingNamed("Barracks");
  ASSERT_NE(barracks, nullptr);
  UnitContextLog log;
  auto* menu = new UnitMenu(barracks, UnitMenu::kScreenTrain,
                            std::make_unique<TestUnitContext>(game.get(), &hud, &log));
  ASSERT_TRUE(hud.showPopup(menu, true, true));
  frames(10);
  ASSERT_NE(tutorial()->getArrow(), nullptr);
  EXPECT_EQ(std::string(tutorial()->getArrowCount().c_str()), "7/20");
  EXPECT_TRUE(draw("tutorial_train_count.png",
                   static_cast<int32_t>(tutorial()->getArrow()->getX()),
                   static_cast<int32_t>(tutorial()->getArrow()->getY()) - 20));
  // Fifteen owned and five in the queue: the finish button shows, the arrow turns onto it.
  owner->setUnitCount(characterNamed("Brawler"), 15);
  for (int i = 0; i < 5; ++i) barracks->getUnitProductionComponent()->addUnit(characterNamed("Brawler"));
  frames(3);
  EXPECT_TRUE(tutorial()->getArrowCount().isEmpty());
  EXPECT_TRUE(draw("tutorial_train_finish.png",
                   static_cast<int32_t>(tutorial()->getArrow()->getX()),
                   static_cast<int32_t>(tutorial()->getArrow()->getY())));
}

}  // namespace
}  // namespace ostrel::test

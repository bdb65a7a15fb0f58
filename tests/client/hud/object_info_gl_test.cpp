// The object information window drawn on a headless EGL context from the project's own art and
// texts, written as PNG in the build directory for a person to look at: an elixir pump's
// information ("object_info_collector.png"), a mortar's information with its defence fields
// ("object_info_defence.png"), an army camp with troops inside ("object_info_army_camp.png"),
// the town hall's upgrade with its unlock items ("object_info_town_hall_upgrade.png"), and an
// upgrade button green where allowed and grey where not ("object_info_upgrade_allowed.png",
// "object_info_upgrade_greyed.png").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/hud/game_object_info.h"
#include "client/world/building.h"
#include "client/gui/vantic_button.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/popups/action_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/project_texts.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {
namespace {

constexpr int32_t kObjectInfoWidth = 1136;
constexpr int32_t kObjectInfoHeight = 640;

class TextWorld : public WorldServices {
 public:
  String getText(const String& textId) override {
    auto found = texts->find(textId.c_str());
    return found != texts->end() ? String(found->second.c_str()) : textId;
  }
  const std::map<std::string, std::string>* texts = nullptr;
};

class ObjectInfoGlTest : public HudArtTest {
 protected:
  void SetUp() override {
    gl = std::make_unique<HeadlessGl>(kObjectInfoWidth, kObjectInfoHeight);
    if (!gl->ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = UiClipSource::overBuiltContent(
        {"sc/ui.sc", "sc/troops.sc", "sc/buildings.sc", "sc/traps.sc"}, false);
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(kObjectInfoWidth, kObjectInfoHeight);
    Stage::getInstance()->setClearColor(0xFF3C7A3Cu);
    root = std::make_unique<Sprite>();
    Stage::getInstance()->getRoot()->addChild(root.get());
    host = std::make_unique<FakePopupHost>(root.get());
    view.texts = test_support::projectTexts();
    world.texts = &view.texts;
    ASSERT_NO_FATAL_FAILURE(loadGame(
        LogicGameMode::kStateHome, false, {},
        villageOf(element("Town Hall", 20, 20) + "," + element("Elixir Pump", 10, 16) + "," +
                  element("Mortar Pit", 32, 30) + "," + element("Army Camp", 26, 10))));
  }
  void TearDown() override {
    host.reset();
    HudArtTest::TearDown();
    gl.reset();
  }
  LogicBuilding* building(const char* name) {
    const auto& objects =
        game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < objects.size(); ++i) {
      auto* b = static_cast<LogicBuilding*>(objects.get(i));
      if (b->getBuildingData()->getName() == String(name)) return b;
    }
    return nullptr;
  }
  // Opens the window (the host centres it), lets it open, draws the frame and closes it.
  void drawWindow(const char* name, bool infoMode, const char* png) {
    LogicBuilding* logic = building(name);
    ASSERT_NE(logic, nullptr);
    // The logic object owns its client object.
    auto* window = new GameObjectInfo(new Building(world, logic), infoMode);
    ASSERT_TRUE(host->showPopup(window, true, true));
    for (int i = 0; i < 20; ++i) host->update(0.05f);
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kObjectInfoWidth, kObjectInfoHeight);
    stage->render(0.0f, true);
    stage->endFrame();
    const std::string path = test_support::projectPaths().buildDir + "/" + png;
    writePng(path, kObjectInfoWidth, kObjectInfoHeight, gl->readFrame());
    std::printf("object information window: %s\n", path.c_str());
    host->closePopups();
    for (int i = 0; i < 10; ++i) host->update(0.05f);
  }

  // The upgrade window of the building: opened, the upgrade button's colours read back over the
  // middle of its face (the rounded corners blend with the window), the window closed again.
  struct ButtonLook {
    bool greyed = false;
    double red = 0, green = 0, blue = 0;
    double spread = 0;  // mean of each pixel's largest channel minus its smallest
  };
  ButtonLook lookAtUpgradeButton(const char* name, const char* png) {
    ButtonLook look;
    LogicBuilding* logic = building(name);
    EXPECT_NE(logic, nullptr) << name;
    if (logic == nullptr) return look;
    auto* window = new GameObjectInfo(new Building(world, logic), false);
    EXPECT_TRUE(host->showPopup(window, true, true));
    for (int i = 0; i < 20; ++i) host->update(0.05f);
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kObjectInfoWidth, kObjectInfoHeight);
    stage->render(0.0f, true);
    stage->endFrame();
    const std::vector<uint8_t> frame = gl->readFrame();
    writePng(test_support::projectPaths().buildDir + "/" + png, kObjectInfoWidth,
             kObjectInfoHeight, frame);
    VanticButton* button = window->getUpgradeButton();
    EXPECT_NE(button, nullptr);
    if (button != nullptr) {
      look.greyed = (button->getRenderFlags() & RenderFlags::kGreyscale) != 0;
      Rect bounds;
      button->getBounds(&bounds);
      const int32_t left = static_cast<int32_t>(bounds.left + bounds.getWidth() * 0.2f);
      const int32_t right = static_cast<int32_t>(bounds.right - bounds.getWidth() * 0.2f);
      const int32_t top = static_cast<int32_t>(bounds.top + bounds.getHeight() * 0.2f);
      const int32_t bottom = static_cast<int32_t>(bounds.bottom - bounds.getHeight() * 0.2f);
      int32_t count = 0;
      for (int32_t y = std::max(top, 0); y < std::min(bottom, kObjectInfoHeight); ++y) {
        for (int32_t x = std::max(left, 0); x < std::min(right, kObjectInfoWidth); ++x) {
          const uint8_t* p =
              &frame[(static_cast<size_t>(y) * kObjectInfoWidth + static_cast<size_t>(x)) * 4];
          look.red += p[0];
          look.green += p[1];
          look.blue += p[2];
          look.spread += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
          ++count;
        }
      }
      EXPECT_GT(count, 100) << name << ": the button is not on the screen";
      if (count > 0) {
        look.red /= count;
        look.green /= count;
        look.blue /= count;
        look.spread /= count;
      }
    }
    host->closePopups();
    for (int i = 0; i < 10; ++i) host->update(0.05f);
    return look;
  }

  std::unique_ptr<HeadlessGl> gl;
  RecordingActionEnv env;
  TextWorld world;
  std::unique_ptr<FakePopupHost> host;
};

TEST_F(ObjectInfoGlTest, InformationAndUpgradeWindowsAreDrawnFromTheProjectsArt) {
  building("Army Camp")->getUnitStorageComponent()->addUnits(characterNamed("Brawler"), 12);
  drawWindow("Elixir Pump", true, "object_info_collector.png");
  drawWindow("Mortar Pit", true, "object_info_defence.png");
  drawWindow("Army Camp", true, "object_info_army_camp.png");
  drawWindow("Town Hall", false, "object_info_town_hall_upgrade.png");
}

// The upgrade button follows its state in its look: green where the upgrade is allowed (the town
// hall's), grey all over where it is not (the army camp's next level asks for a higher town
// hall), whatever colours its art is made of ("object_info_upgrade_greyed.png").
TEST_F(ObjectInfoGlTest, AGreyedUpgradeButtonIsDrawnInGrey) {
  const ButtonLook allowed = lookAtUpgradeButton("Town Hall", "object_info_upgrade_allowed.png");
  EXPECT_FALSE(allowed.greyed);
  EXPECT_GT(allowed.green, allowed.red + 40.0) << "an allowed upgrade's button is green";
  EXPECT_GT(allowed.green, allowed.blue + 40.0) << "an allowed upgrade's button is green";
  const ButtonLook greyed = lookAtUpgradeButton("Army Camp", "object_info_upgrade_greyed.png");
  EXPECT_TRUE(greyed.greyed) << "the army camp's next level needs a higher town hall";
  EXPECT_LT(greyed.spread, 6.0) << "a greyed button shows colour: red " << greyed.red << ", green "
                                << greyed.green << ", blue " << greyed.blue;
}

}  // namespace
}  // namespace ostrel::test

// What the troop window's tests share: the project's data set and its built "sc/ui.sc",
// "sc/troops.sc" and "sc/buildings.sc" on the Stage (recorded GL unless a test draws), a home with a barracks, an army camp and a
// laboratory in a simulation the test runs, and a window context over them that records the
// commands (and hands them to the simulation), the warning lines and the texts asked for.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/vantic_button.h"
#include "client/units/unit_menu.h"
#include "client/units/unit_menu_context.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {

// What a context under test saw: commands (type and count of units where the command has
// one), warning lines, and the selected object it answers.
struct UnitContextLog {
  struct Command {
    int32_t type;
    std::vector<uint8_t> bytes;
  };
  std::vector<Command> commands;
  std::vector<std::string> messages;
  int32_t selectedObjectId = -1;
};

// The troop windows' texts in the tests: a few with their placeholders (every other id shows
// as itself).
inline std::map<std::string, std::string> unitTexts() {
  return {
      {"TID_POPUP_TRAIN_TITLE", "Train <limit>"},
      {"TID_ITEM_LEVEL", "<item> level <number>"},
      {"TID_POPUP_UPGRADE_TITLE", "Research <number>"},
      {"TID_DPS", "DPS <number>"},
      {"TID_HEAL", "Heal <number>"},
      {"TID_HITPOINTS", "HP <number>"},
      {"TID_TRAIN_COST", "Cost <resource> <number>"},
      {"TID_REQUIRED_BARRACK_LEVEL", "Barracks <number>"},
      {"TID_REQUIRED_LABORATORY_LEVEL", "Laboratory <number>"},
      {"TID_UPDATE_TROOP_LEVEL", "To <number>"},
  };
}

class TestUnitContext : public UnitMenuContext {
 public:
  TestUnitContext(LogicGameMode* game, PopupHost* host, UnitContextLog* log)
      : m_game(game), m_host(host), m_log(log) {}

  void addCommand(LogicCommand* command) override {
    if (command == nullptr) return;
    ByteStream stream;
    LogicCommandManager::encodeCommand(stream, command);
    const uint8_t* data = stream.getByteArray();
    m_log->commands.push_back(
        {command->getCommandType(),
         data != nullptr ? std::vector<uint8_t>(data, data + stream.getLength())
                         : std::vector<uint8_t>()});
    m_game->getCommandManager()->addCommand(command);
  }
  PopupHost* getPopupHost() override { return m_host; }
  void showMessage(const String& text, bool warning) override {
    m_log->messages.push_back(std::string(warning ? "warning " : "") + text.c_str());
  }
  int32_t getSelectedObjectId() override { return m_log->selectedObjectId; }

 private:
  LogicGameMode* m_game;
  PopupHost* m_host;
  UnitContextLog* m_log;
};

inline std::string leveled(const char* building, int32_t level, int32_t x, int32_t y,
                           const char* extra = "") {
  return "{\"data\":" + std::to_string(buildingId(building)) + ",\"lvl\":" +
         std::to_string(level) + ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
         extra + "}";
}

// A home with a barracks and a laboratory of the given levels and one army camp.
inline std::string troopVillage(int32_t barracksLevel, int32_t laboratoryLevel = 0) {
  return villageOf(leveled("Town Hall", 2, 20, 20) + "," + leveled("Gold Vault", 0, 14, 14) +
                   "," + leveled("Elixir Tank", 3, 26, 26) + "," +
                   leveled("Worker Hut", 0, 12, 26) + "," + leveled("Army Camp", 0, 20, 10) +
                   "," + leveled("Barracks", barracksLevel, 14, 20, ",\"unit_prod\":{}") + "," +
                   leveled("Laboratory", laboratoryLevel, 27, 14));
}

class UnitsTest : public ::testing::Test {
 protected:
  UnitsTest() { view.texts = unitTexts(); }
  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc", "sc/buildings.sc"},
                                           recordGl);
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(1136, 640);
    host = std::make_unique<FakePopupHost>(Stage::getInstance()->getRoot());
    VanticButton::setSoundPlayer(&sounds);
  }
  void TearDown() override {
    VanticButton::setSoundPlayer(nullptr);
    host.reset();
    game.reset();
    clips.reset();
  }

  // A home game whose player has the resources, diamonds and troop levels given.
  void loadHome(const std::string& village, bool missionOpen = false,
                const std::vector<std::pair<const char*, int32_t>>& unitLevels = {},
                int32_t elixir = 5000) {
    game = std::make_unique<LogicGameMode>();
    LogicClientAvatar* owner = clientAvatar("Owner", !missionOpen);
    owner->setDiamonds(500);
    owner->setResourceCap(LogicDataTables::getElixirData(), 200000);
    owner->setResourceCount(LogicDataTables::getElixirData(), elixir);
    for (const auto& [name, level] : unitLevels) owner->setUnitUpgradeLevel(characterNamed(name), level);
    ASSERT_TRUE(game->loadHomeState(makeHome(village.c_str()), owner, 0));
    view.game = game.get();
  }
  LogicClientAvatar* avatar() const {
    return static_cast<LogicClientAvatar*>(game->getLevel()->getHomeOwnerAvatar());
  }
  LogicBuilding* buildingNamed(const char* name) const {
    const auto& objects =
        game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < objects.size(); ++i) {
      auto* building = static_cast<LogicBuilding*>(objects.get(i));
      if (building->getData()->getName() == name) return building;
    }
    return nullptr;
  }
  // Opens the window of the building through the host, and lets it open.
  UnitMenu* open(const char* building, int32_t screenType) {
    auto* menu = new UnitMenu(buildingNamed(building), screenType,
                              std::make_unique<TestUnitContext>(game.get(), host.get(), &log));
    EXPECT_TRUE(host->showPopup(menu, true, true));
    host->update(0.5f);
    return menu;
  }
  // The simulation runs `ticks` ticks, then the windows one frame of that length.
  // `ticks` of the simulation and one frame of the window, which takes `dt` (default: the
  // ticks' time) by the platform's clock too.
  void run(int32_t ticks, float dt = -1.0f) {
    for (int32_t i = 0; i < ticks; ++i) game->update();
    const float frame = dt >= 0.0f ? dt : static_cast<float>(ticks) / 60.0f;
    clock.advance(frame);
    host->update(frame);
  }
  void render() {
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, 1136, 640);
    stage->render(0.0f, true);
    stage->endFrame();
  }
  // The stage point at the centre of the object's bounds.
  static std::pair<float, float> centreOf(DisplayObject* object) {
    Rect r;
    object->getBounds(Stage::getInstance()->getRoot(), &r);
    return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
  }
  std::vector<int32_t> commandTypes() const {
    std::vector<int32_t> types;
    for (const auto& c : log.commands) types.push_back(c.type);
    return types;
  }
  // The unit count of a train or cancel command: the third int of its body (after the type,
  // the building id and the character id).
  static int32_t countOf(const UnitContextLog::Command& command) {
    if (command.bytes.size() < 16) return -1;
    uint32_t value = 0;
    for (size_t i = 12; i < 16; ++i) value = (value << 8) | command.bytes[i];
    return static_cast<int32_t>(value);
  }

  // The clock the held buttons read; run moves it.
  SteppedClock clock;
  // False for a test that draws on a GL context of its own.
  bool recordGl = true;
  FakeGameView view;
  ProjectDataSet data;
  std::unique_ptr<UiClipSource> clips;
  std::unique_ptr<FakePopupHost> host;
  std::unique_ptr<LogicGameMode> game;
  UnitContextLog log;
  RecordingSoundPlayer sounds;
};

}  // namespace ostrel::test

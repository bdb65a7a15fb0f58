// What the tutorial's tests share: a buy tool with an accept button, the game as the tutorial
// sees it (a sprite per logic object, records of sounds, music, messages and name entries), a
// HUD context that hands it to the HUD, and a fixture with a home at a given mission on the
// Stage.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/flow/game_mode.h"
#include "client/gui/text_box_base.h"
#include "client/hud/mission_hud.h"
#include "client/hud/tutorial.h"
#include "client/hud/tutorial_character.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/message/pelagon_message.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel::test {

class FakeTool : public ToolBase {
 public:
  bool isMoveTool() const override { return move; }
  DisplayObject* getAcceptButton() const override { return accept; }
  bool move = false;
  DisplayObject* accept = nullptr;
};

// The game as the tutorial sees it: a sprite per logic object, and records of what it was asked.
// (What it reads, the clips of the built "sc/ui.sc" but those a test takes away and texts as
// their ids, is the fixture's FakeGameView.)
class FakeTutorialGame : public TutorialGame {
 public:
  ToolBase* getTool() override { return tool; }
  DisplayObject* getSprite(const LogicGameObject* object) override {
    auto& sprite = sprites[object];
    if (sprite == nullptr) sprite = std::make_unique<Sprite>();
    return sprite.get();
  }
  DisplayObject* getLabel(const LogicGameObject* object) override {
    auto found = labels.find(object);
    return found != labels.end() ? found->second : nullptr;
  }
  LogicGameObject* getSelectedLogicObject() override { return selected; }
  void playSound(const String& file) override { sounds.push_back(file.c_str()); }
  void playMusic(const String& file) override { music.push_back(file.c_str()); }
  int32_t getTransition() override { return transition; }
  void setTransition(int32_t value) override { transition = value; }
  int32_t getPlayerUnitCount() override { return units; }
  void sendMessage(PelagonMessage* message) override {
    messages.push_back(message->getMessageType());
    message->destruct();
    delete message;
  }
  TextBoxBase* createNamePopup() override {
    ++namePopups;
    return new NameWindow();
  }
  // The test's own keeper of the carried tutorial, shared by the games of its villages.
  void carryOver(int32_t missionId) override { *carried = missionId; }
  int32_t takeCarriedOver() override {
    const int32_t missionId = *carried;
    *carried = 0;
    return missionId;
  }
  bool isViewSteady() override { return viewSteady; }
  void bringIntoView(float fromX, float fromY, float toX, float toY) override {
    glides.push_back({fromX, fromY, toX, toY});
  }

  class NameWindow : public TextBoxBase {
   public:
    int32_t getPopupType() const override { return kTypeNamePopup; }
  };

  ToolBase* tool = nullptr;
  LogicGameObject* selected = nullptr;
  std::map<const LogicGameObject*, std::unique_ptr<Sprite>> sprites;
  std::map<const LogicGameObject*, DisplayObject*> labels;
  std::vector<std::string> sounds;
  std::vector<std::string> music;
  int32_t transition = GameMode::kTransitionIdle;
  int32_t units = 0;
  std::vector<int32_t> messages;
  int32_t namePopups = 0;
  int32_t ownCarried = 0;
  int32_t* carried = &ownCarried;
  bool viewSteady = true;
  struct Glide {
    float fromX, fromY, toX, toY;
  };
  std::vector<Glide> glides;
};

class TutorialContext : public TestHudContext {
 public:
  // `carried`: where the villages' games keep the carried tutorial (null: each its own).
  explicit TutorialContext(FakeTutorialGame** made, int32_t* carried = nullptr)
      : m_made(made), m_carried(carried) {}
  std::unique_ptr<TutorialGame> createTutorialGame() override {
    auto made = std::make_unique<FakeTutorialGame>();
    if (m_carried != nullptr) made->carried = m_carried;
    *m_made = made.get();
    return made;
  }

 private:
  FakeTutorialGame** m_made;
  int32_t* m_carried;
};

class TutorialTestWindow : public TextBoxBase {
 public:
  explicit TutorialTestWindow(int32_t type) : m_type(type) {}
  int32_t getPopupType() const override { return m_type; }

 private:
  int32_t m_type;
};

inline const LogicMissionData* missionNamed(const char* name) {
  return static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)->getDataByName(String(name), nullptr));
}

inline std::string tutorialVillage() {
  return villageOf(element("Town Hall", 20, 20) + "," + element("Worker Hut", 12, 26) + "," +
                   element("Barracks", 30, 20) + "," + element("Army Camp", 26, 10));
}

class TutorialTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    if (IsSkipped()) return;
    // The troop window's building pictures too.
    clips.reset();
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc", "sc/badges.sc",
                                            "sc/buildings.sc"},
                                           recordGl);
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(1136, 640);
    Stage::getInstance()->getRoot()->addChild(root.get());
  }
  void TearDown() override {
    hudPtr.reset();
    HudArtTest::TearDown();
  }

  static void completeMissionsBefore(LogicClientAvatar* avatar, const char* mission) {
    const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
    for (int32_t i = 0; i < missions->getItemCount(); ++i) {
      const auto* row = static_cast<const LogicMissionData*>(missions->getItemAt(i));
      if (row->getName() == String(mission)) break;
      avatar->setMissionCompleted(row, true);
    }
  }

  // A home whose player has completed every mission before `mission` (that one is active).
  void loadAt(const char* mission, const std::string& village = tutorialVillage()) {
    game = std::make_unique<LogicGameMode>();
    LogicClientAvatar* owner = clientAvatar("Owner", false);
    completeMissionsBefore(owner, mission);
    ASSERT_TRUE(game->loadHomeState(makeHome(village.c_str()), owner, 0));
    const LogicMissionData* active =
        game->getLevel()->getMissionManager()->getCurrentMissionData();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->getName(), String(mission));
  }

  // The HUD of one village; the villages of a test share the carried tutorial.
  // The player (every mission before `mission` done, five Brawlers) attacks the computer
  // village `npc`.
  void loadAttackAt(const char* mission, const char* npc) {
    game = std::make_unique<LogicGameMode>();
    LogicClientAvatar* visitor = clientAvatar("Visitor", false);
    completeMissionsBefore(visitor, mission);
    visitor->setUnitCount(characterNamed("Brawler"), 5);
    const auto* row = static_cast<const LogicNpcData*>(
        LogicDataTables::getTable(LogicDataType::kNpc)->getDataByName(String(npc), nullptr));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(game->loadNpcAttackState(makeHome(tutorialVillage().c_str()),
                                         LogicNpcAvatar::create(row), visitor, 0));
  }

  HUD& makeTutorialHud() { return makeHud(std::make_unique<TutorialContext>(&fake, &carried)); }
  LogicBuilding* buildingNamed(const char* name) const {
    const auto& buildings =
        game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    for (int32_t i = 0; i < buildings.size(); ++i) {
      auto* building = static_cast<LogicBuilding*>(buildings.get(i));
      if (building->getData()->getName() == String(name)) return building;
    }
    return nullptr;
  }

  Tutorial* tutorial() const {
    return hudPtr->getMissionHUD() != nullptr ? hudPtr->getMissionHUD()->getTutorial() : nullptr;
  }
  // The clips advance as the stage draws them (recorded GL).
  void frame(float dt) {
    hudPtr->update(dt);
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, 1136, 640);
    stage->render(dt, true);
    stage->endFrame();
  }
  void frames(int32_t count, float dt = 0.1f) {
    for (int32_t i = 0; i < count; ++i) frame(dt);
  }
  // A tap beside the windows.
  void tap() {
    hudPtr->closePopups();
    frames(12);
  }
  std::string shownText() const {
    TutorialCharacter* character = tutorial() != nullptr ? tutorial()->getCharacter() : nullptr;
    const LogicTutorialStep* step = character != nullptr ? character->getCurrentStep() : nullptr;
    return step != nullptr ? step->getText().c_str() : "";
  }
  void runTicks(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) game->update();
  }

  FakeTutorialGame* fake = nullptr;
  int32_t carried = 0;
  // False for a test that draws on a GL context of its own.
  bool recordGl = true;
};

}  // namespace ostrel::test

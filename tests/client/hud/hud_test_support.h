// What the HUD's tests share: the project's data set and its built "sc/ui.sc" (the UI test
// kit's clip source over the built content), a simulation in the state a test asks for, a HUD context over them
// that records what it is asked (texts stay their ids, flown items are kept), and a dump of
// which HUD elements show.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/hud/combat_hud.h"
#include "client/hud/hud.h"
#include "client/hud/hud_button.h"
#include "client/hud/hud_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/project_content_support.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {

// The context of a HUD under test: the command queue of `game`, a root sprite of its own, the
// game log's counts, the flights of collected items. (What the HUD reads, the level, texts,
// clips and the stage's size, is the test's FakeGameView.)
class TestHudContext : public HudContext {
 public:
  struct Flight {
    std::unique_ptr<MovieClip> clip;
    float fromX, fromY, toX, toY, delay, duration, startScale, endScale;
  };

  LogicCommandManager* getCommandManager() override {
    return game != nullptr ? game->getCommandManager() : nullptr;
  }
  Sprite* getRootLayer() override { return root; }
  int32_t getNewLogEntryCount() override { return newLogEntries; }
  int32_t getLogEntryCount() override { return logEntries; }
  void flyCollectedItem(MovieClip* clip, float fromX, float fromY, float toX, float toY,
                        float delay, float duration, float startScale, float endScale) override {
    flights.push_back(Flight{std::unique_ptr<MovieClip>(clip), fromX, fromY, toX, toY, delay,
                             duration, startScale, endScale});
  }

  LogicGameMode* game = nullptr;
  Sprite* root = nullptr;
  int32_t newLogEntries = 0;
  int32_t logEntries = 0;
  std::vector<Flight> flights;
};

inline int32_t buildingId(const char* name) {
  return LogicDataTables::getBuildingByName(String(name), nullptr)->getGlobalID();
}

inline std::string element(const char* building, int32_t x, int32_t y) {
  return "{\"data\":" + std::to_string(buildingId(building)) +
         ",\"lvl\":0,\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

// A village of buildings given as JSON elements.
inline std::string villageOf(const std::string& buildings) {
  return "{\"buildings\":[" + buildings +
         "],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
         "\"secondsFromLastRespawn\":0,\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
}

inline std::string smallVillage() {
  return villageOf(element("Town Hall", 20, 20) + "," + element("Gold Vault", 14, 14) + "," +
                   element("Elixir Tank", 26, 26) + "," + element("Worker Hut", 12, 26));
}

inline const LogicCharacterData* characterNamed(const char* name) {
  return static_cast<const LogicCharacterData*>(
      LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(String(name), nullptr));
}

// A player with resources; with `missionsDone` every mission is completed (none is open).
inline LogicClientAvatar* clientAvatar(const char* name, bool missionsDone = true) {
  auto* avatar = new LogicClientAvatar();
  if (missionsDone) {
    const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
    for (int32_t i = 0; i < missions->getItemCount(); ++i) {
      avatar->setMissionCompleted(static_cast<const LogicMissionData*>(missions->getItemAt(i)),
                                  true);
    }
  }
  avatar->setScore(1000);
  avatar->setName(new String(name));
  for (const LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    avatar->setResourceCap(resource, 100000);
    avatar->setResourceCount(resource, 5000);
  }
  return avatar;
}

// The view of a HUD test: the level of the fixture's game, whichever it holds at the time
// (unless the test gives one), on a stage of 1136 x 640, texts as their ids.
class HudTestView : public FakeGameView {
 public:
  explicit HudTestView(const std::unique_ptr<LogicGameMode>& fixtureGame) : m_game(fixtureGame) {
    stageWidth = 1136;
    stageHeight = 640;
  }
  LogicLevel* getLevel() override {
    if (LogicLevel* given = FakeGameView::getLevel()) return given;
    return m_game != nullptr ? m_game->getLevel() : nullptr;
  }

 private:
  const std::unique_ptr<LogicGameMode>& m_game;
};

// The data set, the built "sc/ui.sc" and a stage; a game in the state a test loads, which the
// test's view shows.
class HudArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    // The troop and badge files too: the end screen and the game log show data icons.
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc", "sc/badges.sc"});
    ASSERT_TRUE(clips->ok());
    root = std::make_unique<Sprite>();
  }
  void TearDown() override {
    HUD::destroyInstance();
    hudPtr.reset();
    root.reset();
    game.reset();
    clips.reset();
  }

  // A new game in state 1 (home), 2 (a matched attack of a player's village; with `npc` a
  // computer village), 3 (the home, then defended) or 4 (a visit), with the visitor's troops.
  // With `missionOpen` the players have missions left (the level then has one open).
  void loadGame(int32_t state, bool npc = false,
                std::vector<std::pair<const char*, int32_t>> troops = {{"Brawler", 20}},
                const std::string& village = smallVillage(), bool missionOpen = false) {
    game = std::make_unique<LogicGameMode>();
    LogicClientHome* home = makeHome(village.c_str());
    LogicClientAvatar* owner = clientAvatar("Owner", !missionOpen);
    bool loaded = false;
    if (state == LogicGameMode::kStateHome || state == LogicGameMode::kStateDefend) {
      loaded = game->loadHomeState(home, owner, 0);
    } else {
      LogicClientAvatar* visitor = clientAvatar("Visitor", !missionOpen);
      for (const auto& [name, count] : troops) visitor->setUnitCount(characterNamed(name), count);
      if (state == LogicGameMode::kStateVisit) {
        loaded = game->loadVisitState(home, owner, visitor, 0);
      } else if (npc) {
        delete owner;
        const LogicNpcData* row = static_cast<const LogicNpcData*>(
            LogicDataTables::getTable(LogicDataType::kNpc)->getItemAt(0));
        loaded = game->loadNpcAttackState(home, LogicNpcAvatar::create(row), visitor, 0);
      } else {
        loaded = game->loadMatchedAttackState(home, owner, visitor, 0);
      }
    }
    ASSERT_TRUE(loaded);
    if (state == LogicGameMode::kStateDefend) game->getLevel()->setState(state);
  }

  // A HUD over this test's game, entered once (over `owned`, or a context of its own).
  HUD& makeHud(std::unique_ptr<TestHudContext> owned = nullptr) {
    if (owned == nullptr) owned = std::make_unique<TestHudContext>();
    context = owned.get();
    context->game = game.get();
    context->root = root.get();
    hudPtr = std::make_unique<HUD>(std::move(owned));
    hudPtr->init();
    return *hudPtr;
  }

  // Runs the simulation `ticks` ticks and the HUD one frame of that length.
  void run(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) game->update();
    hudPtr->update(static_cast<float>(ticks) / 60.0f);
  }

  ProjectDataSet data;
  std::unique_ptr<UiClipSource> clips;
  std::unique_ptr<Sprite> root;
  std::unique_ptr<LogicGameMode> game;
  HudTestView view{game};
  std::unique_ptr<HUD> hudPtr;
  TestHudContext* context = nullptr;
};

}  // namespace ostrel::test

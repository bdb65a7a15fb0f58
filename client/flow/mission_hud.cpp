/*
 * Keeps at most one Tutorial overlay for the level's current mission: each update drops a finished
 * one, starts a new one in the home state when a mission is active and none runs, and steps it.
 */
#include "client/flow/mission_hud.h"

#include "client/flow/tutorial.h"
#include "client/hud/hud.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

// Without a given game a default TutorialGame is built, so m_game is never null.
MissionHUD::MissionHUD(HUD& hud, std::unique_ptr<TutorialGame> game)
    : m_hud(hud), m_game(game != nullptr ? std::move(game) : std::make_unique<TutorialGame>()) {}

MissionHUD::~MissionHUD() {
  // Leaves HUD layer 4 as it goes; the game services go after it.
  m_tutorial.reset();
}

void MissionHUD::update(float dt) {
  // Removed first, so a next mission can start its tutorial in the same update.
  if (m_tutorial != nullptr && m_tutorial->isFinished()) m_tutorial.reset();

  const LogicLevel* level = m_hud.getContext().getLevel();
  const LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
  const LogicMissionData* active = missions != nullptr ? missions->getCurrentMissionData() : nullptr;
  // level is non-null here because active was found through it.
  if (active != nullptr && level->getState() == LogicGameMode::kStateHome && m_tutorial == nullptr) {
    m_tutorial = std::make_unique<Tutorial>(active, m_hud, *m_game);
    if (Sprite* layer = m_hud.getLayer(HUD::kLayerTutorial)) layer->addChild(m_tutorial.get());
  }
  if (m_tutorial != nullptr) m_tutorial->update(dt);
}

}  // namespace ostrel

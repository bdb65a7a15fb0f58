#include "client/hud/mission_hud.h"

#include "client/gui/game_view.h"
#include "client/hud/hud.h"
#include "client/hud/tutorial.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

MissionHUD::MissionHUD(HUD& hud, std::unique_ptr<TutorialGame> game)
    : m_hud(hud), m_game(game != nullptr ? std::move(game) : std::make_unique<TutorialGame>()) {}

MissionHUD::~MissionHUD() {
  // An attack mission's tutorial goes on in the next village: the battle it asked for (its
  // task, sending in the troops) and the way home from it (its closing texts). Every other
  // tutorial starts afresh in the next home village.
  if (m_tutorial != nullptr && !m_tutorial->isFinished()) {
    const LogicMissionData* mission = m_tutorial->getMission();
    if (mission != nullptr && mission->getMissionType() == LogicMissionData::kAttackNpc) {
      m_game->carryOver(mission->getGlobalID());
    }
  }
  // Leaves HUD layer 4 as it goes; the game services go after it.
  m_tutorial.reset();
}

void MissionHUD::start(const LogicMissionData* mission, bool continued) {
  m_tutorial = std::make_unique<Tutorial>(mission, m_hud, *m_game, continued);
  if (Sprite* layer = m_hud.getLayer(HUD::kLayerTutorial)) layer->addChild(m_tutorial.get());
}

void MissionHUD::update(float dt) {
  if (m_tutorial != nullptr && m_tutorial->isFinished()) m_tutorial.reset();

  const LogicLevel* level = GameView::current().getLevel();
  const int32_t state = level != nullptr ? level->getState() : LogicGameMode::kStateNone;
  // The tutorial carried over from the village left goes on here, in its battle or back home;
  // a visit drops it.
  if (m_tutorial == nullptr && state != LogicGameMode::kStateNone && !m_carryChecked) {
    m_carryChecked = true;
    const LogicData* carried = LogicDataTables::getDataByIdInTable(
        m_game->takeCarriedOver(), LogicDataType::kMission);
    if (carried != nullptr &&
        (state == LogicGameMode::kStateHome || state == LogicGameMode::kStateAttack)) {
      start(static_cast<const LogicMissionData*>(carried), true);
    }
  }
  const LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
  const LogicMissionData* active = missions != nullptr ? missions->getCurrentMissionData() : nullptr;
  if (active != nullptr && state == LogicGameMode::kStateHome && m_tutorial == nullptr) {
    start(active, false);
  }
  if (m_tutorial != nullptr) m_tutorial->update(dt);
}

}  // namespace ostrel

/*
 * Runs the tutorial's mission step: with a row set and a current mission present, that mission's
 * progress is confirmed.
 */
#include "logic/command/logic_mission_progress_command.h"

#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

bool LogicMissionProgressCommand::execute(LogicLevel* level) {
  if (!m_pMissionData) return false;
  LogicMission* mission = level->getMissionManager()->getCurrentMission();
  if (!mission) return false;
  mission->confirmProgress();
  return true;
}

}  // namespace ostrel

/*
 * Keeps at most one LogicMission alive for the level and moves the tutorial chain forward. refresh
 * walks the mission table and makes each row open for the player avatar current in turn. tick
 * updates the current mission, swaps a finished one for the next open row, or lets an unfinished
 * one check whether its battle ended. setCurrentMission is the only place the held mission
 * changes, so every replacement passes the old one to releaseHeld before adopting the new pointer.
 */
#include "logic/level/logic_mission_manager.h"

#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

LogicMissionManager::LogicMissionManager(LogicLevel* level) : m_pLevel(level) {}

LogicMissionManager::~LogicMissionManager() { releaseHeld(m_pCurrentMission); }

void LogicMissionManager::setCurrentMission(LogicMission* mission) {
  // Setting the mission already held changes nothing; without this check the reset below would
  // free the very object it then adopts.
  if (mission == m_pCurrentMission.get()) return;
  releaseHeld(m_pCurrentMission);
  m_pCurrentMission.reset(mission);
}

void LogicMissionManager::refresh() {
  // A held mission blocks the whole pass, so tick must clear a finished mission before it calls
  // refresh.
  if (m_pLevel->getState() == LogicLevelMode::kStateVisit || m_pCurrentMission) return;
  const LogicAvatar* player = m_pLevel->getPlayerAvatar();
  if (!player) return;
  const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kMission);
  // The pass does not stop at the first open row: a row finished at once completes, so the
  // rows that depend on it open later in the same pass, and the last open row stays current.
  for (int32_t i = 0; i < table->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicMissionData*>(table->getItemAt(i));
    if (!row->isOpenForAvatar(player)) continue;
    setCurrentMission(new LogicMission(row, m_pLevel));
    m_pCurrentMission->update();
  }
}

void LogicMissionManager::tick() {
  if (!m_pCurrentMission) return;
  m_pCurrentMission->update();
  // The pointer is checked again because update can leave the manager without a current mission.
  if (!m_pCurrentMission) return;
  if (m_pCurrentMission->isFinished()) {
    // Clearing first matters: refresh returns at once while any mission is held, so the next row
    // could not open otherwise.
    setCurrentMission(nullptr);
    refresh();
  } else {
    m_pCurrentMission->checkCompletion();
  }
}

const LogicMissionData* LogicMissionManager::getCurrentMissionData() const {
  return m_pCurrentMission ? m_pCurrentMission->getMissionData() : nullptr;
}

LogicMission* LogicMissionManager::getMissionByData(const LogicMissionData* data) const {
  return m_pCurrentMission && m_pCurrentMission->getMissionData() == data ? m_pCurrentMission.get()
                                                                          : nullptr;
}

}  // namespace ostrel

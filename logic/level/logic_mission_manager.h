// LogicMissionManager: holds the level's current mission, at most one. refresh opens the rows
// the player may do, in table order (the last open one stays current); tick advances the
// current mission and, once it is finished, replaces it with the next one.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class LogicLevel;
class LogicMission;
class LogicMissionData;

class LogicMissionManager {
 public:
  explicit LogicMissionManager(LogicLevel* level);
  virtual ~LogicMissionManager();
  LogicMissionManager(const LogicMissionManager&) = delete;
  LogicMissionManager& operator=(const LogicMissionManager&) = delete;

  // Outside the visit state and without a current mission: every row open for the player
  // avatar becomes current in turn and is updated at once (a row whose goal is met completes,
  // which may open the rows that depend on it later in the same pass).
  void refresh();
  // Updates the current mission; a finished one is freed and the next opened, an open one
  // checks whether its battle is over.
  void tick();

  LogicMission* getCurrentMission() const { return m_pCurrentMission.get(); }
  const LogicMissionData* getCurrentMissionData() const;
  bool hasNoCurrentMission() const { return m_pCurrentMission == nullptr; }
  // The current mission when it is the mission of that row, else null.
  LogicMission* getMissionByData(const LogicMissionData* data) const;

 private:
  void setCurrentMission(LogicMission* mission);

  std::unique_ptr<LogicMission> m_pCurrentMission;
  LogicLevel* m_pLevel;
};

}  // namespace ostrel

// LogicMission: one open step of the tutorial chain, a row of the missions table. It measures
// its progress on every full tick (buildings of a row at a level, the army's housing space, a
// chosen name), pays the row's rewards once when the goal is met, and drives a defend
// mission's computer attack when the tutorial confirms it.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicClientAvatar;
class LogicLevel;
class LogicMissionData;

class LogicMission {
 public:
  // A null row is the fatal error "LogicMission::constructor - pData is NULL!".
  LogicMission(const LogicMissionData* data, LogicLevel* level);
  virtual ~LogicMission();
  LogicMission(const LogicMission&) = delete;
  LogicMission& operator=(const LogicMission&) = delete;

  int32_t getMissionType() const;
  const LogicMissionData* getMissionData() const { return m_pMissionData; }
  int32_t getProgress() const { return m_progress; }
  int32_t getRequired() const { return m_required; }
  bool isFinished() const { return m_finished; }

  // Measures the progress (builds and upgrades only in the home state) and finishes the
  // mission once it reaches the goal.
  void update();
  // Pays the rewards (completion, troops, resource, experience) unless the player avatar has
  // completed the row already; marks the mission finished either way.
  void finish();
  // A defend mission whose attack has run and ended, or an attack mission while a computer
  // village is attacked, is finished.
  void checkCompletion();
  // A defend mission that has not started its attack: the row's computer village attacks the
  // home now. Any other mission, or a second call, changes nothing.
  void confirmProgress();

 private:
  // The reward resource: a count added to the player's resources, or, for the premium
  // currency, free diamonds added to its diamond balance.
  void addRewardResource(LogicClientAvatar* player);
  // The reward troops go one by one into the army camp closest to the map origin with room;
  // a troop that finds none is dropped.
  void addRewardUnits();

  bool m_finished = false;
  const LogicMissionData* m_pMissionData;
  int32_t m_progress = 0;
  int32_t m_required = 1;
  LogicLevel* m_pLevel;
};

}  // namespace ostrel

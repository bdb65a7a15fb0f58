// LogicMissionProgressCommand (home command 519): the tutorial lets the current mission take
// its next step, which starts a defend mission's computer attack. The step is taken on the
// current mission whatever row the command names; the row is only tested for null.
//
// Wire body: data reference of the mission row (global id, 0 for none), then the sub-tick.
#pragma once

#include "logic/command/wire_command.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"

namespace ostrel {

class LogicMissionProgressCommand
    : public WireCommand<LogicMissionProgressCommand, LogicCommand, 519> {
 public:
  LogicMissionProgressCommand() = default;
  explicit LogicMissionProgressCommand(const LogicMissionData* mission)
      : m_pMissionData(mission) {}

  // Refused without a row or without a current mission; otherwise the current mission's
  // confirmProgress, and true even when that changes nothing.
  bool execute(LogicLevel* level) override;

  // An id that is no row of the missions table reads as no row (refused at execution).
  template <class F>
  void fields(F& f) {
    f(m_pMissionData, LogicDataType::kMission);
  }

  const LogicMissionData* getMissionData() const { return m_pMissionData; }

 private:
  const LogicMissionData* m_pMissionData = nullptr;
};

}  // namespace ostrel

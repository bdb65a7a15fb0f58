// LogicMissionProgressCommand (home command 519): the tutorial lets the current mission take
// its next step, which starts a defend mission's computer attack. The step is taken on the
// current mission whatever row the command names; the row is only tested for null.
//
// Wire body: data reference of the mission row (global id, 0 for none), then the sub-tick.
#pragma once

#include "logic/command/logic_command.h"

namespace ostrel {

class LogicMissionData;

class LogicMissionProgressCommand : public LogicCommand {
 public:
  static constexpr int32_t kType = 519;

  LogicMissionProgressCommand() = default;
  explicit LogicMissionProgressCommand(const LogicMissionData* mission)
      : m_pMissionData(mission) {}

  void destruct() override;
  // Refused without a row or without a current mission; otherwise the current mission's
  // confirmProgress, and true even when that changes nothing.
  bool execute(LogicLevel* level) override;
  int32_t getCommandType() const override { return kType; }
  void encode(ChecksumEncoder& encoder) override;
  // An id that is no row of the missions table reads as no row (refused at execution).
  void decode(ByteStream& stream) override;

  const LogicMissionData* getMissionData() const { return m_pMissionData; }

 private:
  const LogicMissionData* m_pMissionData = nullptr;
};

}  // namespace ostrel

#include "logic/command/logic_mission_progress_command.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/home/byte_stream_helper.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

void LogicMissionProgressCommand::destruct() {
  m_pMissionData = nullptr;
  LogicCommand::destruct();
}

bool LogicMissionProgressCommand::execute(LogicLevel* level) {
  if (!m_pMissionData) return false;
  LogicMission* mission = level->getMissionManager()->getCurrentMission();
  if (!mission) return false;
  mission->confirmProgress();
  return true;
}

void LogicMissionProgressCommand::encode(ChecksumEncoder& encoder) {
  ByteStreamHelper::writeDataReference(encoder, m_pMissionData);
  LogicCommand::encode(encoder);
}

void LogicMissionProgressCommand::decode(ByteStream& stream) {
  m_pMissionData = static_cast<const LogicMissionData*>(
      ByteStreamHelper::readDataReference(stream, LogicDataType::kMission));
  LogicCommand::decode(stream);
}

}  // namespace ostrel

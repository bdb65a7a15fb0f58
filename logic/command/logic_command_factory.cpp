#include "logic/command/logic_command_factory.h"

#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_server_commands.h"

namespace ostrel {

LogicCommand* LogicCommandFactory::createCommand(int32_t type) {
  switch (type) {
    case LogicEndAttackPreparationCommand::kType:
      return new LogicEndAttackPreparationCommand();
    case LogicEndCombatCommand::kType:
      return new LogicEndCombatCommand();
    case LogicJoinAllianceCommand::kType:
      return new LogicJoinAllianceCommand();
    case LogicLeaveAllianceCommand::kType:
      return new LogicLeaveAllianceCommand();
    case LogicChangeAvatarNameCommand::kType:
      return new LogicChangeAvatarNameCommand();
    case LogicDonateAllianceUnitCommand::kType:
      return new LogicDonateAllianceUnitCommand();
    case LogicAllianceUnitReceivedCommand::kType:
      return new LogicAllianceUnitReceivedCommand();
    case LogicAllianceSettingsChangedCommand::kType:
      return new LogicAllianceSettingsChangedCommand();
    case LogicDiamondsAddedCommand::kType:
      return new LogicDiamondsAddedCommand();
    case LogicChangeAllianceRoleCommand::kType:
      return new LogicChangeAllianceRoleCommand();
    default:
      return nullptr;
  }
}

}  // namespace ostrel

/*
 * Default bodies for service operations that take what they are handed: with no implementer, the
 * command or the report list is only released.
 */
#include "client/net/net_services.h"

#include "logic/command/logic_command.h"
#include "logic/message/home_messages.h"

namespace ostrel {

void GameFlowServices::addCommandToGameMode(LogicCommand* command) {
  LogicCommand::release(command);
}

void HudServices::showBattleReports(LogicArrayList<AttackReportEntry*>* reports) {
  OwnedRecordList<AttackReportEntry> released(reports);
}

}  // namespace ostrel

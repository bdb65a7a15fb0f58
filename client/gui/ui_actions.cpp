/*
 * Hands each command to the manager, or releases it when there is no manager.
 */
#include "client/gui/ui_actions.h"

#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"

namespace ostrel {

void LogicCommandQueue::addCommand(LogicCommand* command) {
  if (m_manager != nullptr) {
    m_manager->addCommand(command);
  } else {
    LogicCommand::release(command);
  }
}

}  // namespace ostrel

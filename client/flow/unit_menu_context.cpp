// The answers to UnitMenuContext: the base's (no game mode) and the game mode's
// (GameUnitMenuContext).
#include "client/units/unit_menu_context.h"

#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/game_ports.h"
#include "client/gui/ui_actions.h"
#include "client/hud/hud.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

// --- Without a game mode: commands are released, nothing is shown, nothing is selected --------

void UnitMenuContext::addCommand(LogicCommand* command) {
  LogicCommandQueue(nullptr).addCommand(command);
}

PopupHost* UnitMenuContext::getPopupHost() { return nullptr; }

void UnitMenuContext::showMessage(const String& /*text*/, bool /*warning*/) {}

int32_t UnitMenuContext::getSelectedObjectId() { return -1; }

// --- The game mode's ---------------------------------------------------------------------------

void GameUnitMenuContext::addCommand(LogicCommand* command) {
  LogicCommandQueue(m_mode.getCommandManager()).addCommand(command);
}

PopupHost* GameUnitMenuContext::getPopupHost() { return m_mode.getHud(); }

void GameUnitMenuContext::showMessage(const String& text, bool warning) {
  if (HUD* hud = m_mode.getHud()) hud->showMessage(text, warning);
}

int32_t GameUnitMenuContext::getSelectedObjectId() {
  GameModeWorld* world = m_mode.getWorld();
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  GameObject* selected = input != nullptr ? input->getSelectedGameObject() : nullptr;
  LogicGameObject* logic = selected != nullptr ? selected->getLogicObject() : nullptr;
  return logic != nullptr ? logic->getGlobalID() : -1;
}

}  // namespace ostrel

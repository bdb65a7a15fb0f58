#include "client/units/unit_menu_context.h"

#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/gui/ui_actions.h"
#include "client/hud/hud.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

void UnitMenuContext::addCommand(LogicCommand* command) {
  GameMode* mode = GameMode::getInstance();
  LogicCommandQueue(mode != nullptr ? mode->getCommandManager() : nullptr).addCommand(command);
}

PopupHost* UnitMenuContext::getPopupHost() { return HUD::getInstance(); }

void UnitMenuContext::showMessage(const String& text, bool warning) {
  if (HUD* hud = HUD::getInstance()) hud->showMessage(text, warning);
}

int32_t UnitMenuContext::getSelectedObjectId() {
  GameMode* mode = GameMode::getInstance();
  GameModeWorld* world = mode != nullptr ? mode->getWorld() : nullptr;
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  GameObject* selected = input != nullptr ? input->getSelectedGameObject() : nullptr;
  LogicGameObject* logic = selected != nullptr ? selected->getLogicObject() : nullptr;
  return logic != nullptr ? logic->getGlobalID() : -1;
}

}  // namespace ostrel

/*
 * Keeps the window factories and the shop pointer in file-level storage that every environment
 * shares, finds the current environment in the engine context, and runs the two requests that
 * replace the village through it. makeWindow and pointShopAt do nothing when no callback is
 * installed. showPopup either hands the window to the host or deletes it. goHome and
 * startMatchmaking check that the transition is idle before they set it and send their message, so
 * a second call while one request runs returns false.
 */
#include "client/popups/action_env.h"

#include <array>
#include <utility>

#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/gui/ui_actions.h"
#include "client/world/game_transition.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "logic/command/logic_game_mode.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

std::array<ActionEnv::WindowFactory, ActionEnv::kWindowCount> g_factories;
ActionEnv::ShopPointer g_shopPointer;

}  // namespace

ActionEnv& ActionEnv::get() {
  if (ActionEnv* installed = EngineContext::instance<ActionEnv>()) return *installed;
  // The game's environment keeps no state: one serves every context.
  static ActionEnv defaultEnv;
  return defaultEnv;
}

void ActionEnv::install(ActionEnv* env) { EngineContext::current().lend<ActionEnv>(env); }

void ActionEnv::setWindowFactory(Window window, WindowFactory factory) {
  // Window values outside 0 to kWindowCount-1, including kWindowCount itself, are ignored.
  if (window < 0 || window >= kWindowCount) return;
  g_factories[static_cast<size_t>(window)] = std::move(factory);
}

void ActionEnv::setShopPointer(ShopPointer pointer) { g_shopPointer = std::move(pointer); }

TextBoxBase* ActionEnv::makeWindow(Window window, int32_t argument) {
  if (window < 0 || window >= kWindowCount) return nullptr;
  const WindowFactory& factory = g_factories[static_cast<size_t>(window)];
  if (!factory) {
    Debugger::doLog("[actions] window %d is not available\n", static_cast<int>(window));
    return nullptr;
  }
  return factory(argument);
}

void ActionEnv::pointShopAt(TextBoxBase* shop, const LogicData* data) {
  if (g_shopPointer && shop != nullptr) g_shopPointer(shop, data);
}

void ActionEnv::showPopup(TextBoxBase* popup) {
  if (popup == nullptr) return;
  // The host takes the window; with no host it is deleted here, because the caller has already
  // given up ownership.
  if (PopupHost* host = popups()) {
    host->showPopup(popup, true, true);
    return;
  }
  Debugger::warning("ActionEnv: no popup host, window dropped");
  delete popup;
}

bool ActionEnv::goHome() {
  ActionEnv& env = get();
  // The game mode is asked for first: without one there is no state to read.
  if (!env.hasGameMode() || env.getTransition() != GameTransition::kIdle) return false;
  const int32_t state = env.getLogicState();
  if (state != LogicGameMode::kStateAttack && state != LogicGameMode::kStateVisit) return false;
  // The transition is set before the message goes out, so a repeated call now sees it non-idle and
  // is refused.
  env.setTransition(GameTransition::kGoHome);
  env.messages().sendMessage(new GoHomeMessage());
  return true;
}

bool ActionEnv::startMatchmaking() {
  ActionEnv& env = get();
  if (!env.hasGameMode() || env.getTransition() != GameTransition::kIdle) return false;
  // The tracking event is sent before the transition changes and the request goes out.
  env.sendEvent("Game", "Battle", "Attack", "mm_pressed");
  env.setTransition(GameTransition::kAttack);
  env.messages().sendMessage(new AttackMatchedHomeMessage());
  return true;
}

}  // namespace ostrel

#include "client/popups/action_env.h"

#include <array>
#include <utility>

#include "client/alliance/facebook_manager.h"
#include "client/alliance/game_center_manager.h"
#include "client/flow/game_main.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/mode_manager.h"
#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/gui/ui_actions.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "client/world/game_input.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "logic/command/logic_command.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

namespace {

std::array<ActionEnv::WindowFactory, ActionEnv::kWindowCount> g_factories;
ActionEnv::ShopPointer g_shopPointer;

// The game mode's command manager, or release with a warning.
class GameCommands final : public CommandQueue {
 public:
  void addCommand(LogicCommand* command) override {
    if (command == nullptr) return;
    GameMode* mode = GameMode::getInstance();
    LogicCommandQueue queue(mode != nullptr ? mode->getCommandManager() : nullptr);
    if (mode == nullptr || mode->getCommandManager() == nullptr) {
      Debugger::warning("ActionEnv: no command manager, command dropped");
    }
    queue.addCommand(command);
  }
};

// The message manager, or release with a warning.
class GameMessages final : public MessageSender {
 public:
  void sendMessage(PelagonMessage* message) override {
    if (message == nullptr) return;
    if (MessageManager* manager = MessageManager::getInstance()) {
      manager->sendMessage(message);
      return;
    }
    Debugger::warning(
        String::format("ActionEnv: no connection, message %d dropped", message->getMessageType()));
    message->destruct();
    delete message;
  }
};

}  // namespace

ActionEnv& ActionEnv::get() {
  if (ActionEnv* installed = EngineContext::instance<ActionEnv>()) return *installed;
  // The game's environment keeps no state: one serves every context.
  static ActionEnv defaultEnv;
  return defaultEnv;
}

void ActionEnv::install(ActionEnv* env) { EngineContext::current().lend<ActionEnv>(env); }

void ActionEnv::setWindowFactory(Window window, WindowFactory factory) {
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

bool ActionEnv::hasGameMode() { return GameMode::getInstance() != nullptr; }

int32_t ActionEnv::getTransition() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? mode->getTransition() : 0;
}

void ActionEnv::setTransition(int32_t transition) {
  if (GameMode* mode = GameMode::getInstance()) mode->setTransition(transition);
}

int32_t ActionEnv::getLogicState() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? mode->getLogicState() : 0;
}

bool ActionEnv::isShutdownStarted() {
  ModeManager* modes = ModeManager::getInstance();
  return modes != nullptr && modes->isShutdownStarted();
}

CommandQueue& ActionEnv::commands() {
  static GameCommands queue;
  return queue;
}

MessageSender& ActionEnv::messages() {
  static GameMessages sender;
  return sender;
}

PopupHost* ActionEnv::popups() { return HUD::getInstance(); }

void ActionEnv::showPopup(TextBoxBase* popup) {
  if (popup == nullptr) return;
  if (PopupHost* host = popups()) {
    host->showPopup(popup, true, true);
    return;
  }
  Debugger::warning("ActionEnv: no popup host, window dropped");
  delete popup;
}

GameObject* ActionEnv::getSelectedGameObject() {
  GameMode* mode = GameMode::getInstance();
  GameModeWorld* world = mode != nullptr ? mode->getWorld() : nullptr;
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  return input != nullptr ? input->getSelectedGameObject() : nullptr;
}

void ActionEnv::showMessage(const String& text, bool warning) {
  if (HUD* hud = HUD::getInstance()) hud->showMessage(text, warning);
}

void ActionEnv::showLocalizedMessage(const char* textId, bool warning) {
  if (HUD* hud = HUD::getInstance()) hud->showLocalizedMessage(String(textId), warning);
}

void ActionEnv::sendEvent(const char* a, const char* b, const char* c, const char* d) {
  EventTracker::sendEvent(String(a), String(b), String(c), String(d));
}

void ActionEnv::switchAccount(const String& passToken, int32_t high, int32_t low) {
  ServerConnection* connection = ServerConnection::getInstance();
  if (connection == nullptr) {
    Debugger::warning("ActionEnv: no connection, account not switched");
    return;
  }
  connection->saveAccount(connection->getAccountSlotIndex(), passToken, high, low);
  if (GameMain* game = GameMain::getInstance()) game->requestRestart();
}

void ActionEnv::bindFacebookAccount() {
  if (FacebookManager* manager = FacebookManager::getInstance()) manager->bindAccount(true);
}

void ActionEnv::bindGameCenterAccount() {
  if (GameCenterManager* manager = GameCenterManager::getInstance()) manager->bindAccount(true);
}

}  // namespace ostrel

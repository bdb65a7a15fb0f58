// The game's answers to ActionEnv: the default environment reads the running game.
#include "client/popups/action_env.h"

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
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "client/world/game_input.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "logic/command/logic_command.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

namespace {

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

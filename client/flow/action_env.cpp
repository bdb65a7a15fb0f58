// The answers to ActionEnv: the default environment's (no game mode) and the game mode's
// (GameActionEnv, client/flow/game_ports.h).
#include "client/popups/action_env.h"

#include "client/flow/game_main.h"
#include "client/flow/game_ports.h"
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

// Commands into a command manager, or released with a warning without one.
void queueOrDrop(LogicCommandManager* manager, LogicCommand* command) {
  // A null command returns at once. A missing manager adds only the warning: the command is still
  // handed to a LogicCommandQueue over that null manager, and what becomes of it there is the
  // queue's to decide.
  if (command == nullptr) return;
  if (manager == nullptr) Debugger::warning("ActionEnv: no command manager, command dropped");
  LogicCommandQueue(manager).addCommand(command);
}

// Without a game mode: every command is released with a warning.
class NoGameCommands final : public CommandQueue {
 public:
  // Passing a null manager sends every command down the warning path of queueOrDrop.
  void addCommand(LogicCommand* command) override { queueOrDrop(nullptr, command); }
};

// The message manager, or release with a warning.
class GameMessages final : public MessageSender {
 public:
  // A null message is ignored. With a message manager the message is handed over and the function
  // returns without touching it again; only when there is no manager is it released here.
  void sendMessage(PelagonMessage* message) override {
    if (message == nullptr) return;
    if (MessageManager* manager = MessageManager::getInstance()) {
      manager->sendMessage(message);
      return;
    }
    Debugger::warning(
        String::format("ActionEnv: no connection, message %d dropped", message->getMessageType()));
    // The logic objects' two-step release: destruct first, then delete, the same pair
    // releaseCommand uses for commands.
    message->destruct();
    delete message;
  }
};

}  // namespace

// --- Without a game mode -------------------------------------------------------------------------

// The one place the screens' ports look the HUD up: a HUD made without a game mode (a test's,
// HUD::createInstance) has no owner to hand it down; the engine context holds it.
HUD* hudWithoutGameMode() { return HUD::getInstance(); }

// The default environment answers as if no game mode were running: transition and logic state read
// 0, and setTransition is ignored.
bool ActionEnv::hasGameMode() { return false; }

int32_t ActionEnv::getTransition() { return 0; }

void ActionEnv::setTransition(int32_t /*transition*/) {}

int32_t ActionEnv::getLogicState() { return 0; }

// True only when a mode manager exists and has begun its shutdown; with no mode manager it reads
// false.
bool ActionEnv::isShutdownStarted() {
  ModeManager* modes = ModeManager::getInstance();
  return modes != nullptr && modes->isShutdownStarted();
}

// Function-local statics: one queue and one sender, made at the first call and shared by every
// caller, neither keeping any state.
CommandQueue& ActionEnv::commands() {
  static NoGameCommands queue;
  return queue;
}

MessageSender& ActionEnv::messages() {
  static GameMessages sender;
  return sender;
}

// May be null when no HUD exists, so callers must check.
PopupHost* ActionEnv::popups() { return hudWithoutGameMode(); }

GameObject* ActionEnv::getSelectedGameObject() { return nullptr; }

// Without a HUD the message is dropped silently, unlike the commands and messages above, which
// warn.
void ActionEnv::showMessage(const String& text, bool warning) {
  if (HUD* hud = hudWithoutGameMode()) hud->showMessage(text, warning);
}

void ActionEnv::showLocalizedMessage(const char* textId, bool warning) {
  if (HUD* hud = hudWithoutGameMode()) hud->showLocalizedMessage(String(textId), warning);
}

void ActionEnv::sendEvent(const char* a, const char* b, const char* c, const char* d) {
  EventTracker::sendEvent(String(a), String(b), String(c), String(d));
}

// The pass token and both id halves are saved into the slot the connection uses now, and only then
// is a restart requested; with no connection neither step runs.
void ActionEnv::switchAccount(const String& passToken, int32_t high, int32_t low) {
  ServerConnection* connection = ServerConnection::getInstance();
  if (connection == nullptr) {
    Debugger::warning("ActionEnv: no connection, account not switched");
    return;
  }
  connection->saveAccount(connection->getAccountSlotIndex(), passToken, high, low);
  if (GameMain* game = GameMain::getInstance()) game->requestRestart();
}

// Both binds pass true and do nothing when their manager does not exist.
void ActionEnv::bindFacebookAccount() {
  if (FacebookManager* manager = FacebookManager::getInstance()) manager->bindAccount(true);
}

void ActionEnv::bindGameCenterAccount() {
  if (GameCenterManager* manager = GameCenterManager::getInstance()) manager->bindAccount(true);
}

// --- The game mode's --------------------------------------------------------------------------

void GameModeCommands::addCommand(LogicCommand* command) {
  // The mode's command manager may be null, in which case queueOrDrop warns.
  queueOrDrop(m_mode.getCommandManager(), command);
}

int32_t GameActionEnv::getTransition() { return m_mode.getTransition(); }

void GameActionEnv::setTransition(int32_t transition) { m_mode.setTransition(transition); }

int32_t GameActionEnv::getLogicState() { return m_mode.getLogicState(); }

PopupHost* GameActionEnv::popups() { return m_mode.getHud(); }

// Each link of world, input and selection may be missing; any null gives null.
GameObject* GameActionEnv::getSelectedGameObject() {
  GameModeWorld* world = m_mode.getWorld();
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  return input != nullptr ? input->getSelectedGameObject() : nullptr;
}

void GameActionEnv::showMessage(const String& text, bool warning) {
  if (HUD* hud = m_mode.getHud()) hud->showMessage(text, warning);
}

void GameActionEnv::showLocalizedMessage(const char* textId, bool warning) {
  if (HUD* hud = m_mode.getHud()) hud->showLocalizedMessage(String(textId), warning);
}

}  // namespace ostrel

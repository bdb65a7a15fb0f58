// ActionEnv: what the question popup, the HUD buttons, the single-player map and the castle
// repair screen ask of the running game when they act (what they read of it, the level, the
// player's avatar and texts, is the current GameView's): the game mode's transition (the guard
// against a second server request while one runs), where commands and messages go, where
// windows are shown, the selected object, the HUD's message lines, tracking events, the
// server's announced shutdown, the account services, and the windows that other screens build
// (the shop and the menus behind the HUD's buttons), reached through factories that those
// screens install.
//
// One environment is current at a time: the default reads the game (GameMode, MessageManager,
// HUD, GameInput, ServerConnection, GameMain, the social managers; written in the game flow,
// client/flow/action_env.cpp, the one layer that knows them); tests install their own with
// ActionEnv::install and restore the default with install(nullptr).
#pragma once

#include <cstdint>
#include <functional>

#include "common/ostrel/string.h"

namespace ostrel {

class CommandQueue;
class GameObject;
class LogicData;
class MessageSender;
class PopupHost;
class TextBoxBase;

class ActionEnv {
 public:
  // Windows that other screens build, by what opens them.
  enum Window : int32_t {
    kShop = 0,          // argument: the shop category (-1: the category list)
    kAllianceMenu = 1,  // opened on its default tab
    kSettings = 2,
    kGameLog = 3,
    kFriendMenu = 4,
    kObjectInfo = 5,  // for the selected object; argument 1: information mode, 0: upgrade mode
    kWindowCount = 6,
  };
  // Makes the window (owned by the caller) or null when that screen is not available.
  using WindowFactory = std::function<TextBoxBase*(int32_t argument)>;
  // Points an open shop's tutorial arrow at the item of the data row.
  using ShopPointer = std::function<void(TextBoxBase* shop, const LogicData* data)>;

  virtual ~ActionEnv() = default;

  // The current environment (the installed one, else the game's default).
  static ActionEnv& get();
  // Not owned; null restores the default.
  static void install(ActionEnv* env);

  // Installed by the screens that build these windows (shared by every environment).
  static void setWindowFactory(Window window, WindowFactory factory);
  static void setShopPointer(ShopPointer pointer);
  // The window from its factory (null when none is installed or it made none).
  static TextBoxBase* makeWindow(Window window, int32_t argument);
  static void pointShopAt(TextBoxBase* shop, const LogicData* data);

  // Whether a game mode exists; its transition (0 without one) and the setter (ignored then).
  virtual bool hasGameMode();
  virtual int32_t getTransition();
  virtual void setTransition(int32_t transition);
  // The level's state (0 without a level).
  virtual int32_t getLogicState();
  virtual bool isShutdownStarted();

  // Never null (without a game, what goes there is released with a warning).
  virtual CommandQueue& commands();
  virtual MessageSender& messages();
  // The HUD, or null.
  virtual PopupHost* popups();
  // Shows the window (show, centred) or deletes it when there is no host.
  void showPopup(TextBoxBase* popup);

  virtual GameObject* getSelectedGameObject();
  // The HUD's message lines (dropped without a HUD).
  virtual void showMessage(const String& text, bool warning);
  virtual void showLocalizedMessage(const char* textId, bool warning);
  virtual void sendEvent(const char* a, const char* b, const char* c, const char* d);

  // Writes the other account into the connection's current slot and restarts the game.
  virtual void switchAccount(const String& passToken, int32_t high, int32_t low);
  virtual void bindFacebookAccount();
  virtual void bindGameCenterAccount();

  // The requests that replace the village, through the current environment. Back home from an
  // attack or a visit: only while a game mode exists, its transition is idle and the level is in
  // attack or visit state; sets the going-home transition, then sends the request. The search
  // for an opponent: only while the transition is idle; sets the attack transition, then sends
  // the request. False when nothing was done.
  static bool goHome();
  static bool startMatchmaking();
};

}  // namespace ostrel

// The running game's answers to the screens' ports, each handed what it serves. Over a game
// mode: the action environment (GameActionEnv), the shop's context (GameShopContext) and the
// troop window's (GameUnitMenuContext). Over the mode manager, which holds the game mode in force
// or loading and outlives each: the alliance windows' environment (GameAllianceUi, which the
// alliance stream panel, kept across villages, holds) and the alliance manager's host
// (GameAllianceHost). The game mode holds its first two in its GamePorts and makes them current
// in the engine context while it lives (a later game mode's take their place; a test installs
// its own with ActionEnv::install); the mode manager makes its GameAllianceUi current while it
// lives (tests: AllianceUi::setCurrent); a troop window gets its context from whoever opens it
// over a mode.
// Without a game mode the base classes answer: no transition, no selection, no command queue,
// and the HUD of the engine context when a test made one by itself.
//
// The HUD they reach is the game mode's (GameMode::getHud); the windows that hold them are
// popups of that HUD, which the game mode destroys before it goes.
#pragma once

#include <cstdint>
#include <optional>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_ui.h"
#include "client/gui/ui_actions.h"
#include "client/popups/action_env.h"
#include "client/shop/shop_context.h"
#include "client/units/unit_menu_context.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_long.h"

namespace ostrel {

class GameMode;
class HUD;
class ModeManager;

// The HUD the base environments show their windows and lines on: the engine context's, which
// only a HUD made without a game mode (a test's) is (in the game every HUD is a game mode's,
// reached through that mode's environments).
HUD* hudWithoutGameMode();

// The game mode's command manager (released with the warning "ActionEnv: no command manager,
// command dropped" without one).
class GameModeCommands final : public CommandQueue {
 public:
  explicit GameModeCommands(GameMode& mode) : m_mode(mode) {}
  void addCommand(LogicCommand* command) override;

 private:
  GameMode& m_mode;
};

class GameActionEnv final : public ActionEnv {
 public:
  explicit GameActionEnv(GameMode& mode) : m_mode(mode), m_commands(mode) {}

  bool hasGameMode() override { return true; }
  int32_t getTransition() override;
  void setTransition(int32_t transition) override;
  int32_t getLogicState() override;
  CommandQueue& commands() override { return m_commands; }
  // The game mode's HUD, or null.
  PopupHost* popups() override;
  // The game mode's world input's selection.
  GameObject* getSelectedGameObject() override;
  void showMessage(const String& text, bool warning) override;
  void showLocalizedMessage(const char* textId, bool warning) override;

 private:
  GameMode& m_mode;
  GameModeCommands m_commands;
};

class GameAllianceUi final : public AllianceUi {
 public:
  explicit GameAllianceUi(ModeManager& modes) : m_modes(modes) {}

  PopupHost* popups() override;
  Sprite* contextMenuLayer() override;
  bool isPanelShown() override;
  void closeHudPopups() override;
  void showMessage(const String& text, bool warning) override;
  bool canStartVisit() override;
  // Transition 3, then the request.
  void startVisit(LogicLong* homeId) override;

 private:
  // The mode manager's game mode and its HUD, or null.
  GameMode* mode() const;
  HUD* hud() const;

  ModeManager& m_modes;
};

class GameShopContext final : public ShopContext {
 public:
  explicit GameShopContext(GameMode& mode) : m_mode(mode) {}

  void showPopup(TextBoxBase* popup, bool show) override;
  void showWarning(const String& text) override;
  // The game mode's placement tool of a bought building (makeBuyBuildingTool).
  bool startBuildingTool(const LogicData* data) override;

 private:
  GameMode& m_mode;
};

class GameUnitMenuContext final : public UnitMenuContext {
 public:
  explicit GameUnitMenuContext(GameMode& mode) : m_mode(mode) {}

  void addCommand(LogicCommand* command) override;
  PopupHost* getPopupHost() override;
  void showMessage(const String& text, bool warning) override;
  int32_t getSelectedObjectId() override;

 private:
  GameMode& m_mode;
};

// The alliance manager's host in the game, handed the mode manager that makes both: the game
// mode it holds (in force or loading), that mode's HUD and player.
class GameAllianceHost final : public AllianceManagerHost {
 public:
  explicit GameAllianceHost(ModeManager& modes) : m_modes(modes) {}

  bool hasHud() override;
  AllianceWindowHooks* getOpenAllianceWindow() override;
  AllianceStreamHooks* getStreamPanel() override;
  void showMessage(const String& text, bool warning) override;
  const LogicLong* getOwnAllianceId() override;

 private:
  GameMode* mode() const;

  ModeManager& m_modes;
  // The last own alliance id answered (getOwnAllianceId's pointer is into it).
  std::optional<LogicLong> m_ownAllianceId;
};

// What a game mode makes current while it lives.
class GamePorts {
 public:
  explicit GamePorts(GameMode& mode) : m_actionEnv(mode), m_shopContext(mode) {}

  GameActionEnv& actionEnv() { return m_actionEnv; }

 private:
  GameActionEnv m_actionEnv;
  GameShopContext m_shopContext;
  ContextInstance<ActionEnv> m_actionEnvInstance{&m_actionEnv};
  ContextInstance<ShopContext> m_shopContextInstance{&m_shopContext};
};

}  // namespace ostrel

// What the client world, its input and the level's game listener ask of the game mode: one
// object implementing their three service interfaces (and the effects' sound) over the game
// mode, its camera, tool and command queue. Music and sound effects go to the sound manager
// (SoundManager::getInstance; without one the music's name is only kept and logged and
// effects play nothing). The game mode's HUD (GameMode::getHud) serves the floating messages, the popup
// rules of the world input, the HUD layers and fade, and the combat HUD's troop bar and end of
// battle; without a HUD those answer as if nothing were shown. The windows the game's events
// open, close or rebuild (questions, the alliance window, the shop, the map, the information,
// troop and name windows) are the HUD's popups; without a HUD nothing is shown.
#pragma once

#include "client/hud/game_object_button.h"
#include "client/sound/sound_player.h"
#include "client/world/game_input.h"
#include "client/world/game_listener.h"
#include "client/world/world_services.h"
#include "common/ostrel/engine_context.h"

namespace ostrel {

class GameMode;
class GameModeWorld;
class LogicBuilding;

// The context buttons' actions in the running game: the world input's selection, the game
// mode's player and command manager, the HUD's messages. The information window comes from
// ActionEnv's window maker (installGameWindows); the castle repair screen, the questions, the
// troop window and the alliance window are shown on the HUD.
class GameModeObjectActions : public GameObjectActions {
 public:
  explicit GameModeObjectActions(GameModeWorld& world) : m_world(world) {}
  GameObject* getSelectedGameObject() override;
  LogicGameObject* getSelectedLogicObject() override;
  void queueCommand(LogicCommand* command) override;
  void showObjectInfo(GameObject* object, bool infoMode) override;
  void showQuestion(int32_t type, GameObject* object) override;
  void showUnitMenu(GameObject* object, int32_t screen) override;
  // The alliance window on its default tab (GameModeWorld::openAllianceMenu).
  void showAllianceMenu() override;
  // The castle repair screen of the building, with the HUD's rules.
  void showCastleRepair(LogicBuilding* building) override;
  void showMessage(const String& textId, bool warning) override;

 private:
  GameModeWorld& m_world;
};

// GameInputHost and GameUi both declare showMessage(const String&, bool), but the input host
// hands a text id and the game listener's UI a text it has already looked up. One override
// would serve both and look a ready text up a second time ("Can't find TID: <text>"), so each
// base's showMessage forwards to a function of its own.
class GameInputHostMessages : public GameInputHost {
 public:
  void showMessage(const String& textId, bool warning) final { showTextIdMessage(textId, warning); }
  // The localised text of `textId` as a HUD line.
  virtual void showTextIdMessage(const String& textId, bool warning) = 0;
};

class GameUiMessages : public GameUi {
 public:
  void showMessage(const String& text, bool warning) final { showTextMessage(text, warning); }
  // `text` as it is, as a HUD line.
  virtual void showTextMessage(const String& text, bool warning) = 0;
};

class GameModeWorld : public WorldServices,
                      public GameInputHostMessages,
                      public GameUiMessages,
                      public SoundPlayer {
 public:
  // Lends its context-button actions to the engine context (getGameObjectActions) until it goes.
  explicit GameModeWorld(GameMode& mode);
  ~GameModeWorld() override;
  GameMode& getMode() const { return m_mode; }

  // WorldServices.
  // The running game's overlay of a village object (GameObjectOverlay).
  GameObjectHUD* createGameObjectHUD(GameObject* object) override;
  Camera* getCamera() override;
  int32_t getGameState() override;
  bool hasActiveTool() override;
  bool isLoadingVillage() override;
  bool isLogicPaused() override;
  String getText(const String& textId) override;
  void hudGameObjectRemoved(GameObject* object) override;
  // The effect plays through the world's effect manager at the object (under its per-row
  // repeat limit), with its particles, sound and camera shake.
  void triggerEffect(const LogicEffectData* effect, GameObject* object,
                     int32_t particleCount) override;
  float getHudAlpha() override;
  Sprite* getHudLayer(int32_t index) override;
  // The game mode's HUD's top bars (HUD::getTopEdgeBottom).
  float getHudTopEdge(float left, float right) override;
  // The game mode's HUD's message lines (HUD::getMessageBand).
  bool getHudMessageBand(Rect* out) override;

  // GameInputHost.
  LogicLevel* getLevel() override;
  bool isCameraDraggingOrZooming() override;
  void cameraReleaseTouch(int32_t touchId) override;
  void cameraReleaseAllTouches() override;
  bool hasTool() override;
  bool isMoveTool() override;
  IsoObject* getToolObject() override;
  bool isToolPositionValid() override;
  void finishMoveTool() override;
  void finishMovingTool() override;
  void startMoveTool(GameObject* object) override;
  void showTextIdMessage(const String& textId, bool warning) override;
  void closeHudPanels() override;
  bool hudKeepsInput() override;
  bool isTroopBarShown() override;
  const LogicData* getChosenTroop(int32_t* count) override;
  bool hasOtherTroopLeft() override;
  void unitDeployed() override;
  void blinkPlacementArea() override;
  // The effects table's row of that name through the world's effect manager, following no
  // object (nothing for a name the table lacks).
  void triggerNamedEffect(const char* name) override;
  void triggerNamedEffectAt(const char* name, float tileX, float tileY) override;

  // GameUi.
  void showTextMessage(const String& text, bool warning) override;
  void showQuestionPopup(int32_t type, LogicCommand* command) override;
  void clearTool() override;
  void selectObject(IsoObject* object) override;
  // The HUD's open information window (HUD::getGameObjectInfo).
  void closeGameObjectInfo() override;
  // The troop window's information page, and the troop window itself (HUD::getUnitMenu).
  void closeUnitInfoScreen() override;
  void closeUnitMenu() override;
  // The HUD's open shop closes (a purchase was confirmed).
  void closeShop() override;
  void closeNamePopup() override;
  // An open map is replaced by a new one (its villages, stars and costs read again).
  void refreshMapScreen() override;
  void showLevelUp(int32_t level) override;
  bool refreshUnitBar() override;
  bool setEndOfBattleDelay(float seconds) override;
  void clearAllianceStream() override;
  // The game log's invitations are marked removed; the battle-log badge stops counting them.
  void removeAllianceInvitations() override;
  // A new alliance window, shown on the HUD (closing the others) and opened on its default tab.
  void openAllianceMenu() override;
  String getCurrentMusic() override;
  void playMusic(const String& name, bool loop) override;
  // SoundPlayer and GameUi: one implementation serves both (the same order of arguments).
  void playSound(const String& name, float pitch, float volume) override;
  void sendEvent(const String& category, const String& action, const String& label,
                 const String& value) override;

 private:
  GameMode& m_mode;
  GameModeObjectActions m_objectActions{*this};
  ContextInstance<GameObjectActions> m_objectActionsInstance{&m_objectActions};
  String m_music;
};

}  // namespace ostrel

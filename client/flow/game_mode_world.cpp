/*
 * Implements the game mode's world services: the world, its input and the level's game listener
 * ask this object, and it forwards each request to the game mode's camera, tool, HUD, combat HUD
 * or command manager, or to the sound, effect, game log and alliance stream singletons. Most
 * methods first fetch the piece they need and, when it is null, do nothing or give a neutral
 * answer, so callers never check. GameModeObjectActions runs the context buttons over the same
 * world, reaching the selection through the world input. Music names are kept in m_music only when
 * no sound manager exists.
 */
#include "client/flow/game_mode_world.h"

#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_stream.h"
#include "client/flow/building_placement_tool.h"
#include "client/flow/game_ports.h"
#include "client/gamelog/game_log_manager.h"
#include "client/hud/game_object_overlay.h"
#include "client/hud/map_screen.h"
#include "client/popups/action_env.h"
#include "client/popups/castle_repair_screen.h"
#include "client/popups/question_popup.h"

#include "client/flow/game_mode.h"
#include "client/gui/text_box_base.h"
#include "client/hud/combat_hud.h"
#include "client/hud/hud.h"
#include "client/hud/xp_hud.h"
#include "client/sound/sound_manager.h"
#include "client/units/unit_menu.h"
#include "client/world/camera.h"
#include "client/world/effect_manager.h"
#include "client/world/game_object.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/track.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/command/logic_game_mode.h"

namespace ostrel {

// Only m_mode is set here. The member initialisers then build the button actions over this object
// and register them in the engine context, in declaration order, so the actions exist before the
// registration points at them.
GameModeWorld::GameModeWorld(GameMode& mode) : m_mode(mode) {}

// Members are destroyed in reverse order, so the context registration ends before the actions it
// points at are destroyed.
GameModeWorld::~GameModeWorld() = default;

GameObject* GameModeObjectActions::getSelectedGameObject() {
  // With no world input there is no selection, so the answer is null.
  GameInput* input = m_world.getGameInput();
  return input != nullptr ? input->getSelectedGameObject() : nullptr;
}

LogicGameObject* GameModeObjectActions::getSelectedLogicObject() {
  GameObject* object = getSelectedGameObject();
  return object != nullptr ? object->getLogicObject() : nullptr;
}

// The command is handed over owned. Without a command manager it is destructed and deleted here so
// it does not leak; with one, addCommand takes it.
void GameModeObjectActions::queueCommand(LogicCommand* command) {
  LogicCommandManager* commands = m_world.getMode().getCommandManager();
  if (commands == nullptr) {
    command->destruct();
    delete command;
    return;
  }
  commands->addCommand(command);
}

void GameModeObjectActions::showObjectInfo(GameObject* object, bool infoMode) {
  // The buttons pass the object selected at the tap, which the window's maker opens for.
  if (object == nullptr) return;
  // infoMode picks the window's variant: 1 for the information page, 0 for the upgrade page.
  Debugger::doLog("[flow] object information window (%s mode)\n",
                  infoMode ? "information" : "upgrade");
  ActionEnv::get().showPopup(ActionEnv::makeWindow(ActionEnv::kObjectInfo, infoMode ? 1 : 0));
}

// The object is ignored and no command is passed, so showQuestionPopup takes its plain branch.
void GameModeObjectActions::showQuestion(int32_t type, GameObject* /*object*/) {
  m_world.showQuestionPopup(type, nullptr);
}

void GameModeObjectActions::showUnitMenu(GameObject* /*object*/, int32_t screen) {
  // The buttons act on the object selected at the time of the tap, which the window opens for.
  UnitMenu::openForSelectedBuilding(screen,
                                    std::make_unique<GameUnitMenuContext>(m_world.getMode()));
}

void GameModeObjectActions::showAllianceMenu() { m_world.openAllianceMenu(); }

void GameModeObjectActions::showCastleRepair(LogicBuilding* building) {
  // A null building shows no screen.
  if (building == nullptr) return;
  ActionEnv::get().showPopup(new CastleRepairScreen(building));
}

void GameModeObjectActions::showMessage(const String& textId, bool warning) {
  // The id is looked up as localised text by showTextIdMessage before it is shown.
  m_world.showTextIdMessage(textId, warning);
}

Camera* GameModeWorld::getCamera() { return m_mode.getCamera(); }

int32_t GameModeWorld::getGameState() { return m_mode.getLogicState(); }

// Each call makes a new overlay bound to this world.
GameObjectHUD* GameModeWorld::createGameObjectHUD(GameObject* object) {
  return new GameObjectOverlay(object, *this);
}

// Gives the same answer as hasTool.
bool GameModeWorld::hasActiveTool() { return m_mode.getTool() != nullptr; }

bool GameModeWorld::isLoadingVillage() { return m_mode.isLevelLoading(); }

bool GameModeWorld::isLogicPaused() { return m_mode.isLogicPaused(); }

String GameModeWorld::getText(const String& textId) { return m_mode.getText(textId.c_str()); }

void GameModeWorld::hudGameObjectRemoved(GameObject* object) {
  // Without a HUD the removal is not reported anywhere.
  if (HUD* hud = m_mode.getHud()) hud->gameObjectRemoved(object);
}

void GameModeWorld::triggerEffect(const LogicEffectData* effect, GameObject* object,
                                  int32_t particleCount) {
  if (EffectManager* effects = getEffectManager()) {
    effects->triggerEffect(effect, object, particleCount);
  }
}

void GameModeWorld::triggerNamedEffect(const char* name) {
  EffectManager* effects = getEffectManager();
  // A missing effect manager or a null name plays nothing. The name is looked up in the data
  // tables on each call.
  if (effects == nullptr || name == nullptr) return;
  effects->triggerEffect(LogicDataTables::getEffectByName(String(name), nullptr), nullptr, -1);
}

void GameModeWorld::triggerNamedEffectAt(const char* name, float tileX, float tileY) {
  EffectManager* effects = getEffectManager();
  if (effects == nullptr || name == nullptr) return;
  effects->triggerEffectAt(LogicDataTables::getEffectByName(String(name), nullptr), tileX, tileY,
                           0.0f, -1);
}

// Without a HUD the world draws at full opacity (1.0).
float GameModeWorld::getHudAlpha() {
  HUD* hud = m_mode.getHud();
  return hud != nullptr ? hud->getFade() : 1.0f;
}

// Without a HUD no top bar is reserved (0.0).
float GameModeWorld::getHudTopEdge(float left, float right) {
  const HUD* hud = m_mode.getHud();
  return hud != nullptr ? hud->getTopEdgeBottom(left, right) : 0.0f;
}

// Without a HUD the answer is false and out is left untouched.
bool GameModeWorld::getHudMessageBand(Rect* out) {
  const HUD* hud = m_mode.getHud();
  return hud != nullptr && hud->getMessageBand(out);
}

Sprite* GameModeWorld::getHudLayer(int32_t index) {
  HUD* hud = m_mode.getHud();
  return hud != nullptr ? hud->getLayer(index) : nullptr;
}

LogicLevel* GameModeWorld::getLevel() { return m_mode.getLevel(); }

bool GameModeWorld::isCameraDraggingOrZooming() {
  Camera* camera = m_mode.getCamera();
  // True only while a camera exists and it is dragging or pinching.
  return camera != nullptr && (camera->isDragging() || camera->isPinching());
}

void GameModeWorld::cameraReleaseTouch(int32_t touchId) {
  if (Camera* camera = m_mode.getCamera()) camera->releaseTouch(touchId);
}

void GameModeWorld::cameraReleaseAllTouches() {
  if (Camera* camera = m_mode.getCamera()) camera->releaseAllTouches();
}

bool GameModeWorld::hasTool() { return m_mode.getTool() != nullptr; }

bool GameModeWorld::isMoveTool() {
  ToolBase* tool = m_mode.getTool();
  return tool != nullptr && tool->isMoveTool();
}

// Tools other than building placement report their own tool object.
IsoObject* GameModeWorld::getToolObject() {
  ToolBase* tool = m_mode.getTool();
  if (tool == nullptr) return nullptr;
  // A move tool keeps the moved object itself selected.
  if (auto* placement = dynamic_cast<BuildingPlacementToolBase*>(tool)) {
    return placement->getDraggedObject();
  }
  return tool->getToolObject();
}

bool GameModeWorld::isToolPositionValid() {
  // No tool, or a tool that is not a placement tool, counts as a valid position.
  auto* placement = dynamic_cast<BuildingPlacementToolBase*>(m_mode.getTool());
  return placement == nullptr || placement->isPlacementValid();
}

// Unlike finishMovingTool, the tool stays active when confirm() refuses, so the player can keep
// moving the building.
void GameModeWorld::finishMoveTool() {
  ToolBase* tool = m_mode.getTool();
  if (tool == nullptr || !tool->isMoveTool()) return;
  if (tool->confirm()) m_mode.clearTool();
}

void GameModeWorld::finishMovingTool() {
  ToolBase* tool = m_mode.getTool();
  if (tool == nullptr || !tool->isMoveTool()) return;
  // Deselection: confirmed, then cleared whatever the answer (an invalid spot snaps back).
  tool->confirm();
  m_mode.clearTool();
}

void GameModeWorld::startMoveTool(GameObject* object) {
  // A running tool is never replaced, and a null object starts nothing.
  if (m_mode.getTool() != nullptr || object == nullptr) return;
  m_mode.setTool(makeMoveBuildingTool(m_mode, object));
}

void GameModeWorld::showTextIdMessage(const String& textId, bool warning) {
  // The id is localised first; showTextMessage shows text that is already looked up.
  m_mode.showMessage(m_mode.getText(textId.c_str()), warning);
}

void GameModeWorld::showTextMessage(const String& text, bool warning) {
  m_mode.showMessage(text, warning);
}

void GameModeWorld::closeHudPanels() {
  if (HUD* hud = m_mode.getHud()) hud->closePopups();
}

bool GameModeWorld::hudKeepsInput() {
  HUD* hud = m_mode.getHud();
  return hud != nullptr && hud->isInputBlocked();
}

namespace {

// Every combat query below goes through this helper, so a missing HUD and a missing combat HUD are
// treated alike.
CombatHUD* combatHUD(const GameMode& mode) {
  HUD* hud = mode.getHud();
  return hud != nullptr ? hud->getCombatHUD() : nullptr;
}

}  // namespace

bool GameModeWorld::isTroopBarShown() { return combatHUD(m_mode) != nullptr; }

// count must be non-null. It is always written, and is 0 when there is no combat HUD.
const LogicData* GameModeWorld::getChosenTroop(int32_t* count) {
  CombatHUD* combat = combatHUD(m_mode);
  *count = combat != nullptr ? combat->getSelectedUnitCount() : 0;
  return combat != nullptr ? combat->getSelectedUnitData() : nullptr;
}

bool GameModeWorld::hasOtherTroopLeft() {
  CombatHUD* combat = combatHUD(m_mode);
  return combat != nullptr && combat->hasAvailableUnits();
}

// The result tells the caller whether a combat HUD existed to refresh.
bool GameModeWorld::refreshUnitBar() {
  CombatHUD* combat = combatHUD(m_mode);
  if (combat == nullptr) return false;
  combat->refreshUnitBar();
  return true;
}

// The delay is ignored: the combat HUD ends the attack at once. The result is false only when
// there is no combat HUD.
bool GameModeWorld::setEndOfBattleDelay(float /*seconds*/) {
  CombatHUD* combat = combatHUD(m_mode);
  if (combat == nullptr) return false;
  combat->attackEnded();
  return true;
}

void GameModeWorld::unitDeployed() { m_mode.stopPersistentPlacementIndicator(); }

void GameModeWorld::blinkPlacementArea() { m_mode.blinkPlacementIndicatorOnce(); }

void GameModeWorld::showQuestionPopup(int32_t type, LogicCommand* command) {
  // The gem purchase questions carry the command they would queue; the others take none.
  if (command != nullptr) {
    ActionEnv::get().showPopup(new QuestionPopUp(type, command));
  } else {
    ActionEnv::get().showPopup(new QuestionPopUp(type));
  }
}

void GameModeWorld::clearTool() { m_mode.clearTool(); }

void GameModeWorld::selectObject(IsoObject* object) {
  // Selecting goes through the input's tap handling, so it takes the same path as a tap on the
  // object.
  if (GameInput* input = getGameInput()) input->handleTap(object, false);
}

void GameModeWorld::showLevelUp(int32_t level) {
  HUD* hud = m_mode.getHud();
  // Both the HUD and its XP HUD must exist for the level-up to show.
  if (hud != nullptr && hud->getXpHUD() != nullptr) hud->getXpHUD()->showLevelUp(level);
}

void GameModeWorld::closeGameObjectInfo() {
  // The upgrade has started: the information window closes.
  HUD* hud = m_mode.getHud();
  TextBoxBase* popup = hud != nullptr ? hud->getGameObjectInfo() : nullptr;
  if (popup != nullptr) popup->close();
}

void GameModeWorld::closeNamePopup() {
  // The server took the new name: the name entry closes.
  HUD* hud = m_mode.getHud();
  TextBoxBase* popup = hud != nullptr ? hud->getNamePopup() : nullptr;
  if (popup != nullptr) popup->close();
}

String GameModeWorld::getCurrentMusic() {
  SoundManager* sound = SoundManager::getInstance();
  // Without a sound manager this returns the name last kept by playMusic.
  return sound != nullptr ? sound->getCurrentMusicName() : m_music;
}

void GameModeWorld::playMusic(const String& name, bool loop) {
  if (SoundManager* sound = SoundManager::getInstance()) {
    sound->playMusic(name, loop);
    return;
  }
  // In the fallback a repeated name is ignored, so the log shows one line per change of music.
  if (m_music == name) return;
  m_music = name;
  Debugger::doLog("[flow] music: %s\n", name.c_str());
}

void GameModeWorld::playSound(const String& name, float pitch, float volume) {
  // Without a sound manager the sound is not played.
  if (SoundManager* sound = SoundManager::getInstance()) sound->playSound(name, pitch, volume);
}

void GameModeWorld::sendEvent(const String& category, const String& action, const String& label,
                              const String& value) {
  // Events are dropped while there is no tracking session.
  if (!Track::hasSession()) return;
  EventTracker::sendEvent(category, action, label, value);
}

void GameModeWorld::closeUnitInfoScreen() {
  // UnitMenu::find looks on the game mode's HUD; with no open troop window nothing happens.
  if (UnitMenu* menu = UnitMenu::find(m_mode.getHud())) menu->closeUnitInfoScreen();
}

void GameModeWorld::closeUnitMenu() {
  if (UnitMenu* menu = UnitMenu::find(m_mode.getHud())) menu->close();
}

void GameModeWorld::closeShop() {
  HUD* hud = m_mode.getHud();
  TextBoxBase* shop = hud != nullptr ? hud->getShop() : nullptr;
  if (shop != nullptr) shop->close();
}

void GameModeWorld::refreshMapScreen() {
  HUD* hud = m_mode.getHud();
  // The map is rebuilt only when one is already open; otherwise nothing is shown.
  if (hud == nullptr || hud->getMapScreen() == nullptr) return;
  // Shown with the HUD's rules: the open map closes and the new one takes its place.
  hud->showPopup(new MapScreen(), true, true);
}

void GameModeWorld::removeAllianceInvitations() {
  // Without a game log manager the invitations are left as they are.
  if (GameLogManager* log = GameLogManager::getInstance()) log->removeAllianceInvitations();
}

void GameModeWorld::openAllianceMenu() {
  HUD* hud = m_mode.getHud();
  // Without a HUD no window is made, so no AllianceMenu is allocated.
  if (hud == nullptr) return;
  auto* menu = new AllianceMenu();
  // A window refused under a modal one is deleted by the HUD: only a shown one opens a tab.
  if (hud->showPopup(menu, true, true)) menu->openDefaultTab();
}

void GameModeWorld::clearAllianceStream() {
  // Without a stream instance nothing is cleared.
  if (AllianceStream* stream = AllianceStream::getInstance()) stream->clearEntries();
}

}  // namespace ostrel

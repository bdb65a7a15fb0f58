// The answers to TutorialGame: the base's (a HUD without a game mode, and what every game
// shares: sprites, labels, sound, messages, the name entry, the carried tutorial) and the game
// mode's (GameTutorialGame).
#include "client/hud/tutorial.h"

#include "client/flow/game_hud_context.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "client/hud/game_object_info.h"
#include "client/hud/game_object_overlay.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "client/popups/name_popup.h"
#include "client/sound/sound_manager.h"
#include "client/world/camera.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

// --- Without a game mode ---------------------------------------------------------------------

ToolBase* TutorialGame::getTool() { return nullptr; }

// Without a game mode there is no selection, transition, unit count, upgrade button or camera.
// These answers report nothing, and the setters do nothing.
LogicGameObject* TutorialGame::getSelectedLogicObject() { return nullptr; }

int32_t TutorialGame::getTransition() { return 0; }

void TutorialGame::setTransition(int32_t /*transition*/) {}

int32_t TutorialGame::getPlayerUnitCount() { return 0; }

DisplayObject* TutorialGame::getInfoUpgradeButton() { return nullptr; }

// This is false because there is no camera to check.
bool TutorialGame::isViewSteady() { return false; }

void TutorialGame::bringIntoView(float /*fromX*/, float /*fromY*/, float /*toX*/, float /*toY*/) {}

// --- Shared by every game ----------------------------------------------------------------------

DisplayObject* TutorialGame::getSprite(const LogicGameObject* object) {
  // A null object has no sprite.
  if (object == nullptr) return nullptr;
  // The path runs from the logic object through its listener to the client GameObject and then its
  // iso object. A listener of another type, or a missing iso object, gives null.
  auto* client = dynamic_cast<GameObject*>(object->getListener());
  IsoObject* iso = client != nullptr ? client->getIsoObject() : nullptr;
  return iso != nullptr ? iso->getSprite() : nullptr;
}

void TutorialGame::playSound(const String& file) {
  // Nothing plays when no sound manager exists.
  if (SoundManager* sound = SoundManager::getInstance()) sound->playSound(file, 1.0f, 1.0f);
}

void TutorialGame::playMusic(const String& file) {
  if (SoundManager* sound = SoundManager::getInstance()) sound->playMusic(file, true);
}

void TutorialGame::sendMessage(PelagonMessage* message) {
  // Messages always go through the message manager's shared sender, with or without a game mode.
  MessageManager::instanceSender().sendMessage(message);
}

TextBoxBase* TutorialGame::createNamePopup() {
  // A new popup is made on each call. It sends through the same shared sender.
  return new NamePopup(MessageManager::instanceSender());
}

DisplayObject* TutorialGame::getLabel(const LogicGameObject* object) {
  // The label is the overlay's bubble, reached through the listener and the object's HUD. Each
  // step may be missing and then gives null.
  auto* client = object != nullptr ? dynamic_cast<GameObject*>(object->getListener()) : nullptr;
  auto* overlay = client != nullptr ? dynamic_cast<GameObjectOverlay*>(client->getHUD()) : nullptr;
  IsoObject* bubble = overlay != nullptr ? overlay->getBubble() : nullptr;
  // A bubble that is off stage, hidden or fully transparent counts as no label.
  if (bubble == nullptr || !bubble->isOnStage() || !bubble->isVisible() ||
      bubble->getAlpha() <= 0.0f) {
    return nullptr;
  }
  return bubble;
}

void TutorialGame::carryOver(int32_t missionId) {
  // The mission id is kept by the mode manager. Without a mode manager it is dropped.
  if (ModeManager* modes = ModeManager::getInstance()) modes->setCarriedTutorial(missionId);
}

int32_t TutorialGame::takeCarriedOver() {
  ModeManager* modes = ModeManager::getInstance();
  // This is 0 when no mode manager exists.
  return modes != nullptr ? modes->takeCarriedTutorial() : 0;
}

// --- The game mode's ---------------------------------------------------------------------------

ToolBase* GameTutorialGame::getTool() { return m_mode.getTool(); }

// The chain is world, game input, selected client object, then its logic object. Any missing step
// gives null.
LogicGameObject* GameTutorialGame::getSelectedLogicObject() {
  GameModeWorld* world = m_mode.getWorld();
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  GameObject* selected = input != nullptr ? input->getSelectedGameObject() : nullptr;
  return selected != nullptr ? selected->getLogicObject() : nullptr;
}

int32_t GameTutorialGame::getTransition() { return m_mode.getTransition(); }

void GameTutorialGame::setTransition(int32_t transition) { m_mode.setTransition(transition); }

int32_t GameTutorialGame::getPlayerUnitCount() {
  // This counts all of the player's units and is 0 when there is no player avatar.
  const LogicAvatar* player = m_mode.getPlayerAvatar();
  return player != nullptr ? player->getUnitsTotalCount() : 0;
}

// The upgrade button of the open upgrade window (the information window in upgrade mode), or
// null when none is open or it is closing.
DisplayObject* GameTutorialGame::getInfoUpgradeButton() {
  HUD* hud = m_mode.getHud();
  auto* info = hud != nullptr ? dynamic_cast<GameObjectInfo*>(hud->getGameObjectInfo()) : nullptr;
  // A window in info mode or a closing window counts as none, so only an upgrade window that stays
  // open yields its button.
  if (info == nullptr || info->isClosing() || info->isInfoMode()) return nullptr;
  return info->getUpgradeButton();
}

bool GameTutorialGame::isViewSteady() {
  const Camera* camera = m_mode.getCamera();
  // The view is never steady without a camera or before the view is drawn.
  if (camera == nullptr || !m_mode.isViewDrawn()) return false;
  if (ModeManager* modes = ModeManager::getInstance()) {
    const LoadingScreen* screen = modes->getLoadingScreen();
    // Any loading-screen cover above 0, even a fading one, counts as unsteady.
    if (screen != nullptr && screen->getCover() > 0.0f) return false;
  }
  // The camera must also be at rest: no touches, no drag, no pinch and no coasting.
  return camera->getTouchCount() == 0 && !camera->isDragging() && !camera->isPinching() &&
         !camera->isCoasting();
}

void GameTutorialGame::bringIntoView(float fromX, float fromY, float toX, float toY) {
  if (Camera* camera = m_mode.getCamera()) {
    // The glide lasts Tutorial::kViewGlideSeconds. Without a camera the request is dropped.
    camera->glideToShow(fromX, fromY, toX, toY, Tutorial::kViewGlideSeconds);
  }
}

}  // namespace ostrel

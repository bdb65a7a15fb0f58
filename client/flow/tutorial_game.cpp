// The game's answers to TutorialGame: what the HUD's tutorials ask of the running game.
#include "client/hud/tutorial.h"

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

ToolBase* TutorialGame::getTool() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? mode->getTool() : nullptr;
}

DisplayObject* TutorialGame::getSprite(const LogicGameObject* object) {
  if (object == nullptr) return nullptr;
  auto* client = dynamic_cast<GameObject*>(object->getListener());
  IsoObject* iso = client != nullptr ? client->getIsoObject() : nullptr;
  return iso != nullptr ? iso->getSprite() : nullptr;
}

LogicGameObject* TutorialGame::getSelectedLogicObject() {
  GameMode* mode = GameMode::getInstance();
  GameModeWorld* world = mode != nullptr ? mode->getWorld() : nullptr;
  GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
  GameObject* selected = input != nullptr ? input->getSelectedGameObject() : nullptr;
  return selected != nullptr ? selected->getLogicObject() : nullptr;
}

void TutorialGame::playSound(const String& file) {
  if (SoundManager* sound = SoundManager::getInstance()) sound->playSound(file, 1.0f, 1.0f);
}

void TutorialGame::playMusic(const String& file) {
  if (SoundManager* sound = SoundManager::getInstance()) sound->playMusic(file, true);
}

int32_t TutorialGame::getTransition() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? mode->getTransition() : 0;
}

void TutorialGame::setTransition(int32_t transition) {
  if (GameMode* mode = GameMode::getInstance()) mode->setTransition(transition);
}

int32_t TutorialGame::getPlayerUnitCount() {
  GameMode* mode = GameMode::getInstance();
  const LogicAvatar* player = mode != nullptr ? mode->getPlayerAvatar() : nullptr;
  return player != nullptr ? player->getUnitsTotalCount() : 0;
}

void TutorialGame::sendMessage(PelagonMessage* message) {
  MessageManager::instanceSender().sendMessage(message);
}

TextBoxBase* TutorialGame::createNamePopup() {
  return new NamePopup(MessageManager::instanceSender());
}

// The upgrade button of the open upgrade window (the information window in upgrade mode), or
// null when none is open or it is closing.
DisplayObject* TutorialGame::getInfoUpgradeButton() {
  HUD* hud = HUD::getInstance();
  auto* info = hud != nullptr ? dynamic_cast<GameObjectInfo*>(hud->getGameObjectInfo()) : nullptr;
  if (info == nullptr || info->isClosing() || info->isInfoMode()) return nullptr;
  return info->getUpgradeButton();
}

DisplayObject* TutorialGame::getLabel(const LogicGameObject* object) {
  auto* client = object != nullptr ? dynamic_cast<GameObject*>(object->getListener()) : nullptr;
  auto* overlay = client != nullptr ? dynamic_cast<GameObjectOverlay*>(client->getHUD()) : nullptr;
  IsoObject* bubble = overlay != nullptr ? overlay->getBubble() : nullptr;
  if (bubble == nullptr || !bubble->isOnStage() || !bubble->isVisible() ||
      bubble->getAlpha() <= 0.0f) {
    return nullptr;
  }
  return bubble;
}

void TutorialGame::carryOver(int32_t missionId) {
  if (ModeManager* modes = ModeManager::getInstance()) modes->setCarriedTutorial(missionId);
}

int32_t TutorialGame::takeCarriedOver() {
  ModeManager* modes = ModeManager::getInstance();
  return modes != nullptr ? modes->takeCarriedTutorial() : 0;
}

bool TutorialGame::isViewSteady() {
  GameMode* mode = GameMode::getInstance();
  const Camera* camera = mode != nullptr ? mode->getCamera() : nullptr;
  if (camera == nullptr || !mode->isViewDrawn()) return false;
  if (ModeManager* modes = ModeManager::getInstance()) {
    const LoadingScreen* screen = modes->getLoadingScreen();
    if (screen != nullptr && screen->getCover() > 0.0f) return false;
  }
  return camera->getTouchCount() == 0 && !camera->isDragging() && !camera->isPinching() &&
         !camera->isCoasting();
}

void TutorialGame::bringIntoView(float fromX, float fromY, float toX, float toY) {
  GameMode* mode = GameMode::getInstance();
  if (Camera* camera = mode != nullptr ? mode->getCamera() : nullptr) {
    camera->glideToShow(fromX, fromY, toX, toY, Tutorial::kViewGlideSeconds);
  }
}

}  // namespace ostrel

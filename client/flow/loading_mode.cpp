/*
 * Runs a target mode's loading each frame. When the target is the game mode with attack time left,
 * it counts that time down and shows OwnHomeUnderAttackBox once the load queue is empty. Until
 * setTarget gives a target, update does nothing. The box is owned here and taken off its parent by
 * the destructor.
 */
#include "client/flow/loading_mode.h"

#include <algorithm>

#include "client/flow/game_mode.h"
#include "client/flow/load_services.h"
#include "client/flow/mode_manager.h"
#include "client/popups/own_home_under_attack_box.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

LoadingMode::LoadingMode(LoadServices* load, Sprite* popupLayer)
    : ModeBase(load), m_popupLayer(popupLayer) {}

LoadingMode::~LoadingMode() {
  if (m_box != nullptr) m_box->removeFromParent();
}

void LoadingMode::setTarget(int32_t targetModeId, ModeBase* target) {
  m_targetModeId = targetModeId;
  m_target = target;
}

float LoadingMode::getLoadProgress() {
  return m_target != nullptr ? m_target->getLoadProgress() : 0.0f;
}

void LoadingMode::update(float dt) {
  if (m_target == nullptr) return;
  // Steps the load only while it is below 1.
  if (m_target->getLoadProgress() < 1.0f) m_target->loadStep();
  if (m_targetModeId != ModeManager::kModeGame) return;
  // The cast holds only because kModeGame is paired with a GameMode in setTarget.
  auto* game = static_cast<GameMode*>(m_target);
  const float waiting = game->getWaitingToGoHomeTime();
  if (waiting > 0.0f) {
    // Floored at 1: 1.5 with dt 0.8 gives 1.0, so the time never reaches 0 here.
    game->setWaitingToGoHomeTime(std::max(1.0f, waiting - dt));
    if (m_box == nullptr && loadServices().getPendingCount() == 0) {
      // The box is made once, and its lambda reads the remaining time live through the captured
      // game pointer.
      m_box = std::make_unique<OwnHomeUnderAttackBox>(
          [game] { return game->getWaitingToGoHomeTime(); });
      // Centred on the stage, whole points.
      Rect bounds;
      m_box->getBounds(&bounds);
      const Stage* stage = Stage::getInstance();
      const float width = stage != nullptr ? static_cast<float>(stage->getWidth()) : 0.0f;
      const float height = stage != nullptr ? static_cast<float>(stage->getHeight()) : 0.0f;
      // With a stage 1024 wide and bounds 400 wide from left -200, x is (1024-400)*0.5+200 = 512.
      m_box->setXY((width - bounds.getWidth()) * 0.5f - bounds.left,
                   (height - bounds.getHeight()) * 0.5f - bounds.top);
      if (m_popupLayer != nullptr) m_popupLayer->addChild(m_box.get());
    }
  }
  // The box updates every frame once it exists, including the frame that made it.
  if (m_box != nullptr) m_box->update(dt);
}

}  // namespace ostrel

/*
 * Drives the timer bar over an object. The constructor loads the bar clip, hides it and puts it at
 * the top of the object's iso image. Each update reads the logic object for a running timer, fades
 * the bar in or out, fills it and writes the remaining time. The timer comes from a building under
 * construction, else from a building's unit production component with a unit in training that is
 * not waiting for space, else from an obstacle being cleared.
 */
#include "client/world/game_object_progress_bar.h"

#include <algorithm>

#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_level.h"

namespace ostrel {

GameObjectProgressBar::GameObjectProgressBar(GameObject* object) {
  init(ResourceManager::getMovieClip(kFile, kExport), 1.0f, true);
  setVisible(false);
  m_object = object;
  if (object != nullptr) {
    // An object whose getType() is 0 is kept as m_building, and any other goes to m_otherObject;
    // only the former gets the offset shifted by -10 below.
    if (object->getType() == 0) {
      m_building = object;
    } else {
      m_otherObject = object;
    }
  }
  if (MovieClip* clip = getBarClip()) {
    m_timeText = clip->getTextFieldByName(kTimeField);
    // The offset is the clip's own top edge, which getTopY adds to the object's top while the bar
    // is visible.
    m_barOffset = GUIHelpers::ownBounds(clip).top;
  }
  if (m_building != nullptr) m_barOffset -= 10.0f;
  setY(objectTop());
}

GameObjectProgressBar::~GameObjectProgressBar() {
  m_timeText = nullptr;
  m_building = nullptr;
  m_otherObject = nullptr;
  m_object = nullptr;
}

float GameObjectProgressBar::objectTop() const {
  if (m_object == nullptr || m_object->getIsoObject() == nullptr) return 0.0f;
  return m_object->getIsoObject()->getBoundsTop();
}

float GameObjectProgressBar::getTopY() const {
  return objectTop() + (isVisible() ? m_barOffset : 0.0f);
}

void GameObjectProgressBar::update(float dt) {
  int32_t remaining = 0;
  int32_t total = 0;
  bool shown = false;
  const LogicGameObject* logic = m_object != nullptr ? m_object->getLogicObject() : nullptr;
  const LogicLevel* level = logic != nullptr ? logic->getLevel() : nullptr;
  // Only level state 1 has a timer; in any other state shown stays false and the bar fades out.
  if (level != nullptr && level->getState() == 1) {
    if (logic->getType() == LogicGameObject::kTypeBuilding) {
      const auto* building = static_cast<const LogicBuilding*>(logic);
      if (building->isConstructing()) {
        shown = true;
        remaining = building->getRemainingConstructionSeconds();
        total = building->getTotalConstructionSeconds();
      } else if (const auto* barracks = static_cast<const LogicUnitProductionComponent*>(
                     logic->getComponent(LogicComponent::kTypeUnitProduction))) {
        if (barracks->getCurrentlyTrainedUnit() != nullptr && !barracks->isWaitingForSpace()) {
          shown = true;
          remaining = barracks->getRemainingSeconds();
          total = barracks->getCurrentUnitTrainingSeconds();
        }
      }
    } else if (logic->getType() == LogicGameObject::kTypeObstacle) {
      const auto* obstacle = static_cast<const LogicObstacle*>(logic);
      if (obstacle->isClearingOnGoing()) {
        shown = true;
        remaining = obstacle->getRemainingClearingTime();
        total = obstacle->getClearingTime();
      }
    }
  }
  // Alpha moves 4 units a second: at 60 frames a second (dt about 0.0167) a full fade takes about
  // 15 frames, 0.25 s.
  const float step = 4.0f * dt;
  m_alpha = shown ? std::min(1.0f, m_alpha + step) : std::max(0.0f, m_alpha - step);
  setVisible(m_alpha > 0.0f);
  setAlpha(m_alpha);
  if (shown) {
    setProgress(1.0f - ratioOf(static_cast<float>(remaining), static_cast<float>(total)));
    if (m_timeText != nullptr) {
      // The text never reads less than 1, so a timer at 0 still shows one second while the bar is
      // shown.
      m_timeText->setText(TimeText::formatDuration(std::max(1, remaining), true));
    }
  }
  // The bar is placed again every frame, so it follows an object whose image moves or changes its
  // bounds.
  setY(objectTop());
}

}  // namespace ostrel

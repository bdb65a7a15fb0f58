/*
 * Builds the client display of decorations, obstacles, traps and the alliance portal: each
 * constructor reads the logic object's data for a SWF and export names and loads its clips into
 * the iso object. Obstacles and traps fade from the logic object's fade time in update, and the
 * three placeable kinds play their pick-up effect when selected. Obstacles hand clearing work to
 * the villagers through the services, and the game state picks a trap's clip and whether it may
 * move.
 */
#include "client/world/world_objects.h"

#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/gameobject/logic_trap.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

namespace {

// Null when the iso object has no sprite or the sprite is not a movie clip; the iso object itself
// must exist.
MovieClip* spriteOf(GameObject* object) {
  DisplayObject* sprite = object->getIsoObject()->getSprite();
  return sprite != nullptr && sprite->isMovieClip() ? static_cast<MovieClip*>(sprite) : nullptr;
}

void setSpriteAlpha(IsoObject* iso, float alpha) {
  if (iso == nullptr || iso->getSprite() == nullptr) return;
  iso->getSprite()->getColorTransform().setAlpha(alpha);
}

// The cast is unchecked, so each caller names the data type matching its own object kind; null
// without a logic object.
template <typename Data>
const Data* dataOf(const GameObject* object) {
  const LogicGameObject* logic = object->getLogicObject();
  return logic != nullptr ? static_cast<const Data*>(logic->getData()) : nullptr;
}

}  // namespace

Deco::Deco(WorldServices& services, LogicGameObject* logicObject)
    : GameObject(services, logicObject, true, true) {
  const auto* data = dataOf<LogicDecoData>(this);
  if (data == nullptr) return;
  getIsoObject()->setSprite(loadWorldClip(data->getSWF(), data->getExportName()));
  // A missing base clip leaves the decoration without a ground object.
  if (MovieClip* base = loadWorldClip(data->getSWF(), data->getExportNameBase())) {
    getIsoObject()->setGroundObject(base);
  }
}

void Deco::setSelected(bool selected) {
  GameObject::setSelected(selected);
  const auto* data = dataOf<LogicDecoData>(this);
  // Only selecting, not deselecting, plays the effect; -1 keeps the effect's own particle counts.
  if (selected && data != nullptr && data->getPickUpEffect() != nullptr) {
    triggerEffect(data->getPickUpEffect(), -1);
  }
}

bool Deco::isMovable() const {
  const LogicGameObject* logic = getLogicObject();
  const LogicLevel* level = logic != nullptr ? logic->getLevel() : nullptr;
  // Decorations move only in the home state, and then only without a mission manager or a current
  // mission.
  if (level == nullptr || level->getState() != LogicLevelMode::kStateHome) return false;
  const LogicMissionManager* missions = level->getMissionManager();
  return missions == nullptr || missions->hasNoCurrentMission();
}

Obstacle::Obstacle(WorldServices& services, LogicGameObject* logicObject)
    : GameObject(services, logicObject, true, true) {
  const auto* data = dataOf<LogicObstacleData>(this);
  if (data == nullptr) return;
  getIsoObject()->setSprite(loadWorldClip(data->getSWF(), data->getExportName()));
  if (!data->getExportNameBase().isEmpty()) {
    if (MovieClip* base = loadWorldClip(data->getSWF(), data->getExportNameBase())) {
      getIsoObject()->setGroundObject(base);
    }
    // The sort offset follows the base name, even when its clip failed to load.
    getIsoObject()->setSortOffset(1.0f, 1.0f);
  }
}

void Obstacle::update(float dt) {
  GameObject::update(dt);
  const auto* obstacle = static_cast<const LogicObstacle*>(getLogicObject());
  if (obstacle == nullptr || obstacle->getFadeTime() <= 0) return;
  // At 500 ms the alpha is 1 - 500 / 2000 = 0.75; the ground clip fades with the sprite.
  const float alpha = fadeAlpha(obstacle->getFadeTime());
  setSpriteAlpha(getIsoObject(), alpha);
  setSpriteAlpha(getIsoObject()->getGroundObject(), alpha);
}

void Obstacle::setSelected(bool selected) {
  GameObject::setSelected(selected);
  const auto* data = dataOf<LogicObstacleData>(this);
  if (selected && data != nullptr && data->getPickUpEffect() != nullptr) {
    triggerEffect(data->getPickUpEffect(), -1);
  }
}

bool Obstacle::isMovable() const { return m_services.canMoveObstacles(); }

// The timer's seconds are not used; only the start matters.
void Obstacle::timerStarted(int32_t /*seconds*/) { m_services.assignWorker(this); }

void Obstacle::loadingFinished() {
  const auto* obstacle = static_cast<const LogicObstacle*>(getLogicObject());
  // A remaining clearing time under 1 places no builder.
  if (obstacle != nullptr && obstacle->getRemainingClearingTime() >= 1) {
    m_services.placeWorker(this);
  }
}

Trap::Trap(WorldServices& services, LogicGameObject* logicObject)
    : GameObject(services, logicObject, true, true) {
  const auto* data = dataOf<LogicTrapData>(this);
  if (data == nullptr) return;
  IsoObject* iso = getIsoObject();
  // State 1 is home; any other state shows the trap as in battle.
  if (services.getGameState() == 1) {
    iso->setSprite(loadWorldClip(data->getSWF(), data->getExportName()));
  } else {
    // In battle the trap waits at the first frame of its triggered clip, played once.
    iso->setInteractive(false);
    iso->setOwnInteractive(false);
    iso->setSprite(loadWorldClip(data->getSWF(), data->getExportNameTriggered()));
    if (MovieClip* clip = spriteOf(this)) clip->setLooping(false);
  }
  // Stopped in both modes, so a trap shows a still frame until triggered() plays it.
  if (MovieClip* clip = spriteOf(this)) clip->stop();
}

void Trap::update(float dt) {
  GameObject::update(dt);
  const auto* trap = static_cast<const LogicTrap*>(getLogicObject());
  if (trap != nullptr && trap->getFadeTime() > 0) {
    // Unlike an obstacle, only the sprite fades: at 500 ms, t = 0.5 gives 1 - 0.25 = 0.75.
    setSpriteAlpha(getIsoObject(), fadeAlpha(trap->getFadeTime()));
  }
}

void Trap::setSelected(bool selected) {
  GameObject::setSelected(selected);
  const auto* data = dataOf<LogicTrapData>(this);
  if (selected && data != nullptr && data->getPickUpEffect() != nullptr) {
    triggerEffect(data->getPickUpEffect(), -1);
  }
}

bool Trap::isMovable() const { return m_services.getGameState() == 1; }

void Trap::triggered() {
  if (MovieClip* clip = spriteOf(this)) clip->play();
}

AlliancePortal::AlliancePortal(WorldServices& services, LogicGameObject* logicObject)
    : GameObject(services, logicObject, true, false) {
  const auto* data = dataOf<LogicAlliancePortalData>(this);
  IsoObject* iso = getIsoObject();
  // Interactivity is turned off before the data check, so even a portal without data is not
  // interactive.
  iso->setInteractive(false);
  iso->setOwnInteractive(false);
  if (data == nullptr) return;
  iso->setSprite(loadWorldClip(data->getSWF(), data->getExportName()));
  MovieClip* clip = spriteOf(this);
  if (clip == nullptr) return;
  clip->setLooping(false);
  const LogicLevel* level = logicObject->getLevel();
  // The badge comes from the visitor avatar, shown only when it is in an alliance and has a badge.
  const LogicAvatar* attacker = level != nullptr ? level->getVisitorAvatar() : nullptr;
  if (attacker != nullptr && attacker->isInAlliance() && attacker->getAllianceBadge() != nullptr) {
    const LogicAllianceBadgeData* badge = attacker->getAllianceBadge();
    // A portal clip without its "badge" placeholder shows no badge.
    if (TextField* place = clip->getTextFieldByName("badge")) {
      m_allianceBadge.reset(loadWorldClip(badge->getIconSWF(0), badge->getIconExportName(0)));
      if (m_allianceBadge != nullptr) {
        // Centred on the placeholder: one at x 10 with width 20 puts the badge at x 20.
        m_allianceBadge->setXY(place->getX() + place->getWidth() * 0.5f,
                               place->getY() + place->getHeight() * 0.5f);
        clip->addChild(m_allianceBadge.get());
      }
    }
  }
  clip->stop();
}

AlliancePortal::~AlliancePortal() { m_allianceBadge.reset(); }

}  // namespace ostrel

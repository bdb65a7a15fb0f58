#include "client/world/health_bar.h"

#include "client/world/character_animator.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/string.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

HealthBar::HealthBar(const GameObject* object)
    : HealthBar(object, loadWorldClip(String(kFile), String(kExport))) {}

HealthBar::HealthBar(const GameObject* object, MovieClip* clip) : m_object(object) {
  init(clip, 1.0f, true);
  setVisible(false);
}

HealthBar::~HealthBar() { m_object = nullptr; }

void HealthBar::setProgress(float ratio) {
  m_progress = ratio;
  ProgressBar::setProgress(ratio);
}

void HealthBar::update(float /*dt*/) {
  const LogicGameObject* logic = m_object != nullptr ? m_object->getLogicObject() : nullptr;
  const LogicHitpointComponent* hitpoints =
      logic != nullptr ? logic->getHitpointComponent() : nullptr;
  const bool shown = hitpoints != nullptr && hitpoints->getHitpoints() != 0 &&
                     hitpoints->getHitpoints() != hitpoints->getMaxHitpoints();
  setVisible(shown);
  // A hidden bar is neither drawn nor measured: its place and order wait until it shows, which
  // spares the bounds pass over the parent's clip each frame for every undamaged object.
  if (!shown) return;
  setProgress(static_cast<float>(hitpoints->getHitpoints()) /
               static_cast<float>(hitpoints->getMaxHitpoints()));
  setXY(0.0f, parentTop());
  // Over everything else its parent draws (clips added after the bar among them).
  Sprite* parent = getParent();
  if (parent != nullptr && parent->getChildAt(parent->getChildCount() - 1) != this) {
    parent->addChild(this);
  }
}

float HealthBar::parentTop() const {
  DisplayObject* parent = getParent();
  // A unit: the top of its animator's current clip.
  if (auto* animator = dynamic_cast<CharacterAnimator*>(parent)) {
    MovieClip* clip = animator->getCurrentClip();
    if (clip == nullptr) return 0.0f;
    Rect bounds;
    clip->getBounds(animator, &bounds);
    return bounds.top;
  }
  // A building: the top of its iso object's image.
  if (auto* iso = dynamic_cast<IsoObject*>(parent)) return iso->getBoundsTop();
  return 0.0f;
}

}  // namespace ostrel

/*
 * Keeps one unit's animator in step with its logic character every frame: the position from logic
 * coordinates plus a fixed random offset, a height pop-in for attackers, a tumbling flight when
 * ejected, and the action picked by chooseAnimation. The constructor makes the animator, shows its
 * first clip and only then copies the drawn bounds onto the placeholder for picking. A character
 * without data gets no animator, and update then does nothing beyond GameObject's own.
 */
#include "client/world/character.h"

#include "client/world/character_animator.h"
#include "client/world/health_bar.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/rect.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_movement_system.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_character.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Logic coordinates have 512 units per tile: x 5120 is tile 10.
constexpr float kLogicToTiles = 0.001953125f;  // 1/512

// The actions of the animation sets.
constexpr int32_t kWalk = 0;
constexpr int32_t kIdle = 1;
constexpr int32_t kAttack = 2;
constexpr int32_t kDie = 4;

// A value in [-1, 1) from the world's random numbers.
float randomUnit(WorldServices& services) {
  // A draw of 0 to 511 gives -1 up to 0.996; 256 gives 0.
  return static_cast<float>(services.randomInt() % 512) / 256.0f - 1.0f;
}

}  // namespace

Character::Character(WorldServices& services, LogicGameObject* logicCharacter)
    : GameObject(services, logicCharacter, true, false) {
  LogicCharacter* character = getLogicCharacter();
  const LogicCharacterData* data = character != nullptr ? character->getCharacterData() : nullptr;
  IsoObject* placeholder = getIsoObject();
  placeholder->setInteractive(false);
  placeholder->setOwnInteractive(false);
  if (data == nullptr) return;
  m_animator = std::make_unique<CharacterAnimator>(data->getAnimations(), services.getRandom(),
                                                   services.characterClips());
  if (data->isBalloonGoblin()) m_animator->setNoMirroring(true);
  // Flying units are drawn in layer 4, the rest in layer 3.
  m_layer = data->isFlying() ? 4 : 3;
  if (IsoObjectLayer* layer = services.getIsoLayer(m_layer)) layer->addChild(m_animator.get());
  // An update at time 0 puts the first clip on the animator, so the bounds below have something to
  // measure.
  m_animator->update(0.0f, character->getDirection());
  // The placeholder carries the unit's pick bounds: what the animator draws, in its own space.
  Rect bounds;
  static_cast<DisplayObject*>(m_animator.get())->getBounds(m_animator.get(), &bounds);
  placeholder->setBounds(bounds);
  // Offsets in logic units, -102 to 101 for non-negative draws, about a fifth of a tile.
  m_offsetX = services.randomInt() % 204 - 102;
  m_offsetY = services.randomInt() % 204 - 102;
  m_healthBar = std::make_unique<HealthBar>(this);
  m_animator->addChild(m_healthBar.get());
}

Character::~Character() {
  // The bar first: it is a child of the animator.
  m_healthBar.reset();
  m_animator.reset();
}

LogicCharacter* Character::getLogicCharacter() const {
  return static_cast<LogicCharacter*>(getLogicObject());
}

void Character::update(float dt) {
  GameObject::update(dt);
  LogicCharacter* character = getLogicCharacter();
  // Without data no animator was made, so there is nothing to drive.
  if (character == nullptr || m_animator == nullptr) return;

  // Attackers pop in, stretched to 1.7 times their height and settling with a bounce.
  const LogicHitpointComponent* hitpoints = character->getHitpointComponent();
  if (hitpoints != nullptr && hitpoints->getTeam() == 0 && m_popInProgress < 1.0f) {
    // Progress rises 2 per second, so the pop lasts half a second while the bounce eases the
    // height scale from 1.7 down to 1.0.
    m_popInProgress = m_popInProgress + 2.0f * dt < 1.0f ? m_popInProgress + 2.0f * dt : 1.0f;
    m_animator->setScaleY(tween::Bounce::instance().easeOut(m_popInProgress, 1.7f, -0.7f, 1.0f));
  }

  if (character->isEjected()) {
    fly(dt);
  } else {
    m_animator->setPosition(static_cast<float>(character->getX() + m_offsetX) * kLogicToTiles,
                            static_cast<float>(character->getY() + m_offsetY) * kLogicToTiles,
                            0.0f);
  }
  chooseAnimation();
  m_animator->update(dt, character->getDirection());
  // After the animator, which may have put a new clip over the bar.
  if (m_healthBar != nullptr) m_healthBar->update(dt);
}

void Character::fly(float dt) {
  LogicCharacter* character = getLogicCharacter();
  // The first flight frame draws a drift of -3 to 3 tiles a second on each axis and a spin of 500
  // to 600 in either direction; a zero draw spins at -500.
  if (m_flungTime <= 0.0f) {
    m_flungDriftX = 3.0f * randomUnit(m_services);
    m_flungDriftY = 3.0f * randomUnit(m_services);
    const float v = 100.0f * randomUnit(m_services);
    m_flungSpin = v > 0.0f ? v + 500.0f : v - 500.0f;
  }
  m_flungTime += dt;
  // After two seconds the figure stays hidden; the flight time keeps growing, so no new drift is
  // drawn.
  if (m_flungTime > kFlightSeconds) {
    m_animator->setVisible(false);
    return;
  }
  const float t = m_flungTime;
  // The scale grows from 1 to 2 over the two seconds.
  const float s = tween::Expo::instance().easeIn(t, 1.0f, 1.0f, 2.0f);
  m_animator->setRotationAndScale(t * m_flungSpin, s, s);
  // The height is a parabola: 0 at t 0 and t 2, with a peak of 15 at t 1.
  const float half = t / 2.0f;
  m_animator->setPosition(static_cast<float>(character->getX() + m_offsetX) * kLogicToTiles +
                              t * (m_flungDriftX + 8.0f),
                          static_cast<float>(character->getY() + m_offsetY) * kLogicToTiles +
                              t * (m_flungDriftY + 8.0f),
                          60.0f * (half - half * half));
}

void Character::chooseAnimation() {
  LogicCharacter* character = getLogicCharacter();
  const int32_t action = m_animator->getActionType();
  // The checks run in priority order (ejected, dead, pushed back, walking, attacking, idle) and
  // the first that holds decides.
  if (character->isEjected()) {
    if (action != kIdle) m_animator->setAnimation(kIdle, 0.0f);
    return;
  }
  if (!character->isAlive()) {
    if (action != kDie) m_animator->setAnimation(kDie, 0.0f);
    return;
  }
  const LogicMovementComponent* movement = character->getMovementComponent();
  const LogicMovementSystem* system = movement != nullptr ? movement->getMovementSystem() : nullptr;
  // Knocked back: the die clip from its middle for as long as the push lasts.
  if (system != nullptr && system->getPushBackTime() > 0) {
    // A start time of 0.5 seconds is frame 12 at 24 frames per second; setAnimation applies it
    // only to a non-looping action.
    if (action != kDie) m_animator->setAnimation(kDie, 0.5f);
    return;
  }
  if (system != nullptr && !system->isPathEmpty()) {
    const LogicLevel* level = character->getLevel();
    const LogicGameMode* mode = level != nullptr ? level->getGameMode() : nullptr;
    // During an attack the unit walks only while attack time remains; after that a unit with a
    // path falls through to attack or idle.
    const bool attack = level != nullptr && level->getState() == LogicLevelMode::kStateAttack;
    if (!attack || (mode != nullptr && mode->getRemainingAttackSeconds() > 0)) {
      m_animator->setAnimation(kWalk, 0.0f);
      return;
    }
  }
  const LogicCombatComponent* combat = character->getCombatComponent();
  if (combat != nullptr && combat->isAttacking()) {
    // Called every frame; setAnimation ignores the same action again, so only syncToAction
    // restarts the clip.
    m_animator->setAnimation(kAttack, 0.0f);
    // The clip's action frame lines up with the hit.
    m_animator->syncToAction(combat->getAttackTime(), combat->getHitDelay());
    return;
  }
  m_animator->setAnimation(kIdle, 0.0f);
}

}  // namespace ostrel

/*
 * Runs a placed trap. While its trigger component reports triggered, each tick advances the action
 * clock by 64; on the first tick past the row's action frame the trap either ejects nearby units
 * or deals area damage, once. After that it fades out until shouldBeRemoved holds. ejectVictims
 * walks the level's movement components, a square test first and then a circle test, while a
 * housing budget lasts.
 */
#include "logic/gameobject/logic_trap.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/logic_math.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_movement_component.h"
#include "logic/component/logic_trigger_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_listener.h"
#include "logic/level/logic_level.h"

namespace ostrel {

LogicTrap::LogicTrap(const LogicData* data, LogicLevel* level) : LogicGameObject(data, level) {
  addComponent(new LogicTriggerComponent(this, getTrapData()->getTriggerRadius()));
}

const LogicTrapData* LogicTrap::getTrapData() const {
  // m_pData is taken to be the trap's own row; the constructor and every getter rely on this cast.
  return static_cast<const LogicTrapData*>(m_pData);
}

int32_t LogicTrap::getWidthInTiles() const { return getTrapData()->getWidth(); }
int32_t LogicTrap::getHeightInTiles() const { return getTrapData()->getHeight(); }

void LogicTrap::tick() {
  // A trap whose trigger is missing or disabled never acts.
  const auto* trigger =
      static_cast<const LogicTriggerComponent*>(getComponent(LogicComponent::kTypeTrigger));
  if (!trigger || !trigger->isTriggered()) return;
  // After the action m_actionTime is -1, so it stops counting and the test below can never pass
  // again. For example, with an action frame of 500 the clock reads 64, 128, …, 512, so the trap
  // acts on the eighth triggered tick.
  if (m_actionTime >= 0) m_actionTime += 64;
  // The fade only runs once the action has set it to 1. It reads 1 + 64n after n more ticks and is
  // capped at 1000, so it reaches the end 16 ticks later (1 + 64 * 16 = 1025, capped).
  if (m_fadeTime >= 1) m_fadeTime = LogicMath::min(m_fadeTime + 64, kFadeTimeEnd);
  const LogicTrapData* row = getTrapData();
  if (m_actionTime > row->getActionFrame()) {
    if (row->getEffect()) m_pListener->effectTriggered(row->getEffect());
    if (row->getEjectVictims()) {
      ejectVictims();
    } else {
      // On behalf of the defending team, so only attackers are hurt; ground units only, and
      // the blast pushes them away from the trap.
      m_pLevel->areaDamage(getMidX(), getMidY(), row->getDamageRadius(), row->getDamage(), nullptr,
                           0, 1, false, true);
      m_pListener->effectTriggered(row->getDamageEffect());
    }
    // Both are set in the same step, so the fade starts on the tick right after the action.
    m_actionTime = -1;
    m_fadeTime = 1;
  }
}

void LogicTrap::ejectVictims() {
  const LogicTrapData* row = getTrapData();
  const LogicArrayList<LogicComponent*>& movements =
      m_pLevel->getComponentManager()->getComponents(LogicComponent::kTypeMovement);
  int32_t budget = row->getEjectHousingLimit();
  // No units, or a budget below 1, means nothing is ejected.
  if (movements.size() == 0 || budget < 1) return;
  const int32_t radius = row->getTriggerRadius();
  const uint32_t radiusSquared = static_cast<uint32_t>(WrapMul(radius, radius));
  const int32_t midX = getMidX();
  const int32_t midY = getMidY();
  for (int32_t i = 0; i < movements.size() && budget > 0; ++i) {
    LogicGameObject* parent = movements.get(i)->getParent();
    // Only characters carry a movement component.
    if (parent->getType() != kTypeCharacter || !parent->isAlive()) continue;
    auto* character = static_cast<LogicCharacter*>(parent);
    const int32_t dx = WrapSub(character->getX(), midX);
    const int32_t dy = WrapSub(character->getY(), midY);
    // A negative radius skips every unit. The square test on each axis drops far units before any
    // squares are formed.
    if (radius < 0 || UnsignedAbs(dx) > static_cast<uint32_t>(radius) ||
        UnsignedAbs(dy) > static_cast<uint32_t>(radius)) {
      continue;
    }
    const uint32_t distanceSquared = static_cast<uint32_t>(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)));
    // Strictly inside: a unit exactly on the circle is not ejected.
    if (distanceSquared < radiusSquared) character->eject();
    // A unit in the square but outside the circle uses up budget too.
    budget = WrapSub(budget, character->getCharacterData()->getHousingSpace());
  }
}

void LogicTrap::loadingFinished() {
  LogicGameObject::loadingFinished();
  // The listener hears loadingFinished only after the base object has finished loading.
  m_pListener->loadingFinished();
}

void LogicTrap::destruct() {
  LogicGameObject::destruct();
  // Both counters return to their starting value of 0.
  m_fadeTime = 0;
  m_actionTime = 0;
}

}  // namespace ostrel

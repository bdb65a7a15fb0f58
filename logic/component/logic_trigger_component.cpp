/*
 * Checks a unit's squared distance to the parent's middle against the squared radius, using
 * wrapping 32-bit arithmetic, and latches a flag that the checksum includes.
 */
#include "logic/component/logic_trigger_component.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/checksum_helper.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_listener.h"

namespace ostrel {

void LogicTriggerComponent::destruct() {
  LogicComponent::destruct();
  // With a radius of 0 the squared radius is 0, so triggeredBy returns false for every unit after
  // this.
  m_triggerRadius = 0;
  m_triggered = false;
}

bool LogicTriggerComponent::triggeredBy(const LogicGameObject* gameObject) {
  const LogicHitpointComponent* hitpoints = gameObject->getHitpointComponent();
  // Units of team 1 are never tested. A unit without a hitpoint component is tested.
  if (hitpoints && hitpoints->getTeam() == 1) return false;
  const int32_t dx = WrapSub(gameObject->getX(), m_pParent->getMidX());
  const int32_t dy = WrapSub(gameObject->getY(), m_pParent->getMidY());
  const uint32_t distance = static_cast<uint32_t>(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)));
  const uint32_t radius = static_cast<uint32_t>(WrapMul(m_triggerRadius, m_triggerRadius));
  // Strict comparison: dx 3 and dy 4 give 25, which does not trigger at radius 5 (25).
  if (distance >= radius) return false;
  // The listener is told before the flag is set, so only the first unit in range produces the
  // call.
  if (!m_triggered) m_pParent->getListener()->triggered();
  m_triggered = true;
  return true;
}

void LogicTriggerComponent::getChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicTriggerComponent");
  checksum->writeValue("m_triggered", m_triggered ? 1 : 0);
  checksum->endObject();
}

}  // namespace ostrel

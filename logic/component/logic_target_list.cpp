/*
 * Holds candidateCount pointer and distance pairs in two parallel lists. clear empties them,
 * addCandidate fills them in sorted order during a search, and getBestTarget reads them.
 */
#include "logic/component/logic_target_list.h"

#include "common/ostrel/debugger.h"
#include "logic/component/logic_movement_component.h"

namespace ostrel {

LogicTargetList::LogicTargetList(int32_t candidateCount) : m_candidateCount(candidateCount) {
  if (candidateCount < 1 || candidateCount > 3) Debugger::error("Illegal candidate count");
  for (int32_t i = 0; i < candidateCount; ++i) {
    m_targets.add(nullptr);
    m_distances.add(0);
  }
  // Empty places hold kEmptyDistance, so addCandidate treats them as the furthest.
  clear();
}

void LogicTargetList::clear() {
  for (int32_t i = 0; i < m_candidateCount; ++i) {
    m_targets.set(i, nullptr);
    m_distances.set(i, kEmptyDistance);
  }
}

void LogicTargetList::addCandidate(LogicGameObject* gameObject, int32_t distance) {
  int32_t place = 0;
  while (place < m_candidateCount && m_distances.get(place) <= distance) ++place;
  if (place == m_candidateCount) return;
  // Shifts from the end toward place, so each entry moves before it is overwritten.
  for (int32_t i = m_candidateCount - 1; i > place; --i) {
    m_targets.set(i, m_targets.get(i - 1));
    m_distances.set(i, m_distances.get(i - 1));
  }
  m_targets.set(place, gameObject);
  m_distances.set(place, distance);
}

LogicGameObject* LogicTargetList::getBestTarget(LogicMovementComponent* movementComponent) const {
  if (!movementComponent || m_candidateCount == 1 || movementComponent->isFlying()) {
    return m_targets.get(0);
  }
  LogicGameObject* best = nullptr;
  int32_t bestCost = kEmptyDistance;
  for (int32_t i = 0; i < m_candidateCount; ++i) {
    LogicGameObject* target = m_targets.get(i);
    if (!target) continue;
    int32_t cost = movementComponent->getPathCostTo(target);
    // The strict comparison keeps the earlier, closer candidate on equal cost. A cost of
    // kEmptyDistance never wins.
    if (cost < bestCost) {
      best = target;
      bestCost = cost;
    }
  }
  return best;
}

}  // namespace ostrel

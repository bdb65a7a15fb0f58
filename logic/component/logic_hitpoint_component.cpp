#include "logic/component/logic_hitpoint_component.h"

namespace ostrel {

void LogicHitpointComponent::setHitpoints(int32_t hitpoints) {
  m_hitpoints = hitpoints < 0 ? 0 : (hitpoints > m_maxHitpoints ? m_maxHitpoints : hitpoints);
}

}  // namespace ostrel

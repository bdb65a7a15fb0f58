#include "logic/component/logic_hitpoint_component.h"

#include "common/ostrel/checksum_helper.h"

namespace ostrel {

void LogicHitpointComponent::setHitpoints(int32_t hitpoints) {
  m_hitpoints = hitpoints < 0 ? 0 : (hitpoints > m_maxHitpoints ? m_maxHitpoints : hitpoints);
}

void LogicHitpointComponent::getChecksum(ChecksumHelper* checksum) const {
  checksum->startObject("LogicHitpointComponent");
  checksum->writeValue("m_hitpoints", m_maxHitpoints);
  checksum->writeValue("m_maxHitpoints", m_maxHitpoints);
  checksum->endObject();
}

}  // namespace ostrel

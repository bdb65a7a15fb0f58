// LogicHitpointComponent: an object's hitpoints and its team (0 attackers, 1 defenders), as far
// as the searches and filters need them; damage, regeneration and their JSON members come with
// the combat behaviour.
#pragma once

#include <cstdint>

#include "logic/component/logic_component.h"

namespace ostrel {

class LogicHitpointComponent : public LogicComponent {
 public:
  LogicHitpointComponent(LogicGameObject* parent, int32_t hitpoints, int32_t team)
      : LogicComponent(parent), m_hitpoints(hitpoints), m_maxHitpoints(hitpoints), m_team(team) {}

  int32_t getComponentType() const override { return kTypeHitpoint; }
  // "m_hitpoints" and "m_maxHitpoints", both with the maximum (the server sums the same: the
  // current hitpoints never enter the checksum).
  void getChecksum(ChecksumHelper* checksum) const override;

  int32_t getHitpoints() const { return m_hitpoints; }
  int32_t getMaxHitpoints() const { return m_maxHitpoints; }
  // Clamped to 0 .. the maximum.
  void setHitpoints(int32_t hitpoints);
  void setMaxHitpoints(int32_t maxHitpoints) { m_maxHitpoints = maxHitpoints; }
  int32_t getTeam() const { return m_team; }
  void setTeam(int32_t team) { m_team = team; }
  int32_t getRegenerationTime() const { return m_regenerationTime; }
  void setRegenerationTime(int32_t seconds) { m_regenerationTime = seconds; }

 private:
  int32_t m_hitpoints;
  int32_t m_maxHitpoints;
  int32_t m_team;
  int32_t m_regenerationTime = 0;
};

}  // namespace ostrel

// LogicBunkerComponent: the unit storage of the alliance castle (and of the alliance portal):
// it holds the troops the player's alliance donated, refilled from the home owner's alliance
// units, and carries the cooldown of the player's requests for troops. Its troops are not
// part of the village JSON; only the request cooldown is ("unit_req_time", whole seconds,
// written while at least one second is left).
//
// The release of the held troops into a battle comes with the battle; so far the tick does
// nothing.
#pragma once

#include <cstdint>

#include "logic/component/logic_unit_storage_component.h"

namespace ostrel {

class LogicGameObjectFilter;
class LogicTimer;

class LogicBunkerComponent : public LogicUnitStorageComponent {
 public:
  LogicBunkerComponent(LogicGameObject* parent, int32_t capacity);
  ~LogicBunkerComponent() override;

  void destruct() override;
  int32_t getComponentType() const override { return kTypeBunker; }
  void fastForwardTime(int32_t seconds) override;
  void save(LogicJSONObject* json) const override;
  // Replaces the cooldown with "unit_req_time" seconds when present (not clamped).
  void load(LogicJSONObject* json) override;

  // Team of the troops it releases: 1 defenders (the castle), 0 attackers (the portal).
  void setUnitTeam(int32_t team) { m_unitTeam = team; }
  int32_t getUnitTeam() const { return m_unitTeam; }
  // Milliseconds until the next release may happen.
  int32_t getReleaseCooldown() const { return m_releaseCooldown; }
  // Seconds left of the request cooldown, 0 before the first request.
  int32_t getUnitRequestCooldownSeconds() const;
  // Starts the cooldown for the global ALLIANCE_TROOP_REQUEST_COOLDOWN seconds.
  void startUnitRequestCooldown();

 private:
  void releaseTimer();

  LogicGameObjectFilter* m_pEnemyFilter;
  int32_t m_releaseCooldown = 0;
  int32_t m_unitTeam = 1;
  LogicTimer* m_pUnitRequestTimer = nullptr;
};

}  // namespace ostrel

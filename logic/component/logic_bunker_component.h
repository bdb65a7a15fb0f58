// LogicBunkerComponent: the unit storage of the alliance castle (and of the alliance portal):
// it holds the troops the player's alliance donated, refilled from the home owner's alliance
// units, and carries the cooldown of the player's requests for troops. Its troops are not
// part of the village JSON; only the request cooldown is ("unit_req_time", whole seconds,
// written while at least one second is left).
//
// In a battle it releases its troops one by one, one every 1000 ms: the castle as defenders
// (team 1) once an enemy troop stands within 15 tiles, the alliance portal as attackers
// (team 0) right away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "logic/level/logic_timer.h"
#include "logic/component/logic_unit_storage_component.h"

namespace ostrel {

class LogicGameObjectFilter;

class LogicBunkerComponent : public LogicUnitStorageComponent {
 public:
  LogicBunkerComponent(LogicGameObject* parent, int32_t capacity);
  ~LogicBunkerComponent() override;

  // Milliseconds between two releases.
  static constexpr int32_t kReleaseInterval = 1000;
  // A castle releases once an enemy troop is closer than 15 tiles (7680 map units).
  static constexpr int32_t kReleaseDistanceSquared = 7680 * 7680;

  void destruct() override;
  // Every full tick: while it holds a unit, counts its cooldown down by 64 ms, and when the
  // cooldown is out releases the first held unit (for a castle only with an enemy in reach)
  // at the middle of the object's right-hand side; either way the cooldown restarts.
  void tick() override;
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

  std::unique_ptr<LogicGameObjectFilter> m_pEnemyFilter;
  int32_t m_releaseCooldown = 0;
  int32_t m_unitTeam = 1;
  std::optional<LogicTimer> m_unitRequestTimer;  // while a request for units waits
};

}  // namespace ostrel

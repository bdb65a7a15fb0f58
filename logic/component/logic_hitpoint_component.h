// LogicHitpointComponent: an object's hitpoints (in hundredths: a table value of 250 is 25,000
// here) and its team (0 attackers, 1 defenders). It takes damage and healing, regenerates a
// damaged building in the home village, makes damaged storages and collectors give up loot,
// tells the object's listener the steps the client view shows, and on death tells the object.
#pragma once

#include <cstdint>

#include "logic/component/logic_component.h"

namespace ostrel {

class LogicEffectData;

class LogicHitpointComponent : public LogicComponent {
 public:
  // hitpoints are whole hitpoints (a table value); the object starts at full health.
  LogicHitpointComponent(LogicGameObject* parent, int32_t hitpoints, int32_t team)
      : LogicComponent(parent),
        m_team(team),
        m_maxHitpoints(hitpoints * 100),
        m_hitpoints(hitpoints * 100) {}

  void destruct() override;
  int32_t getComponentType() const override { return kTypeHitpoint; }
  // Regeneration: 64 ms a tick turned into hundredths at regeneration time * 1000 / maximum
  // ms each; the listener hears stateChanged when the object climbs over one fifth.
  void tick() override;
  // Regenerates seconds' worth at once (no listener call). The product is taken in 64 bits
  // and a regeneration time of 0 or below counts as an instant full heal.
  void fastForwardTime(int32_t seconds) override;
  // "hp" and "reg", only while the object is damaged.
  void save(LogicJSONObject* json) const override;
  // "hp" clamped to 0 .. maximum (ignored in the attack state), "reg" (false when absent).
  void load(LogicJSONObject* json) override;
  // "m_hitpoints" and "m_maxHitpoints", both with the maximum (the server sums the same: the
  // current hitpoints never enter the checksum).
  void getChecksum(ChecksumHelper* checksum) const override;

  // In hundredths.
  int32_t getHitpoints() const { return m_hitpoints; }
  int32_t getMaxHitpoints() const { return m_maxHitpoints; }
  // Whole hitpoints in: the value * 100 clamped to 0 .. the maximum.
  void setHitpoints(int32_t hitpoints);
  // Whole hitpoints in; the current value is clamped to the new maximum.
  void setMaxHitpoints(int32_t hitpoints);
  bool isFullHitpoints() const { return m_hitpoints == m_maxHitpoints; }
  int32_t getTeam() const { return m_team; }
  void setTeam(int32_t team) { m_team = team; }
  int32_t getRegenerationTime() const { return m_regenerationTime; }
  void setRegenerationTime(int32_t seconds) { m_regenerationTime = seconds; }
  bool isRegenerating() const { return m_regenerating; }
  void setRegenerating(bool regenerating) { m_regenerating = regenerating; }
  void setDieEffect(const LogicEffectData* effect) { m_pDieEffect = effect; }
  // Another team's object that is still alive.
  bool isEnemyOfTeam(int32_t team) const { return m_team != team && m_hitpoints > 0; }
  // gameObject's side differs from this one's and this object is alive.
  bool isEnemyOf(const LogicGameObject* gameObject) const;
  // Damage in hundredths; below 0 heals (never the dead). Each whole hitpoint lost makes the
  // object's storage and producer give up loot in proportion; falling below seven eighths
  // tells the listener damaged; reaching 0 calls the object's onDestroyed.
  void causeDamage(int32_t damage);

 private:
  int32_t m_team;
  int32_t m_maxHitpoints;
  int32_t m_hitpoints;
  int32_t m_regenerationTime = 0;
  int32_t m_regenerationProgress = 0;
  bool m_regenerating = false;
  const LogicEffectData* m_pDieEffect = nullptr;
};

}  // namespace ostrel

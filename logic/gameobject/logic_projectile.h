// LogicProjectile (object type 2): a shot in flight, fired by a combat component. It flies a
// fixed distance per sub-tick towards a target object (following it) or a target point, and
// on arrival damages its target, or, when it was shot at a point with a splash radius, an
// area around that point. The manager then purges it. It has no footprint and is never saved.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

class LogicBuildingClassData;
class LogicEffectData;
class LogicProjectileData;

class LogicProjectile : public LogicGameObject {
 public:
  // The target height the view draws a shot at a flying unit with.
  static constexpr int32_t kAirTargetHeight = 1000;

  LogicProjectile(const LogicData* data, LogicLevel* level);
  ~LogicProjectile() override;

  const LogicProjectileData* getProjectileData() const;
  int32_t getTargetX() const { return m_targetPosition.getX(); }
  int32_t getTargetY() const { return m_targetPosition.getY(); }
  // Map units per sub-tick: the row's speed (per second) * 16 / 1000.
  int32_t getSpeed() const;
  int32_t getTargetHeight() const { return m_targetHeight; }
  int32_t getDamage() const { return m_damage; }
  int32_t getSplashRadius() const { return m_splashRadius; }
  int32_t getTeam() const { return m_team; }
  LogicGameObject* getTarget() const { return m_pTarget; }
  bool isHit() const { return m_hit; }

  // Aims at target's middle and follows it.
  void setTarget(LogicGameObject* target);
  // Aims at the point (x, y); team and airTarget are the area damage's.
  void setTargetPosition(int32_t x, int32_t y, int32_t team, bool airTarget);
  void setDamage(int32_t damage) { m_damage = damage; }
  void setHitEffect(const LogicEffectData* effect) { m_pHitEffect = effect; }
  void setSplashRadius(int32_t radius) { m_splashRadius = radius; }
  void setPreferredTarget(const LogicBuildingClassData* buildingClass, int32_t percent) {
    m_pPreferredTarget = buildingClass;
    m_preferredTargetDamagePercent = percent;
  }
  void setPushBack(bool pushBack) { m_pushBack = pushBack; }

  // Starts "StartOffset" in front of (x, y), towards the target point.
  void setInitialPosition(int32_t x, int32_t y) override;
  // Flies one step, or hits once the target point is within a step.
  void subTick() override;
  int32_t getWidthInTiles() const override { return 0; }
  int32_t getHeightInTiles() const override { return 0; }
  int32_t getType() const override { return kTypeProjectile; }
  bool shouldBeRemoved() const override { return m_hit; }
  void destruct() override;
  void removeGameObjectReferences(LogicGameObject* gameObject) override;
  // Damages the target, or the area at the target point when there is no target object.
  void hit();

 private:
  LogicGameObject* m_pTarget = nullptr;
  LogicVector2 m_targetPosition;
  LogicVector2 m_delta;
  bool m_hit = false;
  int32_t m_damage = 0;
  const LogicEffectData* m_pHitEffect = nullptr;
  int32_t m_targetHeight = 0;
  int32_t m_splashRadius = 0;
  int32_t m_team = -1;
  const LogicBuildingClassData* m_pPreferredTarget = nullptr;
  int32_t m_preferredTargetDamagePercent = 0;
  bool m_airTarget = false;
  bool m_pushBack = false;
};

}  // namespace ostrel

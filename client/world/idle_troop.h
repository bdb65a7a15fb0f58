// IdleTroop: one small figure beside a housing building for every troop stored in it. It stands
// about on the band along the edges of the building's footprint, wanders to another spot after
// an idle time that grows with the troop's housing space, walks over from the barracks when a
// troop finishes training, walks in from the map's top edge when a troop arrives from outside,
// and walks off to the far edge when a troop is donated away. It couples a movement system on
// the villager manager's path finder with a character animator; the owning `Building` creates,
// updates and deletes it. It is decoration only and never changes the logic world; without a
// villager manager there is no path finder and the figure is put straight onto its goals.
#pragma once

#include <cstdint>

#include "client/world/villager.h"
#include "common/ostrel/logic_vector2.h"

namespace ostrel {

class Building;
class CharacterAnimator;
class LogicCharacterData;
class LogicGameObject;
class LogicMovementSystem;
class LogicTileMap;
class WorldServices;

class IdleTroop {
 public:
  static constexpr float kCelebrateSeconds = 1.5f;
  // Tries at a spot on the edge band before the footprint's corner is taken instead.
  static constexpr int32_t kMaxWanderDraws = 64;
  // Cells of the map edge checked for passability before one is taken unchecked.
  static constexpr int32_t kEdgeTries = 10;

  IdleTroop(WorldServices& services, Building* building, const LogicCharacterData* character);
  IdleTroop(const IdleTroop&) = delete;
  IdleTroop& operator=(const IdleTroop&) = delete;
  ~IdleTroop() = default;

  // Walks in from the map edge to the building and disappears there (a troop entering).
  void enter();
  // Walks in from the map edge and stays.
  void arriveFromEdge();
  // From the owner's own building: placed beside it at once, idling. From another building
  // (trained there): walks over from that building's far corner. Null: from the edge.
  void arriveFrom(const LogicGameObject* source);
  // Walks to the far edge of the map and disappears there (a troop donated away).
  void leave();
  // Walks to a new random spot around the building (flying troops fly straight).
  void wander();
  // Per frame: movement ticks for at most 0.1 s of frame time, idling and celebrating while it
  // stands, a new walk after its idle time, then the figure.
  void update(float dt);
  // Leaving and arrived: the owner deletes it.
  bool isFinished() const;

  // A random point on the band along the edges of the owner's footprint (the footprint's corner
  // when the building has no passable margin), in logic units.
  LogicVector2 pickWanderTarget();
  // The centre of a passable cell near the top edge's first quarter (arriving) or the bottom
  // edge's last quarter (leaving), in logic units.
  LogicVector2 pickEdgePoint(bool arriving);

  void setCelebrateTimer(float seconds) { m_celebrateTimer = seconds; }
  float getCelebrateTimer() const { return m_celebrateTimer; }
  float getIdleTime() const { return m_idleTime; }
  float getIdleDuration() const { return m_idleDuration; }
  bool isLeaving() const { return m_leaving; }
  const LogicCharacterData* getCharacter() const { return m_character; }
  LogicMovementSystem& getMovement() const { return *m_movement; }
  CharacterAnimator& getAnimator() const { return *m_animator; }

 private:
  // Walks (or flies) to the point; without a way, or once the villager manager whose path
  // finder the walker was given is gone, it is put there.
  void walkTo(const LogicVector2& target);
  void placeAt(const LogicVector2& point);
  const LogicTileMap* tileMap() const;

  WorldServices& m_services;
  const LogicCharacterData* m_character;
  Building* m_building;
  Walker m_walker;
  // The walker's movement system and figure.
  LogicMovementSystem* m_movement;
  CharacterAnimator* m_animator;
  // The serial of the villager manager whose path finder the movement uses; 0 for none.
  uint32_t m_pathFinderSerial;
  float m_celebrateTimer = 0.0f;
  float m_idleTime = 0.0f;
  float m_idleDuration = 0.0f;
  bool m_leaving = false;
};

}  // namespace ostrel

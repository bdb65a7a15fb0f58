// LogicMovementSystem: a walker. It holds a position in map units, a facing in degrees, a speed
// per sub-tick and a list of waypoints planned with the grid path finder, and advances the
// position by its speed every sub-tick.
//
// It has one of two owners. Inside the logic world its parent is a character's movement
// component: it plans on the level's tile map with that map's path finder, a ground walker
// never enters an impassable cell, and the walls on its planned path are counted. The client
// world's decorative walkers have no parent and bring their own path finder; they ignore
// passability and walls.
//
// Waypoints: the last element of the list is the next one, the first the final destination.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_vector2.h"

namespace ostrel {

class LogicGameObject;
class LogicMovementComponent;
class LogicPathFinder;
class LogicTileMap;

class LogicMovementSystem {
 public:
  // speed in map units per second; the stored speed is one sub-tick's (16 ms) distance.
  // Fatal when both parent and path finder are given ("LogicMovementSystem: both m_pParent
  // and m_pPathFinder cant be used").
  LogicMovementSystem(int32_t speed, LogicMovementComponent* parent, LogicPathFinder* pathFinder);
  LogicMovementSystem(const LogicMovementSystem&) = delete;
  LogicMovementSystem& operator=(const LogicMovementSystem&) = delete;
  virtual ~LogicMovementSystem();

  void setSpeed(int32_t speed);
  int32_t getSpeed() const { return m_speed; }
  const LogicVector2& getPosition() const { return m_position; }
  // Without any check (a character being placed).
  void setPosition(int32_t x, int32_t y) { m_position.set(x, y); }
  int32_t getDirection() const { return m_direction; }
  void setDirection(int32_t degrees) { m_direction = degrees; }

  // Plans a path to (x, y); true when there is one or the point lies in the walker's own cell
  // (then the path stays empty). With exactEnd the walker ends exactly at (x, y), else at the
  // centre of the last cell. The tile map is used only with a parent.
  bool moveTo(int32_t x, int32_t y, const LogicTileMap* tileMap, bool exactEnd);
  // Appends (x, y) as the next waypoint, without checks, and faces it.
  void addPathPoint(int32_t x, int32_t y);
  void clearPath();
  void removeLastPathPoint();
  bool isPathEmpty() const { return m_pathPoints.size() == 0; }
  int32_t getPathPointCount() const { return m_pathPoints.size(); }
  // Waypoint index (0 the destination, the last the next one).
  const LogicVector2& getPathPoint(int32_t index) const { return m_pathPoints.get(index); }
  // From the position through every waypoint to the destination; 0 without waypoints.
  int32_t getPathLength() const;
  // One sub-tick of walking, or of being pushed while a push runs.
  void update();

  // How long a push lasts, in milliseconds (16 sub-ticks).
  static constexpr int32_t kPushBackTime = 256;
  // Knocks the walker back along (dx, dy), a vector of one tile's length (512): over the next
  // 256 ms every sub-tick moves it a sixteenth of the vector instead of walking (a ground
  // walker still never enters an impassable cell). Its path is kept. Any strength of 0 or
  // more pushes the same distance; a negative one (a heal) does not push. A new push
  // replaces a running one.
  void pushBack(int32_t dx, int32_t dy, int32_t strength);
  // Milliseconds left of the running push; above 0 while the walker is knocked back.
  int32_t getPushBackTime() const { return m_pushBackTime; }

  // The last live wall found on a tile of the planned path, and the number of planned points
  // whose tile holds a live wall. Read right after planning: the wall is not followed later,
  // only forgotten when it leaves the level.
  LogicGameObject* getWall() const { return m_pWall; }
  int32_t getWallCount() const { return m_wallCount; }
  // Forgets the wall when it is the object leaving the level (it is freed right after).
  void removeGameObjectReferences(const LogicGameObject* gameObject) {
    if (m_pWall == gameObject) m_pWall = nullptr;
  }

  const LogicVector2& getPathStart() const { return m_pathStart; }
  const LogicVector2& getPathEnd() const { return m_pathEnd; }

 private:
  void stepTo(int32_t x, int32_t y);
  void checkWallAt(int32_t x, int32_t y);
  void updateDirection();
  const LogicTileMap* parentTileMap() const;

  LogicMovementComponent* m_pParent;
  LogicPathFinder* m_pPathFinder;
  int32_t m_direction = 0;
  LogicVector2 m_position;
  LogicVector2 m_pathStart;
  LogicVector2 m_pathEnd;
  LogicArrayList<LogicVector2> m_pathPoints;
  int32_t m_speed;
  LogicGameObject* m_pWall = nullptr;
  int32_t m_wallCount = 0;
  int32_t m_pushBackTime = 0;
  int32_t m_pushBackStepX = 0;
  int32_t m_pushBackStepY = 0;
};

}  // namespace ostrel

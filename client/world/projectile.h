// Projectile: the client view of one flying projectile (arrow, cannon ball, mortar shell, spell
// shot). The logic world moves it in the ground plane and decides the hit; the client draws its
// clip turned toward the target, lifts it on a parabola when it is ballistic, stretches its
// "trail" child as it picks up speed and drags a world-space particle trail behind it. The game
// object manager creates it for logic type 2 (reading the flight from the LogicProjectile); the
// logic object deletes it when it has hit.
#pragma once

#include <cstdint>
#include <memory>

#include "client/world/game_object.h"
#include "client/world/particle_emitter.h"

namespace ostrel {

class DisplayObject;
class LogicProjectile;
class LogicProjectileData;
class MovieClip;
class WorldRandom;

// What the client projectile reads of its logic projectile besides its position: the target
// point and height (1000 for a flying target, 0 otherwise) in logic units, and the step length,
// the logic distance covered per logic step (speed * 16 / 1000).
class ProjectileFlight {
 public:
  virtual ~ProjectileFlight() = default;
  virtual int32_t getTargetX() const = 0;
  virtual int32_t getTargetY() const = 0;
  virtual int32_t getTargetHeight() const = 0;
  virtual int32_t getStepLength() const = 0;
};

class Projectile : public GameObject {
 public:
  static constexpr float kMaxTrailLength = 10.0f;

  Projectile(WorldServices& services, LogicGameObject* logicObject, const ProjectileFlight& flight,
             const LogicProjectileData* data, WorldRandom& random,
             const FxClipSource& clips = resourceClips());
  // The view of a logic projectile: its row, target and step from it, the random numbers of the
  // services, and clips of loaded asset files only (a file that is not loaded shows nothing).
  Projectile(WorldServices& services, LogicProjectile* logicProjectile);
  ~Projectile() override;

  void update(float dt) override;
  float getHeight() const override { return m_height; }

  struct Arc {
    float height;  // tiles
    float dz;      // the height change of the next step
  };
  // The ballistic height after the steps flown: D the whole flight's length, R the length left,
  // S the step length (logic units), z0 and z1 the start and target heights (tiles). With no
  // flight to speak of (D or S of 0 or less) it keeps the start height.
  static Arc ballisticArc(int32_t totalLength, int32_t remainingLength, int32_t stepLength,
                          float z0, float z1);

  ParticleEmitter* getEmitter() const { return m_emitter.get(); }
  DisplayObject* getTrail() const { return m_trail; }
  MovieClip* getClip() const { return m_clip; }
  float getTrailLength() const { return m_trailLength; }

 private:
  void init(const LogicProjectileData* data, WorldRandom& random, const FxClipSource& clips);

  std::unique_ptr<ProjectileFlight> m_ownFlight;
  const ProjectileFlight& m_flight;
  const LogicProjectileData* m_data;
  std::unique_ptr<ParticleEmitter> m_emitter;  // also a child of the iso object
  DisplayObject* m_trail = nullptr;  // a child of the clip
  MovieClip* m_clip = nullptr;  // the iso object's sprite: the iso object deletes it
  float m_trailLength = 0.0f;
  float m_height = 0.0f;
  int32_t m_launchX = 0;
  int32_t m_launchY = 0;
};

}  // namespace ostrel

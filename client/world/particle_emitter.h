// ParticleEmitter: one row of the particle-emitter table turned into a small cloud of animated
// clips. It emits particles over time, flies each in three dimensions (tiles, tiles per second)
// with gravity, drag and an optional bounce on the ground, projects it onto the isometric
// screen and scales, rotates and fades its clip over its life. In the normal (local) mode the
// particle clips are children of the emitter; in world-space mode each particle has an iso
// object of its own in layer 3 of the iso engine, so a trail stays where it was emitted.
//
// Random ranges come from the world's seedable random source. Particle records are kept by
// value; dead records of a looping emitter are reused (with their clip when the drawn export is
// the same), so a steady looping emitter allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class GameObject;
class IsoObject;
class IsoObjectLayer;
class LogicParticleEmitterData;
class MovieClip;
class WorldRandom;

// A new clip (owned by the caller) of an export of a ".sc" file, or null.
using FxClipSource = std::function<MovieClip*(const String& file, const String& exportName)>;
// Clips from the resource manager (none from an asset file that is not loaded).
FxClipSource resourceClips();

class ParticleEmitter : public Sprite {
 public:
  // Particle records an emitter keeps at most (live and dead), whatever its row asks.
  static constexpr int32_t kMaxParticles = 1024;

  struct Particle {
    MovieClip* clip = nullptr;  // owned by the emitter (its child), or by the record's iso object
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float age = 0.0f;
    float life = 0.0f;
    int32_t exportIndex = -1;  // the export the clip was made from
    bool isAlive() const { return age < life; }
  };

  // particleCount -1: the row's "ParticleCount".
  ParticleEmitter(const LogicParticleEmitterData* data, bool looping, GameObject* parent,
                  WorldRandom& random, FxClipSource clips, int32_t particleCount = -1);
  ~ParticleEmitter() override;

  void update(float dt);
  // True while a particle lives or particles remain to be emitted; a looping emitter with a
  // parent is always active. A looping emitter without a parent, or one whose row has no clip
  // to show, emits nothing more, so only its living particles keep it active.
  bool isActive() const;
  void objectRemoved(const GameObject* object);
  void setOrigin(float x, float y, float z) {
    m_originX = x;
    m_originY = y;
    m_originZ = z;
  }
  // Set by the owner right after construction, before the first update.
  // World space: each particle gets an iso object of its own in layer (layer 3 of the world's
  // engine; null: the particles are drawn nowhere).
  void setWorldSpace(bool worldSpace, IsoObjectLayer* layer = nullptr) {
    m_worldSpace = worldSpace;
    m_worldLayer = layer;
  }
  bool isWorldSpace() const { return m_worldSpace; }
  void setLooping(bool looping) { m_looping = looping; }

  const std::vector<Particle>& getParticles() const { return m_particles; }
  int32_t getAliveCount() const { return m_aliveCount; }
  int32_t getRemaining() const { return m_remaining; }
  float getRotation() const { return m_rotation; }
  GameObject* getParentObject() const { return m_parent; }
  const LogicParticleEmitterData* getData() const { return m_data; }
  // World-space mode: the iso object of particle i.
  IsoObject* getIsoObject(size_t i) const { return m_isoObjects[i].get(); }

 private:
  // lo + a draw below (hi - lo) for the ordered pair, or lo without drawing when empty.
  int32_t drawRange(int32_t a, int32_t b);
  // Answers whether a particle was spawned.
  bool spawn();
  void animate(Particle& p, float dt, float g, float s0, float ds);
  void releaseClip(size_t index);

  const LogicParticleEmitterData* m_data;
  WorldRandom& m_random;
  FxClipSource m_clips;
  std::vector<Particle> m_particles;
  // World-space mode: one per particle record (null until its first clip), each a child of the
  // world layer holding its particle's clip as its sprite.
  std::vector<std::unique_ptr<IsoObject>> m_isoObjects;
  size_t m_reuseCursor = 0;  // where the search for a dead record starts
  int32_t m_aliveCount = 0;
  int32_t m_remaining = 0;
  float m_emitTimer = 0.0f;
  float m_emitInterval = 0.0f;
  float m_fadeOutTime = 0.0f;
  float m_rotation = 0.0f;
  bool m_worldSpace = false;
  IsoObjectLayer* m_worldLayer = nullptr;
  bool m_cannotEmit = false;  // a clip of the row could not be made
  bool m_looping;
  GameObject* m_parent;
  float m_originX = 0.0f;
  float m_originY = 0.0f;
  float m_originZ = 0.0f;
};

}  // namespace ostrel

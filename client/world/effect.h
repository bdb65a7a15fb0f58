// Effect: one playing row of the effects table: its clip (the iso sprite), its particle
// emitters (children of the effect), its camera shake and one of its sounds (both at
// construction). It may follow a game object; when that object goes away it stays where the
// object last was. A looping effect that loses its object ends its clip's cycle, lets its
// particles die out and then finishes, so orphaned looping effects do not pile up; a looping
// effect with nothing to follow from the start does the same.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/world/iso_engine.h"
#include "client/world/particle_emitter.h"

namespace ostrel {

class GameObject;
class LogicEffectData;
class MovieClip;
class SoundPlayer;
class WorldRandom;
class WorldServices;

// What an effect needs around it: the world's services (camera), the sound player, the random
// source and where clips come from.
struct EffectContext {
  WorldServices& services;
  SoundPlayer& sound;
  WorldRandom& random;
  FxClipSource clips;
};

class Effect : public IsoObject {
 public:
  // particleCount -1: every emitter at its row's count; else the first emitter's count.
  Effect(const LogicEffectData* data, GameObject* parent, int32_t particleCount,
         EffectContext& context);
  ~Effect() override;

  virtual void update(float dt);
  virtual bool isFinished() const;
  // Moves the effect and its emitters to the object's middle.
  void followObject(GameObject* object);
  // Moves the effect and its emitters to a tile position.
  void moveTo(float x, float y, float z);
  void objectRemoved(const GameObject* object);
  // Set by the manager when the effect is drawn in a layer; an effect that is never drawn does
  // not wait for its clip, whose frames advance only when drawn.
  void setDrawn(bool drawn) { m_drawn = drawn; }

  const LogicEffectData* getData() const { return m_data; }
  GameObject* getParentObject() const { return m_parent; }
  MovieClip* getClip() const { return m_clip; }
  // The emitters (owned by the effect, children of it), in row order.
  std::vector<ParticleEmitter*> getEmitters() const;
  bool isOrphaned() const { return m_orphaned; }

 private:
  void playSound(EffectContext& context);

  const LogicEffectData* m_data;
  std::vector<std::unique_ptr<ParticleEmitter>> m_emitters;  // also children of the effect
  GameObject* m_parent;
  MovieClip* m_clip = nullptr;  // the iso object's sprite: the iso object deletes it
  bool m_orphaned = false;
  bool m_drawn = false;
};

}  // namespace ostrel

#include "client/world/effect.h"

#include "client/sound/sound_player.h"
#include "client/world/camera.h"
#include "client/world/game_object.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/data/logic_effect_data.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

Effect::Effect(const LogicEffectData* data, GameObject* parent, int32_t particleCount,
               EffectContext& context)
    // No iso listener: the effect may outlive its object, and a touch on it must not reach an
    // object that is gone.
    : IsoObject(nullptr), m_data(data), m_parent(parent) {
  if (data == nullptr) return;
  if (!data->getSWF().isEmpty() && data->getExportNameCount() > 0 && context.clips) {
    m_clip = context.clips(data->getSWF(), data->getExportName(0));
    if (m_clip != nullptr) {
      setSprite(m_clip);
      m_clip->play();
      m_clip->setLooping(data->isLooping());
    }
  }
  // A looping row with nothing to follow (triggered without an object, or not attached) has
  // nothing that would ever end it: it plays its cycle once, as an effect whose object went.
  if (data->isLooping() && parent == nullptr) {
    m_orphaned = true;
    if (m_clip != nullptr) m_clip->setLooping(false);
  }
  const int32_t emitterCount = data->getParticleEmitterCount();
  m_emitters.reserve(static_cast<size_t>(emitterCount));
  for (int32_t i = 0; i < emitterCount; ++i) {
    const LogicParticleEmitterData* row = data->getParticleEmitter(i);
    if (row == nullptr) continue;
    m_emitters.push_back(std::make_unique<ParticleEmitter>(row, data->isLooping(), parent,
                                                           context.random, context.clips,
                                                           i == 0 ? particleCount : -1));
  }
  if (data->getCameraShake() >= 1) {
    if (Camera* camera = context.services.getCamera()) {
      camera->addShake(static_cast<float>(data->getCameraShake()) / 100.0f);
    }
  }
  for (const auto& emitter : m_emitters) addChild(emitter.get());
  playSound(context);
}

void Effect::playSound(EffectContext& context) {
  const int32_t count = m_data->getSoundCount();
  if (count < 1) return;
  const int32_t k = context.random.rand() % count;
  const int32_t minPitch = m_data->getMinPitch(k);
  const int32_t maxPitch = m_data->getMaxPitch(k);
  float pitch = static_cast<float>(minPitch);
  if (minPitch < maxPitch) {
    pitch += static_cast<float>(context.random.rand() %
                                (static_cast<int64_t>(maxPitch) - static_cast<int64_t>(minPitch)));
  }
  context.sound.playSound(m_data->getSound(k), pitch * 0.01f,
                          static_cast<float>(m_data->getVolume(k)) * 0.01f);
}

std::vector<ParticleEmitter*> Effect::getEmitters() const {
  return borrowedView<ParticleEmitter>(m_emitters);
}

Effect::~Effect() {
  m_emitters.clear();  // off the effect while it is still whole
  m_data = nullptr;
  m_parent = nullptr;
  m_clip = nullptr;  // the iso object deletes its sprite
}

void Effect::update(float dt) {
  for (const auto& emitter : m_emitters) emitter->update(dt);
  if (m_parent != nullptr) followObject(m_parent);
}

bool Effect::isFinished() const {
  if (m_data != nullptr && m_data->isLooping() && !m_orphaned) return false;
  if (m_clip != nullptr && m_drawn && m_clip->isPlaying()) return false;
  for (const auto& emitter : m_emitters) {
    if (emitter->isActive()) return false;
  }
  return true;
}

void Effect::followObject(GameObject* object) {
  if (object == nullptr) return;
  const LogicGameObject* logic = object->getLogicObject();
  if (logic == nullptr) return;
  moveTo(static_cast<float>(logic->getMidX()) / 512.0f,
         static_cast<float>(logic->getMidY()) / 512.0f, object->getHeight());
}

void Effect::moveTo(float x, float y, float z) {
  setPosition(x, y, z);
  for (const auto& emitter : m_emitters) emitter->setOrigin(x, y, z);
}

void Effect::objectRemoved(const GameObject* object) {
  if (object == nullptr) return;
  if (m_parent == object) {
    m_parent = nullptr;
    if (m_data != nullptr && m_data->isLooping()) {
      // Nothing will end a looping effect without its object: its clip plays its cycle to the
      // end and its emitters stop emitting.
      m_orphaned = true;
      if (m_clip != nullptr) m_clip->setLooping(false);
    }
  }
  for (const auto& emitter : m_emitters) emitter->objectRemoved(object);
}

}  // namespace ostrel

#include "client/world/world_services.h"

#include "client/world/effect_manager.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/villager_manager.h"

namespace ostrel {

WorldServices::WorldServices() = default;

WorldServices::~WorldServices() {
  // The level may outlive its world: its logic objects drop their client objects and its logic
  // manager drops (and deletes) the game object manager, so nothing is left that points here.
  if (m_gameObjects != nullptr) m_gameObjects->detachFromLevel();
  m_gameObjects = nullptr;
  // Whatever the parts hold in the engine's layers leaves them before the engine goes.
  m_input.reset();
  m_villagers.reset();
  m_effects.reset();
  m_isoEngine.reset();
}

IsoEngine* WorldServices::createIsoEngine() {
  m_isoEngine = std::make_unique<IsoEngine>();
  return m_isoEngine.get();
}

void WorldServices::destroyIsoEngine() { m_isoEngine.reset(); }

IsoObjectLayer* WorldServices::getIsoLayer(int32_t index) const {
  if (m_isoEngine == nullptr || index < 0 || index >= IsoEngine::kLayerCount) return nullptr;
  return m_isoEngine->getLayer(index);
}

GameObjectManager* WorldServices::createGameObjectManager(LogicLevel* level) {
  // The manager registers itself with the level's logic manager, which owns it from then on
  // (and deletes a manager it listened to before, which then leaves these services).
  auto* manager = new GameObjectManager(*this, level);
  m_gameObjects = manager;
  return manager;
}

void WorldServices::gameObjectManagerGone(const GameObjectManager* manager) {
  if (m_gameObjects == manager) m_gameObjects = nullptr;
}

EffectManager* WorldServices::createEffectManager(SoundPlayer& sound, FxClipSource clips) {
  return createEffectManager(sound, m_random, std::move(clips));
}

EffectManager* WorldServices::createEffectManager(SoundPlayer& sound, WorldRandom& random,
                                                  FxClipSource clips) {
  m_effects.reset();
  m_effects = std::make_unique<EffectManager>(*this, sound, random, std::move(clips));
  return m_effects.get();
}

void WorldServices::destroyEffectManager() { m_effects.reset(); }

VillagerManager* WorldServices::createVillagerManager(LogicLevel* level) {
  m_villagers.reset();
  m_villagers = std::make_unique<VillagerManager>(*this, level);
  return m_villagers.get();
}

void WorldServices::destroyVillagerManager() { m_villagers.reset(); }

GameInput* WorldServices::createGameInput(GameInputHost& host) {
  m_input.reset();
  m_input = std::make_unique<GameInput>(host, *this);
  return m_input.get();
}

void WorldServices::destroyGameInput() { m_input.reset(); }

void WorldServices::effectObjectRemoved(GameObject* object) {
  if (m_effects != nullptr) m_effects->objectRemoved(object);
}

void WorldServices::addWorker(GameObject* building) {
  if (m_villagers != nullptr) m_villagers->addWorker(building);
}

void WorldServices::dismissVillagers() {
  if (m_villagers != nullptr) m_villagers->dismissAll();
}

void WorldServices::villagerObjectRemoved(GameObject* object) {
  if (m_villagers != nullptr) m_villagers->objectRemoved(object);
}

void WorldServices::assignWorker(GameObject* object) {
  if (m_villagers != nullptr) m_villagers->assignWorker(object);
}

void WorldServices::placeWorker(GameObject* object) {
  if (m_villagers != nullptr) m_villagers->placeWorker(object);
}

std::function<MovieClip*(const String& exportName)> WorldServices::characterClips() {
  return [](const String& name) { return loadWorldClip(String("sc/characters.sc"), name); };
}

}  // namespace ostrel

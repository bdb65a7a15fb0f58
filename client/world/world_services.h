// What the client world's objects ask of the services around them: the per-object HUD overlay,
// the HUD's popups, the effect manager, the game mode (its camera, state and active building
// tool), the villagers and the localised texts. The game mode implements it over the real
// services; tests record the calls. Every operation has a harmless default.
//
// The services are also the world's context: they own the world's parts (the iso engine, the
// effect manager, the villager manager, the world input) and know the game object manager that
// listens to the level, and every object of the world reaches these parts only through the
// services it was constructed with. Two worlds (two services) therefore never share or reach
// into each other's parts, whatever order they are made and dropped in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/world/iso_engine.h"
#include "client/world/particle_emitter.h"
#include "client/world/world_random.h"
#include "common/ostrel/string.h"

namespace ostrel {

class Camera;
class EffectManager;
class GameInput;
class GameInputHost;
class GameObject;
class GameObjectManager;
class LogicEffectData;
class LogicLevel;
class MovieClip;
class Rect;
class SoundPlayer;
class VillagerManager;

// The per-object overlay (floating texts, bubbles, name, progress). It is an iso object attached
// to the game object's iso object in layer 5; the game object owns it.
class GameObjectHUD : public IsoObject {
 public:
  GameObjectHUD() : IsoObject(nullptr) {}
  virtual void update(float /*dt*/) {}
  virtual void setSelected(bool /*selected*/) {}
  virtual void setMoveArrowsVisible(bool /*visible*/) {}
  virtual void printLine(const String& /*text*/, float /*red*/, float /*green*/, float /*blue*/) {}
  virtual void setHoldOffTime(float /*seconds*/) {}
  // The information bubble shown (-1: none). 0, 1, 5 and 6 are the resource bubbles (storage
  // full or ready to collect, of the two collectable resources).
  virtual int32_t getBubbleKind() const { return -1; }
  // The attack range marker of a defence.
  virtual void setRangeVisible(bool /*visible*/) {}
};

class WorldServices {
 public:
  WorldServices();
  // Drops the world's parts: the world input, the villagers, the effects, then the engine.
  virtual ~WorldServices();
  WorldServices(const WorldServices&) = delete;
  WorldServices& operator=(const WorldServices&) = delete;

  // The world's parts, made by the context that owns the world (each replaces the one before;
  // null while not made). The game object manager is owned by the logic object manager of the
  // level it listens to, which deletes it; it forgets these services then.
  IsoEngine* createIsoEngine();
  GameObjectManager* createGameObjectManager(LogicLevel* level);
  // Effects: their sounds, random numbers (the services' own by default) and clips.
  EffectManager* createEffectManager(SoundPlayer& sound, FxClipSource clips = resourceClips());
  EffectManager* createEffectManager(SoundPlayer& sound, WorldRandom& random,
                                     FxClipSource clips = resourceClips());
  VillagerManager* createVillagerManager(LogicLevel* level);
  GameInput* createGameInput(GameInputHost& host);
  void destroyIsoEngine();
  void destroyEffectManager();
  void destroyVillagerManager();
  void destroyGameInput();

  IsoEngine* getIsoEngine() const { return m_isoEngine.get(); }
  GameObjectManager* getGameObjectManager() const { return m_gameObjects; }
  EffectManager* getEffectManager() const { return m_effects.get(); }
  VillagerManager* getVillagerManager() const { return m_villagers.get(); }
  GameInput* getGameInput() const { return m_input.get(); }
  // Layer index of the world's engine; null without an engine (the object is then drawn in none).
  IsoObjectLayer* getIsoLayer(int32_t index) const;
  // Called by a game object manager of these services when it goes away.
  void gameObjectManagerGone(const GameObjectManager* manager);

  // HUD: a new overlay for the object, which takes it (null: none); every open popup forgets
  // the object.
  virtual GameObjectHUD* createGameObjectHUD(GameObject* /*object*/) { return nullptr; }
  virtual void hudGameObjectRemoved(GameObject* /*object*/) {}
  // Effects: play an effect at the object (-1: the effect's own particle counts); effects that
  // follow the object forget it (by default those of the world's effect manager, so an effect
  // never follows an object that is gone).
  virtual void triggerEffect(const LogicEffectData* /*effect*/, GameObject* /*object*/,
                             int32_t /*particleCount*/) {}
  virtual void effectObjectRemoved(GameObject* object);
  // Game mode.
  virtual Camera* getCamera() { return nullptr; }
  // The logic game mode's state (1: home).
  virtual int32_t getGameState() { return 1; }
  virtual bool hasActiveTool() { return false; }
  // Finishes and clears the active tool when it is moving an object; otherwise nothing.
  virtual void finishMovingTool() {}
  virtual void startMoveTool(GameObject* /*object*/) {}
  // Villagers: the operations of the world's villager manager, when it exists.
  virtual void addWorker(GameObject* building);
  virtual void dismissVillagers();
  virtual void villagerObjectRemoved(GameObject* object);
  // Sends the first free builder walking to the object / puts one there at once.
  virtual void assignWorker(GameObject* object);
  virtual void placeWorker(GameObject* object);
  // The game mode's flag that lets obstacles be moved.
  virtual bool canMoveObstacles() { return false; }
  // Random numbers of the world (rand() semantics: 0 to 0x7FFFFFFF).
  virtual int32_t randomInt() { return m_random.rand(); }
  WorldRandom& getRandom() { return m_random; }
  // Game mode: the village is still loading; the logic is paused (an attack whose time ran out).
  virtual bool isLoadingVillage() { return false; }
  virtual bool isLogicPaused() { return false; }
  // HUD: its current alpha and its layer i (null: none).
  virtual float getHudAlpha() { return 1.0f; }
  virtual Sprite* getHudLayer(int32_t /*index*/) { return nullptr; }
  // The lowest stage y that the HUD's top bars reach between stage x `left` and `right` (0: no
  // HUD, or nothing of it there).
  virtual float getHudTopEdge(float /*left*/, float /*right*/) { return 0.0f; }
  // The box on the stage that the HUD's centre message lines cover while one shows (false: no
  // HUD, or no line).
  virtual bool getHudMessageBand(Rect* /*out*/) { return false; }
  // Localised text of a text id.
  virtual String getText(const String& textId) { return textId; }
  // Where the character animators of units and defenders get their clips: by default
  // "sc/characters.sc" of the resource manager (none while it is not loaded).
  virtual std::function<MovieClip*(const String& exportName)> characterClips();

 private:
  WorldRandom m_random;
  std::unique_ptr<IsoEngine> m_isoEngine;
  GameObjectManager* m_gameObjects = nullptr;
  std::unique_ptr<EffectManager> m_effects;
  std::unique_ptr<VillagerManager> m_villagers;
  std::unique_ptr<GameInput> m_input;
};

}  // namespace ostrel

// What the client world's objects ask of the services around them: the per-object HUD overlay,
// the HUD's popups, the effect manager, the game mode (its camera, state and active building
// tool), the villagers and the localised texts. The game mode implements it over the real
// services; tests record the calls. Every operation has a harmless default.
#pragma once

#include <cstdint>
#include <functional>

#include "client/world/iso_engine.h"
#include "client/world/world_random.h"
#include "common/ostrel/string.h"

namespace ostrel {

class Camera;
class GameObject;
class LogicEffectData;
class MovieClip;

// The per-object overlay (floating texts, bubbles, name, progress). It is an iso object attached
// to the game object's iso object in layer 5, which owns it.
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

// The device's local notifications (the device services); the game installs them when the
// platform has them.
class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;
  // Fires text after seconds, with that sound ("" for the default).
  virtual void scheduleLocalNotification(const String& text, int32_t seconds,
                                         const String& sound) = 0;
  virtual void cancelAllLocalNotifications() = 0;
};

class WorldServices {
 public:
  virtual ~WorldServices() = default;

  // HUD: a new overlay for the object (null: none); every open popup forgets the object.
  virtual GameObjectHUD* createGameObjectHUD(GameObject* /*object*/) { return nullptr; }
  virtual void hudGameObjectRemoved(GameObject* /*object*/) {}
  // Effects: play an effect at the object (-1: the effect's own particle counts); effects that
  // follow the object forget it (by default those of the game mode's effect manager, so an
  // effect never follows an object that is gone).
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
  // Villagers.
  virtual void addWorker(GameObject* /*building*/) {}
  virtual void dismissVillagers() {}
  virtual void villagerObjectRemoved(GameObject* /*object*/) {}
  // Sends the first free builder walking to the object / puts one there at once.
  virtual void assignWorker(GameObject* /*object*/) {}
  virtual void placeWorker(GameObject* /*object*/) {}
  // Device services: null when none are installed (notifications are then skipped).
  virtual LocalNotifications* getLocalNotifications() { return nullptr; }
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
  // Localised text of a text id.
  virtual String getText(const String& textId) { return textId; }
  // Where the character animators of units and defenders get their clips: by default
  // "sc/characters.sc" of the resource manager (none while it is not loaded).
  virtual std::function<MovieClip*(const String& exportName)> characterClips();

 private:
  WorldRandom m_random;
};

}  // namespace ostrel

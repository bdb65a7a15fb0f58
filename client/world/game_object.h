// GameObject: the client mirror of one logic game object. It is the logic object's listener
// (the logic object owns and deletes it), owns the IsoObject that shows it in layer 3 of the
// isometric engine and optionally a HUD overlay, and turns the logic world's notifications into
// effects, floating texts, camera follows and building moves.
#pragma once

#include <cstdint>
#include <memory>

#include "client/world/iso_engine.h"
#include "logic/gameobject/logic_game_object_listener.h"

namespace ostrel {

class GameObjectHUD;
class MovieClip;
class LogicEffectData;
class LogicGameObject;
class WorldServices;

// A new clip of that export name from a loaded asset file; null for an empty name or a file
// that is not loaded (the object then keeps its previous look).
MovieClip* loadWorldClip(const String& file, const String& exportName);

class GameObject : public LogicGameObjectListener, public IsoObjectListener {
 public:
  GameObject(WorldServices& services, LogicGameObject* logicObject, bool interactive, bool withHud);
  ~GameObject() override;

  // Listener notifications of the logic world.
  void objectDestroyed() override;
  void positionChanged() override;
  void resourcesCollected(const LogicResourceData* resource, int32_t amount,
                          bool byAttacker) override;
  void xpGained(int32_t amount) override;
  void effectTriggered(const LogicEffectData* effect) override;
  void storageFull() override;
  void npcSpawned() override { followWithCamera(); }

  // Iso object notifications.
  void isoSelected(bool selected) override { setSelected(selected); }
  void isoDragMoved(bool started) override { dragMoved(started); }

  virtual void update(float dt);
  virtual float getHeight() const { return 0.0f; }
  virtual void setSelected(bool selected);
  virtual String getDisplayName(bool withLevel) const;
  virtual int32_t getType() const;
  virtual LogicGameObject* getLogicObject() const { return m_logicObject; }
  virtual void dragMoved(bool started);
  virtual bool isMovable() const { return false; }
  virtual bool isRemovable() const { return true; }

  void followWithCamera() { m_followTimer = 5.0f; }
  void printLine(const String& text, float red, float green, float blue);
  void triggerEffect(const LogicEffectData* effect, int32_t particleCount);
  // Particles for an amount: P * amount / 500 of the effect's first emitter's count P, at least
  // 1 and at most P; 0 without emitters.
  static int32_t particleCountFor(const LogicEffectData* effect, int32_t amount);

  GameObjectHUD* getHUD() const { return m_hud.get(); }
  IsoObject* getIsoObject() const { return m_isoObject.get(); }
  int32_t getObjectId() const { return m_objectId; }
  void setObjectId(int32_t id) { m_objectId = id; }
  bool isSelected() const { return m_selected; }
  float getFollowTimer() const { return m_followTimer; }

 protected:
  WorldServices& m_services;

 private:
  int32_t m_objectId = 0;
  LogicGameObject* m_logicObject;
  // The destructor deletes the overlay first (detached from the iso object, so that the iso
  // object never deletes it as an attachment), then the iso object with what else is attached.
  std::unique_ptr<IsoObject> m_isoObject;  // also a child of iso layer 3
  std::unique_ptr<GameObjectHUD> m_hud;    // also attached to the iso object
  bool m_selected = false;
  float m_followTimer = 0.0f;
};

}  // namespace ostrel

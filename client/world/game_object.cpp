/*
 * Keeps the client side of one logic game object in step with it. The constructor puts an
 * IsoObject into iso layer 3 at the logic position, converted from map units at 512 per tile,
 * optionally attaches a HUD overlay, and registers as the logic object's listener. Logic
 * notifications then play effects and floating numbers through WorldServices and the overlay, and
 * update() counts down a camera follow. Selecting or dragging the iso object opens or finishes the
 * move tool. After objectDestroyed the logic pointer is null, and the logic-backed getters return
 * empty defaults.
 */
#include "client/world/game_object.h"

#include "client/world/camera.h"
#include "client/world/game_object_manager.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

namespace {

constexpr float kObjectLogicToTiles = 0.001953125f;  // 1/512

}  // namespace

MovieClip* loadWorldClip(const String& file, const String& exportName) {
  // Only checks what is already loaded: a file that is not loaded is not loaded here and gives
  // null.
  if (file.isEmpty() || exportName.isEmpty() || !ResourceManager::isResourceLoaded(file.c_str())) {
    return nullptr;
  }
  return ResourceManager::getMovieClip(file, exportName);
}

GameObject::GameObject(WorldServices& services, LogicGameObject* logicObject, bool interactive,
                       bool withHud)
    : m_services(services), m_logicObject(logicObject) {
  m_isoObject = std::make_unique<IsoObject>(this);
  m_isoObject->setInteractive(interactive);
  m_isoObject->setOwnInteractive(interactive);
  if (logicObject != nullptr) {
    // Logic coordinates are in 512ths of a tile, so x 1024 becomes tile 2.0; the height starts at
    // 0.
    m_isoObject->setPosition(static_cast<float>(logicObject->getX()) * kObjectLogicToTiles,
                             static_cast<float>(logicObject->getY()) * kObjectLogicToTiles, 0.0f);
    m_isoObject->setSizeInTiles(logicObject->getWidthInTiles(), logicObject->getHeightInTiles());
  }
  // Without a layer 3, the iso object exists but belongs to no layer.
  if (IsoObjectLayer* layer = services.getIsoLayer(3)) layer->addChild(m_isoObject.get());
  if (withHud) {
    // The factory may return null. Then no overlay is attached, and printLine only warns.
    m_hud.reset(services.createGameObjectHUD(this));
    if (m_hud != nullptr) m_isoObject->attachObject(m_hud.get(), 5, true);
  }
  // Last, so that a listener replaced by this one is told only once this object is whole.
  if (logicObject != nullptr) logicObject->setListener(this);
}

GameObject::~GameObject() {
  if (m_isoObject != nullptr) {
    // The overlay first: it deletes what it owns that is attached to the same iso object (its
    // range marker), which the iso object would otherwise delete before it.
    if (m_hud != nullptr) {
      m_isoObject->detachObject(m_hud.get());
      m_hud.reset();
    }
    m_isoObject.reset();  // also deletes what else is attached
  }
  // Also releases the overlay when there was no iso object to detach it from.
  m_hud.reset();
  m_logicObject = nullptr;
  m_selected = false;
  m_followTimer = 0.0f;
}

// Lets the services drop their references to this object and the manager forget it, without
// deleting the object here. Clearing the logic pointer turns positionChanged into a no-op and
// makes the getters return their empty results.
void GameObject::objectDestroyed() {
  m_services.hudGameObjectRemoved(this);
  m_services.effectObjectRemoved(this);
  // Villagers heading for it turn away also when it goes without a removal from the manager.
  m_services.villagerObjectRemoved(this);
  if (GameObjectManager* manager = m_services.getGameObjectManager()) manager->forget(this);
  m_logicObject = nullptr;
}

void GameObject::positionChanged() {
  if (m_logicObject == nullptr) return;
  // getHeight is virtual, so a subclass can raise the object above the ground.
  m_isoObject->setPosition(static_cast<float>(m_logicObject->getX()) * kObjectLogicToTiles,
                           static_cast<float>(m_logicObject->getY()) * kObjectLogicToTiles,
                           getHeight());
}

// With an emitter count P of 20: amount 100 gives 4, amount 1000 gives 40 capped to 20, and amount
// 10 gives 0 raised to 1.
int32_t GameObject::particleCountFor(const LogicEffectData* effect, int32_t amount) {
  if (effect == nullptr || effect->getParticleEmitterCount() == 0) return 0;
  const LogicParticleEmitterData* emitter = effect->getParticleEmitter(0);
  int32_t p = emitter != nullptr ? emitter->getParticleCount() : 0;
  // In 64 bits: a large amount times the count must not wrap into a small or negative count.
  int64_t count = static_cast<int64_t>(p) * amount / 500;
  if (count <= 1) return 1;
  return static_cast<int32_t>(count < p ? count : p);
}

void GameObject::resourcesCollected(const LogicResourceData* resource, int32_t amount,
                                    bool byAttacker) {
  // Does nothing for an amount below 1 or a null resource. Loot taken by an attacker plays only
  // the steal effect, with no floating number.
  if (amount < 1 || resource == nullptr) return;
  if (byAttacker) {
    const LogicEffectData* steal = resource->getStealEffect();
    if (steal != nullptr) triggerEffect(steal, particleCountFor(steal, amount));
    return;
  }
  const LogicEffectData* collect = resource->getCollectEffect();
  if (collect != nullptr) triggerEffect(collect, particleCountFor(collect, amount));
  // The resource's text colour is stored as 0 to 255 per channel and scaled here to 0 to 1.
  printLine(String::valueOf(amount), static_cast<float>(resource->getTextRed()) / 255.0f,
            static_cast<float>(resource->getTextGreen()) / 255.0f,
            static_cast<float>(resource->getTextBlue()) / 255.0f);
}

void GameObject::xpGained(int32_t amount) {
  if (amount < 1) return;
  // The XP effect is optional, but the floating amount is printed in a fixed colour either way.
  if (const LogicEffectData* effect = LogicDataTables::getWellKnownEffects().xpGainEffect)
    triggerEffect(effect, particleCountFor(effect, amount));
  printLine(String::valueOf(amount), 0.3f, 0.8f, 1.0f);
}

void GameObject::effectTriggered(const LogicEffectData* effect) {
  if (effect != nullptr) triggerEffect(effect, -1);
}

void GameObject::storageFull() {
  // Only sets the overlay's hold-off time; does nothing without an overlay.
  if (m_hud != nullptr) m_hud->setHoldOffTime(300.0f);
}

void GameObject::triggerEffect(const LogicEffectData* effect, int32_t particleCount) {
  m_services.triggerEffect(effect, this, particleCount);
}

void GameObject::printLine(const String& text, float red, float green, float blue) {
  if (m_hud == nullptr) {
    Debugger::warning("GameObject::printLine called for object that doesn't have GameObject hud");
    return;
  }
  m_hud->printLine(text, red, green, blue);
}

void GameObject::update(float dt) {
  if (m_hud != nullptr) m_hud->update(dt);
  // followWithCamera (called from npcSpawned) sets this to 5 seconds. While it runs, the camera is
  // steered toward the object each frame at its current zoom, and the timer stops at 0 instead of
  // going negative.
  if (m_followTimer > 0.0f) {
    m_followTimer -= dt;
    if (m_followTimer < 0.0f) m_followTimer = 0.0f;
    if (Camera* camera = m_services.getCamera()) {
      camera->animateToWithSpeed(m_isoObject->getX() + 1280.0f, m_isoObject->getY(),
                                 camera->getZoom(), 250.0f);
    }
  }
}

void GameObject::setSelected(bool selected) {
  m_selected = selected;
  if (m_hud != nullptr) {
    m_hud->setSelected(selected);
    // Move arrows show only when the object is selected and movable.
    m_hud->setMoveArrowsVisible(selected && isMovable());
  }
  // A non-movable object stops after updating the overlay. Deselecting finishes the move tool and
  // ends dragging; selecting allows dragging only in game state 1.
  if (!isMovable()) return;
  if (!selected) {
    m_services.finishMovingTool();
    m_isoObject->setDraggable(false);
  } else if (m_services.getGameState() == 1) {
    m_isoObject->setDraggable(true);
  }
}

String GameObject::getDisplayName(bool /*withLevel*/) const {
  // withLevel is not used. The result is empty without a logic object or its data row.
  if (m_logicObject == nullptr || m_logicObject->getData() == nullptr) return String();
  return m_services.getText(m_logicObject->getData()->getTID());
}

int32_t GameObject::getType() const {
  // -1 once the logic object is gone.
  return m_logicObject != nullptr ? m_logicObject->getType() : -1;
}

void GameObject::dragMoved(bool started) {
  // Opens the move tool only when a drag starts, and only if no other tool is active.
  if (started && !m_services.hasActiveTool() && isMovable()) m_services.startMoveTool(this);
}

}  // namespace ostrel

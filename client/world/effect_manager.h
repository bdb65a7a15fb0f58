// EffectManager: plays the visual and audible consequences of game events. It triggers rows of
// the effects table at game objects (or at a tile position), throttles each row to four plays
// per counting window (the window restarts once more than 1 s of frame time has accumulated),
// updates and deletes its effects, and flies collected-resource icons across the HUD. One per
// world, owned by the world's services (WorldServices::createEffectManager), whose iso engine
// shows its effects; everything runs on the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/world/collected_item.h"

#include "client/world/effect.h"

namespace ostrel {

class DisplayObject;

class EffectManager {
 public:
  static constexpr int32_t kMaxPerWindow = 4;
  static constexpr float kWindowSeconds = 1.0f;

  EffectManager(WorldServices& services, SoundPlayer& sound, WorldRandom& random,
                FxClipSource clips = resourceClips());
  ~EffectManager();
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  // Plays the row at the object (particleCount -1: the emitters' own counts). Without an object
  // the effect plays at tile (0, 0); triggerEffectAt names the place.
  void triggerEffect(const LogicEffectData* data, GameObject* object, int32_t particleCount);
  // Plays the row at a tile position, following nothing.
  void triggerEffectAt(const LogicEffectData* data, float x, float y, float z,
                       int32_t particleCount);
  void update(float dt);
  void objectRemoved(const GameObject* object);
  // Adds the item to HUD layer 1 (when the services have one) and keeps it until it has flown.
  CollectedItem* addCollectedItem(float startX, float startY, float endX, float endY, float delay,
                                  float duration, DisplayObject* clip);
  void setThrottled(bool throttled) { m_throttled = throttled; }
  void setSuppressed(bool suppressed) { m_suppressed = suppressed; }

  // Views of what plays, in trigger order (the manager owns both).
  std::vector<Effect*> getEffects() const;
  std::vector<CollectedItem*> getCollectedItems() const;
  int32_t getTriggerCount(const LogicEffectData* data) const;
  float getCountTimer() const { return m_countTimer; }

 private:
  // The effect made (null when nothing is left playing after the trigger).
  Effect* play(const LogicEffectData* data, GameObject* object, int32_t particleCount,
               bool hasPlace, float x, float y, float z);

  EffectContext m_context;
  // Each effect is also a child of its iso layer, each item of HUD layer 1 (deleting one takes
  // it off there); deleted only in update or with the manager, never inside their own calls.
  std::vector<std::unique_ptr<Effect>> m_effects;
  std::map<const LogicEffectData*, int32_t> m_triggerCounts;
  float m_countTimer = 0.0f;
  bool m_suppressed = false;
  bool m_throttled = true;
  std::vector<std::unique_ptr<CollectedItem>> m_collectedItems;
};

}  // namespace ostrel

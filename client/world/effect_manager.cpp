/*
 * Owns every playing effect and collected item and drives them each frame. play filters triggers
 * by suppression and a per-row count, then builds the effect with the shared context. It picks the
 * effect's iso layer and position, and keeps the effect only if it is not already finished. update
 * zeroes the counts once per window and compacts both lists, deleting finished entries.
 * objectRemoved only forwards to the effects, which detach themselves.
 */
#include "client/world/effect_manager.h"

#include <algorithm>

#include "client/world/collected_item.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/data/logic_effect_data.h"

namespace ostrel {

EffectManager::EffectManager(WorldServices& services, SoundPlayer& sound, WorldRandom& random,
                             FxClipSource clips)
    : m_context{services, sound, random, std::move(clips)} {}

EffectManager::~EffectManager() {
  m_effects.clear();
  m_collectedItems.clear();
}

std::vector<Effect*> EffectManager::getEffects() const {
  return borrowedView<Effect>(m_effects);
}

std::vector<CollectedItem*> EffectManager::getCollectedItems() const {
  return borrowedView<CollectedItem>(m_collectedItems);
}

int32_t EffectManager::getTriggerCount(const LogicEffectData* data) const {
  auto it = m_triggerCounts.find(data);
  return it == m_triggerCounts.end() ? 0 : it->second;
}

void EffectManager::triggerEffect(const LogicEffectData* data, GameObject* object,
                                  int32_t particleCount) {
  play(data, object, particleCount, false, 0.0f, 0.0f, 0.0f);
}

void EffectManager::triggerEffectAt(const LogicEffectData* data, float x, float y, float z,
                                    int32_t particleCount) {
  play(data, nullptr, particleCount, true, x, y, z);
}

Effect* EffectManager::play(const LogicEffectData* data, GameObject* object,
                            int32_t particleCount, bool hasPlace, float x, float y, float z) {
  // A null row or a suppressed manager plays nothing, not even sound or shake, and is not counted.
  if (data == nullptr || m_suppressed) return nullptr;
  if (m_context.services.isLoadingVillage()) {
    Debugger::warning("effect triggered during loading: " + data->getName());
  }
  // A row's first trigger in a window inserts 1 and is never throttled; later ones increment
  // first. With kMaxPerWindow 4, the fifth and later triggers return null while throttled, yet
  // they still count.
  auto [it, inserted] = m_triggerCounts.try_emplace(data, 1);
  if (!inserted) {
    ++it->second;
    if (m_throttled && it->second > kMaxPerWindow) return nullptr;
  }

  // Only attach-to-parent rows get the object to follow. The others are built parentless, which
  // makes a looping row orphaned from the start.
  auto effect = std::make_unique<Effect>(data, data->isAttachToParent() ? object : nullptr,
                                         particleCount, m_context);
  // The top layer maps to iso layer 4 and objects to 3. Any other value gives -1, an effect never
  // added to a layer.
  const int32_t layer = data->getIsoLayer() == LogicEffectData::kIsoLayerTop       ? 4
                        : data->getIsoLayer() == LogicEffectData::kIsoLayerObjects ? 3
                                                                                   : -1;
  IsoEngine* engine = m_context.services.getIsoEngine();
  // Set before isFinished, so an undrawn effect does not wait on a clip whose frames would never
  // advance.
  effect->setDrawn(layer >= 0 && engine != nullptr);
  if (effect->isFinished()) {
    // Its sound and shake happened in the constructor.
    return nullptr;
  }
  // Without an object the effect stays where it was asked (the tile origin by default).
  if (object != nullptr && !hasPlace) {
    // An unattached row still starts at the object's middle, but it stays there, because update
    // follows only an effect's parent.
    effect->followObject(object);
  } else {
    effect->moveTo(x, y, z);
  }
  if (layer >= 0 && engine != nullptr) engine->getLayer(layer)->addChild(effect.get());
  m_effects.push_back(std::move(effect));
  return m_effects.back().get();
}

void EffectManager::update(float dt) {
  m_countTimer += dt;
  // The window resets on the first frame that pushes the accumulated time past one second. Counts
  // are zeroed, not erased.
  if (m_countTimer > kWindowSeconds) {
    for (auto& entry : m_triggerCounts) entry.second = 0;
    m_countTimer = 0.0f;
  }

  // Finished effects go; the others are updated. Compacted in place, in trigger order.
  size_t kept = 0;
  for (size_t i = 0; i < m_effects.size(); ++i) {
    if (m_effects[i]->isFinished()) {
      m_effects[i].reset();
    } else {
      m_effects[i]->update(dt);
      if (kept != i) m_effects[kept] = std::move(m_effects[i]);
      ++kept;
    }
  }
  m_effects.resize(kept);

  const float hudAlpha = m_context.services.getHudAlpha();
  kept = 0;
  for (size_t i = 0; i < m_collectedItems.size(); ++i) {
    if (!m_collectedItems[i]->isDone()) {
      m_collectedItems[i]->update(dt, hudAlpha);
      if (kept != i) m_collectedItems[kept] = std::move(m_collectedItems[i]);
      ++kept;
    } else {
      m_collectedItems[i].reset();
    }
  }
  m_collectedItems.resize(kept);
}

void EffectManager::objectRemoved(const GameObject* object) {
  for (const auto& effect : m_effects) effect->objectRemoved(object);
}

CollectedItem* EffectManager::addCollectedItem(float startX, float startY, float endX, float endY,
                                               float delay, float duration, DisplayObject* clip) {
  m_collectedItems.push_back(
      std::make_unique<CollectedItem>(startX, startY, endX, endY, delay, duration, clip));
  CollectedItem* item = m_collectedItems.back().get();
  // Without HUD layer 1 the item is still owned and updated, just not shown.
  if (Sprite* layer = m_context.services.getHudLayer(1)) layer->addChild(item);
  return item;
}

}  // namespace ostrel

/*
 * Shows a range marker under an iso object. The clip's max_range and min_range children are scaled
 * from the given ranges. update grows them with a back ease-out while fading them in, and runs the
 * same steps in reverse once m_fadingOut is set.
 */
#include "client/hud/area_of_effect_hud.h"

#include <algorithm>

#include "client/world/iso_engine.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

// Example: a range of 1024 gives 1024 / 512 x 0.125 = 0.25.
float scaleOf(float range) { return range * (1.0f / 512.0f) * 0.125f; }

}  // namespace

// The back ease-out overshoots 1 before it settles, so the circles briefly grow past their full
// scale.
float AreaOfEffectHUD::ease(float t) { return tween::Back::instance().easeOut(t, 0.0f, 1.0f, 1.0f); }

AreaOfEffectHUD::AreaOfEffectHUD(float minRange, float maxRange, float widthTiles,
                                 float heightTiles, IsoObject* parent)
    : AreaOfEffectHUD(minRange, maxRange, widthTiles, heightTiles, parent,
                      ResourceManager::getMovieClip("sc/buildings.sc", "cannon_range_marker")) {}

AreaOfEffectHUD::AreaOfEffectHUD(float minRange, float maxRange, float widthTiles,
                                 float heightTiles, IsoObject* parent, MovieClip* clip)
    : m_parent(parent), m_isoObject(std::make_unique<IsoObject>(nullptr)) {
  m_maxScale = scaleOf(maxRange);
  if (clip == nullptr) {
    Debugger::warning("AreaOfEffectHUD: no clip cannon_range_marker");
  } else {
    m_maxRangeClip = clip->getMovieClipByName("max_range");
    m_minRangeClip = clip->getMovieClipByName("min_range");
    // Shifts the clip down by a quarter of the footprint's width plus height, in tile heights. For
    // example, a 3x3 footprint gives 1.5 tile heights.
    clip->setXY(0.0f, (widthTiles + heightTiles) * 0.25f * kTileHeight);
    m_isoObject->setSprite(clip);
  }
  if (m_parent != nullptr) m_parent->attachObject(m_isoObject.get(), 1, true);
  if (m_maxRangeClip != nullptr) m_maxRangeClip->setScale(m_maxScale);
  if (m_minRangeClip != nullptr) {
    // A minimum range of 0 or less hides the inner circle. update then leaves it alone, because it
    // only animates a visible one.
    if (minRange > 0.0f) {
      m_minRangeClip->setVisible(true);
      m_minScale = scaleOf(minRange);
      m_minRangeClip->setScale(m_minScale);
    } else {
      m_minRangeClip->setVisible(false);
    }
  }
  m_progress = 0.0f;
}

AreaOfEffectHUD::~AreaOfEffectHUD() {
  // Off the parent's list first, so the parent never deletes it as well.
  if (m_parent != nullptr) {
    m_parent->detachObject(m_isoObject.get());
  } else if (m_isoObject->getParent() != nullptr) {
    m_isoObject->getParent()->removeChild(m_isoObject.get());
  }
  m_maxRangeClip = nullptr;
  m_minRangeClip = nullptr;
}

void AreaOfEffectHUD::update(float dt) {
  if (m_isoObject == nullptr) return;
  const float d = kSpeed * dt;
  m_progress = m_fadingOut ? std::max(0.0f, m_progress - d) : std::min(1.0f, m_progress + d);
  if (m_minRangeClip != nullptr && m_minRangeClip->isVisible()) {
    // The inner circle starts later: u is 0 until progress 0.2 and reaches 1 at progress 1. The
    // outer v reaches 1 already at progress 0.8.
    const float u = std::max(0.0f, m_progress * 1.25f - 0.25f);
    m_minRangeClip->setScale(m_minScale * ease(u));
    m_minRangeClip->setAlpha(u);
  }
  if (m_maxRangeClip != nullptr) {
    const float v = std::min(1.0f, m_progress * 1.25f);
    m_maxRangeClip->setScale(m_maxScale * ease(v));
    m_maxRangeClip->setAlpha(v);
  }
}

}  // namespace ostrel

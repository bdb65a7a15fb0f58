/*
 * Animates one flying HUD icon. The constructor parents the clip and places the item, invisible,
 * at its start. Each update then advances a clamped clock that drives the fade-in alpha and the
 * eased position and scale.
 */
#include "client/world/collected_item.h"

namespace ostrel {

CollectedItem::CollectedItem(float startX, float startY, float endX, float endY, float delay,
                             float duration, DisplayObject* clip)
    : Sprite(1),
      m_ease(tween::Quad::instance()),
      m_clip(clip),
      m_startX(startX),
      m_startY(startY),
      m_endX(endX),
      m_endY(endY),
      m_duration(duration),
      m_delay(delay) {
  if (clip != nullptr) addChild(clip);
  setXY(startX, startY);
  setAlpha(0.0f);
}

CollectedItem::~CollectedItem() { m_clip.reset(); }

void CollectedItem::setScaleRange(float startScale, float endScale) {
  m_startScale = startScale;
  m_endScale = endScale;
  setScale(startScale);
}

void CollectedItem::update(float dt, float hudAlpha) {
  m_time += dt;
  // Clamping at delay + duration caps p at exactly 1, so the item rests on its end point and end
  // scale, and isDone turns true.
  if (m_time > m_delay + m_duration) m_time = m_delay + m_duration;
  setAlpha(m_time < kFadeInTime ? m_time / kFadeInTime * hudAlpha : hudAlpha);
  const float p = m_time > m_delay ? (m_time - m_delay) / m_duration : 0.0f;
  const float e = m_ease.easeInOut(p, 0.0f, 1.0f, 1.0f);
  setScale(m_startScale + (m_endScale - m_startScale) * e);
  setXY(m_startX + (m_endX - m_startX) * e, m_startY + (m_endY - m_startY) * e);
}

}  // namespace ostrel

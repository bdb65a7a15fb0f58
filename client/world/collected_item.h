// CollectedItem: a collected resource's icon flying from one point of the HUD to another. It
// fades in over its first 0.2 s, waits for its delay, then eases (quadratic in and out) to its
// end point over its duration, scaling from its start to its end scale.
#pragma once

#include <memory>

#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class CollectedItem : public Sprite {
 public:
  static constexpr float kFadeInTime = 0.2f;

  // Takes ownership of the clip (its only child).
  CollectedItem(float startX, float startY, float endX, float endY, float delay, float duration,
                DisplayObject* clip);
  ~CollectedItem() override;

  // hudAlpha: the HUD's current alpha, which the item takes once faded in.
  void update(float dt, float hudAlpha);
  void setScaleRange(float startScale, float endScale);
  bool isDone() const { return !(m_time < m_delay + m_duration); }

  float getTime() const { return m_time; }
  DisplayObject* getClip() const { return m_clip.get(); }

 private:
  tween::Quad& m_ease;  // the program's shared curve
  std::unique_ptr<DisplayObject> m_clip;  // also the item's only child
  float m_startX, m_startY, m_endX, m_endY;
  float m_time = 0.0f;
  float m_duration;
  float m_delay;
  float m_startScale = 1.0f;
  float m_endScale = 1.0f;
};

}  // namespace ostrel

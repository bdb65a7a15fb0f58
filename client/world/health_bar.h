// HealthBar: the small bar over a damaged building or unit. It is a child of what draws the
// object (a building's iso object, a unit's animator) and shows only while the logic object's
// hitpoints are above 0 and below their maximum: its bar clip ("health_bar" of "sc/ui.sc",
// drawn from empty to full over its frames) stops at the frame of hitpoints / maximum, and the
// bar sits at the top of the object's image.
#pragma once

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class GameObject;
class MovieClip;

class HealthBar : public Sprite {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "health_bar";

  // The bar of the object, with its clip from the loaded asset file (none while the file is
  // not loaded: the bar then shows nothing but still follows the hitpoints).
  explicit HealthBar(const GameObject* object);
  // The bar over the given clip (owned; null for none).
  HealthBar(const GameObject* object, MovieClip* clip);
  ~HealthBar() override;
  HealthBar(const HealthBar&) = delete;
  HealthBar& operator=(const HealthBar&) = delete;

  virtual void update(float dt);
  // Shows the ratio (0 to 1) by the clip's frame; a negative ratio leaves the frame alone.
  void setProgress(float ratio);

  float getProgress() const { return m_progress; }
  MovieClip* getClip() const { return m_clip; }

 private:
  // The top of what the bar's parent draws besides the bar, in the parent's space.
  float parentTop() const;

  const GameObject* m_object;
  MovieClip* m_clip = nullptr;
  float m_progress = 1.0f;
};

}  // namespace ostrel

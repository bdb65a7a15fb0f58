// HealthBar: the small bar over a damaged building, trap or unit, a ProgressBar over the export
// "health_bar" of "sc/ui.sc" (drawn from empty to full over its frames; the bar owns the clip).
// It is a child of what draws the object (a building's iso object, a unit's animator), which
// makes it, updates it every frame and deletes it. It shows only while the logic object has a
// hitpoint component whose hitpoints are above 0 and below their maximum; then the clip stops
// at the frame of hitpoints / maximum, the bar sits at the top of the object's image and is
// kept above everything else its parent draws. A hidden bar leaves its frame alone.
#pragma once

#include "client/gui/progress_bar.h"

namespace ostrel {

class GameObject;
class MovieClip;

class HealthBar : public ProgressBar {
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
  // The ratio last shown (a negative ratio leaves the frame alone).
  void setProgress(float ratio) override;

  float getProgress() const { return m_progress; }
  MovieClip* getClip() const { return getBarClip(); }

 private:
  // The top of what the bar's parent draws besides the bar, in the parent's space.
  float parentTop() const;

  const GameObject* m_object;
  float m_progress = 1.0f;
};

}  // namespace ostrel

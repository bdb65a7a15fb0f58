// ProgressBar: a ratio between 0 and 1 shown by the frame of a bar clip drawn from empty to full
// over its frames. GameObjectProgressBar: the construction and clearing bar above a building or
// obstacle ("building_progress_bar" of "sc/ui.sc", with its "time" text field), which the
// object's HUD creates, shows and fills.
#pragma once

#include <cstdint>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class GameObject;
class MovieClip;
class TextField;

class ProgressBar : public Sprite {
 public:
  // The bar over the clip, at that progress; when owned the clip becomes the bar's first child
  // and is deleted with it.
  ProgressBar(MovieClip* clip, float progress, bool owned);
  ProgressBar(MovieClip* clip, float progress) : ProgressBar(clip, progress, true) {}
  ~ProgressBar() override;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void init(MovieClip* clip, float progress, bool owned);
  // Frame trunc(frame count x ratio), at most the last; a negative ratio (or NaN) leaves the
  // frame as it is; a clip without frames shows nothing new.
  virtual void setProgress(float ratio);

  MovieClip* getBarClip() const { return m_barClip; }
  bool ownsClip() const { return m_ownsClip; }

  // done / total for a bar that shows how much of a time or amount has passed: 0 when total
  // is 0 or less (never a division by zero), clamped to [0, 1].
  static float ratioOf(float done, float total);
  // The frame a bar of frameCount frames shows at ratio; -1 when it keeps its frame (negative
  // or NaN ratio, no frames).
  static int32_t frameFor(int32_t frameCount, float ratio);

 protected:
  // For subclasses, which call init themselves.
  ProgressBar();

 private:
  MovieClip* m_barClip = nullptr;
  bool m_ownsClip = false;
};

class GameObjectProgressBar : public ProgressBar {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "building_progress_bar";
  static constexpr const char* kTimeField = "time";

  // The bar of the object (not owned), hidden until the object's HUD shows it, at the top of
  // the object's image.
  explicit GameObjectProgressBar(GameObject* object);
  ~GameObjectProgressBar() override;

  // The top of the object's image, plus the bar's offset while the bar is visible.
  float getTopY() const;
  // In the home state (level state 1): the progress (1 - remaining / total) and the remaining
  // time (short form, at least 1 s while time remains) of the object's construction or upgrade,
  // else of its barracks' troop in training (none while that troop waits for room), else of an
  // obstacle's clearing; fades in while there is one and out otherwise, at 4.0 a second.
  void update(float dt);
  float getFadeAlpha() const { return m_alpha; }

  TextField* getTimeText() const { return m_timeText; }
  GameObject* getObject() const { return m_object; }
  float getBarOffset() const { return m_barOffset; }

 private:
  float objectTop() const;

  TextField* m_timeText = nullptr;  // the bar clip's, or null when the clip lacks it
  GameObject* m_building = nullptr;
  GameObject* m_otherObject = nullptr;
  GameObject* m_object = nullptr;
  float m_barOffset = 0.0f;
  float m_alpha = 0.0f;
};

}  // namespace ostrel

// ScreenDarkening: the dark veil behind popup windows (HUD layer 2). While the HUD has windows
// in its list, or the tutorial asks for it, it fades in by 5 per second and takes touches;
// otherwise it fades out and lets them through. It is visible while its alpha is above 0. A
// touch ending on it closes the windows that are not modal (through its callback) and counts
// as handled.
#pragma once

#include <functional>
#include <memory>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class MovieClip;

class ScreenDarkening : public Sprite {
 public:
  static constexpr float kFadeRate = 5.0f;

  // `darkener`: the "darkener" clip (taken; null: an empty veil), stretched over the stage's
  // width and height. `onTap`: what a touch ending on it does.
  ScreenDarkening(MovieClip* darkener, float stageWidth, float stageHeight,
                  std::function<void()> onTap);
  ~ScreenDarkening() override;

  // darken: the HUD has popups, or the tutorial asks for darkening.
  void update(float dt, bool darken);
  float getLevel() const { return m_alpha; }

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;

 private:
  std::unique_ptr<MovieClip> m_darkener;
  std::function<void()> m_onTap;
  float m_alpha = 0.0f;
};

}  // namespace ostrel

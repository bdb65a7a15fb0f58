/*
 * A full-stage veil that fades in while update is asked to darken and fades out otherwise. While
 * it is requested it takes every touch on the stage, and it calls the tap callback when a touch
 * ends.
 */
#include "client/hud/screen_darkening.h"

#include <algorithm>

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"

namespace ostrel {

ScreenDarkening::ScreenDarkening(MovieClip* darkener, float stageWidth, float stageHeight,
                                 std::function<void()> onTap)
    : m_darkener(darkener), m_onTap(std::move(onTap)) {
  // The veil covers the whole stage and takes every touch on it while it is up.
  setHitArea(new Rect(0.0f, 0.0f, stageWidth, stageHeight));
  if (m_darkener != nullptr) {
    Rect bounds;
    m_darkener->getBounds(nullptr, &bounds);
    // A darkener clip with empty bounds is added without scaling.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f) {
      m_darkener->setScaleX(stageWidth / bounds.getWidth());
      m_darkener->setScaleY(stageHeight / bounds.getHeight());
      // The offset moves the top-left corner of the scaled bounds to the sprite's origin.
      m_darkener->setXY(-bounds.left * m_darkener->getScaleX(),
                        -bounds.top * m_darkener->getScaleY());
    }
    addChild(m_darkener.get());
  }
  setAlpha(0.0f);
  setVisible(false);
  // The veil starts hidden and lets touches through until the first update asks it to darken.
  setOwnInteractive(false);
}

ScreenDarkening::~ScreenDarkening() {
  if (m_darkener != nullptr) m_darkener->removeFromParent();
}

void ScreenDarkening::update(float dt, bool darken) {
  if (darken) {
    m_alpha = std::min(1.0f, m_alpha + kFadeRate * dt);
  } else {
    m_alpha = std::max(0.0f, m_alpha - kFadeRate * dt);
  }
  // The veil stops taking touches as soon as darkening ends, even while it is still fading out.
  setOwnInteractive(darken);
  setAlpha(m_alpha);
  setVisible(m_alpha > 0.0f);
}

bool ScreenDarkening::touchBegan(const Touch& touch) {
  Sprite::touchBegan(touch);
  return true;
}

bool ScreenDarkening::touchEnded(const Touch& touch) {
  Sprite::touchEnded(touch);
  // Every ended touch that reaches the veil counts as a tap, and each one is swallowed.
  if (m_onTap) m_onTap();
  return true;
}

}  // namespace ostrel

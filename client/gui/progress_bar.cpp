/*
 * Turns a progress ratio into one frame of the bar clip. The bar can own the clip as its first
 * child.
 */
#include "client/gui/progress_bar.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

ProgressBar::ProgressBar() = default;

ProgressBar::ProgressBar(MovieClip* clip, float progress, bool owned) {
  init(clip, progress, owned);
}

ProgressBar::~ProgressBar() {
  m_barClip = nullptr;
  m_ownedClip.reset();  // takes it off the bar
}

void ProgressBar::init(MovieClip* clip, float progress, bool owned) {
  m_barClip = clip;
  if (owned && clip != nullptr) {
    m_ownedClip.reset(clip);
    addChildAt(clip, 0);
  }
  setProgress(progress);
}

int32_t ProgressBar::frameFor(int32_t frameCount, float ratio) {
  // The negated test is also true for NaN, so a NaN ratio gives -1 as well.
  if (frameCount <= 0 || !(ratio >= 0.0f)) return -1;
  int32_t frame = FloatToInt32Saturated(static_cast<double>(frameCount) * ratio);
  // Example: 10 frames at ratio 1 gives 10, which is clamped to frame 9; ratio 0.55 gives 5.5,
  // which truncates to frame 5.
  if (frame >= frameCount) frame = frameCount - 1;
  return frame;
}

float ProgressBar::ratioOf(float done, float total) {
  // The negated tests also send a NaN total or done to 0.
  if (!(total > 0.0f) || !(done > 0.0f)) return 0.0f;
  const float ratio = done / total;
  return ratio < 1.0f ? ratio : 1.0f;
}

void ProgressBar::setProgress(float ratio) {
  if (m_barClip == nullptr) return;
  const int32_t frame = frameFor(m_barClip->getTotalFrames(), ratio);
  if (frame >= 0) m_barClip->gotoAndStop(frame);
}

}  // namespace ostrel

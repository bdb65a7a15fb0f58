// ProgressBar: a ratio between 0 and 1 shown by the frame of a bar clip drawn from empty to full
// over its frames.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class MovieClip;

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
  bool ownsClip() const { return m_ownedClip != nullptr && m_ownedClip.get() == m_barClip; }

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
  MovieClip* m_barClip = nullptr;  // the clip shown: m_ownedClip, or one the caller keeps
  std::unique_ptr<MovieClip> m_ownedClip;  // also the bar's first child
};

}  // namespace ostrel

// MovieClip: a sprite that plays a timeline from an asset file. Each frame places some of the
// clip's timeline children (one instance each) with one of the file's matrices and colour
// transforms, bottom-most first. Templates live in their file and own the timeline (frames,
// child ids and names); instances share it, own their child instances, and must be deleted
// before the file. The timeline advances while the Stage renders the clip, at most once per
// Stage frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class TextField;

// One frame: placements as triples (childIndex, matrixIndex, colorTransformIndex; -1 = identity)
// and an optional label.
class MovieClipFrame {
 public:
  MovieClipFrame() = default;
  virtual ~MovieClipFrame() = default;
  MovieClipFrame(MovieClipFrame&&) = default;
  MovieClipFrame& operator=(MovieClipFrame&&) = default;

  int32_t getPlacementCount() const { return static_cast<int32_t>(m_placements.size() / 3); }
  const int16_t* getPlacements() const { return m_placements.data(); }
  const char* getLabel() const { return m_label.get(); }

 private:
  friend class MovieClip;
  std::vector<int16_t> m_placements;
  std::unique_ptr<char[]> m_label;
};

// What a template owns and its instances share.
struct MovieClipTimeline {
  std::vector<int16_t> childIds;
  std::vector<std::unique_ptr<char[]>> childNames;  // null = unnamed
  std::vector<MovieClipFrame> frames;
};

class MovieClip : public Sprite {
 public:
  MovieClip();
  ~MovieClip() override;

  // Reads a movie clip record. False when the file was rejected.
  bool load(HalvaneSWF& swf);
  // Frees the timeline a template owns.
  void releaseTemplateData();

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  DisplayObject* clone(HalvaneSWF* swf) override;
  void setInteractive(bool interactive) override;
  bool isMovieClip() const override { return true; }
  using Sprite::removeChildAt;
  void removeChildAt(int32_t index, bool notifyStage) override;

  // Goes to frame (when in range) and plays until stopFrame (-1: forever).
  void gotoAndPlayUntil(int32_t frame, int32_t stopFrame);
  void gotoAndPlayUntil(const char* startLabel, const char* stopLabel);
  void gotoAndStop(int32_t frame);
  void gotoAndStop(const char* label);
  // The last frame with this label; -1 for none or a null label.
  int32_t getFrameIndex(const char* label) const;

  // The timeline child with this instance name (lowest index first); may be null when that
  // child was detached.
  DisplayObject* getChildByName(const char* name) const;
  DisplayObject* getChildByName(const String& name) const { return getChildByName(name.c_str()); }
  MovieClip* getMovieClipByName(const char* name) const;
  TextField* getTextFieldByName(const char* name) const;
  // The instance name of the timeline position that holds child; "" when none.
  String getChildName(const DisplayObject* child) const;
  // Puts newChild in oldChild's timeline place (and display position); oldChild is not deleted.
  void replaceChild(DisplayObject* oldChild, DisplayObject* newChild);

  void play() { m_playing = true; }
  void stop() { m_playing = false; }
  bool isPlaying() const { return m_playing; }
  bool isStopped() const { return !m_playing; }
  void setLooping(bool looping) {
    m_stopFrame = static_cast<int16_t>(looping ? -1 : m_frameCount - 1);
  }
  int32_t getCurrentFrame() const { return m_currentFrame; }
  int32_t getTotalFrames() const { return m_frameCount; }
  int32_t getId() const { return m_id; }
  float getFrameDuration() const { return m_frameDuration; }
  int32_t getTimelineChildCount() const { return m_timelineChildCount; }
  const MovieClipTimeline* getTimeline() const { return m_timeline; }
  const char* getExportName() const { return m_exportName; }
  void setExportName(const char* name) { m_exportName = name; }
  void setFrameSkip(bool frameSkip) { m_frameSkip = frameSkip; }

 private:
  void gotoFrame(int32_t frame);
  void makeTemplateChildren();

  const char* m_exportName = nullptr;
  uint32_t m_lastUpdateStamp = 0xFFFFFFFFu;
  bool m_frameSkip = false;
  float m_frameTime = 0.0f;
  float m_frameDuration = 0.0f;
  int16_t m_currentFrame = 0;
  int16_t m_stopFrame = -1;
  int16_t m_id = 0;
  std::unique_ptr<DisplayObject*[]> m_timelineChildren;
  const MovieClipTimeline* m_timeline = nullptr;
  std::unique_ptr<MovieClipTimeline> m_ownedTimeline;
  int16_t m_timelineChildCount = 0;
  int16_t m_frameCount = 0;
  bool m_playing = true;
  bool m_updatingTimeline = false;
  HalvaneSWF* m_swf = nullptr;
};

}  // namespace ostrel

// AreaOfEffectHUD: the attack range of a defence drawn on the ground, an outer ring for the
// range and, with a minimum range, an inner ring for it. The rings pop open with an overshooting
// ease (tween::Back) when the marker is made and shrink away while fadingOut is set; the owner
// (the object overlay, a buy tool's ghost) deletes it once isFinished.
//
// The marker owns an iso object holding the clip "cannon_range_marker" of "sc/buildings.sc"
// (children "max_range", "min_range"), attached to the parent in iso layer 1 (below the
// buildings). The destructor detaches it from the parent before deleting it, so the parent never
// deletes it a second time; ranges are logic units (512 a tile), a ring's full scale is
// range / 512 * 0.125.
#pragma once

#include <memory>

namespace ostrel {

class IsoObject;
class MovieClip;

class AreaOfEffectHUD {
 public:
  static constexpr float kTileHeight = 42.0f;
  static constexpr float kSpeed = 4.0f;

  // clip: the marker clip (taken; null gets a warning and draws nothing).
  AreaOfEffectHUD(float minRange, float maxRange, float widthTiles, float heightTiles,
                  IsoObject* parent, MovieClip* clip);
  // The same with the clip of the loaded "sc/buildings.sc".
  AreaOfEffectHUD(float minRange, float maxRange, float widthTiles, float heightTiles,
                  IsoObject* parent);
  ~AreaOfEffectHUD();
  AreaOfEffectHUD(const AreaOfEffectHUD&) = delete;
  AreaOfEffectHUD& operator=(const AreaOfEffectHUD&) = delete;

  void update(float dt);
  bool isFinished() const { return m_progress == 0.0f && m_fadingOut; }
  void setFadingOut(bool fadingOut) { m_fadingOut = fadingOut; }
  bool isFadingOut() const { return m_fadingOut; }

  float getProgress() const { return m_progress; }
  float getMaxScale() const { return m_maxScale; }
  float getMinScale() const { return m_minScale; }
  MovieClip* getMaxRangeClip() const { return m_maxRangeClip; }
  MovieClip* getMinRangeClip() const { return m_minRangeClip; }
  IsoObject* getIsoObject() const { return m_isoObject.get(); }
  // The Back ease out of t over 0..1.
  static float ease(float t);

 private:
  IsoObject* m_parent;
  std::unique_ptr<IsoObject> m_isoObject;
  MovieClip* m_maxRangeClip = nullptr;
  MovieClip* m_minRangeClip = nullptr;
  float m_minScale = 0.0f;
  float m_maxScale = 0.0f;
  float m_progress = 0.0f;
  bool m_fadingOut = false;
};

}  // namespace ostrel

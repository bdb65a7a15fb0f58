#pragma once

#include <cstdint>

#include "common/ostrel/touch.h"

namespace ostrel {

// Turns at most two touches into a scroll position and a zoom over a world rectangle: a drag
// with a start threshold, rubber-band bounds, inertia after release, pinch zoom about the
// fingers with overshoot and spring-back to the limits (or a zoom without fingers, as a
// mouse wheel's, by the same rules), and an eased programmatic move.
// Positions are the world point at the centre of the view; the zoom is view units per world
// unit. The owner forwards its touches, calls update once per frame and reads the result.
class DragHandler {
 public:
  struct Point {
    float x;
    float y;
  };

  DragHandler();
  DragHandler(float x, float y, float viewWidth, float viewHeight, float areaX, float areaY,
              float areaWidth, float areaHeight);
  virtual ~DragHandler();
  DragHandler(const DragHandler&) = delete;
  DragHandler& operator=(const DragHandler&) = delete;

  virtual void setDimensions(float x, float y, float viewWidth, float viewHeight, float areaWidth,
                             float areaHeight);
  virtual void setDimensions(float x, float y, float viewWidth, float viewHeight, float areaX,
                             float areaY, float areaWidth, float areaHeight);
  virtual void setScreenOffset(float x, float y);
  // True when a drag or a pinch began during this call.
  virtual bool update(float dt);
  virtual bool touchBegan(const Touch& touch);
  virtual bool touchMoved(const Touch& touch);
  virtual bool touchEnded(const Touch& touch);
  // A zoom without fingers (a mouse wheel's step, a zoom key) by `scale` about the screen point
  // (x, y), as one step of a pinch about that point zooms: damped past the limits, never past
  // their overshoot room, the point kept in place and the position clamped; the spring back to
  // the limits follows in update once no finger is down. It stops an animation and the
  // coasting, as a finger does. Nothing when zooming is off or the scale is not positive.
  virtual void zoomBy(float scale, float x, float y);
  virtual void releaseTouch(int32_t id);
  virtual void releaseAllTouches();
  virtual void stopMomentum();
  virtual bool isCoasting() const;
  virtual bool isDragging() const { return m_dragging; }
  virtual bool isPinching() const { return m_pinching; }
  virtual bool isGestureTouch(int32_t id) const;
  virtual Point getPosition() const { return {m_posX, m_posY}; }
  virtual float getLeft() const { return m_posX - m_viewWidth / (2.0f * m_zoom); }
  virtual float getTop() const { return m_posY - m_viewHeight / (2.0f * m_zoom); }
  virtual float getZoom() const { return m_zoom; }
  virtual void setMaxZoom(float zoom) { m_maxZoom = zoom; }
  virtual void setMinZoom(float zoom) { m_minZoom = zoom < 1.0f ? zoom : 1.0f; }
  virtual void setZoomEnabled(bool enabled) { m_zoomEnabled = enabled; }
  virtual void setVelocity(float vx, float vy) {
    m_velocityX = vx;
    m_velocityY = vy;
  }
  virtual void setDragThreshold(float d) { m_dragThresholdSq = d * d; }
  virtual void setPinchThreshold(float d) { m_pinchThresholdSq = d * d; }
  virtual void animateTo(float x, float y, float zoom, float duration);
  virtual void animateToWithSpeed(float x, float y, float zoom, float speed);
  virtual void updateAnimation(float dt);
  virtual void setDragElasticity(float k) { m_dragElasticity = k; }
  virtual void setPinchElasticity(float k) { m_pinchElasticity = k; }
  virtual bool isZoomEnabled() const { return m_zoomEnabled; }
  virtual void setAlignFlags(int32_t flags) { m_alignFlags = flags; }
  virtual void setPositionAndZoom(float x, float y, float zoom);
  virtual float getX() const { return m_posX; }
  virtual float getY() const { return m_posY; }
  virtual bool isAnimating() const { return m_animating; }
  virtual void setZoom(float zoom) { m_zoom = zoom; }
  virtual void setHardBounds(bool hard);
  virtual float getAreaWidth() const { return m_areaWidth; }
  virtual float getAreaHeight() const { return m_areaHeight; }
  virtual float getViewWidth() const { return m_viewWidth; }
  virtual float getViewHeight() const { return m_viewHeight; }
  virtual float getMinZoom() const { return m_minZoom; }
  virtual float getMaxZoom() const { return m_maxZoom; }

  int32_t getTouchCount() const { return m_touchCount; }
  int32_t getTouchId(int32_t index) const { return m_touchIds[index]; }

  // Alignment bits, used when the visible extent covers the whole area on that axis.
  static constexpr int32_t kAlignCentreX = 1;
  static constexpr int32_t kAlignCentreY = 2;
  static constexpr int32_t kAlignTop = 4;
  static constexpr int32_t kAlignLeft = 8;

 protected:
  int32_t getIDIndex(int32_t id) const;
  void removeId(int32_t id);
  Point getDragPosition();
  void clampPosition(Point& p, float elasticity);
  float getMinX() const;
  float getMaxX() const;
  float getMinY() const;
  float getMaxY() const;
  void zoomAroundTouches(float oldZoom, float newZoom);
  // Keeps the world point at view offset (cx, cy) from the view's centre in place.
  void zoomAroundPoint(float oldZoom, float newZoom, float cx, float cy);
  // One step of a pinch's zoom by `ratio` about `centre` (an offset from the view's centre;
  // null: the fingers' centre).
  void zoomStep(float ratio, const Point* centre);
  void reset();

 private:
  int32_t findId(int32_t id) const;
  void clampAxis(float& c, float lo, float hi, float visible, float extent, float elasticity) const;

  int32_t m_touchCount;
  int32_t m_touchIds[2];
  bool m_animating;
  float m_animStartX, m_animStartY;
  float m_animTargetX, m_animTargetY;
  float m_animStartZoom, m_animTargetZoom;
  float m_animDuration;
  float m_animElapsed;
  bool m_hardBounds;
  float m_screenOffsetX, m_screenOffsetY;
  float m_dragThresholdSq;
  float m_pinchThresholdSq;
  float m_viewWidth, m_viewHeight;
  float m_areaWidth, m_areaHeight;
  Touch m_touches[2];
  float m_history[3][2];
  float m_baseX, m_baseY;
  float m_posX, m_posY;
  float m_zoom;
  bool m_dragging;
  bool m_pinching;
  float m_maxZoom;
  float m_minZoom;
  int32_t m_historyIndex;
  float m_velocityX, m_velocityY;
  float m_minZoomOvershoot;
  float m_maxZoomOvershoot;
  bool m_zoomEnabled;
  float m_dragElasticity;
  float m_pinchElasticity;
  float m_pinchCooldown;
  float m_areaX, m_areaY;
  int32_t m_alignFlags;
};

}  // namespace ostrel

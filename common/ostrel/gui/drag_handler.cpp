/*
 * Turns up to two tracked touches into a view-centre position and a zoom over a world rectangle.
 * The touch callbacks only record finger positions. update, called once a frame, turns those
 * positions into a drag position: the base point minus the averaged finger movement divided by the
 * zoom. It starts a drag or a pinch once the movement passes a threshold and records each frame's
 * motion for coasting. With no finger down, it applies the coasting velocity and springs the zoom
 * back to its limits. m_baseX/Y is the point the current gesture is measured from, and it is
 * re-anchored whenever the finger count changes so that adding or lifting a finger does not make
 * the view jump.
 */
#include "common/ostrel/gui/drag_handler.h"

#include <cmath>

#include "common/ostrel/debugger.h"

namespace ostrel {

namespace {

// A clamped coordinate within about 0.032 world units of a bound (0.032 squared is about 0.001) is
// snapped onto that bound.
constexpr float kSnapDistanceSq = 0.001f;
constexpr float kZoomSnap = 0.0001f;
// Applied once per update call, not per second: after 10 frames about 35% of the speed is left
// (0.9^10 ≈ 0.349).
constexpr float kVelocityDecay = 0.9f;
// Coasting stops once the speed falls below 0.1 world units per frame.
constexpr float kVelocityStopSq = 0.01f;
// Fingers closer than this give a ratio of 1, so a tiny previous distance cannot blow up the zoom.
constexpr float kPinchMinDistance = 50.0f;
// Seconds after each pinch step during which drag motion is not recorded, so position shifts
// caused by zooming do not turn into coasting.
constexpr float kPinchCooldown = 0.1f;

float distance(float x0, float y0, float x1, float y1) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  return std::sqrt(dx * dx + dy * dy);
}

// One spring-back step of the zoom towards `limit` from outside it. The overshoot room is
// |1 - overshoot| of the limit; a room of 0 (factor 1: no overshoot allowed) snaps at once
// instead of dividing by zero, and a step of 0 s changes nothing.
float springBack(float zoom, float limit, float room, float dt) {
  if (!(dt > 0.0f)) return zoom;
  if (!(room > 0.0f)) return limit;
  // The zoom covers the share dt/room of the remaining gap. For example, zoom 0.95 under a minimum
  // of 1.0, with overshoot 0.9 (room 0.1) and dt 0.016, moves 16% of the gap to 0.958.
  const float share = dt / room;
  if (share >= 1.0f) return limit;
  return zoom + (limit - zoom) * share;
}

}  // namespace

DragHandler::DragHandler() { reset(); }

DragHandler::DragHandler(float x, float y, float viewWidth, float viewHeight, float areaX,
                         float areaY, float areaWidth, float areaHeight) {
  reset();
  // Runs after reset so that the minimum zoom derived from the dimensions replaces reset's default
  // of 1.
  setDimensions(x, y, viewWidth, viewHeight, areaX, areaY, areaWidth, areaHeight);
}

DragHandler::~DragHandler() = default;

// The drag and pinch thresholds are stored squared: 10 and 8 units. The overshoot room allows 10%
// below the minimum zoom and 30% above the maximum. A touch id of -1 marks a free slot.
void DragHandler::reset() {
  m_touchCount = 0;
  m_touchIds[0] = m_touchIds[1] = -1;
  m_animating = false;
  m_animStartX = m_animStartY = 0.0f;
  m_animTargetX = m_animTargetY = 0.0f;
  m_animStartZoom = m_animTargetZoom = 0.0f;
  m_animDuration = 0.0f;
  m_animElapsed = 0.0f;
  m_hardBounds = false;
  m_screenOffsetX = m_screenOffsetY = 0.0f;
  m_dragThresholdSq = 100.0f;
  m_pinchThresholdSq = 64.0f;
  m_viewWidth = m_viewHeight = 0.0f;
  m_areaWidth = m_areaHeight = 0.0f;
  m_touches[0].reset();
  m_touches[1].reset();
  for (auto& h : m_history) h[0] = h[1] = 0.0f;
  m_baseX = m_baseY = 0.0f;
  m_posX = m_posY = 0.0f;
  m_zoom = 1.0f;
  m_dragging = false;
  m_pinching = false;
  m_maxZoom = 1.0f;
  m_minZoom = 1.0f;
  m_historyIndex = 0;
  m_velocityX = m_velocityY = 0.0f;
  m_minZoomOvershoot = 0.9f;
  m_maxZoomOvershoot = 1.3f;
  m_zoomEnabled = true;
  m_dragElasticity = 0.5f;
  m_pinchElasticity = 0.8f;
  m_pinchCooldown = 0.0f;
  m_areaX = m_areaY = 0.0f;
  m_alignFlags = 0;
}

void DragHandler::setDimensions(float x, float y, float viewWidth, float viewHeight,
                                float areaWidth, float areaHeight) {
  setDimensions(x, y, viewWidth, viewHeight, 0.0f, 0.0f, areaWidth, areaHeight);
}

void DragHandler::setDimensions(float x, float y, float viewWidth, float viewHeight, float areaX,
                                float areaY, float areaWidth, float areaHeight) {
  // A non-positive or NaN area size becomes 1, so the fit-zoom divisions below cannot divide by
  // zero.
  if (!(areaWidth > 0.0f)) areaWidth = 1.0f;
  if (!(areaHeight > 0.0f)) areaHeight = 1.0f;
  m_viewWidth = viewWidth;
  m_viewHeight = viewHeight;
  m_areaX = areaX;
  m_areaY = areaY;
  m_areaWidth = areaWidth;
  m_areaHeight = areaHeight;
  // Positions are view centres, so the centre is the given corner plus half the view size.
  m_baseX = m_posX = x + viewWidth / 2.0f;
  m_baseY = m_posY = y + viewHeight / 2.0f;
  // The zoom at which the whole area fits on the tighter axis, capped at 1 by setMinZoom. For
  // example, a view of 800x600 over an area of 1600x900 gives min(0.5, 0.667) = 0.5.
  setMinZoom(std::fmin(viewWidth / areaWidth, viewHeight / areaHeight));
}

void DragHandler::setScreenOffset(float x, float y) {
  m_screenOffsetX = x;
  m_screenOffsetY = y;
}

void DragHandler::setHardBounds(bool hard) {
  m_hardBounds = hard;
  // Removes the room to zoom out below the minimum; springBack then snaps at once. The room above
  // the maximum is unchanged.
  if (hard) m_minZoomOvershoot = 1.0f;
}

float DragHandler::getMinX() const {
  // With centring set and the visible width (view width / zoom) covering the whole area, the
  // minimum and maximum both become the area's middle, pinning the view there.
  if ((m_alignFlags & kAlignCentreX) && m_viewWidth / m_zoom >= m_areaWidth)
    return m_areaX + m_areaWidth * 0.5f;
  // Half the visible width in from the area's left edge. For example, an area from 0 to 1000 with
  // a view 800 wide at zoom 1 gives a minimum of 400 and a maximum of 600.
  return m_areaX + m_viewWidth * 0.5f / m_zoom;
}

float DragHandler::getMaxX() const {
  // Without an alignment flag, the maximum can fall below the minimum when the area is narrower
  // than the view. For example, area 500, view 800 at zoom 1 gives min 400 and max 100; clampAxis
  // then checks the minimum first and the maximum last.
  if (m_viewWidth / m_zoom >= m_areaWidth) {
    if (m_alignFlags & kAlignCentreX) return m_areaX + m_areaWidth * 0.5f;
    if (m_alignFlags & kAlignLeft) return getMinX();
  }
  return m_areaX + m_areaWidth - m_viewWidth * 0.5f / m_zoom;
}

float DragHandler::getMinY() const {
  if ((m_alignFlags & kAlignCentreY) && m_viewHeight / m_zoom >= m_areaHeight)
    return m_areaY + m_areaHeight * 0.5f;
  return m_areaY + m_viewHeight * 0.5f / m_zoom;
}

float DragHandler::getMaxY() const {
  if (m_viewHeight / m_zoom >= m_areaHeight) {
    if (m_alignFlags & kAlignCentreY) return m_areaY + m_areaHeight * 0.5f;
    // Top alignment makes the maximum equal the minimum, so the area's top edge sits at the view's
    // top.
    if (m_alignFlags & kAlignTop) return getMinY();
  }
  return m_areaY + m_areaHeight - m_viewHeight * 0.5f / m_zoom;
}

void DragHandler::clampAxis(float& c, float lo, float hi, float visible, float extent,
                            float elasticity) const {
  // With zooming off and the whole extent visible, the axis is pinned to its lower bound.
  if (!m_zoomEnabled && visible >= extent) {
    c = lo;
    return;
  }
  if (m_hardBounds) {
    if (c < lo) c = lo;
    if (c > hi) c = hi;
  } else {
    // The overshoot is scaled by the elasticity: lo 400, c 300, elasticity 0.5 gives 350. A
    // dragged position is re-derived from the base point every frame, so this stays stable. A
    // coasting position is clamped again every frame, so its overshoot halves each frame and
    // springs back.
    if (c < lo) c = lo - (lo - c) * elasticity;
    if (c > hi) c = hi - (hi - c) * elasticity;
  }
  // Ends the endless approach that repeated soft clamps would make.
  if ((c - lo) * (c - lo) < kSnapDistanceSq) c = lo;
  if ((c - hi) * (c - hi) < kSnapDistanceSq) c = hi;
}

void DragHandler::clampPosition(Point& p, float elasticity) {
  clampAxis(p.x, getMinX(), getMaxX(), m_viewWidth / m_zoom, m_areaWidth, elasticity);
  clampAxis(p.y, getMinY(), getMaxY(), m_viewHeight / m_zoom, m_areaHeight, elasticity);
}

// Each finger's movement is divided by the finger count, so two fingers moving together shift the
// view as one does. Dividing by the zoom converts screen units to world units. The view moves
// opposite to the fingers: one finger moving 100 right at zoom 2 lowers x by 50. Nothing is
// stored.
DragHandler::Point DragHandler::getDragPosition() {
  Point p{m_baseX, m_baseY};
  if (m_touchCount >= 1) {
    const float n = static_cast<float>(m_touchCount);
    for (int32_t i = 0; i < m_touchCount; ++i) {
      p.x -= (m_touches[i].x - m_touches[i].startX) / (m_zoom * n);
      p.y -= (m_touches[i].y - m_touches[i].startY) / (m_zoom * n);
    }
  }
  clampPosition(p, m_dragElasticity);
  return p;
}

void DragHandler::zoomAroundTouches(float oldZoom, float newZoom) {
  if (m_touchCount == 0) return;
  float cx = 0.0f;
  float cy = 0.0f;
  for (int32_t i = 0; i < m_touchCount; ++i) {
    // The fingers' mean screen point becomes an offset from the view's centre.
    cx += m_touches[i].x - m_screenOffsetX - m_viewWidth / 2.0f;
    cy += m_touches[i].y - m_screenOffsetY - m_viewHeight / 2.0f;
  }
  cx /= static_cast<float>(m_touchCount);
  cy /= static_cast<float>(m_touchCount);
  zoomAroundPoint(oldZoom, newZoom, cx, cy);
}

void DragHandler::zoomAroundPoint(float oldZoom, float newZoom, float cx, float cy) {
  // A world point at screen offset c lies at pos + c/zoom, so shifting by c/old - c/new keeps it
  // still. For example, c = 100 and zoom 1→2 gives a shift of 100 - 50 = 50. The base is shifted
  // too so the ongoing gesture agrees.
  const float dx = cx / oldZoom - cx / newZoom;
  const float dy = cy / oldZoom - cy / newZoom;
  m_baseX += dx;
  m_baseY += dy;
  m_posX += dx;
  m_posY += dy;
}

void DragHandler::zoomStep(float ratio, const Point* centre) {
  // Pushing further past a limit is damped: a ratio of 1.1 above the maximum becomes 1.04, and 0.9
  // below the minimum becomes 0.98.
  if ((m_zoom > m_maxZoom && ratio > 1.0f) || (m_zoom < m_minZoom && ratio < 1.0f))
    ratio = 1.0f + (ratio - 1.0f) * (ratio > 1.0f ? 0.4f : 0.2f);
  const float oldZoom = m_zoom;
  float newZoom = oldZoom * ratio;
  // Never beyond the limit times its overshoot room, for example 2 × 1.3 = 2.6.
  newZoom = std::fmin(newZoom, m_maxZoom * m_maxZoomOvershoot);
  newZoom = std::fmax(newZoom, m_minZoom * m_minZoomOvershoot);
  m_zoom = newZoom;
  if (centre != nullptr) {
    zoomAroundPoint(oldZoom, newZoom, centre->x, centre->y);
  } else {
    zoomAroundTouches(oldZoom, newZoom);
  }
  // Only the current position is clamped, with the pinch's elasticity; the base keeps the
  // unclamped value.
  Point p{m_posX, m_posY};
  clampPosition(p, m_pinchElasticity);
  m_posX = p.x;
  m_posY = p.y;
}

void DragHandler::zoomBy(float scale, float x, float y) {
  if (!m_zoomEnabled || !(scale > 0.0f) || !std::isfinite(scale)) return;
  // What a finger coming down does: an animation and the coasting stop.
  m_animating = false;
  stopMomentum();
  // Converts the screen point to an offset from the view's centre, as zoomAroundTouches does.
  const Point centre{x - m_screenOffsetX - m_viewWidth / 2.0f,
                     y - m_screenOffsetY - m_viewHeight / 2.0f};
  zoomStep(scale, &centre);
}

bool DragHandler::update(float dt) {
  // Counts down to 0 and never goes below it.
  m_pinchCooldown = std::fmax(0.0f, m_pinchCooldown - dt);
  if (m_animating) updateAnimation(dt);
  const bool wasDragging = m_dragging;
  const bool wasPinching = m_pinching;
  // A pinch ends as soon as fewer than two fingers are down.
  if (m_touchCount <= 1) m_pinching = false;

  if (m_touchCount == 0) {
    if (m_dragging) {
      float sx = 0.0f;
      float sy = 0.0f;
      for (const auto& h : m_history) {
        sx += h[0];
        sy += h[1];
      }
      // The release velocity is the mean of the last three recorded frame moves. Slots never
      // filled count as zeros, so a short drag coasts slower. The update returns here, so coasting
      // starts on the next update.
      m_velocityX = sx / 3.0f;
      m_velocityY = sy / 3.0f;
      m_dragging = false;
      return false;
    }
    if (m_zoom < m_minZoom) {
      m_zoom = springBack(m_zoom, m_minZoom, 1.0f - m_minZoomOvershoot, dt);
      if (m_zoom > m_minZoom - kZoomSnap) m_zoom = m_minZoom;
    } else if (m_zoom > m_maxZoom) {
      m_zoom = springBack(m_zoom, m_maxZoom, m_maxZoomOvershoot - 1.0f, dt);
      if (m_zoom < m_maxZoom + kZoomSnap) m_zoom = m_maxZoom;
    }
    // The velocity is added per call, independent of dt. The base is set too, so a new touch
    // starts from here.
    Point p{m_posX + m_velocityX, m_posY + m_velocityY};
    clampPosition(p, m_dragElasticity);
    m_posX = m_baseX = p.x;
    m_posY = m_baseY = p.y;
    m_velocityX *= kVelocityDecay;
    m_velocityY *= kVelocityDecay;
    if (m_velocityX * m_velocityX + m_velocityY * m_velocityY < kVelocityStopSq)
      m_velocityX = m_velocityY = 0.0f;
    m_dragging = false;
    return false;
  }

  const float beforeX = m_posX;
  const float beforeY = m_posY;
  if (m_dragging) {
    const Point p = getDragPosition();
    m_posX = p.x;
    m_posY = p.y;
  } else {
    // Before a drag, m_posX still holds the pre-gesture position. The threshold is in world units,
    // so at zoom 2 the fingers must travel 20 screen units for the default 10.
    const Point p = getDragPosition();
    const float dx = p.x - m_posX;
    const float dy = p.y - m_posY;
    if (dx * dx + dy * dy > m_dragThresholdSq) {
      m_dragging = true;
      for (int32_t i = 0; i < m_touchCount; ++i) {
        // The anchors move to the touches' previous positions, so the distance already travelled
        // is not applied as a jump.
        m_touches[i].startX = m_touches[i].prevX;
        m_touches[i].startY = m_touches[i].prevY;
      }
    }
  }
  if (m_dragging) {
    if (m_pinchCooldown == 0.0f) {
      m_history[m_historyIndex][0] = m_posX - beforeX;
      m_history[m_historyIndex][1] = m_posY - beforeY;
      // A ring of three frame moves. It is skipped during the pinch cooldown and cleared while not
      // dragging.
      m_historyIndex = (m_historyIndex + 1) % 3;
    }
  } else {
    for (auto& h : m_history) h[0] = h[1] = 0.0f;
  }

  if (m_touchCount == 2) {
    const Touch& a = m_touches[0];
    const Touch& b = m_touches[1];
    const float curDist = distance(a.x, a.y, b.x, b.y);
    if (!m_pinching && m_zoomEnabled) {
      const float startDist = distance(a.startX, a.startY, b.startX, b.startY);
      const float change = startDist - curDist;
      // A pinch starts on a large enough change in finger distance, or at once if two fingers are
      // already dragging. Momentum is cleared on each frame until then.
      if (change * change > m_pinchThresholdSq || m_dragging) m_pinching = true;
      stopMomentum();
    }
    if (m_pinching) {
      const float prevDist = distance(a.prevX, a.prevY, b.prevX, b.prevY);
      float ratio = 1.0f;
      if (curDist > kPinchMinDistance && prevDist > kPinchMinDistance) ratio = curDist / prevDist;
      zoomStep(ratio, nullptr);
      m_pinchCooldown = kPinchCooldown;
    }
  }

  // Reports only the frame on which a pinch or a drag begins.
  if (!wasPinching && m_pinching) return true;
  if (!wasDragging) return m_dragging;
  return false;
}

int32_t DragHandler::findId(int32_t id) const {
  // Only the first m_touchCount slots are searched; removeId keeps them packed at the front.
  for (int32_t i = 0; i < m_touchCount; ++i)
    if (m_touchIds[i] == id) return i;
  return -1;
}

int32_t DragHandler::getIDIndex(int32_t id) const {
  const int32_t index = findId(id);
  if (index < 0) Debugger::error("DragHandler::getIDIndex");
  return index;
}

bool DragHandler::isGestureTouch(int32_t id) const {
  return (m_dragging || m_pinching) && findId(id) >= 0;
}

bool DragHandler::touchBegan(const Touch& touch) {
  // A duplicate id is refused. A third finger is reported as handled but is not tracked.
  if (findId(touch.id) >= 0) return false;
  if (m_touchCount == 0) stopMomentum();
  if (m_touchCount >= 2) return true;
  if (m_touchCount == 1 && m_zoomEnabled) {
    // A second finger restarts the gesture: the base takes the current drag position and the first
    // finger's anchor moves to where it is now, so averaging in the new finger does not jump the
    // view.
    const Point p = getDragPosition();
    m_baseX = p.x;
    m_baseY = p.y;
    Touch& first = m_touches[0];
    first.startX = first.prevX = first.x;
    first.startY = first.prevY = first.y;
  }
  m_touchIds[m_touchCount] = touch.id;
  m_touches[m_touchCount] = touch;
  ++m_touchCount;
  m_animating = false;
  return true;
}

bool DragHandler::touchMoved(const Touch& touch) {
  const int32_t index = findId(touch.id);
  if (index < 0) return false;
  m_animating = false;
  Touch& entry = m_touches[index];
  // Keeps the anchor of the touch already held; every other field comes from the event.
  const float anchorX = entry.startX;
  const float anchorY = entry.startY;
  entry = touch;
  entry.startX = anchorX;
  entry.startY = anchorY;
  return true;
}

bool DragHandler::touchEnded(const Touch& touch) {
  if (findId(touch.id) < 0) return false;
  releaseTouch(touch.id);
  return true;
}

void DragHandler::releaseTouch(int32_t id) {
  if (findId(id) < 0) return;
  // On the last finger, the base keeps the clamped drag position so the gesture's result is not
  // lost.
  if (m_touchCount == 1) {
    const Point p = getDragPosition();
    m_baseX = p.x;
    m_baseY = p.y;
  }
  removeId(id);
}

void DragHandler::releaseAllTouches() {
  while (m_touchCount > 0) releaseTouch(m_touchIds[m_touchCount - 1]);
}

void DragHandler::removeId(int32_t id) {
  const int32_t index = findId(id);
  if (index < 0) Debugger::error("DragHandler::removeId");
  m_touchIds[index] = -1;
  m_touches[index].reset();
  // If slot 0 is freed, slot 1 moves down so the occupied slots stay at the front.
  if (m_touchIds[0] == -1) {
    m_touchIds[0] = m_touchIds[1];
    m_touches[0] = m_touches[1];
    m_touchIds[1] = -1;
    m_touches[1].reset();
  }
  --m_touchCount;
  // The remaining finger continues from where it is and from the current position, without a jump.
  if (m_touchCount == 1) {
    m_touches[0].startX = m_touches[0].x;
    m_touches[0].startY = m_touches[0].y;
    m_baseX = m_posX;
    m_baseY = m_posY;
  }
}

void DragHandler::stopMomentum() {
  for (auto& h : m_history) h[0] = h[1] = 0.0f;
  m_velocityX = m_velocityY = 0.0f;
}

bool DragHandler::isCoasting() const {
  return !m_dragging && !m_pinching && m_velocityX * m_velocityX + m_velocityY * m_velocityY > 0;
}

void DragHandler::setPositionAndZoom(float x, float y, float zoom) {
  m_posX = x;
  m_posY = y;
  m_zoom = zoom;
  Point p{m_posX, m_posY};
  // An elasticity of 0 puts even soft bounds exactly onto their limits. The zoom itself is not
  // limited.
  clampPosition(p, 0.0f);
  m_posX = p.x;
  m_posY = p.y;
}

void DragHandler::animateTo(float x, float y, float zoom, float duration) {
  m_animStartX = m_posX;
  m_animStartY = m_posY;
  m_animTargetX = x;
  m_animTargetY = y;
  m_animStartZoom = m_zoom;
  m_animTargetZoom = zoom;
  // A duration of 0 makes the next updateAnimation jump straight to the target.
  m_animElapsed = 0.0f;
  m_animDuration = duration;
  m_animating = true;
}

void DragHandler::animateToWithSpeed(float x, float y, float zoom, float speed) {
  m_animTargetX = x;
  m_animTargetY = y;
  const float d = distance(m_posX, m_posY, x, y);
  // The speed is in world units per second, and only the position distance counts: 300 at 600
  // gives 0.5 s. With no position change, no animation starts.
  if (d > 0.0f) animateTo(x, y, zoom, d / speed);
}

void DragHandler::updateAnimation(float dt) {
  m_animElapsed += dt;
  if (m_animElapsed >= m_animDuration) {
    m_animElapsed = 0.0f;
    m_animating = false;
    setPositionAndZoom(m_animTargetX, m_animTargetY, m_animTargetZoom);
    return;
  }
  const float t = m_animElapsed / m_animDuration;
  // Quadratic ease-out: at t = 0.5, e = 0.75.
  const float e = 1.0f - (1.0f - t) * (1.0f - t);
  setPositionAndZoom(m_animStartX + e * (m_animTargetX - m_animStartX),
                     m_animStartY + e * (m_animTargetY - m_animStartY),
                     m_animStartZoom + e * (m_animTargetZoom - m_animStartZoom));
}

}  // namespace ostrel

/*
 * Builds the game mode's camera and turns its drag-and-zoom state, shake strength and mode
 * transition into the engine's position and scale. addShake and decayShake keep one strength that
 * getShakeOffset scales random offsets by, and computeView combines position, zoom and a new
 * offset each frame.
 */
#include "client/world/camera.h"

#include <algorithm>
#include <cmath>

#include "common/ostrel/flash/easing.h"

namespace ostrel {

Camera::Camera(float initialX, float initialY, float contentX, float contentY, float contentWidth,
               float contentHeight, float stageWidth, float stageHeight, WorldRandom& random)
    : DragHandler(initialX, initialY, stageWidth, stageHeight, contentX, contentY, contentWidth,
                  contentHeight),
      m_random(random) {}

Camera::~Camera() { m_shake = 0.0f; }

Camera* Camera::createForStage(float w, float h, bool tablet, WorldRandom& random) {
  auto* camera = new Camera(1280.0f - w / 2.0f, 1024.0f - h / 2.0f, 0.0f, 0.0f, kContentWidth,
                            kContentHeight, w, h, random);
  camera->setZoom(tablet ? 0.9f : 1.2f);
  camera->setMaxZoom(2.0f);
  // The zoom can go down to where the content's width fills the stage: a 1024-wide stage gives
  // 0.4.
  camera->setMinZoom(w / kContentWidth);
  camera->setHardBounds(true);
  return camera;
}

void Camera::glideToShow(float fromX, float fromY, float toX, float toY, float seconds) {
  // A content point shows at W / 2 + zoom * (x - centre x): moving the centre by d / zoom
  // moves every point on the stage by -d.
  const float zoom = std::max(getZoom(), 0.01f);
  const Point centre = getPosition();
  animateTo(centre.x + (fromX - toX) / zoom, centre.y + (fromY - toY) / zoom, getZoom(), seconds);
}

// Keeps the stronger of the current and the new shake, never above 1, so a weak shake added during
// a strong one changes nothing.
void Camera::addShake(float strength) { m_shake = std::min(std::max(m_shake, strength), 1.0f); }

// Strength falls by one per second, so a full shake of 1 ends after one second.
void Camera::decayShake(float seconds) { m_shake = std::max(0.0f, m_shake - seconds); }

DragHandler::Point Camera::getShakeOffset() {
  int32_t r1 = m_random.rand() & 1023;
  int32_t r2 = m_random.rand() & 1023;
  // Each draw of 0 to 1023 maps to -1 up to 0.998; 512 gives 0.
  return {(2.0f * static_cast<float>(r1) / 1024.0f - 1.0f) * m_shake,
          (2.0f * static_cast<float>(r2) / 1024.0f - 1.0f) * m_shake};
}

Camera::View Camera::computeView(float w, float h, float transition) {
  Point c = getPosition();
  float z = getZoom();
  Point s = getShakeOffset();
  float e = tween::Quad::instance().easeInOut(transition, 0.0f, 1.0f, 1.0f);
  float m = std::min(z, 0.4f);
  // As the eased e goes from 0 to 1 the zoom moves toward at most 0.4 and the centre toward the
  // content's centre; at e = 1 only the shake moves x and y.
  float zoom = z + e * (m - z);
  float x = w / 2.0f + zoom * (1280.0f - c.x + e * (c.x - kContentWidth / 2.0f) + 10.0f * s.x);
  float y = h / 2.0f + zoom * (-c.y + e * (c.y - kContentHeight / 2.0f) + 10.0f * s.y);
  y = std::trunc(y);
  // y is always whole pixels; x stays fractional while the view coasts, is pinched or dragged.
  if (!isCoasting() && !isPinching() && !isDragging()) x = std::trunc(x);
  return {x, y, zoom};
}

}  // namespace ostrel

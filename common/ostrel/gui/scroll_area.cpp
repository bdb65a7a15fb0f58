/*
 * Shows a content sprite, added as a child, through a fixed-size window and moves and scales it
 * each frame from the DragHandler's scroll position and zoom. Content changes re-measure the
 * content's bounds and hand them to the handler together with the window size. Each touch goes to
 * both the base sprite and the handler. update() lets the handler advance, releases its gesture
 * touches from the objects below and then repositions the content. With clipContent set, render
 * and hitTest narrow the stage's clip rectangle to the window around the base call and restore it
 * afterwards.
 */
#include "common/ostrel/gui/scroll_area.h"

#include "common/ostrel/flash/stage.h"

namespace ostrel {

namespace {

// Stage coordinates to whole pixels; far-off or invalid values saturate instead of overflowing.
int32_t toPixel(float v) {
  // The negated comparison also catches NaN, which fails every comparison, so both NaN and -5e9
  // give -1000000000.
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  // Within range the cast truncates towards zero: 12.7 gives 12 and -12.7 gives -12.
  return static_cast<int32_t>(v);
}

}  // namespace

ScrollArea::ScrollArea(float width, float height)
    : Sprite(1), m_width(width), m_height(height), m_content(std::make_unique<Sprite>(1)) {
  m_interactive = true;
  // The hit area is the whole window rectangle in local coordinates, wherever the content lies.
  setHitArea(new Rect(0.0f, 0.0f, width, height));
  // Until the content is measured, the handler sees a 1 x 1 content at position 0,0;
  // updateContentBounds below replaces that.
  m_dragHandler.setDimensions(0.0f, 0.0f, width, height, 1.0f, 1.0f);
  m_content->setOwnInteractive(true);
  addChild(m_content.get());
  updateContentBounds();
}

ScrollArea::~ScrollArea() {
  // The items stay with their owner; only the holder goes.
  m_content->removeAllChildren();
  m_content.reset();
}

void ScrollArea::addContent(DisplayObject* item) {
  m_content->addChild(item);
  updateContentBounds();
}

void ScrollArea::removeContent(DisplayObject* item) {
  m_content->removeChild(item);
  updateContentBounds();
}

void ScrollArea::removeAllContent() {
  // Removing from the last index down leaves the lower indices unchanged by each removal.
  for (int32_t i = m_content->getChildCount(); i-- > 0;) m_content->removeChildAt(i);
  updateContentBounds();
}

void ScrollArea::updateContentBounds() {
  // Cleared first so the measurement starts from an empty rectangle.
  m_contentBounds = Rect();
  m_content->getBounds(nullptr, &m_contentBounds);
  m_contentWidth = m_contentBounds.getWidth();
  m_contentHeight = m_contentBounds.getHeight();
  // The handler's current left and top are passed back, so the scroll position is kept while its
  // limits change.
  m_dragHandler.setDimensions(m_dragHandler.getLeft(), m_dragHandler.getTop(), m_width, m_height,
                              m_contentWidth, m_contentHeight);
  refreshPosition();
}

void ScrollArea::refreshPosition() {
  // The window's origin in stage coordinates is refreshed on every call because the window itself
  // may have moved.
  if (m_dragHandler.isZoomEnabled()) {
    float sx = 0.0f;
    float sy = 0.0f;
    localToGlobal(0.0f, 0.0f, &sx, &sy);
    m_dragHandler.setScreenOffset(sx, sy);
  }
  const float zoom = m_dragHandler.getZoom();
  // The content moves opposite to the scroll position, scaled by the zoom: left 100 at zoom 2 puts
  // it at x -200. A disabled axis keeps the content at 0.
  const float x = m_scrollHorizontal ? -m_dragHandler.getLeft() * zoom : 0.0f;
  const float y = m_scrollVertical ? -m_dragHandler.getTop() * zoom : 0.0f;
  // At zoom 1 with no pinch the pixel setter is used; while zoomed or pinching, setXY keeps
  // fractional positions.
  if (zoom == 1.0f && !m_dragHandler.isPinching()) {
    m_content->setPixelXY(x, y);
  } else {
    m_content->setXY(x, y);
  }
  m_content->setScale(zoom);
}

void ScrollArea::update(float dt) {
  // When the handler reports true, each touch it counts as a gesture touch is released from the
  // objects under this area, which takes the touch away from buttons in the content.
  if (m_dragHandler.update(dt)) {
    Stage* stage = Stage::getInstance();
    for (int32_t i = m_dragHandler.getTouchCount(); i-- > 0;) {
      const int32_t id = m_dragHandler.getTouchId(i);
      if (stage != nullptr && m_dragHandler.isGestureTouch(id)) stage->releaseTouchBelow(id, this);
    }
  }
  // Runs every frame, so the content follows the handler's position between touches as well.
  refreshPosition();
}

bool ScrollArea::touchBegan(const Touch& touch) {
  Sprite::touchBegan(touch);
  m_dragHandler.touchBegan(touch);
  return false;
}

bool ScrollArea::touchMoved(const Touch& touch) {
  DisplayObject::touchMoved(touch);
  m_dragHandler.touchMoved(touch);
  return false;
}

bool ScrollArea::touchEnded(const Touch& touch) {
  Sprite::touchEnded(touch);
  m_dragHandler.touchEnded(touch);
  return false;
}

void ScrollArea::releaseTouch(int32_t touchId) {
  Sprite::releaseTouch(touchId);
  m_dragHandler.releaseTouch(touchId);
}

void ScrollArea::releaseActiveTouches() {
  Sprite::releaseActiveTouches();
  m_dragHandler.releaseAllTouches();
}

void ScrollArea::pushClip(int32_t saved[4]) {
  Stage* stage = Stage::getInstance();
  // The current clip is saved so the caller can restore it after the base call; saved must hold
  // four values.
  saved[0] = stage->getClipX0();
  saved[1] = stage->getClipY0();
  saved[2] = stage->getClipX1();
  saved[3] = stage->getClipY1();
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  localToGlobal(0.0f, 0.0f, &x0, &y0);
  // Both corners are mapped to stage coordinates, so the clip follows the window's own position
  // and scale.
  localToGlobal(m_width, m_height, &x1, &y1);
  stage->setClipRect(toPixel(x0), toPixel(y0), toPixel(x1), toPixel(y1));
}

bool ScrollArea::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                        uint32_t renderFlags, float dt) {
  Stage* stage = Stage::getInstance();
  if (!clipContent || stage == nullptr)
    return Sprite::render(parentMatrix, parentColor, renderFlags, dt);
  int32_t saved[4];
  pushClip(saved);
  // While the stage measures bounds, the content is hidden during the base render, which keeps its
  // full extent out of the measurement. Its earlier visibility is put back afterwards.
  const bool measuring = stage->isMeasuringBounds();
  const bool contentVisible = m_content->isVisible();
  if (measuring) m_content->setVisible(false);
  const bool drawn = Sprite::render(parentMatrix, parentColor, renderFlags, dt);
  if (measuring) m_content->setVisible(contentVisible);
  // The pixel setter gives back exactly the saved integers.
  stage->setClipRectPixels(saved[0], saved[1], saved[2], saved[3]);
  return drawn;
}

bool ScrollArea::hitTest(const Matrix2x3& parentMatrix) {
  Stage* stage = Stage::getInstance();
  if (!clipContent || stage == nullptr) return Sprite::hitTest(parentMatrix);
  int32_t saved[4];
  pushClip(saved);
  // The window clip is in force during the base hit test just as during rendering, and is restored
  // afterwards.
  const bool hit = Sprite::hitTest(parentMatrix);
  stage->setClipRectPixels(saved[0], saved[1], saved[2], saved[3]);
  return hit;
}

}  // namespace ostrel

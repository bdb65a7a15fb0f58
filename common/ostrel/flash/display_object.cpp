/*
 * Implements the base display object: it keeps a local matrix and colour transform, derives world
 * values from its parent's, and tracks the touches currently over it. Most hooks here do nothing
 * or answer false or null. Measuring goes through the Stage instance, which computes bounds and
 * supplies the root used by localToGlobal; without a Stage, getBounds answers a point rect.
 */
#include "common/ostrel/flash/display_object.h"

#include <algorithm>
#include <cmath>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

DisplayObject::~DisplayObject() {
  // Detaching on destruction keeps the parent from holding a pointer to this object.
  if (m_parent != nullptr) m_parent->removeChildAt(m_childIndex);
}

bool DisplayObject::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                           uint32_t /*renderFlags*/, float /*dt*/) {
  // World values are recomputed on each render from the parent values passed in; the base draws
  // nothing and answers false.
  m_matrix.multiply(parentMatrix, m_worldMatrix);
  m_colorTransform.concatenate(parentColor, m_worldColorTransform);
  return false;
}

bool DisplayObject::hitTest(const Matrix2x3& parentMatrix) {
  m_matrix.multiply(parentMatrix, m_worldMatrix);
  return false;
}

DisplayObject* DisplayObject::clone(HalvaneSWF* /*swf*/) { return nullptr; }

bool DisplayObject::touchBegan(const Touch& /*touch*/) { return false; }
bool DisplayObject::touchMoved(const Touch& /*touch*/) { return false; }
bool DisplayObject::touchEnded(const Touch& /*touch*/) { return false; }

// The id is not used: every touch still over the object is released through touchOut, which in
// this class removes the front entry, so the loop ends once the list is empty.
void DisplayObject::releaseTouch(int32_t /*touchId*/) {
  while (!m_touchesOver.empty()) touchOut(m_touchesOver.front());
}

void DisplayObject::releaseAllTouches() {
  while (!m_touchesOver.empty()) touchOut(m_touchesOver.front());
}

void DisplayObject::setAlpha(float alpha) {
  // Unlike ColorTransform::setAlpha there is no clamp: 1.2 gives 306, whose low byte is 50.
  m_colorTransform.mulAlpha = floatToByteBits(alpha * 255.0f);
}

bool DisplayObject::isOnStage() const {
  return m_parent != nullptr ? m_parent->isOnStage() : false;
}

bool DisplayObject::isTouchOver(int32_t touchId) const {
  // Searched from the back, where the newest touches are; a touch added twice stays reported until
  // both entries are removed.
  return std::find(m_touchesOver.rbegin(), m_touchesOver.rend(), touchId) != m_touchesOver.rend();
}

bool DisplayObject::hitTestPoint(float /*x*/, float /*y*/) { return false; }

void DisplayObject::touchOver(int32_t touchId) { m_touchesOver.push_back(touchId); }

void DisplayObject::touchOut(int32_t touchId) {
  auto it = std::find(m_touchesOver.begin(), m_touchesOver.end(), touchId);
  if (it != m_touchesOver.end()) m_touchesOver.erase(it);
}

float DisplayObject::getWidth() {
  Rect bounds;
  getBounds(nullptr, &bounds);
  return bounds.getWidth();
}

float DisplayObject::getHeight() {
  Rect bounds;
  getBounds(nullptr, &bounds);
  return bounds.getHeight();
}

void DisplayObject::setInteractive(bool /*interactive*/) {}

void DisplayObject::setGreyscale(bool greyscale) {
  if (greyscale) {
    m_renderFlags |= RenderFlags::kGreyscale;
  } else {
    m_renderFlags &= ~RenderFlags::kGreyscale;
  }
}

void DisplayObject::setPixelXY(float x, float y) {
  // Floored, not rounded: 10.7 gives 10 and -0.5 gives -1.
  m_matrix.tx = std::floor(x);
  m_matrix.ty = std::floor(y);
}

void DisplayObject::removeFromParent() {
  if (m_parent != nullptr) m_parent->removeChildAt(m_childIndex);
}

Rect* DisplayObject::getBounds(DisplayObject* target, Rect* pTargetRect) {
  OSTREL_ASSERT(pTargetRect != 0, "getBounds", "flash/DisplayObject");
  Stage* stage = Stage::getInstance();
  if (stage == nullptr) {
    // Nothing can be measured without the Stage: the degenerate rect at the object's position.
    *pTargetRect = Rect(m_matrix.tx, m_matrix.ty, m_matrix.tx, m_matrix.ty);
    return pTargetRect;
  }
  // Forced visible while measuring so a hidden object still reports its size, then restored.
  const bool wasVisible = m_visible;
  m_visible = true;
  stage->getBounds(this, target, pTargetRect);
  m_visible = wasVisible;
  return pTargetRect;
}

Rect* DisplayObject::getBounds(Rect* out) {
  Stage* stage = Stage::getInstance();
  // Bounds relative to the Stage's root, or to null when there is no Stage.
  return getBounds(stage != nullptr ? stage->getRoot() : nullptr, out);
}

void DisplayObject::localToGlobal(float x, float y, float* outX, float* outY) {
  // The point goes up through every ancestor's matrix; an object off the stage is then placed
  // under the root as if it were attached to it.
  Matrix2x3 m = m_matrix;
  const DisplayObject* top = this;
  for (const DisplayObject* o = m_parent; o != nullptr; o = o->m_parent) {
    Matrix2x3 next;
    m.multiply(o->m_matrix, next);
    m = next;
    top = o;
  }
  Stage* stage = Stage::getInstance();
  // top is this object when it has no parent; the root's matrix is applied once more only when the
  // chain did not already end at the root.
  if (stage != nullptr && top != stage->getRoot()) {
    Matrix2x3 next;
    m.multiply(stage->getRoot()->m_matrix, next);
    m = next;
  }
  *outX = std::floor(m.transformX(x, y));
  *outY = std::floor(m.transformY(x, y));
}

}  // namespace ostrel

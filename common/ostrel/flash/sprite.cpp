/*
 * Implements the display-list container. A sprite keeps an array of child pointers that it grows
 * itself, and every child records its parent and its slot in that array; each insert, move and
 * removal keeps the two in step. render passes the world matrix and the gathered flags to the
 * visible children and stamps the frame when anything was drawn. hitTest runs during the Stage's
 * hit test: it pushes the sprite onto the Stage's hit path and cuts it off again on a miss, so
 * what remains are the chains from the root down to the objects hit. The ids of touches that began
 * on the sprite are kept in m_activeTouches until they end or are released.
 */
#include "common/ostrel/flash/sprite.h"

#include <algorithm>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/string.h"

namespace ostrel {

namespace {

void eraseFirst(std::vector<int32_t>& ids, int32_t id) {
  // Removes a single occurrence: an id listed twice keeps one entry.
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it != ids.end()) ids.erase(it);
}

}  // namespace

Sprite::Sprite(int32_t capacity) {
  // With -1 the array stays null at capacity 0; the first addChildAt then reserves a single slot.
  if (capacity != -1) reserveChildren(capacity);
}

Sprite::~Sprite() {
  // Off the parent first, while this is still a whole sprite: the touches on it and on its
  // children are released and the Stage's touch paths forget them, as removeFromParent before
  // the delete would do (the display object's own detaching comes after the children are cut
  // loose, and would reach only this object).
  removeFromParent();
  // Children are not deleted here, but they must not keep pointing at a freed parent: a child
  // deleted later would detach itself from it.
  for (int32_t i = 0; i < m_childCount; ++i) {
    m_children[i]->m_parent = nullptr;
    m_children[i]->m_childIndex = -1;
  }
  m_children.reset();
  m_childCapacity = 0;
  m_childCount = 0;
  m_hitArea.reset();
}

void Sprite::reserveChildren(int32_t n) {
  // Requests above kMaxChildren are capped, and a request not above the current capacity does
  // nothing, so the array never shrinks.
  if (n > kMaxChildren) n = kMaxChildren;
  if (m_childCapacity >= n) return;
  auto grown = std::make_unique<DisplayObject*[]>(static_cast<size_t>(n));
  // Only the used slots are copied; the rest of the new array is null, since make_unique
  // value-initialises its elements.
  std::copy(m_children.get(), m_children.get() + m_childCount, grown.get());
  m_children = std::move(grown);
  m_childCapacity = n;
}

bool Sprite::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                    uint32_t renderFlags, float dt) {
  bool drawn = DisplayObject::render(parentMatrix, parentColor, renderFlags, dt);
  // Children receive the flags passed in, this sprite's own and those of its colour transform.
  const uint32_t childFlags = renderFlags | m_renderFlags | m_worldColorTransform.flags;
  for (int32_t i = 0; i < m_childCount; ++i) {
    DisplayObject* child = m_children[i];
    // Invisible children are neither drawn nor counted toward drawn.
    if (child->m_visible) {
      drawn |= child->render(m_worldMatrix, m_worldColorTransform, childFlags, dt);
    }
  }
  if (!drawn && m_hitArea != nullptr) {
    // A sprite with a hit area counts as drawn while the area is inside the clip. Measuring
    // bounds is no frame: it must not change which sprites the next hit test admits.
    Stage* stage = Stage::getInstance();
    if (stage != nullptr && stage->isMeasuringBounds()) return false;
    drawn = hitAreaTest();
  }
  // Same stamp as in Shape::render: hitTest admits only sprites that drew something in the current
  // frame.
  if (drawn) m_renderStamp = childFlags & ~RenderFlags::kLowByte;
  return drawn;
}

bool Sprite::hitAreaTest() const {
  Stage* stage = Stage::getInstance();
  if (stage == nullptr || m_hitArea == nullptr) return false;
  const Rect& r = *m_hitArea;
  // The four hit-area corners are taken through the world matrix and the box around them is
  // tested, so a rotated area is tested by its axis-aligned bounds.
  const float xs[4] = {
      m_worldMatrix.transformX(r.right, r.top), m_worldMatrix.transformX(r.left, r.top),
      m_worldMatrix.transformX(r.right, r.bottom), m_worldMatrix.transformX(r.left, r.bottom)};
  const float ys[4] = {
      m_worldMatrix.transformY(r.right, r.top), m_worldMatrix.transformY(r.left, r.top),
      m_worldMatrix.transformY(r.right, r.bottom), m_worldMatrix.transformY(r.left, r.bottom)};
  const Rect box = boundsOfCorners(xs, ys);
  return stage->isPointInBoxAndClip(box.left, box.top, box.right, box.bottom);
}

bool Sprite::hitTest(const Matrix2x3& parentMatrix) {
  if (!m_interactive) return false;
  Stage* stage = Stage::getInstance();
  // A sprite that drew nothing this frame is skipped, and none of its children is tested.
  if (stage == nullptr || m_renderStamp != stage->getFrameStamp()) return false;
  DisplayObject::hitTest(parentMatrix);
  std::vector<DisplayObject*>& path = stage->hitPathForUpdate();
  // The path length before this sprite: a miss cuts back to it, dropping this sprite and any
  // entries its children pushed.
  const size_t ownEntry = path.size();
  path.push_back(this);
  bool anyHit = false;
  for (int32_t i = 0; i < m_childCount; ++i) {
    DisplayObject* child = m_children[i];
    // Every visible child is tested even after a hit, so the path can hold several hit branches
    // under this sprite.
    if (child->m_visible) anyHit |= child->hitTest(m_worldMatrix);
  }
  if (m_hitArea != nullptr) {
    // With a hit area the sprite is hit when the area contains the point or, with
    // m_hitAreaCoversChildren set, when any child was hit; hit children alone do not count
    // otherwise.
    if (m_hitAreaCoversChildren && anyHit) return true;
    if (hitAreaTest()) return true;
  } else if (anyHit) {
    return true;
  }
  // Not hit: the sprite and whatever below it was hit leave the path.
  path.resize(ownEntry);
  return false;
}

DisplayObject* Sprite::clone(HalvaneSWF* /*swf*/) { return nullptr; }

bool Sprite::touchBegan(const Touch& touch) {
  DisplayObject::touchBegan(touch);
  // Appended even when already listed; touchEnded and releaseTouch each remove one entry.
  m_activeTouches.push_back(touch.id);
  return false;
}

bool Sprite::touchEnded(const Touch& touch) {
  DisplayObject::touchEnded(touch);
  eraseFirst(m_activeTouches, touch.id);
  return false;
}

void Sprite::releaseTouch(int32_t touchId) {
  DisplayObject::releaseTouch(touchId);
  eraseFirst(m_activeTouches, touchId);
}

void Sprite::releaseAllTouches() {
  DisplayObject::releaseAllTouches();
  // The sprite's own touches are released before the children's, so the whole subtree lets go.
  releaseActiveTouches();
  for (int32_t i = 0; i < m_childCount; ++i) m_children[i]->releaseAllTouches();
}

bool Sprite::hitTestPoint(float x, float y) {
  if (!m_interactive) return false;
  Rect bounds;
  getBounds(&bounds);
  return bounds.left <= x && x <= bounds.right && bounds.top <= y && y <= bounds.bottom;
}

void Sprite::setInteractive(bool interactive) {
  m_interactive = interactive;
  for (int32_t i = m_childCount - 1; i >= 0; --i) m_children[i]->setInteractive(interactive);
}

void Sprite::addChild(DisplayObject* child) { addChildAt(child, m_childCount); }

void Sprite::addChildAt(DisplayObject* child, int32_t index) {
  // Adding a child that is already here only moves it, and the index is adjusted because leaving
  // its old slot shifts the later children down. Example: with 5 children, a child at 1 added at 3
  // gets newIndex 2, so it ends up just before the child that was at 3; an index at or past the
  // end puts it last.
  if (child->m_parent == this) {
    int32_t newIndex;
    if (index >= m_childCount) {
      newIndex = m_childCount - 1;
    } else if (child->m_childIndex < index) {
      newIndex = index - 1;
    } else {
      newIndex = index;
    }
    setChildIndex(child, newIndex);
    return;
  }
  if (m_childCount >= kMaxChildren) {
    Debugger::error(String::format("Sprite::addChildAt: more than %d children", kMaxChildren));
  }
  // Out-of-range indices are clamped: -3 inserts first, and any index past the end appends.
  if (index < 0) index = 0;
  if (index > m_childCount) index = m_childCount;
  // Taking it from its previous parent goes through the notifying removal, so its touches are
  // released there when that parent is on stage.
  if (child->m_parent != nullptr) child->m_parent->removeChildAt(child->m_childIndex, true);
  // Capacity doubles when full: 1, 2, 4 from an empty array, and 8, 16 from the default 4.
  if (m_childCount == m_childCapacity) reserveChildren(std::max(1, 2 * m_childCapacity));
  // Shifts from the end so no slot is overwritten before it has moved; each moved child's index
  // follows it.
  for (int32_t i = m_childCount; i > index; --i) {
    m_children[i] = m_children[i - 1];
    m_children[i]->m_childIndex = i;
  }
  child->m_parent = this;
  child->m_childIndex = index;
  m_children[index] = child;
  ++m_childCount;
}

void Sprite::removeChild(DisplayObject* child) {
  // A child of another sprite, or one not in any array, is ignored.
  if (child->m_parent == this && child->m_childIndex != -1) removeChildAt(child->m_childIndex);
}

void Sprite::removeChildAt(int32_t index) { removeChildAt(index, true); }

void Sprite::removeChildAt(int32_t index, bool notifyStage) {
  if (index < 0 || index >= m_childCount) return;
  DisplayObject* child = m_children[index];
  // Read before the links to this sprite are cleared below.
  const bool wasOnStage = notifyStage && child->isOnStage();
  child->m_parent = nullptr;
  child->m_childIndex = -1;
  --m_childCount;
  for (int32_t i = index; i < m_childCount; ++i) {
    m_children[i] = m_children[i + 1];
    m_children[i]->m_childIndex = i;
  }
  // Touches and the Stage hear of the removal only once the array is consistent again, so their
  // callbacks see the sprite without the child.
  if (wasOnStage) {
    child->releaseAllTouches();
    if (Stage* stage = Stage::getInstance()) stage->childRemoved(this, child);
  }
}

bool Sprite::hasTouch(int32_t touchId) const {
  return std::find(m_activeTouches.begin(), m_activeTouches.end(), touchId) !=
         m_activeTouches.end();
}

void Sprite::releaseActiveTouches() {
  while (!m_activeTouches.empty()) releaseTouch(m_activeTouches.front());
}

int32_t Sprite::getChildIndex(const DisplayObject* child) const {
  return child->m_parent == this ? child->m_childIndex : -1;
}

void Sprite::setChildIndex(DisplayObject* child, int32_t newIndex) {
  if (child->m_parent != this || child->m_childIndex == newIndex) return;
  if (newIndex < 0) newIndex = 0;
  // Clamped into 0..m_childCount - 1.
  if (newIndex >= m_childCount) newIndex = m_childCount - 1;
  const int32_t old = child->m_childIndex;
  // Moving toward the front shifts the children in between one slot back; moving toward the end
  // shifts them one slot forward.
  if (old > newIndex) {
    for (int32_t i = old; i > newIndex; --i) {
      m_children[i] = m_children[i - 1];
      m_children[i]->m_childIndex = i;
    }
  } else {
    for (int32_t i = old; i < newIndex; ++i) {
      m_children[i] = m_children[i + 1];
      m_children[i]->m_childIndex = i;
    }
  }
  m_children[newIndex] = child;
  child->m_childIndex = newIndex;
}

void Sprite::removeAllChildren() {
  // Last to first, so each removal shifts nothing.
  for (int32_t i = m_childCount - 1; i >= 0; --i) removeChildAt(i);
}

void Sprite::setHitArea(Rect* hitArea) {
  // Passing the same pointer again does nothing, so the rect is not deleted while still held; any
  // other pointer, null included, deletes the previous rect.
  if (hitArea != m_hitArea.get()) m_hitArea.reset(hitArea);
}

}  // namespace ostrel

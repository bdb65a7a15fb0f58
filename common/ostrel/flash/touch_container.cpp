/*
 * Routes one touch through the display objects under it. buildPath asks the Stage for hits and
 * turns the topmost hit into a root-first chain of ancestors. touchBegan fixes that chain as the
 * capture path, which moved and ended events revisit. updateHover rebuilds the hover path on each
 * move, sending touchOver to objects newly under the touch and touchOut to those it left. Every
 * walk runs innermost first through walkInnermostFirst, which tolerates callbacks that shorten the
 * list.
 */
#include "common/ostrel/flash/touch_container.h"

#include <algorithm>

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

namespace {

// Walks a list from the innermost (last) object outwards; callbacks may shorten the list, so
// the next index is never past its current end. fn answers false to stop the walk.
template <typename Fn>
void walkInnermostFirst(std::vector<DisplayObject*>& list, Fn fn) {
  for (ptrdiff_t i = static_cast<ptrdiff_t>(list.size()) - 1; i >= 0;) {
    if (!fn(list[static_cast<size_t>(i)])) return;
    // Example: a list of 5 cut to 2 by a callback at index 4 continues at min(3, 1) = 1.
    i = std::min(i - 1, static_cast<ptrdiff_t>(list.size()) - 1);
  }
}

bool contains(const std::vector<DisplayObject*>& list, const DisplayObject* obj) {
  return std::find(list.begin(), list.end(), obj) != list.end();
}

}  // namespace

TouchContainer::~TouchContainer() {
  m_capturePath.clear();
  m_hoverPath.clear();
  m_previousHoverPath.clear();
  m_touchId = 0;
  m_x = m_y = 0.0f;
}

// Only the last hit is used. The path stays empty without a Stage or a hit. Pushing parents and
// then reversing puts the root at index 0 and the hit last.
void TouchContainer::buildPath(float x, float y, std::vector<DisplayObject*>& path) {
  path.clear();
  Stage* stage = Stage::getInstance();
  if (stage == nullptr) return;
  const std::vector<DisplayObject*>& hits = stage->hitTestAt(x, y);
  if (hits.empty()) return;
  for (DisplayObject* o = hits.back(); o != nullptr; o = o->getParent()) path.push_back(o);
  std::reverse(path.begin(), path.end());
}

bool TouchContainer::touchBegan(const Touch& touch) {
  m_x = touch.x;
  m_y = touch.y;
  m_touchId = touch.id;
  buildPath(m_x, m_y, m_capturePath);
  m_hoverPath = m_capturePath;
  m_previousHoverPath.clear();

  bool captured = false;
  // The innermost object answering true captures. The walk then goes outward to the first Sprite
  // that intercepts touches, gives it touchBegan too, and stops. Example path root, intercepting
  // sprite S, button B: B answers true, then S gets touchBegan and the walk ends.
  walkInnermostFirst(m_capturePath, [&](DisplayObject* o) {
    if (!captured) {
      captured = o->touchBegan(touch);
      return true;
    }
    if (o->isSprite() && static_cast<Sprite*>(o)->interceptsTouches()) {
      o->touchBegan(touch);
      return false;
    }
    return true;
  });
  // The hover path starts as a copy of the capture path, and every object on it gets touchOver.
  walkInnermostFirst(m_hoverPath, [&](DisplayObject* o) {
    o->touchOver(m_touchId);
    return true;
  });
  m_previousHoverPath = m_hoverPath;
  return captured;
}

// Objects already over get no second touchOver. touchOut goes only to objects of the old path
// missing from the new one, after the touchOver calls.
void TouchContainer::updateHover(float x, float y) {
  m_previousHoverPath = m_hoverPath;
  buildPath(x, y, m_hoverPath);
  walkInnermostFirst(m_hoverPath, [&](DisplayObject* o) {
    if (!o->isTouchOver(m_touchId)) o->touchOver(m_touchId);
    return true;
  });
  walkInnermostFirst(m_previousHoverPath, [&](DisplayObject* o) {
    if (!contains(m_hoverPath, o)) o->touchOut(m_touchId);
    return true;
  });
}

bool TouchContainer::touchMoved(const Touch& touch) {
  m_x = touch.x;
  m_y = touch.y;
  updateHover(m_x, m_y);
  bool handled = false;
  // Moves go to the capture path, not the hover path, and stop at the first object answering true.
  walkInnermostFirst(m_capturePath, [&](DisplayObject* o) {
    handled = o->touchMoved(touch);
    return !handled;
  });
  return handled;
}

bool TouchContainer::touchEnded(const Touch& touch) {
  bool handled = false;
  // Objects outward of the handler get releaseTouch instead of touchEnded.
  walkInnermostFirst(m_capturePath, [&](DisplayObject* o) {
    if (!handled) {
      handled = o->touchEnded(touch);
    } else {
      o->releaseTouch(m_touchId);
    }
    return true;
  });
  walkInnermostFirst(m_hoverPath, [&](DisplayObject* o) {
    if (o->isTouchOver(m_touchId)) o->touchOut(m_touchId);
    return true;
  });
  return handled;
}

void TouchContainer::releaseAll() {
  walkInnermostFirst(m_capturePath, [&](DisplayObject* o) {
    o->releaseTouch(m_touchId);
    return true;
  });
  walkInnermostFirst(m_hoverPath, [&](DisplayObject* o) {
    if (o->isTouchOver(m_touchId)) o->touchOut(m_touchId);
    return true;
  });
}

// keep counts obj and everything before it. Each pass asks the last object to release, and pops it
// only if it is still last, so an entry the callback already removed is not popped twice.
void TouchContainer::releaseBelow(DisplayObject* obj) {
  for (std::vector<DisplayObject*>* list : {&m_capturePath, &m_hoverPath, &m_previousHoverPath}) {
    auto it = std::find(list->begin(), list->end(), obj);
    if (it == list->end()) continue;
    const size_t keep = static_cast<size_t>(it - list->begin()) + 1;
    while (list->size() > keep) {
      DisplayObject* last = list->back();
      last->releaseTouch(m_touchId);
      // The callback may have cut the list already.
      if (!list->empty() && list->back() == last && list->size() > keep) list->pop_back();
    }
  }
}

void TouchContainer::removeObject(DisplayObject* obj) {
  for (std::vector<DisplayObject*>* list : {&m_capturePath, &m_hoverPath, &m_previousHoverPath}) {
    auto it = std::find(list->begin(), list->end(), obj);
    // Cuts obj and all deeper objects without calling them.
    if (it != list->end()) list->erase(it, list->end());
  }
}

}  // namespace ostrel

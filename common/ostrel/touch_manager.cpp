#include "common/ostrel/touch_manager.h"

#include <algorithm>
#include <utility>

#include "common/platform/platform.h"

namespace ostrel {

TouchManager::TouchManager(TouchSource* source, Clock clock)
    : m_source(source), m_clock(std::move(clock)) {
  reset();
}

TouchManager::~TouchManager() { reset(); }

void TouchManager::reset() {
  m_pinching = false;
  m_pinchId1 = 0;
  m_pinchId2 = 0;
  m_activeCount = 0;
  for (Touch& touch : m_slots) touch.reset();
}

void TouchManager::addListener(IInputListener* listener) { m_listeners.push_back(listener); }

void TouchManager::removeListener(IInputListener* listener) {
  auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it == m_listeners.end()) return;
  for (const Touch& touch : m_slots) listener->touchCancelled(touch.id);
  // The listener may have changed the list from its callback: look it up again.
  it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it != m_listeners.end()) m_listeners.erase(it);
}

double TouchManager::now() const { return m_clock ? m_clock() : platform().mediaTimeSeconds(); }

// The records keep milliseconds of the clock, truncated.
int64_t TouchManager::nowMillis() const { return static_cast<int64_t>(now() * 1000.0); }

void TouchManager::update() {
  bool seen[kMaxTouches] = {};
  int32_t count = m_source ? m_source->getTouchCount() : 0;
  count = std::clamp(count, 0, kMaxTouches);
  for (int32_t i = 0; i < count; ++i) {
    int32_t x = 0, y = 0, id = -1;
    m_source->getTouch(i, &x, &y, &id);
    int32_t slot = -1;
    for (int32_t s = 0; s < kMaxTouches && slot < 0; ++s) {
      if (m_slots[s].id == id) slot = s;
    }
    for (int32_t s = 0; s < kMaxTouches && slot < 0; ++s) {
      if (m_slots[s].id == -1) slot = s;
    }
    // Every slot holds another finger: this one waits for a free slot. The scan goes on, so
    // that the fingers listed after it are still seen and not taken for lifted.
    if (slot < 0) continue;
    Touch& touch = m_slots[slot];
    if (touch.state == Touch::kFree || touch.state == Touch::kEnded) {
      if (m_activeCount != kMaxTouches) {
        seen[slot] = true;
        ++m_activeCount;
        beginTouch(touch, static_cast<float>(x), static_cast<float>(y), id);
      }
    } else {
      seen[slot] = true;
      moveTouch(touch, static_cast<float>(x), static_cast<float>(y));
    }
  }

  if (!m_pinching) {
    if (m_activeCount > 1) {
      int32_t found = 0;
      for (const Touch& touch : m_slots) {
        if (touch.state != Touch::kBegan && touch.state != Touch::kMoved) continue;
        if (found == 0) m_pinchId1 = touch.id;
        if (found == 1) m_pinchId2 = touch.id;
        if (++found == 2) break;
      }
      m_pinching = true;
    }
  } else {
    m_pinching = m_activeCount > 1 && hasSlotWithId(m_pinchId1) && hasSlotWithId(m_pinchId2);
  }

  for (int32_t s = 0; s < kMaxTouches; ++s) {
    Touch& touch = m_slots[s];
    if (!seen[s] && (touch.state == Touch::kBegan || touch.state == Touch::kMoved)) {
      if (m_activeCount > 0) --m_activeCount;
      endTouch(touch);
    } else if (touch.state == Touch::kEnded) {
      touch.reset();
    }
  }

  float scale = 1.0f;
  int32_t x = 0, y = 0;
  if (m_source != nullptr && m_source->takeZoom(&scale, &x, &y)) {
    for (size_t i = 0; i < m_listeners.size(); ++i) {
      if (m_listeners[i]->zoomBy(scale, static_cast<float>(x), static_cast<float>(y))) break;
    }
  }
}

bool TouchManager::hasSlotWithId(int32_t id) const {
  for (const Touch& touch : m_slots) {
    if (touch.id == id) return true;
  }
  return false;
}

// The listener loops walk the live list by index, so a listener that adds or removes listeners
// from its callback never leaves the walk on a stale element.

void TouchManager::beginTouch(Touch& touch, float x, float y, int32_t id) {
  touch.x = touch.prevX = touch.startX = x;
  touch.y = touch.prevY = touch.startY = y;
  touch.beginTime = nowMillis();
  touch.state = Touch::kBegan;
  touch.id = id;
  for (size_t i = 0; i < m_listeners.size(); ++i) {
    if (m_listeners[i]->touchBegan(touch)) break;
  }
}

void TouchManager::moveTouch(Touch& touch, float x, float y) {
  if (touch.state != Touch::kMoved) {
    touch.moveTime = nowMillis();
    touch.state = Touch::kMoved;
  }
  // Compared with the position before the latest one, so that a touch that moved once and then
  // rests is delivered once more with its unchanged position.
  if (x == touch.prevX && y == touch.prevY) return;
  touch.prevX = touch.x;
  touch.prevY = touch.y;
  touch.x = x;
  touch.y = y;
  for (size_t i = 0; i < m_listeners.size(); ++i) {
    if (m_listeners[i]->touchMoved(touch)) break;
  }
}

void TouchManager::endTouch(Touch& touch) {
  touch.endTime = nowMillis();
  touch.state = Touch::kEnded;
  size_t i = 0;
  for (; i < m_listeners.size(); ++i) {
    if (m_listeners[i]->touchEnded(touch)) {
      ++i;
      break;
    }
  }
  // The listeners after the one that took the end will not see this touch any more.
  for (; i < m_listeners.size(); ++i) m_listeners[i]->touchCancelled(touch.id);
}

}  // namespace ostrel

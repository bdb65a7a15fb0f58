// TouchContainer: carries one touch through the display list. It finds the objects under the
// touch, offers the touch's events to them from the innermost object outwards, remembers
// which objects got the touch when it began (the capture path) and which the touch is over
// now (the hover path), and tells objects when the touch enters or leaves them.
//
// The Stage keeps a pool of containers and binds one to each active touch. The container does
// not own the objects in its lists; objects leaving the display list are taken out of them
// through removeObject.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/touch.h"

namespace ostrel {

class DisplayObject;

class TouchContainer {
 public:
  TouchContainer() = default;
  virtual ~TouchContainer();
  TouchContainer(const TouchContainer&) = delete;
  TouchContainer& operator=(const TouchContainer&) = delete;

  // Each answers whether an object captured (began) or handled (moved, ended) the touch.
  bool touchBegan(const Touch& touch);
  bool touchMoved(const Touch& touch);
  bool touchEnded(const Touch& touch);
  // The touch is abandoned: released from the capture path, out of the hover path.
  void releaseAll();
  // Takes the touch away from every object after obj on the paths; obj itself keeps it.
  void releaseBelow(DisplayObject* obj);
  // Forgets obj and everything after it on the paths, without callbacks.
  void removeObject(DisplayObject* obj);

  int32_t getTouchId() const { return m_touchId; }
  void setTouchId(int32_t touchId) { m_touchId = touchId; }
  float getX() const { return m_x; }
  float getY() const { return m_y; }
  const std::vector<DisplayObject*>& getCapturePath() const { return m_capturePath; }
  const std::vector<DisplayObject*>& getHoverPath() const { return m_hoverPath; }

 private:
  // The topmost object under the point and its ancestors, root first.
  void buildPath(float x, float y, std::vector<DisplayObject*>& path);
  void updateHover(float x, float y);

  int32_t m_touchId = 0;
  float m_x = 0.0f;
  float m_y = 0.0f;
  std::vector<DisplayObject*> m_capturePath;
  std::vector<DisplayObject*> m_hoverPath;
  std::vector<DisplayObject*> m_previousHoverPath;
};

}  // namespace ostrel

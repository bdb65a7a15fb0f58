#pragma once

#include <memory>

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/gui/drag_handler.h"

namespace ostrel {

// Shows a larger content sprite through a window of fixed size; the player drags, flings and
// (when enabled) pinch-zooms it. A drag takes the touch away from the buttons inside.
class ScrollArea : public Sprite {
 public:
  ScrollArea(float width, float height);
  ~ScrollArea() override;

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  bool hitTest(const Matrix2x3& parentMatrix) override;
  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void releaseTouch(int32_t touchId) override;
  bool interceptsTouches() const override { return true; }
  void releaseActiveTouches() override;

  // The items are not owned: removing them does not delete them.
  void addContent(DisplayObject* item);
  void removeContent(DisplayObject* item);
  void removeAllContent();
  void updateContentBounds();
  // The per-frame step; the owner calls it once per frame.
  void update(float dt);

  void setScrollVertical(bool on) { m_scrollVertical = on; }
  void setScrollHorizontal(bool on) { m_scrollHorizontal = on; }
  void setZoomEnabled(bool on) { m_dragHandler.setZoomEnabled(on); }
  void setAlignFlags(int32_t flags) { m_dragHandler.setAlignFlags(flags); }
  DragHandler& getDragHandler() { return m_dragHandler; }
  Sprite* getContent() const { return m_content.get(); }
  float getContentWidth() const { return m_contentWidth; }
  float getContentHeight() const { return m_contentHeight; }

  bool clipContent = false;

 private:
  void refreshPosition();
  void pushClip(int32_t saved[4]);

  bool m_scrollVertical = true;
  bool m_scrollHorizontal = true;
  float m_width;
  float m_height;
  Rect m_contentBounds;
  std::unique_ptr<Sprite> m_content;
  float m_contentWidth = 0.0f;
  float m_contentHeight = 0.0f;
  DragHandler m_dragHandler;
};

}  // namespace ostrel

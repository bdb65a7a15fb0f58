// Sprite: the container of the display list. It renders and hit-tests its children in order
// (index 0 first, the last on top), takes part in hit tests when interactive, may carry a hit
// area in its local coordinates, and keeps the ids of the touches that began on it.
//
// The child array belongs to the sprite; the children do not. It grows by doubling (at least
// to one slot) and never shrinks; a sprite holds at most kMaxChildren children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/display_object.h"

namespace ostrel {

class Sprite : public DisplayObject {
 public:
  static constexpr int32_t kMaxChildren = 32767;

  Sprite() : Sprite(4) {}
  // capacity -1 leaves the sprite without a child array, for owners that reserve it themselves.
  explicit Sprite(int32_t capacity);
  ~Sprite() override;

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  bool hitTest(const Matrix2x3& parentMatrix) override;
  DisplayObject* clone(HalvaneSWF* swf) override;
  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void releaseTouch(int32_t touchId) override;
  void releaseAllTouches() override;
  // Inside its stage-coordinate bounds, edges included; always false when not interactive.
  bool hitTestPoint(float x, float y) override;
  // Stores the flag and passes it to every child, last to first.
  void setInteractive(bool interactive) override;
  bool isSprite() const override { return true; }

  virtual void addChild(DisplayObject* child);
  virtual void addChildAt(DisplayObject* child, int32_t index);
  virtual void removeChild(DisplayObject* child);
  virtual void removeChildAt(int32_t index);
  virtual bool hasTouch(int32_t touchId) const;
  // True for a sprite that also wants touchBegan for touches one of its descendants took.
  virtual bool interceptsTouches() const { return false; }
  virtual void releaseActiveTouches();
  // notifyStage: release the child's touches and clear it from the touch paths when the
  // sprite is on the stage.
  virtual void removeChildAt(int32_t index, bool notifyStage);

  void reserveChildren(int32_t n);
  DisplayObject* getChildAt(int32_t index) const { return m_children[index]; }
  int32_t getChildIndex(const DisplayObject* child) const;
  void setChildIndex(DisplayObject* child, int32_t newIndex);
  void removeAllChildren();
  // Takes ownership of the rect (in local coordinates); null removes the hit area.
  void setHitArea(Rect* hitArea);
  const Rect* getHitArea() const { return m_hitArea.get(); }

  int32_t getChildCount() const { return m_childCount; }
  int32_t getChildCapacity() const { return m_childCapacity; }
  bool isInteractive() const { return m_interactive; }
  // Sets this sprite's own flag only (setInteractive passes the value down to the children).
  void setOwnInteractive(bool interactive) { m_interactive = interactive; }
  bool getHitAreaCoversChildren() const { return m_hitAreaCoversChildren; }
  void setHitAreaCoversChildren(bool covers) { m_hitAreaCoversChildren = covers; }
  const std::vector<int32_t>& getActiveTouches() const { return m_activeTouches; }

 protected:
  // The hit area's world box passed to the Stage's box-and-clip test.
  bool hitAreaTest() const;

  bool m_interactive = false;
  bool m_hitAreaCoversChildren = false;
  int32_t m_childCapacity = 0;
  int32_t m_childCount = 0;
  std::unique_ptr<DisplayObject*[]> m_children;
  std::vector<int32_t> m_activeTouches;
  std::unique_ptr<Rect> m_hitArea;
};

}  // namespace ostrel

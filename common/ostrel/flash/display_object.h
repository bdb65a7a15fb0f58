// DisplayObject: the base of everything the game shows. It holds the local transform and
// colour transform, the world ones computed at the last traversal, its place in the parent
// sprite, a visibility flag, its own render flags and the touches currently over it, and
// defines the operations through which the Stage renders, hit-tests and delivers touches.
//
// A sprite does not own its children: whoever creates an object deletes it, and a destroyed
// object detaches itself from its parent. Everything runs on the game's frame thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/flash/color_transform.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/swf_hold.h"
#include "common/ostrel/touch.h"

namespace ostrel {

class HalvaneSWF;
class Sprite;

// Render flags: the value passed down the tree while rendering. The low byte selects shader
// and blend variants; the upper 24 bits carry the Stage's frame stamp during a render.
namespace RenderFlags {
constexpr uint32_t kColorMultiply = 1;
constexpr uint32_t kAlphaMultiply = 2;
constexpr uint32_t kColorAdd = 4;
constexpr uint32_t kGreyscale = 8;
constexpr uint32_t kTwoChannel = 0x10;
constexpr uint32_t kBlendMask = 0xE0;
constexpr uint32_t kLowByte = 0xFF;
}  // namespace RenderFlags

class DisplayObject {
 public:
  DisplayObject() = default;
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // Updates worldMatrix (matrix followed by the parent's) and worldColorTransform; answers
  // whether something was drawn (nothing here). Overrides call this first.
  virtual bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                      uint32_t renderFlags, float dt);
  // Updates worldMatrix; answers whether the Stage's hit point hits the object (never here).
  virtual bool hitTest(const Matrix2x3& parentMatrix);
  // A copy made from an asset file's template; null when the object cannot be cloned.
  virtual DisplayObject* clone(HalvaneSWF* swf);

  virtual bool touchBegan(const Touch& touch);
  virtual bool touchMoved(const Touch& touch);
  virtual bool touchEnded(const Touch& touch);
  // Both release every touch over the object (touchOut for each).
  virtual void releaseTouch(int32_t touchId);
  virtual void releaseAllTouches();

  // mulAlpha = the low 8 bits of (int)(alpha * 255); no clamping.
  virtual void setAlpha(float alpha);
  virtual bool isOnStage() const;
  virtual bool hasTouchOver() const { return !m_touchesOver.empty(); }
  virtual bool isTouchOver(int32_t touchId) const;
  virtual bool hitTestPoint(float x, float y);
  // Appends the id (no duplicate check); touchOut removes its first occurrence.
  virtual void touchOver(int32_t touchId);
  virtual void touchOut(int32_t touchId);
  // Size of the bounds in the parent's space, the object's own translation ignored.
  virtual float getWidth();
  virtual float getHeight();
  virtual void setInteractive(bool interactive);
  virtual bool isMovieClip() const { return false; }
  virtual bool isTextField() const { return false; }
  virtual bool isSprite() const { return false; }
  virtual bool isShape() const { return false; }
  virtual void setGreyscale(bool greyscale);

  void setX(float x) { m_matrix.tx = x; }
  void setY(float y) { m_matrix.ty = y; }
  void setXY(float x, float y) {
    m_matrix.tx = x;
    m_matrix.ty = y;
  }
  // Whole pixels: tx = floor(x), ty = floor(y).
  void setPixelXY(float x, float y);
  float getX() const { return m_matrix.tx; }
  float getY() const { return m_matrix.ty; }
  // The scale setters leave b and c alone.
  void setScale(float s) { m_matrix.a = m_matrix.d = s; }
  void setScaleX(float s) { m_matrix.a = s; }
  void setScaleY(float s) { m_matrix.d = s; }
  float getScaleX() const { return m_matrix.a; }
  float getScaleY() const { return m_matrix.d; }
  void setRotation(float degrees) { m_matrix.setRotationAndScale(degrees, 1.0f, 1.0f); }
  void setRotationAndScale(float degrees, float sx, float sy) {
    m_matrix.setRotationAndScale(degrees, sx, sy);
  }
  float getAlpha() const { return static_cast<float>(m_colorTransform.mulAlpha) / 255.0f; }
  void addRenderFlags(uint32_t mask) { m_renderFlags |= mask; }
  void clearRenderFlags(uint32_t mask) { m_renderFlags &= ~mask; }
  uint32_t getRenderFlags() const { return m_renderFlags; }

  bool isVisible() const { return m_visible; }
  void setVisible(bool visible) { m_visible = visible; }
  Sprite* getParent() const { return m_parent; }
  int32_t getChildIndexInParent() const { return m_childIndex; }
  void removeFromParent();

  Matrix2x3& getMatrix() { return m_matrix; }
  const Matrix2x3& getMatrix() const { return m_matrix; }
  const Matrix2x3& getWorldMatrix() const { return m_worldMatrix; }
  ColorTransform& getColorTransform() { return m_colorTransform; }
  const ColorTransform& getColorTransform() const { return m_colorTransform; }
  const ColorTransform& getWorldColorTransform() const { return m_worldColorTransform; }
  uint32_t getRenderStamp() const { return m_renderStamp; }
  const std::vector<int32_t>& getTouchesOver() const { return m_touchesOver; }

  // The bounding box of everything the object would draw, in target's coordinate space (null:
  // the parent's space without the object's own translation). Answers out.
  Rect* getBounds(DisplayObject* target, Rect* pTargetRect);
  // The same in stage coordinates.
  Rect* getBounds(Rect* out);
  // The point's stage coordinates, each floored to a whole number.
  void localToGlobal(float x, float y, float* outX, float* outY);

  // Keeps the asset file this object was handed out by alive as long as the object lives (see
  // SwfHold); set by the file.
  void holdFile(HalvaneSWF* file) { m_fileHold = SwfHold(file); }
  // The held file, or null when the object was not handed out by one.
  HalvaneSWF* getHeldFile() const { return m_fileHold.get(); }

 protected:
  friend class Sprite;
  friend class Stage;

  bool m_visible = true;
  Sprite* m_parent = nullptr;
  int32_t m_childIndex = -1;
  Matrix2x3 m_matrix;
  ColorTransform m_colorTransform;
  ColorTransform m_worldColorTransform;
  std::vector<int32_t> m_touchesOver;
  // The Stage's frame stamp of the last frame in which the object drew something.
  uint32_t m_renderStamp = 0xFFFFFFFFu;
  Matrix2x3 m_worldMatrix;
  uint32_t m_renderFlags = 0;

 private:
  // Released after every derived destructor has run, so the object is done with the file.
  SwfHold m_fileHold;
};

}  // namespace ostrel

// Shape: the leaf that draws pictures, a list of textured quadrilaterals cut from the textures
// of its asset file. Templates live in their file and own their commands; instances (clones)
// share the template's commands and must be deleted before the file.
#pragma once

#include <cstdint>

#include "common/ostrel/flash/display_object.h"

namespace ostrel {

class Texture;

// One textured quadrilateral: four corners in the shape's own pixels, in order around the quad,
// with normalised texture coordinates (0 = first edge, 65535 = opposite edge).
class ShapeDrawBitmapCommand {
 public:
  ShapeDrawBitmapCommand() = default;
  virtual ~ShapeDrawBitmapCommand() { m_texture = nullptr; }

  // Reads a bitmap command record. False when the file was rejected (bad texture index, or a
  // texture whose record comes later).
  bool load(HalvaneSWF& swf);
  void setVertex(int32_t index, float x, float y) {
    m_xy[2 * index] = x;
    m_xy[2 * index + 1] = y;
  }
  // u and v in 0..1, stored as (u * 65535, v * 65535) truncated to 16 bits.
  void setTexCoord(int32_t index, float u, float v);
  void setTexture(Texture* texture) { m_texture = texture; }
  Texture* getTexture() const { return m_texture; }
  float getX(int32_t index) const { return m_xy[2 * index]; }
  float getY(int32_t index) const { return m_xy[2 * index + 1]; }
  uint16_t getU(int32_t index) const { return m_uv[2 * index]; }
  uint16_t getV(int32_t index) const { return m_uv[2 * index + 1]; }

  // Hands the transformed quad to the Stage; answers the Stage's drawn flag.
  bool render(const Matrix2x3& m, const ColorTransform& ct, uint32_t flags) const;

 private:
  float m_xy[8] = {};
  uint16_t m_uv[8] = {};
  Texture* m_texture = nullptr;
};

class Shape : public DisplayObject {
 public:
  Shape() = default;
  // A shape with its own commands (allocate) for subclasses that build their quads.
  Shape(int32_t commandCount, bool allocate);
  ~Shape() override;

  // Reads a shape record. False when the file was rejected.
  bool load(HalvaneSWF& swf);
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  bool hitTest(const Matrix2x3& parentMatrix) override;
  DisplayObject* clone(HalvaneSWF* swf) override;
  bool isShape() const override { return true; }

  int32_t getId() const { return m_id; }
  int32_t getCommandCount() const { return m_commandCount; }
  ShapeDrawBitmapCommand* getCommand(int32_t index) const { return &m_commands[index]; }
  // Frees the commands this shape allocated (templates and subclasses only).
  void releaseCommands();

 private:
  int32_t m_commandCount = 0;
  ShapeDrawBitmapCommand* m_commands = nullptr;
  int16_t m_id = 0;
  bool m_ownsCommands = false;
};

}  // namespace ostrel

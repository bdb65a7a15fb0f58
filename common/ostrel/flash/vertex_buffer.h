// The engine's thin layer over GL drawing: vertex layouts with the engine's own type and
// primitive codes, VertexBuffer (vertices and indices in GL buffers), drawing straight from
// memory, and the process-wide viewport with the projection made from it.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

// Component type codes of vertex layouts.
enum VertexType : int32_t {
  kVertexFloat = 0,
  kVertexInt = 1,
  kVertexUnsignedInt = 2,
  kVertexShort = 3,
  kVertexUnsignedShort = 4,
  kVertexByte = 5,
  kVertexUnsignedByte = 6,
};

// Primitive codes; kPrimitiveNone is the value of a buffer that was never given one.
enum PrimitiveType : int32_t {
  kPrimitiveTriangles = 0,
  kPrimitiveTriangleStrip = 1,
  kPrimitiveTriangleFan = 2,
  kPrimitiveLines = 3,
  kPrimitivePoints = 4,
  kPrimitiveNone = 5,
};

struct VertexAttribute {
  int32_t offset;          // bytes from the start of a vertex
  int32_t componentCount;  // 1 to 4
  int32_t type;            // VertexType
  int32_t location;        // attribute location
};

// Bytes of one component of a type code (0 for an unknown code).
int32_t vertexTypeSize(int32_t type);

class VertexBuffer {
 public:
  // Copies the layout (packed without gaps: the stride ignores the offsets) and uploads the
  // vertices.
  VertexBuffer(const void* vertices, int32_t vertexCount, const VertexAttribute* attributes,
               int32_t attributeCount);
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  // Replace the GL buffer with a new one holding the data (GL_STATIC_DRAW).
  void uploadVertices(const void* data, int32_t count);
  void uploadIndices(const uint16_t* data, int32_t count);
  // Draws with the current program: indexed when indices were uploaded. A buffer without a
  // primitive (kPrimitiveNone) or a vertex count of 0 draws nothing.
  void draw() const;

  void setPrimitive(int32_t primitive) { m_primitive = primitive; }
  int32_t getPrimitive() const { return m_primitive; }
  int32_t getStride() const { return m_stride; }
  int32_t getVertexCount() const { return m_vertexCount; }
  int32_t getIndexCount() const { return m_indexCount; }
  uint32_t getVertexBufferName() const { return m_vertexBufferName; }
  uint32_t getIndexBufferName() const { return m_indexBufferName; }

 private:
  int32_t m_attributeCount = 0;
  std::unique_ptr<VertexAttribute[]> m_attributes;
  int32_t m_stride = 0;
  int32_t m_vertexCount = 0;
  int32_t m_indexCount = 0;
  uint32_t m_vertexBufferName = 0;
  uint32_t m_indexBufferName = 0;
  int32_t m_primitive = kPrimitiveNone;
};

// Draws vertices straight from memory (no buffer bound); integer components are normalised.
// The last attribute must end the vertex. Indices may be null (glDrawArrays over count).
void drawFromMemory(int32_t primitive, const void* vertices, const uint16_t* indices, int32_t count,
                    const VertexAttribute* attributes, int32_t attributeCount);

// The process-wide viewport: setViewport stores it and calls glViewport.
void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void getViewport(int32_t out[4]);
// red, green, blue, alpha in 0..1 from 0xAARRGGBB.
void colorToFloats(uint32_t argb, float out[4]);
void setClearColor(uint32_t argb);
// The orthographic projection of the viewport in pixels: x to the right, y downwards from the
// viewport's top-left corner.
void makeProjection(float out[16]);

}  // namespace ostrel

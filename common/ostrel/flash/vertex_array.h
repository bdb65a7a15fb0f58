// VertexArray: vertices and 16-bit indices kept in memory and drawn with drawFromMemory, for
// geometry rebuilt every frame (the debug overlay's text). Capacities are fixed when the array
// is made; appends beyond them are dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/flash/vertex_buffer.h"

namespace ostrel {

// One vertex of the overlay: position (z 0), texture coordinates and an RGBA colour in 0..1.
struct OverlayVertex {
  float x;
  float y;
  float z;
  float u;
  float v;
  float red;
  float green;
  float blue;
  float alpha;
};

class VertexArray {
 public:
  static constexpr int32_t kMaxCapacity = 0xFFFF;

  // Copies the layout; room for vertexCapacity vertices (at most kMaxCapacity) and no indices.
  VertexArray(const VertexAttribute* attributes, int32_t attributeCount, int32_t vertexCapacity);
  VertexArray(const VertexArray&) = delete;
  VertexArray& operator=(const VertexArray&) = delete;

  // Replaces the index array by one of n entries (at most kMaxCapacity); no indices in use.
  void setIndexCapacity(int32_t n);
  void setPrimitive(int32_t primitive) { m_primitive = primitive; }

  // Append one vertex or index; false, with nothing stored, when the array is full.
  bool addVertex(const OverlayVertex& vertex);
  bool addIndex(uint16_t index);
  // Room for `vertices` more vertices and `indices` more indices.
  bool hasRoom(int32_t vertices, int32_t indices) const;

  // Draws from memory with the current program: indexed when indices are in use, otherwise
  // over the vertices. Nothing without a primitive or vertices, nor when an index names a
  // vertex that is not there.
  void draw() const;

  int32_t getVertexCount() const { return m_vertexCount; }
  int32_t getVertexCapacity() const { return m_vertexCapacity; }
  int32_t getIndexCount() const { return m_indexCount; }
  int32_t getIndexCapacity() const { return m_indexCapacity; }
  int32_t getPrimitive() const { return m_primitive; }
  const OverlayVertex* getVertices() const { return m_vertices.get(); }
  const uint16_t* getIndices() const { return m_indices.get(); }

 private:
  std::unique_ptr<OverlayVertex[]> m_vertices;
  std::unique_ptr<VertexAttribute[]> m_attributes;
  uint8_t m_attributeCount = 0;
  uint16_t m_vertexCount = 0;
  uint16_t m_vertexCapacity = 0;
  int32_t m_primitive = kPrimitiveNone;
  std::unique_ptr<uint16_t[]> m_indices;
  uint16_t m_indexCount = 0;
  uint16_t m_indexCapacity = 0;
};

}  // namespace ostrel

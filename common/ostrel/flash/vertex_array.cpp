/*
 * Keeps fixed-size arrays of overlay vertices and 16-bit indices, filled by appends and handed to
 * drawFromMemory. Capacities are clamped to 0..kMaxCapacity so counts fit in uint16_t. addIndex
 * stores nothing until setIndexCapacity has been called, and that call discards indices already
 * added.
 */
#include "common/ostrel/flash/vertex_array.h"

#include <algorithm>

namespace ostrel {

namespace {

// For example, 70000 becomes 65535 and -3 becomes 0.
uint16_t clampCapacity(int32_t n) {
  return static_cast<uint16_t>(std::clamp(n, 0, VertexArray::kMaxCapacity));
}

}  // namespace

VertexArray::VertexArray(const VertexAttribute* attributes, int32_t attributeCount,
                         int32_t vertexCapacity) {
  // Clamped to 255 to fit uint8_t; that many attributes are copied from the caller.
  const int32_t count = std::clamp(attributeCount, 0, 255);
  m_attributeCount = static_cast<uint8_t>(count);
  m_attributes = std::make_unique<VertexAttribute[]>(static_cast<size_t>(count));
  std::copy(attributes, attributes + count, m_attributes.get());
  m_vertexCapacity = clampCapacity(vertexCapacity);
  m_vertices = std::make_unique<OverlayVertex[]>(m_vertexCapacity);
}

void VertexArray::setIndexCapacity(int32_t n) {
  m_indexCapacity = clampCapacity(n);
  m_indices = std::make_unique<uint16_t[]>(m_indexCapacity);
  m_indexCount = 0;
}

bool VertexArray::addVertex(const OverlayVertex& vertex) {
  if (m_vertexCount >= m_vertexCapacity) return false;
  m_vertices[m_vertexCount++] = vertex;
  return true;
}

bool VertexArray::addIndex(uint16_t index) {
  if (m_indexCount >= m_indexCapacity) return false;
  m_indices[m_indexCount++] = index;
  return true;
}

// The uint16_t members promote to int, so the subtraction cannot wrap.
bool VertexArray::hasRoom(int32_t vertices, int32_t indices) const {
  return m_vertexCapacity - m_vertexCount >= vertices && m_indexCapacity - m_indexCount >= indices;
}

void VertexArray::draw() const {
  if (m_vertexCount == 0 || m_attributeCount == 0) return;
  if (m_indexCount != 0) {
    // GL reads the vertex of every index: one past the vertices would read past the array.
    const uint16_t* first = m_indices.get();
    // Example: with 4 vertices, an index of 4 stops the draw.
    if (*std::max_element(first, first + m_indexCount) >= m_vertexCount) return;
    drawFromMemory(m_primitive, m_vertices.get(), m_indices.get(), m_indexCount, m_attributes.get(),
                   m_attributeCount);
  } else {
    // Without indices, the count given to GL is the vertex count.
    drawFromMemory(m_primitive, m_vertices.get(), nullptr, m_vertexCount, m_attributes.get(),
                   m_attributeCount);
  }
}

}  // namespace ostrel

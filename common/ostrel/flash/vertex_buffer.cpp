/*
 * Maps engine vertex types and primitive codes onto GL, and draws vertices either from GL buffer
 * objects owned by VertexBuffer or straight from client memory. VertexBuffer sums its attributes
 * into one interleaved stride at construction, and each upload replaces a whole buffer. draw binds
 * both buffers, points each attribute into them, draws, then disables the attributes again. The
 * viewport last set through setViewport is kept here and read by makeProjection.
 */
#include "common/ostrel/flash/vertex_buffer.h"

#include <cstddef>

#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/matrix4.h"

namespace ostrel {

namespace {

// x, y, width and height of the last setViewport; all zero until then.
int32_t g_viewport[4] = {0, 0, 0, 0};

// Codes not listed, kVertexUnsignedByte included, fall to GL_UNSIGNED_BYTE.
GLenum glType(int32_t type) {
  switch (type) {
    case kVertexFloat:
      return GL_FLOAT;
    case kVertexInt:
      return GL_INT;
    case kVertexUnsignedInt:
      return GL_UNSIGNED_INT;
    case kVertexShort:
      return GL_SHORT;
    case kVertexUnsignedShort:
      return GL_UNSIGNED_SHORT;
    case kVertexByte:
      return GL_BYTE;
    default:
      return GL_UNSIGNED_BYTE;
  }
}

// GL mode of a primitive code; false for kPrimitiveNone and unknown codes.
bool glMode(int32_t primitive, GLenum* mode) {
  switch (primitive) {
    case kPrimitiveTriangles:
      *mode = GL_TRIANGLES;
      return true;
    case kPrimitiveTriangleStrip:
      *mode = GL_TRIANGLE_STRIP;
      return true;
    case kPrimitiveTriangleFan:
      *mode = GL_TRIANGLE_FAN;
      return true;
    case kPrimitiveLines:
      *mode = GL_LINES;
      return true;
    case kPrimitivePoints:
      *mode = GL_POINTS;
      return true;
    default:
      return false;
  }
}

// Deletes the buffer *name holds (if any) and makes a new one with count elements of
// elementBytes each (GL_STATIC_DRAW).
void replaceBuffer(GLenum target, GLuint* name, int32_t elementBytes, int32_t count,
                   const void* data) {
  const GlApi& g = gl();
  if (*name != 0) g.DeleteBuffers(1, name);
  // The new buffer is left bound to target.
  g.GenBuffers(1, name);
  g.BindBuffer(target, *name);
  // The size is computed as GLsizeiptr; for example, stride 36 × 65536 vertices = 2,359,296 bytes
  // without int overflow.
  g.BufferData(target, static_cast<GLsizeiptr>(elementBytes) * static_cast<GLsizeiptr>(count), data,
               GL_STATIC_DRAW);
}

// With a buffer bound, VertexAttribPointer takes a byte offset in its pointer argument.
const void* bufferOffset(int32_t offset) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

}  // namespace

// An unknown type has size 0, so it adds nothing to a stride.
int32_t vertexTypeSize(int32_t type) {
  switch (type) {
    case kVertexFloat:
    case kVertexInt:
    case kVertexUnsignedInt:
      return 4;
    case kVertexShort:
    case kVertexUnsignedShort:
      return 2;
    case kVertexByte:
    case kVertexUnsignedByte:
      return 1;
    default:
      return 0;
  }
}

VertexBuffer::VertexBuffer(const void* vertices, int32_t vertexCount,
                           const VertexAttribute* attributes, int32_t attributeCount) {
  if (attributeCount < 0) attributeCount = 0;
  m_attributeCount = attributeCount;
  m_attributes = std::make_unique<VertexAttribute[]>(static_cast<size_t>(attributeCount));
  for (int32_t i = 0; i < attributeCount; ++i) {
    m_attributes[i] = attributes[i];
    // Example: 3 floats, 2 floats and 4 unsigned bytes give 12 + 8 + 4 = 24. Offsets are taken
    // from the attributes as given, not computed.
    m_stride += attributes[i].componentCount * vertexTypeSize(attributes[i].type);
  }
  // Construction already makes GL calls through gl().
  uploadVertices(vertices, vertexCount);
}

VertexBuffer::~VertexBuffer() {
  const GlApi& g = gl();
  if (m_vertexBufferName != 0) g.DeleteBuffers(1, &m_vertexBufferName);
  if (m_indexBufferName != 0) g.DeleteBuffers(1, &m_indexBufferName);
  m_attributes.reset();
  m_attributeCount = m_stride = m_vertexCount = m_indexCount = 0;
  m_vertexBufferName = m_indexBufferName = 0;
  m_primitive = kPrimitiveNone;
}

void VertexBuffer::uploadVertices(const void* data, int32_t count) {
  // A negative count becomes 0, and an empty buffer is still created.
  m_vertexCount = count < 0 ? 0 : count;
  replaceBuffer(GL_ARRAY_BUFFER, &m_vertexBufferName, m_stride, m_vertexCount, data);
}

void VertexBuffer::uploadIndices(const uint16_t* data, int32_t count) {
  m_indexCount = count < 0 ? 0 : count;
  // 2 bytes per element, the size of a uint16_t index.
  replaceBuffer(GL_ELEMENT_ARRAY_BUFFER, &m_indexBufferName, 2, m_indexCount, data);
}

void VertexBuffer::draw() const {
  GLenum mode;
  // Nothing is drawn for kPrimitiveNone, an unknown code or no vertices.
  if (!glMode(m_primitive, &mode) || m_vertexCount == 0) return;
  const GlApi& g = gl();
  g.BindBuffer(GL_ARRAY_BUFFER, m_vertexBufferName);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBufferName);
  for (int32_t i = 0; i < m_attributeCount; ++i) {
    const VertexAttribute& a = m_attributes[i];
    const GLuint location = static_cast<GLuint>(a.location);
    g.EnableVertexAttribArray(location);
    // Values always go through unnormalised here, unlike drawFromMemory, which normalises integer
    // types.
    g.VertexAttribPointer(location, a.componentCount, glType(a.type), GL_FALSE, m_stride,
                          bufferOffset(a.offset));
  }
  // Any uploadIndices call creates an index buffer. After uploadIndices with count 0, this draws 0
  // elements rather than the vertices.
  if (m_indexBufferName == 0) {
    g.DrawArrays(mode, 0, m_vertexCount);
  } else {
    g.DrawElements(mode, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
  }
  // Disabled again so later draws with other layouts do not read these arrays.
  for (int32_t i = 0; i < m_attributeCount; ++i) {
    g.DisableVertexAttribArray(static_cast<GLuint>(m_attributes[i].location));
  }
}

void drawFromMemory(int32_t primitive, const void* vertices, const uint16_t* indices, int32_t count,
                    const VertexAttribute* attributes, int32_t attributeCount) {
  GLenum mode;
  if (attributeCount < 1 || !glMode(primitive, &mode)) return;
  const GlApi& g = gl();
  // With no buffer bound, GL reads the attribute pointers and indices as client addresses.
  g.BindBuffer(GL_ARRAY_BUFFER, 0);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const VertexAttribute& last = attributes[attributeCount - 1];
  // The stride is the last attribute's offset plus its size, so the last attribute must end the
  // vertex. Example: colour at offset 20 with 4 floats gives 20 + 16 = 36, the size of
  // OverlayVertex's nine floats.
  const GLsizei stride = last.offset + last.componentCount * vertexTypeSize(last.type);
  const auto* base = static_cast<const uint8_t*>(vertices);
  for (int32_t i = 0; i < attributeCount; ++i) {
    const VertexAttribute& a = attributes[i];
    const GLuint location = static_cast<GLuint>(a.location);
    const GLenum type = glType(a.type);
    g.EnableVertexAttribArray(location);
    // Integer types are normalised, so unsigned bytes 0..255 reach the shader as 0..1.
    g.VertexAttribPointer(location, a.componentCount, type, type == GL_FLOAT ? GL_FALSE : GL_TRUE,
                          stride, base + a.offset);
  }
  // count is the index count when indices are given, else the vertex count.
  if (indices != nullptr) {
    g.DrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
  } else {
    g.DrawArrays(mode, 0, count);
  }
  for (int32_t i = 0; i < attributeCount; ++i) {
    g.DisableVertexAttribArray(static_cast<GLuint>(attributes[i].location));
  }
}

void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  g_viewport[0] = x;
  g_viewport[1] = y;
  g_viewport[2] = width;
  g_viewport[3] = height;
  // The values are stored before GL is told, so getViewport and makeProjection read them back
  // without querying GL.
  gl().Viewport(x, y, width, height);
}

void getViewport(int32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = g_viewport[i];
}

void colorToFloats(uint32_t argb, float out[4]) {
  // Reorders ARGB into RGBA floats; for example, 0x80FF0000 gives 1, 0, 0 and 128/255 ≈ 0.502.
  out[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
  out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

void setClearColor(uint32_t argb) {
  float c[4];
  colorToFloats(argb, c);
  gl().ClearColor(c[0], c[1], c[2], c[3]);
}

void makeProjection(float out[16]) {
  Matrix4 m;
  const float x = static_cast<float>(g_viewport[0]);
  const float y = static_cast<float>(g_viewport[1]);
  // The vertical bounds go in as y + height and then y, swapped relative to the horizontal pair x
  // and x + width.
  Matrix4::makeOrtho(m, x, x + static_cast<float>(g_viewport[2]),
                     y + static_cast<float>(g_viewport[3]), y, -1.0f, 1.0f);
  // The 16 values are copied in Matrix4's own order.
  for (int i = 0; i < 16; ++i) out[i] = m.m[i];
}

}  // namespace ostrel

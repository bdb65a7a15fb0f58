// The GL layer's vertex buffers, drawing from memory, viewport and projection.
#include "common/ostrel/flash/vertex_buffer.h"

#include <gtest/gtest.h>

#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

using test::RecordingGl;

// Layout of a position of 3 floats at byte 0 for location 0 and a uv of 2 floats at byte 12 for
// location 2; each vertex is 20 bytes.
const VertexAttribute kPositionUv[] = {
    {0, 3, kVertexFloat, 0},
    {12, 2, kVertexFloat, 2},
};

TEST(VertexBufferTest, UploadsDrawsAndDeletesItsBuffers) {
  RecordingGl gl;
  const float vertices[4 * 5] = {};
  const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
  {
    // The stride is where the last attribute ends, 12 + 2 * 4 = 20, so the upload of 4 vertices is
    // 80 bytes.
    VertexBuffer buffer(vertices, 4, kPositionUv, 2);
    EXPECT_EQ(buffer.getStride(), 20);
    auto uploads = gl.callsNamed("BufferData");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args[0], GL_ARRAY_BUFFER);
    EXPECT_EQ(uploads[0].args[1], 80);

    // Without a primitive nothing is drawn.
    gl.clear();
    // With no primitive set, draw makes no GL call at all.
    buffer.draw();
    EXPECT_TRUE(gl.calls.empty());

    buffer.setPrimitive(kPrimitiveTriangleFan);
    buffer.draw();
    auto arrays = gl.callsNamed("DrawArrays");
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].args[0], GL_TRIANGLE_FAN);
    // The third argument is the vertex count, 4.
    EXPECT_EQ(arrays[0].args[2], 4);
    auto pointers = gl.callsNamed("VertexAttribPointer");
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[1].args[0], 2);         // location
    EXPECT_EQ(pointers[1].args[3], GL_FALSE);  // buffers are not normalised
    EXPECT_EQ(pointers[1].args[4], 20);        // stride
    // Each of the two attribute arrays enabled for the draw is disabled after it.
    EXPECT_EQ(gl.count("DisableVertexAttribArray"), 2u);

    buffer.uploadIndices(indices, 6);
    // The index upload is 6 two-byte indices, 12 bytes.
    EXPECT_EQ(gl.callsNamed("BufferData").back().args[1], 12);
    buffer.setPrimitive(kPrimitiveTriangles);
    gl.clear();
    // Once indices are uploaded, draw uses DrawElements over all 6 indices instead of DrawArrays.
    buffer.draw();
    auto elements = gl.callsNamed("DrawElements");
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].args[1], 6);
    EXPECT_EQ(gl.count("DrawArrays"), 0u);

    buffer.uploadVertices(vertices, 2);  // replaces the vertex buffer
    // One vertex buffer and one index buffer remain live.
    EXPECT_EQ(gl.liveBuffers.size(), 2u);
  }
  // Destroying the buffer deletes every GL buffer it made.
  EXPECT_TRUE(gl.liveBuffers.empty());
}

TEST(VertexBufferTest, DrawingFromMemoryNormalisesIntegerComponents) {
  RecordingGl gl;
  const VertexAttribute layout[] = {{0, 2, kVertexFloat, 0}, {8, 4, kVertexUnsignedByte, 4}};
  const uint8_t vertices[3 * 12] = {};
  // Two floats then four bytes give a 12-byte vertex; with null indices the draw uses DrawArrays.
  drawFromMemory(kPrimitiveTriangles, vertices, nullptr, 3, layout, 2);
  auto pointers = gl.callsNamed("VertexAttribPointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0].args[3], GL_FALSE);
  EXPECT_EQ(pointers[1].args[3], GL_TRUE);
  EXPECT_EQ(pointers[1].args[4], 12);  // the last attribute ends the vertex
  // Buffer 0 is bound, so the attribute pointers read from client memory.
  EXPECT_EQ(gl.callsNamed("BindBuffer")[0].args[1], 0);
  EXPECT_EQ(gl.callsNamed("DrawArrays")[0].args[2], 3);
}

TEST(VertexBufferTest, ProjectionMapsTheViewportCornersToClipCorners) {
  RecordingGl gl;
  setViewport(0, 0, 1024, 768);
  int32_t viewport[4];
  getViewport(viewport);
  EXPECT_EQ(viewport[2], 1024);
  EXPECT_EQ(gl.callsNamed("Viewport")[0].args[3], 768);
  float m[16];
  makeProjection(m);
  // Clip coordinates from the column-major matrix for a point with z = 0 and w = 1.
  auto clipX = [&](float x, float y) { return m[0] * x + m[4] * y + m[12]; };
  auto clipY = [&](float x, float y) { return m[1] * x + m[5] * y + m[13]; };
  EXPECT_FLOAT_EQ(clipX(0, 0), -1);
  EXPECT_FLOAT_EQ(clipY(0, 0), 1);
  // The bottom-right viewport corner maps to (1, -1), so y is flipped.
  EXPECT_FLOAT_EQ(clipX(1024, 768), 1);
  EXPECT_FLOAT_EQ(clipY(1024, 768), -1);

  float c[4];
  // The input packs alpha, red, green and blue from the high byte down, and the output is red,
  // green, blue, alpha as fractions of 255.
  colorToFloats(0x80FF0040u, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);
}

}  // namespace
}  // namespace ostrel

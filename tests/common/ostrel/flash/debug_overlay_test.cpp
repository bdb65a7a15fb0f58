// The debug overlay on the recording GL table: the quads addText makes (alignment, kerning,
// spacing, colour, malformed UTF-8, capacities), the GL calls of a drawn frame, and the line
// ring with its lock.
#include "common/ostrel/flash/debug_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/gl_api.h"
#include "tests/support/content_folder.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

// Face "Overlay", size 10, line height 12, base 9, a 64 x 32 page. Glyphs: a (6 x 8 at x 0,
// offset 1,2, advance 7), b (6 x 8 at x 8, offset 0,2, advance 8), blank (advance 4), U+FFFD
// (5 x 8 at x 16, advance 6); kerning a-b -2.
const std::string kFont = test::fontDescription("Overlay", 10, 12, 9,
                                                {{32, 0, 0, 0, 0, 0, 0, 4},
                                                 {97, 0, 0, 6, 8, 1, 2, 7},
                                                 {98, 8, 0, 6, 8, 0, 2, 8},
                                                 {65533, 16, 0, 5, 8, 0, 0, 6}},
                                                {{97, 98, -2}});

class DebugOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = test::loadFont(dir.path() / "overlay.fnt", kFont);
    ASSERT_NE(font, nullptr);
  }

  test::RecordingGl gl;
  test::ScopedTempDir dir;
  std::unique_ptr<Font> font;
};

TEST_F(DebugOverlayTest, AddTextPlacesOneQuadPerGlyph) {
  using O = DebugOverlay;
  struct Case {
    const char* what;
    const char* text;
    float x, y;
    int32_t align;
    int32_t spacing;
    std::vector<float> lefts;  // x of each quad's first vertex
    float top;                 // y of the first quad's first vertex
  } cases[] = {
      // a at x + 1; b at x + 7 (advance) - 2 (kerning) + 0; nothing is rounded.
      {"left, top", "ab", 2.5f, 3.25f, O::kAlignLeft, 0, {3.5f, 7.5f}, 5.25f},
      // The text is 7 + 8 - 2 = 13 wide.
      {"right", "ab", 20.0f, 0.0f, O::kAlignRight, 0, {8.0f, 12.0f}, 2.0f},
      {"centre rounds down", "ab", 20.3f, 0.0f, O::kAlignCentre, 0, {14.0f, 18.0f}, 2.0f},
      {"baseline", "a", 0.0f, 20.5f, O::kAlignBaseline, 0, {1.0f}, 13.5f},
      {"middle rounds down", "a", 0.0f, 20.5f, O::kAlignMiddle, 0, {1.0f}, 16.0f},
      {"bottom", "a", 0.0f, 20.5f, O::kAlignBottom, 0, {1.0f}, 10.5f},
      {"right and bottom",
       "ab",
       20.0f,
       20.0f,
       O::kAlignRight | O::kAlignBottom,
       0,
       {8.0f, 12.0f},
       10.0f},
      // Spacing widens every advance (and the width the alignment uses: 13 + 2 x 3).
      {"spacing", "ab", 0.0f, 0.0f, O::kAlignLeft, 3, {1.0f, 8.0f}, 2.0f},
      {"spacing, right", "ab", 30.0f, 0.0f, O::kAlignRight, 3, {12.0f, 19.0f}, 2.0f},
      // Kerning is per ordered pair: b-a has none.
      {"no kerning b-a", "ba", 0.0f, 0.0f, O::kAlignLeft, 0, {0.0f, 9.0f}, 2.0f},
      // A character without a glyph is skipped and the pair around it still kerns.
      {"missing glyph", "a?b", 0.0f, 0.0f, O::kAlignLeft, 0, {1.0f, 5.0f}, 2.0f},
      // A byte that starts no sequence, and a sequence cut off by the end, are U+FFFD.
      {"malformed byte",
       "a\xFF"
       "b",
       0.0f,
       0.0f,
       O::kAlignLeft,
       0,
       {1.0f, 7.0f, 13.0f},
       2.0f},
      {"truncated sequence", "a\xE2\x82", 0.0f, 0.0f, O::kAlignLeft, 0, {1.0f, 7.0f}, 2.0f},
      {"multi-byte replacement character",
       "\xEF\xBF\xBD"
       "a",
       0.0f,
       0.0f,
       O::kAlignLeft,
       0,
       {0.0f, 7.0f},
       0.0f},
      {"empty", "", 0.0f, 0.0f, O::kAlignLeft, 0, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VertexArray mesh(DebugOverlay::kLayout, 3, 64);
    mesh.setIndexCapacity(96);
    DebugOverlay::addText(font.get(), mesh, c.x, c.y, c.text, c.align, 0xFFFFFFFFu, c.spacing);
    ASSERT_EQ(mesh.getVertexCount(), static_cast<int32_t>(c.lefts.size() * 4));
    ASSERT_EQ(mesh.getIndexCount(), static_cast<int32_t>(c.lefts.size() * 6));
    for (size_t q = 0; q < c.lefts.size(); ++q) {
      EXPECT_FLOAT_EQ(mesh.getVertices()[q * 4].x, c.lefts[q]) << "quad " << q;
    }
    if (!c.lefts.empty()) {
      EXPECT_FLOAT_EQ(mesh.getVertices()[0].y, c.top);
    }
  }
}

TEST_F(DebugOverlayTest, QuadCornersTextureAndColourAndIndexOrder) {
  VertexArray mesh(DebugOverlay::kLayout, 3, 64);
  mesh.setIndexCapacity(96);
  DebugOverlay::addText(font.get(), mesh, 10.0f, 20.0f, "ab", 0, 0x80FF4000u, 0);
  ASSERT_EQ(mesh.getVertexCount(), 8);
  const OverlayVertex* v = mesh.getVertices() + 4;  // b: 6 x 8 at (15, 22), texels x 8..14
  const float xs[4] = {15, 21, 21, 15};
  const float ys[4] = {22, 22, 30, 30};
  const float us[4] = {8.0f / 64, 14.0f / 64, 14.0f / 64, 8.0f / 64};
  const float vs[4] = {0, 0, 8.0f / 32, 8.0f / 32};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, xs[i]);
    EXPECT_FLOAT_EQ(v[i].y, ys[i]);
    EXPECT_FLOAT_EQ(v[i].z, 0.0f);
    EXPECT_FLOAT_EQ(v[i].u, us[i]);
    EXPECT_FLOAT_EQ(v[i].v, vs[i]);
    // 0xAARRGGBB: each byte / 255, not premultiplied here.
    EXPECT_FLOAT_EQ(v[i].red, 1.0f);
    EXPECT_FLOAT_EQ(v[i].green, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(v[i].blue, 0.0f);
    EXPECT_FLOAT_EQ(v[i].alpha, 128.0f / 255.0f);
  }
  const std::vector<uint16_t> indices(mesh.getIndices(), mesh.getIndices() + 12);
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));
}

TEST_F(DebugOverlayTest, GlyphsBeyondACapacityAreDroppedWhole) {
  struct Case {
    int32_t vertexCapacity;
    int32_t indexCapacity;
    int32_t quads;
  } cases[] = {{8, 12, 2}, {8, 96, 2}, {64, 6, 1}, {7, 11, 1}, {3, 96, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.vertexCapacity << " vertices, " << c.indexCapacity << " indices");
    VertexArray mesh(DebugOverlay::kLayout, 3, c.vertexCapacity);
    mesh.setIndexCapacity(c.indexCapacity);
    DebugOverlay::addText(font.get(), mesh, 0, 0, "abab", 0, 0xFFFFFFFFu, 0);
    EXPECT_EQ(mesh.getVertexCount(), c.quads * 4);
    EXPECT_EQ(mesh.getIndexCount(), c.quads * 6);
  }
  // The array itself drops single appends beyond its capacities.
  VertexArray mesh(DebugOverlay::kLayout, 3, 1);
  mesh.setIndexCapacity(1);
  EXPECT_TRUE(mesh.addVertex({}));
  EXPECT_FALSE(mesh.addVertex({}));
  EXPECT_TRUE(mesh.addIndex(0));
  EXPECT_FALSE(mesh.addIndex(0));
  EXPECT_EQ(mesh.getVertexCount(), 1);
  EXPECT_EQ(mesh.getIndexCount(), 1);
}

// What the draw call saw: the vertices behind location 0 and the indices, copied while the
// overlay's mesh still exists.
struct DrawCapture {
  static inline const void* positions = nullptr;
  static inline std::vector<OverlayVertex> vertices;
  static inline std::vector<uint16_t> indices;
  static inline decltype(GlApi::VertexAttribPointer) recordPointer = nullptr;
  static inline decltype(GlApi::DrawElements) recordDraw = nullptr;

  static void install(GlApi& table) {
    recordPointer = table.VertexAttribPointer;
    recordDraw = table.DrawElements;
    vertices.clear();
    indices.clear();
    table.VertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized,
                                   GLsizei stride, const void* pointer) {
      if (index == 0) positions = pointer;
      recordPointer(index, size, type, normalized, stride, pointer);
    };
    table.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* data) {
      const auto* first = static_cast<const uint16_t*>(data);
      indices.assign(first, first + count);
      uint16_t last = 0;
      for (uint16_t i : indices) last = std::max(last, i);
      const auto* v = static_cast<const OverlayVertex*>(positions);
      vertices.assign(v, v + last + 1);
      recordDraw(mode, count, type, data);
    };
  }
};

TEST_F(DebugOverlayTest, DrawBlendsAndDrawsEveryLineFromMemory) {
  DrawCapture::install(gl.table);
  DebugOverlay overlay(font.get(), 4);
  overlay.setFps(59.46f);
  EXPECT_STREQ(overlay.getFpsText().c_str(), "FPS 59.5");
  overlay.addLine("ab", 0xFFFF0000u);
  overlay.addLine("a", 0xFF00FF00u);

  // Disabled, or without a font, the overlay draws nothing.
  gl.clear();
  overlay.draw();
  EXPECT_TRUE(gl.calls.empty());
  DebugOverlay fontless(nullptr);
  fontless.setEnabled(true);
  fontless.draw();
  EXPECT_TRUE(gl.calls.empty());

  overlay.setEnabled(true);
  overlay.draw();
  ASSERT_EQ(gl.count("DrawElements"), 1u);
  const test::GlCall draw = gl.callsNamed("DrawElements")[0];
  // The blank of "FPS 59.5" is the one glyph the font has; then three glyphs of the lines.
  EXPECT_EQ(draw.args[0], GL_TRIANGLES);
  EXPECT_EQ(draw.args[1], 6 * 4);
  EXPECT_EQ(draw.args[2], GL_UNSIGNED_SHORT);
  ASSERT_EQ(DrawCapture::vertices.size(), 16u);
  EXPECT_FLOAT_EQ(DrawCapture::vertices[0].x, 2.0f);  // the frame-rate line at (2, 0)
  EXPECT_FLOAT_EQ(DrawCapture::vertices[0].y, 0.0f);
  EXPECT_FLOAT_EQ(DrawCapture::vertices[4].x, 3.0f);   // "ab" one line height down
  EXPECT_FLOAT_EQ(DrawCapture::vertices[4].y, 14.0f);  // 12 + a's offset 2
  EXPECT_FLOAT_EQ(DrawCapture::vertices[4].red, 1.0f);
  EXPECT_FLOAT_EQ(DrawCapture::vertices[4].green, 0.0f);
  EXPECT_FLOAT_EQ(DrawCapture::vertices[12].y, 26.0f);  // "a" on the third line
  EXPECT_FLOAT_EQ(DrawCapture::vertices[12].green, 1.0f);

  // Premultiplied blending, the program with the projection, the font page on unit 0.
  auto find = [&](const std::string& name) {
    for (size_t i = 0; i < gl.calls.size(); ++i) {
      if (gl.calls[i].name == name) return i;
    }
    return gl.calls.size();
  };
  const std::vector<test::GlCall> blend = gl.callsNamed("BlendFunc");
  ASSERT_EQ(blend.size(), 1u);
  EXPECT_EQ(blend[0].args, (std::vector<int64_t>{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  ASSERT_EQ(gl.callsNamed("Enable").size(), 1u);
  EXPECT_EQ(gl.callsNamed("Enable")[0].args[0], GL_BLEND);
  EXPECT_LT(find("UseProgram"), find("UniformMatrix4fv"));
  EXPECT_LT(find("UniformMatrix4fv"), find("DrawElements"));
  const std::vector<test::GlCall> bind = gl.callsNamed("BindTexture");
  ASSERT_FALSE(bind.empty());
  EXPECT_EQ(bind.back().args[1], static_cast<int64_t>(font->getTexture().getName()));
  EXPECT_EQ(gl.callsNamed("ActiveTexture").back().args[0], GL_TEXTURE0);
  // Position, texture coordinates and colour at locations 0, 2, 4 of one 36-byte vertex.
  const std::vector<test::GlCall> pointers = gl.callsNamed("VertexAttribPointer");
  ASSERT_EQ(pointers.size(), 3u);
  const int64_t base = pointers[0].args[5];
  const int64_t want[3][4] = {{0, 3, 0, 0}, {2, 2, 12, 0}, {4, 4, 20, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pointers[i].args[0], want[i][0]);
    EXPECT_EQ(pointers[i].args[1], want[i][1]);
    EXPECT_EQ(pointers[i].args[2], GL_FLOAT);
    EXPECT_EQ(pointers[i].args[4], 36);
    EXPECT_EQ(pointers[i].args[5] - base, want[i][2]);
  }
  EXPECT_EQ(gl.count("DisableVertexAttribArray"), 3u);

  // The program is built once.
  gl.clear();
  overlay.draw();
  EXPECT_EQ(gl.count("CreateProgram"), 0u);
  EXPECT_EQ(gl.count("DrawElements"), 1u);
}

TEST_F(DebugOverlayTest, LineRingKeepsTheNewestLinesInOrder) {
  DebugOverlay overlay(font.get(), 3);
  for (int i = 1; i <= 5; ++i) overlay.addLine(String::format("line %d", i), 0xFF000000u + i);
  ASSERT_EQ(overlay.getLineCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const DebugLine line = overlay.getLine(i);
    EXPECT_STREQ(line.text.c_str(), String::format("line %d", i + 3).c_str());
    EXPECT_EQ(line.colour, 0xFF000000u + static_cast<uint32_t>(i + 3));
  }
  EXPECT_TRUE(overlay.getLine(3).text.isEmpty());
  overlay.clearLines();
  EXPECT_EQ(overlay.getLineCount(), 0);

  DebugOverlay none(font.get(), 0);
  none.addLine("dropped", 0xFFFFFFFFu);
  EXPECT_EQ(none.getLineCount(), 0);
}

TEST_F(DebugOverlayTest, LinesComeFromAnotherThreadWhileFramesDraw) {
  DebugOverlay overlay(font.get(), 8);
  overlay.setEnabled(true);
  constexpr int kLines = 2000;
  {
    Thread writer([&] {
      for (int i = 0; i < kLines; ++i) overlay.addLine(String::format("ab %d", i), 0xFFFFFFFFu);
    });
    for (int frame = 0; frame < 50; ++frame) {
      gl.clear();
      overlay.draw();
    }
  }
  EXPECT_EQ(overlay.getLineCount(), 8);
  EXPECT_STREQ(overlay.getLine(7).text.c_str(), String::format("ab %d", kLines - 1).c_str());
}

}  // namespace
}  // namespace ostrel

/*
 * Draws the debug overlay: the lines of a lock-guarded ring and the frame-rate string become one
 * textured quad per glyph in a vertex array built anew each frame, drawn with a program built on
 * first use and premultiplied blending. The ring methods touch only the ring, under m_linesLock;
 * draw reads the ring under the same lock while appending glyphs, so writers wait for the text
 * pass. addText is static and serves any mesh with this layout.
 */
#include "common/ostrel/flash/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/vertex_buffer.h"

namespace ostrel {

namespace {

// Font pages hold premultiplied coverage, and the overlay blends like the Stage (one minus the
// source alpha), so the vertex colour is premultiplied too.
const char* const kOverlayVertex =
    "attribute vec4 a_pos;\n"
    "attribute vec2 a_uv0;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_mvp;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  gl_Position = u_mvp * a_pos;\n"
    "  v_uv = a_uv0;\n"
    "  v_color = vec4(a_color.rgb * a_color.a, a_color.a);\n"
    "}\n";

// The sampled coverage is scaled by the premultiplied vertex colour, so colour and alpha both come
// from the vertex.
const char* const kOverlayFragment =
    "precision mediump float;\n"
    "uniform sampler2D texture0;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture0, v_uv) * v_color;\n"
    "}\n";

}  // namespace

const VertexAttribute DebugOverlay::kLayout[3] = {
    {static_cast<int32_t>(offsetof(OverlayVertex, x)), 3, kVertexFloat, 0},
    {static_cast<int32_t>(offsetof(OverlayVertex, u)), 2, kVertexFloat, 2},
    {static_cast<int32_t>(offsetof(OverlayVertex, red)), 4, kVertexFloat, 4},
};

DebugOverlay::DebugOverlay(Font* font, int32_t lineCapacity)
    : m_font(font),
      m_fontLife(font != nullptr ? font->watch() : std::weak_ptr<const char>()),
      m_lineCapacity(std::max(lineCapacity, 0)) {
  // The ring's storage is allocated once; slots are then reused by index, never erased.
  m_lines.resize(static_cast<size_t>(m_lineCapacity));
}

DebugOverlay::~DebugOverlay() = default;

void DebugOverlay::setFps(float fps) { m_fpsText = String::format("FPS %.1f", fps); }

void DebugOverlay::addLine(const String& text, uint32_t colour) {
  MutexLock lock(m_linesLock);
  if (m_lineCapacity == 0) return;
  int32_t slot;
  // Example with capacity 3: the first three lines fill slots 0, 1, 2; the fourth overwrites slot
  // 0, the oldest, and the oldest index moves to 1.
  if (m_lineCount < m_lineCapacity) {
    slot = (m_firstLine + m_lineCount) % m_lineCapacity;
    ++m_lineCount;
  } else {
    slot = m_firstLine;
    m_firstLine = (m_firstLine + 1) % m_lineCapacity;
  }
  DebugLine& line = m_lines[static_cast<size_t>(slot)];
  line.text = text;
  line.colour = colour;
}

void DebugOverlay::clearLines() {
  MutexLock lock(m_linesLock);
  // Only the indices are reset; the old strings stay in their slots until overwritten.
  m_lineCount = 0;
  m_firstLine = 0;
}

int32_t DebugOverlay::getLineCount() {
  MutexLock lock(m_linesLock);
  return m_lineCount;
}

DebugLine DebugOverlay::getLine(int32_t i) {
  MutexLock lock(m_linesLock);
  if (i < 0 || i >= m_lineCount) return DebugLine{};
  // Returned by value, so the caller's copy stays valid after the lock is released and another
  // thread overwrites the slot.
  return m_lines[static_cast<size_t>((m_firstLine + i) % m_lineCapacity)];
}

void DebugOverlay::draw() {
  // Once the watched font is gone the pointer is dropped for good, and later draws return early
  // without touching it.
  if (m_font != nullptr && m_fontLife.expired()) m_font = nullptr;
  if (!m_enabled || m_font == nullptr) return;
  const bool showFps = !m_fpsText.isEmpty();
  const int32_t quads = showFps ? kQuadsWithFps : kLineQuads;
  // Four vertices and six indices per quad; with kQuadsWithFps = 2000 the highest vertex index is
  // 7999, within the 16-bit indices addText writes.
  VertexArray mesh(kLayout, 3, quads * 4);
  mesh.setPrimitive(kPrimitiveTriangles);
  mesh.setIndexCapacity(quads * 6);

  const auto lineHeight = static_cast<float>(m_font->getLineHeight());
  float y = 0.0f;
  if (showFps) {
    addText(m_font, mesh, 2.0f, 0.0f, m_fpsText.c_str(), kAlignLeft, 0xFFFFFFFFu, 0);
    y = lineHeight;
  }
  {
    MutexLock lock(m_linesLock);
    for (int32_t i = 0; i < m_lineCount; ++i) {
      const DebugLine& line = m_lines[static_cast<size_t>((m_firstLine + i) % m_lineCapacity)];
      addText(m_font, mesh, 2.0f, y, line.text.c_str(), kAlignLeft, line.colour, 0);
      y += lineHeight;
    }
  }

  // Built on the first draw and kept for later frames.
  if (m_shader == nullptr) {
    m_shader = std::make_unique<Shader>();
    m_shader->initDefault(kOverlayVertex, kOverlayFragment);
  }
  const GlApi& g = gl();
  g.Enable(GL_BLEND);
  // One and one-minus-source-alpha match the premultiplied colour the vertex program produces.
  g.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  m_shader->use();
  float projection[16];
  makeProjection(projection);
  m_shader->setMatrix("u_mvp", projection);
  m_shader->setTexture(m_font->getTexture().getName(), "texture0", 0);
  mesh.draw();
}

void DebugOverlay::addText(const Font* font, VertexArray& mesh, float x, float y, const char* text,
                           int32_t align, uint32_t color, int32_t spacing) {
  if (font == nullptr || text == nullptr) return;
  const auto width = static_cast<float>(font->getTextWidth(text, spacing));
  const auto lineHeight = static_cast<float>(font->getLineHeight());
  switch (align & 3) {
    case kAlignRight:
      x -= width;
      break;
    case kAlignCentre:
      // Example: centred at x = 100 with width 31 starts at floor(100 - 15.5) = 84.
      x = std::floor(x - width * 0.5f);
      break;
    default:
      break;
  }
  switch (align & 0x1C) {
    case kAlignBaseline:
      y -= static_cast<float>(font->getBase());
      break;
    case kAlignMiddle:
      y = std::floor(y - lineHeight * 0.5f);
      break;
    case kAlignBottom:
      y -= lineHeight;
      break;
    default:
      break;
  }
  float rgba[4];
  colorToFloats(color, rgba);
  const auto [red, green, blue, alpha] = rgba;

  int32_t previous = 0;
  for (const char* p = text; *p != '\0';) {
    int32_t c = 0;
    p = String::decodeUtf8Char(p, &c);
    const FontGlyph* glyph = font->getCharInfo(c);
    // The decoder has already advanced p and previous is left unchanged, so kerning after a
    // skipped character pairs with the last drawn one.
    if (glyph == nullptr) continue;
    // A glyph goes in whole or not at all, so no index names a vertex that was dropped.
    if (!mesh.hasRoom(4, 6)) return;
    // For the first glyph previous is 0, so the lookup asks for a pair starting with code 0.
    if (const FontKerning* kerning = font->getKerning(previous, c)) {
      x += static_cast<float>(kerning->amount);
    }
    const float x0 = x + static_cast<float>(glyph->xoffset);
    const float y0 = y + static_cast<float>(glyph->yoffset);
    const float x1 = x0 + static_cast<float>(glyph->width);
    const float y1 = y0 + static_cast<float>(glyph->height);
    const auto base = static_cast<uint16_t>(mesh.getVertexCount());
    mesh.addVertex({x0, y0, 0.0f, glyph->u0, glyph->v0, red, green, blue, alpha});
    mesh.addVertex({x1, y0, 0.0f, glyph->u1, glyph->v0, red, green, blue, alpha});
    mesh.addVertex({x1, y1, 0.0f, glyph->u1, glyph->v1, red, green, blue, alpha});
    mesh.addVertex({x0, y1, 0.0f, glyph->u0, glyph->v1, red, green, blue, alpha});
    // Two triangles sharing the 0-2 diagonal: (0, 2, 1) and (0, 3, 2).
    for (int k : {0, 2, 1, 0, 3, 2}) mesh.addIndex(static_cast<uint16_t>(base + k));
    x += static_cast<float>(glyph->xadvance + spacing);
    previous = c;
  }
}

}  // namespace ostrel

// DebugOverlay: a frame-rate line and a list of coloured text lines drawn in the top-left
// corner of the screen with a bitmap font, one quad per glyph, straight from memory. The text
// lines are a ring of fixed capacity guarded by a lock, so its owner may add lines from any
// thread; everything else runs on the GL thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/shader.h"
#include "common/ostrel/flash/vertex_array.h"
#include "common/ostrel/string.h"
#include "common/platform/platform_thread.h"

namespace ostrel {

class Font;

// One line of the overlay: its text and its colour (0xAARRGGBB).
struct DebugLine {
  String text;
  uint32_t colour = 0;
};

class DebugOverlay {
 public:
  static constexpr int32_t kDefaultLineCapacity = 64;

  // Alignment codes of addText: horizontal in the low two bits, vertical in bits 2 to 4.
  static constexpr int32_t kAlignLeft = 0;
  static constexpr int32_t kAlignRight = 1;
  static constexpr int32_t kAlignCentre = 2;
  static constexpr int32_t kAlignBaseline = 4;
  static constexpr int32_t kAlignMiddle = 8;
  static constexpr int32_t kAlignBottom = 0x10;

  // Quads of one frame: the text lines, and room for the frame-rate line when it is shown.
  static constexpr int32_t kLineQuads = 1920;
  static constexpr int32_t kQuadsWithFps = 2000;

  // The font is not owned; the overlay watches its life and draws nothing once it is deleted
  // (its file unloaded). The ring holds lineCapacity lines (0 keeps none).
  explicit DebugOverlay(Font* font, int32_t lineCapacity = kDefaultLineCapacity);
  ~DebugOverlay();
  DebugOverlay(const DebugOverlay&) = delete;
  DebugOverlay& operator=(const DebugOverlay&) = delete;

  // The frame-rate line: "FPS %.1f".
  void setFps(float fps);
  const String& getFpsText() const { return m_fpsText; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool isEnabled() const { return m_enabled; }

  // Appends a line; when the ring is full the oldest line makes room. Any thread.
  void addLine(const String& text, uint32_t colour);
  void clearLines();
  int32_t getLineCount();
  // The i-th line from the oldest (i below getLineCount()).
  DebugLine getLine(int32_t i);

  // Draws the frame-rate line and the lines, one under the other from the top-left corner,
  // over what the frame holds (premultiplied blending). Nothing unless enabled or without a
  // font. The program is built on the first draw.
  void draw();

  // Appends one quad per glyph of UTF-8 text at (x, y) (the top of the line) to mesh: align
  // combines one horizontal and one vertical code; spacing is added to every advance, kerning
  // pairs are applied, malformed sequences are U+FFFD, characters without a glyph are skipped.
  // Positions are not rounded. Glyphs that do not fit the mesh's capacities are dropped whole.
  static void addText(const Font* font, VertexArray& mesh, float x, float y, const char* text,
                      int32_t align, uint32_t color, int32_t spacing);

  // The overlay's vertex layout: "a_pos" 3 floats, "a_uv0" 2 floats, "a_color" 4 floats.
  static const VertexAttribute kLayout[3];

 private:
  Font* m_font;
  std::weak_ptr<const char> m_fontLife;  // expires when m_font is deleted
  std::unique_ptr<Shader> m_shader;
  String m_fpsText;
  bool m_enabled = false;
  std::vector<DebugLine> m_lines;
  int32_t m_lineCapacity;
  int32_t m_lineCount = 0;
  int32_t m_firstLine = 0;
  Mutex m_linesLock;
};

}  // namespace ostrel

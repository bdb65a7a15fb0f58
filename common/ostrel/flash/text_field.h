// TextField: a display object that shows a string in a bitmap font inside a box. Templates are
// read from asset files; every clip instance that places one gets its own clone. The layout
// breaks the text into lines inside the box (or only at newlines for a single-line field),
// aligns each line and places each glyph in the box's own units; it is kept from one render to
// the next while the text, the font, its size, the letter spacing, the alignment, the line mode
// and the box's size stay the same (a counter that did not change is not laid out again). Each
// render places the kept glyphs on the screen under the field's matrix (each line's start
// rounded up to a whole pixel there) and hands one quad per glyph to the Stage.
//
// The font is found by name through the FontManager (a loaded font of that face and style, or a
// flash-font entry), once per field: a font that is not loaded is not looked for again at
// every frame (fetchFont retries on request). The field watches the font's life: once the font
// is deleted (its file unloaded or reloaded) the field forgets it and looks its name up again,
// so it never draws with a font that was unloaded. Each field logs at most one warning in its
// life. Every field owns its font name, so clones outlive the file they came from safely.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/string.h"

namespace ostrel {

class Font;

class TextField : public DisplayObject {
 public:
  static constexpr int32_t kAlignLeft = 0;
  static constexpr int32_t kAlignRight = 1;
  static constexpr int32_t kAlignCenter = 2;
  static constexpr int32_t kAlignJustify = 3;
  // lastNumber when the text was not set by setNumber.
  static constexpr int32_t kNoNumber = -10000000;

  TextField() = default;
  ~TextField() override = default;

  // Reads a text field record. False when the file was rejected.
  bool load(HalvaneSWF& swf);

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  bool hitTest(const Matrix2x3& parentMatrix) override;
  DisplayObject* clone(HalvaneSWF* swf) override;
  bool isTextField() const override { return true; }

  void setText(const String& text);
  const String& getText() const { return m_text; }
  // Shows value; mode 1 groups the digits by threes with blanks (-1234567: "-1 234 567").
  // Nothing happens when value is the number shown already.
  void setNumber(int32_t value, int32_t mode);
  // The font, looked up first when none is known yet; may be null. Owned by the font's
  // loader: valid until the font's file is unloaded or reloaded.
  Font* getFont();
  // Looks the font up again (by face name and style, then in the flash-font table).
  void fetchFont();
  // Width of the first line and height of all lines, in the field's own units; 0 without font.
  float getTextWidth();
  float getTextHeight();
  String getDescription() const;

  // Box and style, as the record gave them.
  void setBox(float left, float top, float right, float bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
  }
  float getLeft() const { return m_left; }
  float getTop() const { return m_top; }
  float getRight() const { return m_right; }
  float getBottom() const { return m_bottom; }
  void setFontName(const char* name) {
    m_fontName = name != nullptr ? name : "";
    m_hasFontName = name != nullptr;
    m_font = nullptr;
    m_fontLookedUp = false;
  }
  const char* getFontName() const { return m_hasFontName ? m_fontName.c_str() : nullptr; }
  void setFontSize(int32_t size) { m_fontSize = size; }
  int32_t getFontSize() const { return m_fontSize; }
  void setColor(uint32_t color) { m_color = color; }
  uint32_t getColor() const { return m_color; }
  uint32_t getOutlineColor() const { return m_outlineColor; }
  void setAlign(int32_t align) { m_align = align; }
  int32_t getAlign() const { return m_align; }
  void setMultiline(bool multiline) { m_multiline = multiline; }
  bool isMultiline() const { return m_multiline; }
  void setStyle(bool bold, bool italic, bool outline) {
    m_bold = bold;
    m_italic = italic;
    m_outline = outline;
  }
  bool isBold() const { return m_bold; }
  bool isItalic() const { return m_italic; }
  bool isOutline() const { return m_outline; }
  bool getFlag4() const { return m_flag4; }
  void setLetterSpacing(int32_t spacing) { m_letterSpacing = spacing; }
  int32_t getLetterSpacing() const { return m_letterSpacing; }
  int32_t getId() const { return m_id; }
  bool hasFontOverride() const { return m_fontOverride; }
  bool hasShownWarning() const { return m_warningShown; }
  // How many times the text has been laid out (for tests: a render of an unchanged field lays
  // nothing out).
  uint32_t getLayoutCount() const { return m_layoutCount; }

 private:
  // One glyph laid out: its quad along the line (pen position included) and down from the
  // line's top, in the box's units scaled to the field's font size, and its texture corners.
  struct LaidGlyph {
    float x0, x1, y0, y1;
    uint16_t u0, u1, v0, v1;
  };
  struct LaidLine {
    float shift;  // along the line from the box's left edge (the alignment)
    uint32_t firstGlyph;
    uint32_t glyphCount;
  };
  // The layout and what it was made from.
  struct Layout {
    bool valid = false;
    const Font* font = nullptr;
    String text;
    int32_t fontSize = 0;
    int32_t letterSpacing = 0;
    int32_t align = 0;
    bool multiline = false;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<LaidLine> lines;
    std::vector<LaidGlyph> glyphs;
  };
  // The layout of the text in `font`, made again only when what it depends on changed.
  const Layout& layout(const Font& font, float scale);

  // Lays the text out under matrix m and hands its glyphs to the Stage; answers drawn.
  bool layoutAndDraw(const Matrix2x3& m, const ColorTransform& ct, uint32_t flags);
  void warn(const char* prefix);
  void warn(const String& prefix);
  // The font, fetched once when none is known.
  Font* resolveFont();
  // The known font, or null; a font deleted since it was found is forgotten (and looked up
  // again by the next resolveFont).
  Font* liveFont();

  uint32_t m_color = 0;
  uint32_t m_outlineColor = 0;
  bool m_fontOverride = false;
  bool m_warningShown = false;
  bool m_fontLookedUp = false;
  bool m_hasFontName = false;
  String m_fontName;
  bool m_outline = false;
  bool m_bold = false;
  bool m_italic = false;
  bool m_multiline = false;
  bool m_flag4 = false;
  int16_t m_id = 0;
  int32_t m_align = 0;
  int32_t m_fontSize = 0;
  float m_left = 0.0f;
  float m_top = 0.0f;
  float m_right = 0.0f;
  float m_bottom = 0.0f;
  Font* m_font = nullptr;
  std::weak_ptr<const char> m_fontLife;  // expires when m_font is deleted
  String m_text;
  int32_t m_letterSpacing = 0;
  int32_t m_lastNumber = kNoNumber;
  Layout m_layout;
  uint32_t m_layoutCount = 0;
};

}  // namespace ostrel

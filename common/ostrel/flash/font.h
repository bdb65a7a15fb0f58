// Font: a bitmap font read from a text font description (".fnt": info, common, page, chars and
// kernings lines) and its one texture page. It looks glyphs and kerning pairs up, measures text
// and finds line breaks.
//
// The description is untrusted content: counts are checked before anything is allocated, a
// page file name must stay in the description's folder, and a font with more than one page is
// refused; each refusal makes load answer null (with a warning for the page checks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/texture.h"
#include "common/ostrel/string.h"

namespace ostrel {

struct FontGlyph {
  int32_t id;  // code point
  int32_t width;
  int32_t height;
  float u0;  // x / texture width
  float u1;  // (x + width) / texture width
  float v0;  // y / texture height
  float v1;  // (y + height) / texture height
  int32_t xoffset;
  int32_t yoffset;
  int32_t xadvance;
};

struct FontKerning {
  int32_t first;
  int32_t second;
  int32_t amount;
};

class Font {
 public:
  static constexpr int32_t kMaxGlyphs = 65536;
  static constexpr int32_t kMaxKernings = 1 << 20;

  // A new font from the ".fnt" file, or null: a missing file warns "Font::load invalid file
  // %s"; a malformed line gives null without a message.
  static Font* load(const char* path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The glyph of a code point, or null. Glyphs are kept sorted by code point.
  const FontGlyph* getCharInfo(int32_t codePoint) const;
  // The kerning of a pair, or null.
  const FontKerning* getKerning(int32_t first, int32_t second) const;
  // Sum over the characters with a glyph of xadvance + spacing + the kerning of (previous
  // glyph character, this one); the first pairs with code point 0.
  int32_t getTextWidth(const char* text, int32_t spacing) const;
  // The number of characters of the first line of text that fits maxWidth pixels at the
  // given scale, breaking after a run of break characters (null: space, newline, tab) or
  // before a newline; *outWidth (when not null) receives that line's width.
  int32_t findLineBreak(const char* text, int32_t maxWidth, int32_t spacing, float* outWidth,
                        const char* breakChars, float scale) const;
  // Every character has a glyph (true for the empty text).
  bool hasAllGlyphs(const String& text) const;

  const char* getName() const { return m_name.c_str(); }
  int32_t getSize() const { return m_size; }
  bool isBold() const { return m_bold; }
  bool isItalic() const { return m_italic; }
  bool isOutline() const { return m_outline; }
  int32_t getBase() const { return m_base; }
  int32_t getLineHeight() const { return m_lineHeight; }
  const Texture& getTexture() const { return m_texture; }
  const String& getPageFile() const { return m_pageFile; }
  int32_t getGlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
  int32_t getKerningCount() const { return static_cast<int32_t>(m_kernings.size()); }

  // A watch on the font's life: expired once the font is deleted (its file unloaded or
  // reloaded). Objects that keep a Font* check it before every use.
  std::weak_ptr<const char> watch() const { return m_life; }

 private:
  Font() = default;

  std::shared_ptr<const char> m_life = std::make_shared<const char>('\0');

  String m_name;
  bool m_bold = false;
  bool m_italic = false;
  bool m_outline = false;
  int32_t m_base = 0;
  int32_t m_lineHeight = 0;
  int32_t m_size = 0;
  Texture m_texture;
  String m_pageFile;
  std::vector<FontGlyph> m_glyphs;
  std::vector<FontKerning> m_kernings;
};

}  // namespace ostrel

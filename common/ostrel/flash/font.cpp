/*
 * Parses a bitmap font description line by line in a fixed order (info, common, page, chars, then
 * optional kernings) into a Font, and loads its texture page from the description's folder. Any
 * failed step drops the half-built font through its unique_ptr and answers null, so callers only
 * get complete fonts. After parsing, glyphs and kernings are sorted so getCharInfo and getKerning
 * can bisect them; getTextWidth, findLineBreak and hasAllGlyphs decode UTF-8 and go through those
 * two look-ups.
 */
#include "common/ostrel/flash/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ostrel/debugger.h"
#include "common/ostrel/file_system.h"

namespace ostrel {

namespace {

// Buffer size, terminator included; fgets reads a longer line in pieces, which the patterns below
// then do not match.
constexpr int kLineBytes = 512;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Each byte of breakChars is compared as a value 0–255, so a multi-byte UTF-8 character in
// breakChars never matches as a whole.
bool isBreakChar(int32_t c, const char* breakChars) {
  for (const char* p = breakChars; *p != '\0'; ++p) {
    if (c == static_cast<unsigned char>(*p)) return true;
  }
  return false;
}

}  // namespace

Font* Font::load(const char* path) {
  // A null path skips fopen and takes the same warning as a missing file.
  std::unique_ptr<FILE, FileCloser> file(path != nullptr ? std::fopen(path, "r") : nullptr);
  if (!file) {
    Debugger::warning(
        String::format("Font::load invalid file %s", path != nullptr ? path : "(null)"));
    return nullptr;
  }
  std::unique_ptr<Font> font(new Font());
  char line[kLineBytes];
  auto nextLine = [&]() { return std::fgets(line, kLineBytes, file.get()) != nullptr; };

  char face[64] = {};
  char charset[64] = {};
  int size = 0, bold = 0, italic = 0, unicode = 0, stretchH = 0, smooth = 0, aa = 0;
  int padding[4] = {}, spacing[2] = {}, outline = 0;
  // sscanf answers 16 only when every field is present in this order; %*[\n\r] swallows the line
  // end and is not counted.
  if (!nextLine() ||
      std::sscanf(line,
                  "info face=\"%63[^\"]\" size=%d bold=%d italic=%d charset=\"%63s unicode=%d "
                  "stretchH=%d smooth=%d aa=%d padding=%d,%d,%d,%d spacing=%d,%d "
                  "outline=%d%*[\n\r]",
                  face, &size, &bold, &italic, charset, &unicode, &stretchH, &smooth, &aa,
                  &padding[0], &padding[1], &padding[2], &padding[3], &spacing[0], &spacing[1],
                  &outline) != 16) {
    return nullptr;
  }
  font->m_name = String(face);
  // A negative size keeps its magnitude: -32 gives 32.
  font->m_size = size < 0 ? -size : size;
  font->m_bold = bold == 1;
  font->m_italic = italic == 1;
  font->m_outline = outline == 1;

  int lineHeight = 0, base = 0, scaleW = 0, scaleH = 0, pages = 0, packed = 0;
  int channels[4] = {};
  if (!nextLine() ||
      std::sscanf(line,
                  "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=%d packed=%d "
                  "alphaChnl=%d redChnl=%d greenChnl=%d blueChnl=%d%*[\n\r]",
                  &lineHeight, &base, &scaleW, &scaleH, &pages, &packed, &channels[0], &channels[1],
                  &channels[2], &channels[3]) != 10) {
    return nullptr;
  }
  font->m_lineHeight = lineHeight;
  font->m_base = base;
  // Every glyph is mapped onto the single m_texture, so any other page count is refused.
  if (pages != 1) {
    Debugger::warning(String::format(
        "Font::load %s: only single page fonts are supported (pages=%d)", path, pages));
    return nullptr;
  }

  int pageId = 0;
  char pageFile[128] = {};
  if (!nextLine() ||
      std::sscanf(line, "page id=%d file=\"%127[^\"]\"%*[\n\r]", &pageId, pageFile) != 2) {
    return nullptr;
  }
  // The name is joined to the description's folder below, so it is checked first.
  if (!FileSystem::isSafeRelativeName(pageFile)) {
    Debugger::warning(String::format("Font::load %s: page file %s refused", path, pageFile));
    return nullptr;
  }
  font->m_pageFile = String(pageFile);

  int glyphCount = 0;
  if (!nextLine() || std::sscanf(line, "chars count=%d\n", &glyphCount) != 1 || glyphCount < 0 ||
      glyphCount > kMaxGlyphs) {
    return nullptr;
  }

  // The page lies beside the description.
  const char* slash = std::strrchr(path, '/');
  // Falls back to the last backslash only when there is no slash; with neither, directory is
  // empty.
  if (slash == nullptr) slash = std::strrchr(path, '\\');
  const String directory =
      slash != nullptr ? String(path, static_cast<int32_t>(slash - path)) : String();
  const String pagePath = directory + "/" + font->m_pageFile;
  // The texture is loaded before the char lines because their UVs divide by its size.
  font->m_texture.loadFromFile(pagePath.c_str(), 1, 1);
  const float textureWidth = static_cast<float>(font->m_texture.getWidth());
  const float textureHeight = static_cast<float>(font->m_texture.getHeight());
  // A side of 0 gives 0 instead of a division by zero. Example: x 64 on a 256-wide page gives
  // 0.25.
  auto scaled = [](int value, float side) {
    return side > 0.0f ? static_cast<float>(value) / side : 0.0f;
  };

  font->m_glyphs.reserve(static_cast<size_t>(glyphCount));
  for (int i = 0; i < glyphCount; ++i) {
    int id = 0, x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
    int page = 0, channel = 0;
    // Exactly glyphCount lines are read as chars; one malformed line rejects the whole font.
    if (!nextLine() ||
        std::sscanf(line,
                    "char%*[ ]id=%d%*[ ]x=%d%*[ ]y=%d%*[ ]width=%d%*[ ]height=%d%*[ ]xoffset=%d%*[ "
                    "]yoffset=%d%*[ ]xadvance=%d%*[ ]page=%d%*[ ]chnl=%d%*[\n\r]",
                    &id, &x, &y, &width, &height, &xoffset, &yoffset, &xadvance, &page,
                    &channel) != 10) {
      return nullptr;
    }
    FontGlyph glyph;
    glyph.id = id;
    glyph.width = width;
    glyph.height = height;
    glyph.u0 = scaled(x, textureWidth);
    glyph.u1 = scaled(x + width, textureWidth);
    glyph.v0 = scaled(y, textureHeight);
    glyph.v1 = scaled(y + height, textureHeight);
    glyph.xoffset = xoffset;
    glyph.yoffset = yoffset;
    glyph.xadvance = xadvance;
    font->m_glyphs.push_back(glyph);
  }

  int kerningCount = 0;
  // The kernings section is optional: a missing or unmatched line means no kernings, not a
  // failure.
  if (!nextLine() || std::sscanf(line, "kernings count=%d%*[\n\r]", &kerningCount) != 1) {
    kerningCount = 0;
  }
  if (kerningCount < 0 || kerningCount > kMaxKernings) return nullptr;
  font->m_kernings.reserve(static_cast<size_t>(kerningCount));
  for (int i = 0; i < kerningCount; ++i) {
    FontKerning kerning;
    if (!nextLine() || std::sscanf(line, "kerning first=%d%*[ ]second=%d%*[ ]amount=%d%*[ \n\r]",
                                   &kerning.first, &kerning.second, &kerning.amount) != 3) {
      return nullptr;
    }
    font->m_kernings.push_back(kerning);
  }
  file.reset();

  // Look-ups bisect: glyphs by code point, kernings by (first, second).
  std::stable_sort(font->m_glyphs.begin(), font->m_glyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.id < b.id; });
  // Lexicographic (first, second) order, the same getKerning bisects with; stable sorting keeps
  // duplicates in file order.
  std::stable_sort(font->m_kernings.begin(), font->m_kernings.end(),
                   [](const FontKerning& a, const FontKerning& b) {
                     return a.first != b.first ? a.first < b.first : a.second < b.second;
                   });
  return font.release();
}

// After this body the members are destroyed; releasing m_life expires every weak_ptr handed out by
// watch().
Font::~Font() {
  m_glyphs.clear();
  m_kernings.clear();
  m_base = 0;
  m_lineHeight = 0;
  m_size = 0;
}

// lower_bound finds the first glyph with id >= codePoint, so with duplicate ids the one listed
// first in the file wins.
const FontGlyph* Font::getCharInfo(int32_t codePoint) const {
  auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), codePoint,
                             [](const FontGlyph& g, int32_t id) { return g.id < id; });
  return it != m_glyphs.end() && it->id == codePoint ? &*it : nullptr;
}

const FontKerning* Font::getKerning(int32_t first, int32_t second) const {
  auto it =
      std::lower_bound(m_kernings.begin(), m_kernings.end(), std::pair(first, second),
                       [](const FontKerning& k, const std::pair<int32_t, int32_t>& key) {
                         return k.first != key.first ? k.first < key.first : k.second < key.second;
                       });
  return it != m_kernings.end() && it->first == first && it->second == second ? &*it : nullptr;
}

// Characters without a glyph add nothing and leave previous unchanged, so kerning spans them.
// Example: "AV" with xadvance 10 and 11, spacing 1 and kerning (A, V) of -2 gives 11 + 12 - 2 =
// 21.
int32_t Font::getTextWidth(const char* text, int32_t spacing) const {
  if (text == nullptr) return 0;
  int32_t width = 0;
  int32_t previous = 0;
  for (const char* p = text; *p != '\0';) {
    int32_t c = 0;
    p = String::decodeUtf8Char(p, &c);
    const FontGlyph* glyph = getCharInfo(c);
    if (glyph == nullptr) continue;
    const FontKerning* kerning = getKerning(previous, c);
    width += glyph->xadvance + spacing + (kerning != nullptr ? kerning->amount : 0);
    previous = c;
  }
  return width;
}

// fit and fitWidth hold the best cut so far: until a break character is seen they follow each
// glyph, so an overlong first word is cut at the last glyph that fits; afterwards they move only
// at the first character of each run of break characters.
int32_t Font::findLineBreak(const char* text, int32_t maxWidth, int32_t spacing, float* outWidth,
                            const char* breakChars, float scale) const {
  if (breakChars == nullptr) breakChars = " \n\t";
  int32_t count = 0;
  float width = 0.0f;
  int32_t fit = 0;
  float fitWidth = 0.0f;
  int32_t previous = 0;
  bool inBreakRun = false;
  bool breakSeen = false;
  auto answer = [outWidth](int32_t characters, float w) {
    if (outWidth != nullptr) *outWidth = w;
    return characters;
  };
  for (const char* p = text != nullptr ? text : ""; *p != '\0';) {
    int32_t c = 0;
    p = String::decodeUtf8Char(p, &c);
    const int32_t next = count + 1;
    const bool isBreak = isBreakChar(c, breakChars);
    if (isBreak) {
      // The break character belongs to the line; its width does not.
      if (!inBreakRun) {
        fit = next;
        fitWidth = width;
      }
      breakSeen = true;
      inBreakRun = true;
    } else {
      inBreakRun = false;
    }
    // When the newline is a break character it is left out of the count unless it comes first:
    // "ab\n" gives 2, "\n" gives 1. When breakChars lacks it, it is counted.
    if (c == '\n') {
      if (count > 0) fit = count;
      return isBreak ? answer(fit, fitWidth) : answer(next, width);
    }
    // A character without a glyph still counts as a character but adds no width and does not
    // become previous.
    if (const FontGlyph* glyph = getCharInfo(c)) {
      const FontKerning* kerning = getKerning(previous, c);
      const int32_t advance =
          glyph->xadvance + spacing + (kerning != nullptr ? kerning->amount : 0);
      // Each advance is rounded up after scaling, so width is a sum of whole pixels.
      width += std::ceil(static_cast<float>(advance) * scale);
      // Example with advances of 10, scale 1, spacing 0, maxWidth 35 and "ab cd": the space sets
      // fit 3 and fitWidth 20, then "c" brings width to 40, so the answer is 3 characters, 20
      // wide.
      if (width > static_cast<float>(maxWidth)) return answer(fit, fitWidth);
      if (!breakSeen) {
        fit = next;
        fitWidth = width;
      }
      previous = c;
    }
    count = next;
  }
  // A trailing run of break characters is counted without its width; otherwise the whole text fit.
  return inBreakRun ? answer(fit, fitWidth) : answer(count, width);
}

bool Font::hasAllGlyphs(const String& text) const {
  for (const char* p = text.c_str(); *p != '\0';) {
    int32_t c = 0;
    p = String::decodeUtf8Char(p, &c);
    if (getCharInfo(c) == nullptr) return false;
  }
  return true;
}

}  // namespace ostrel

/*
 * Implements the TextField: reading its record, cloning, showing text or numbers, finding and
 * watching its font, measuring, and laying out and drawing its glyphs. render and hitTest both go
 * through layoutAndDraw, which asks the Stage for one bucket for the field's whole screen box,
 * takes the cached layout from layout() and hands one quad per glyph to the Stage with beginQuad
 * and four addVertex calls. The font comes from resolveFont, which uses liveFont to forget a
 * deleted font and calls fetchFont at most once until then. A hit test only counts for a field
 * drawn in the Stage's current frame, checked through m_renderStamp.
 */
#include "common/ostrel/flash/text_field.h"

#include <algorithm>
#include <cmath>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

namespace {

// Widths wide enough that a single-line field breaks only where the font itself breaks (at
// newlines); the first is used for drawing, the second for measuring.
constexpr int32_t kDrawMaxWidth = 1000000;
constexpr int32_t kMeasureMaxWidth = 100000;

// Only one such character is skipped after each line, so the blank or newline that ended a line
// does not start the next one.
bool isSkippedAfterLine(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the text line by line as the font breaks it: line(start, end, characters, width) is
// called for each line and answers whether to go on.
template <typename LineFn>
void walkLines(const Font& font, const String& text, int32_t maxWidth, int32_t spacing, float scale,
               LineFn&& line) {
  const char* p = text.c_str();
  const char* end = p + text.getByteLength();
  while (p < end) {
    float width = 0.0f;
    // count is in characters, not bytes; a count of zero or less means nothing fits, so one
    // character is skipped without a line (and is never drawn), which keeps the loop moving
    // forward.
    const int32_t count = font.findLineBreak(p, maxWidth, spacing, &width, nullptr, scale);
    if (count <= 0) {
      int32_t c = 0;
      p = String::decodeUtf8Char(p, &c);
      continue;
    }
    const char* lineEnd = p;
    // The line's end is found by decoding count UTF-8 characters; the end test stops at the text's
    // end if the font counted more.
    for (int32_t i = 0; i < count && lineEnd < end; ++i) {
      int32_t c = 0;
      lineEnd = String::decodeUtf8Char(lineEnd, &c);
    }
    if (!line(p, lineEnd, width)) return;
    p = lineEnd;
    if (p < end && isSkippedAfterLine(*p)) ++p;
  }
}

uint8_t channel(uint32_t color, int32_t shift) {
  return static_cast<uint8_t>((color >> shift) & 0xFF);
}

uint8_t multiply(uint8_t value, uint8_t factor) {
  // Scales a channel by factor/255, truncating: 200 with factor 128 gives 25600/255 = 100; a
  // factor of 255 leaves the value unchanged.
  return static_cast<uint8_t>(static_cast<uint32_t>(value) * factor / 255);
}

}  // namespace

bool TextField::load(HalvaneSWF& swf) {
  // The fields are read in the record's fixed order; reading one out of order shifts every later
  // field. Fields read before a failure stay set.
  m_id = static_cast<int16_t>(swf.readShort());
  std::unique_ptr<char[]> fontName = swf.readString();
  setFontName(fontName.get());
  m_color = static_cast<uint32_t>(swf.readInt());
  m_bold = swf.readBoolean();
  m_italic = swf.readBoolean();
  m_multiline = swf.readBoolean();
  m_flag4 = swf.readBoolean();
  m_align = swf.readByte();
  m_fontSize = swf.readByte();
  m_left = static_cast<float>(swf.readShort());
  m_top = static_cast<float>(swf.readShort());
  m_right = static_cast<float>(swf.readShort());
  m_bottom = static_cast<float>(swf.readShort());
  m_outline = swf.readBoolean();
  std::unique_ptr<char[]> text = swf.readString();
  // A missing string leaves the text as it was.
  if (text != nullptr) setText(String(text.get()));
  return !swf.hasFailed();
}

// Copies the box, style, text and spacing only: the clone has no font, layout, warning or number
// yet and looks its font up on first use. Colour and size are copied as they are now, including
// values a flash-font entry may already have put in.
DisplayObject* TextField::clone(HalvaneSWF* /*swf*/) {
  auto* copy = new TextField();
  copy->m_left = m_left;
  copy->m_top = m_top;
  copy->m_right = m_right;
  copy->m_bottom = m_bottom;
  copy->m_align = m_align;
  copy->m_fontName = m_fontName;
  copy->m_hasFontName = m_hasFontName;
  copy->m_bold = m_bold;
  copy->m_italic = m_italic;
  copy->m_color = m_color;
  copy->m_fontSize = m_fontSize;
  copy->m_multiline = m_multiline;
  copy->m_flag4 = m_flag4;
  copy->m_outline = m_outline;
  copy->m_text = m_text;
  copy->m_letterSpacing = m_letterSpacing;
  return copy;
}

void TextField::setText(const String& text) {
  m_text = text;
  // Forgetting the number makes a later setNumber of the same value write its text again.
  m_lastNumber = kNoNumber;
}

void TextField::setNumber(int32_t value, int32_t mode) {
  if (value == m_lastNumber) return;
  // Built by hand: the value's digits, grouped by threes from the right in mode 1; the sign
  // stays in front of the first group.
  char digits[16];
  int32_t n = 0;
  // The magnitude is taken in unsigned arithmetic so that the most negative value works: 0u -
  // 0x80000000 is 2147483648.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // A do-while so that zero still gives the single digit "0".
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char out[32];
  int32_t len = 0;
  if (value < 0) out[len++] = '-';
  for (int32_t i = n - 1; i >= 0; --i) {
    out[len++] = digits[i];
    // i is how many digits still follow, so a blank goes in when that count is a multiple of
    // three: for 1234567 the blanks follow '1' (i = 6) and '4' (i = 3), giving "1 234 567". At
    // most 10 digits, 3 blanks and a sign fit in out.
    if (mode == 1 && i > 0 && i % 3 == 0) out[len++] = ' ';
  }
  m_text = String(out, len);
  m_lastNumber = value;
}

void TextField::fetchFont() {
  // Marked before the lookup so that a font that is not found is not looked for again at every
  // frame.
  m_fontLookedUp = true;
  FontManager* manager = FontManager::getInstance();
  if (manager == nullptr || !m_hasFontName) return;
  const char* name = m_fontName.c_str();
  if (Font* font = manager->findFont(name, m_bold, m_italic, m_outline)) {
    m_font = font;
    m_fontLife = font->watch();
    return;
  }
  // A flash-font entry may replace the outline colour, the colour (only when its value is not 0)
  // and the size (the entry's, else the font's own), and makes the field draw with two colour
  // channels.
  Font* font = manager->getFontByFlashName(name);
  if (font == nullptr) return;
  m_fontOverride = true;
  m_outlineColor = manager->getFlashFontOutlineColor(name);
  if (const uint32_t color = manager->getFlashFontColor(name); color != 0) m_color = color;
  const int32_t size = manager->getFlashFontSize(name);
  m_fontSize = size != 0 ? size : font->getSize();
  m_font = font;
  m_fontLife = font->watch();
}

Font* TextField::liveFont() {
  // Once the watched font is deleted, the field forgets it, allows one new lookup and drops the
  // layout made with it.
  if (m_font != nullptr && m_fontLife.expired()) {
    m_font = nullptr;
    m_fontLookedUp = false;
    m_layout.valid = false;  // laid out in a font that is gone
  }
  return m_font;
}

Font* TextField::resolveFont() {
  if (liveFont() == nullptr && !m_fontLookedUp) fetchFont();
  return m_font;
}

Font* TextField::getFont() { return resolveFont(); }

String TextField::getDescription() const {
  FontManager* manager = FontManager::getInstance();
  // -1 stands for no FontManager.
  const int32_t fonts = manager != nullptr ? manager->getFontCount() : -1;
  const int32_t flashFonts = manager != nullptr ? manager->getFlashFontCount() : -1;
  // Newlines are escaped so the logged text stays on one line.
  const String text = m_text.replace("\n", "\\n");
  return String::format("%s, font %s, fonts %d, flash fonts %d", text.c_str(),
                        m_hasFontName ? m_fontName.c_str() : "(null)", fonts, flashFonts);
}

void TextField::warn(const String& prefix) {
  // Only the first warning of the field's life is logged; every later one, whatever its message,
  // is dropped.
  if (m_warningShown) return;
  m_warningShown = true;
  Debugger::warning(prefix + getDescription());
}

void TextField::warn(const char* prefix) { warn(String(prefix)); }

float TextField::getTextWidth() {
  Font* font = resolveFont();
  if (font == nullptr) {
    warn("TextField::getTextWidth font not fetched, text: ");
    return 0.0f;
  }
  // Guards the division below; a field or font size of zero or less measures as 0.
  if (m_fontSize <= 0 || font->getSize() <= 0) return 0.0f;
  // Field size 24 with a font of size 16 gives a scale of 1.5.
  const float scale = static_cast<float>(m_fontSize) / static_cast<float>(font->getSize());
  const int32_t maxWidth = m_multiline ? static_cast<int32_t>(m_right - m_left) : kMeasureMaxWidth;
  float width = 0.0f;
  // Only the first line found by the font is measured.
  font->findLineBreak(m_text.c_str(), maxWidth, m_letterSpacing, &width, nullptr, scale);
  return width;
}

float TextField::getTextHeight() {
  Font* font = resolveFont();
  if (font == nullptr) {
    warn("TextField::getTextHeight font not fetched, text: ");
    return 0.0f;
  }
  if (m_fontSize <= 0 || font->getSize() <= 0) return 0.0f;
  const float scale = static_cast<float>(m_fontSize) / static_cast<float>(font->getSize());
  const int32_t maxWidth = m_multiline ? static_cast<int32_t>(m_right - m_left) : kMeasureMaxWidth;
  int32_t lines = 0;
  walkLines(*font, m_text, maxWidth, m_letterSpacing, scale, [&](const char*, const char*, float) {
    ++lines;
    return true;
  });
  // Each line takes its line height scaled and rounded up: 3 lines of height 20 at scale 1.5 give
  // 3 * 30 = 90. Empty text has no lines and gives 0.
  return static_cast<float>(lines) * std::ceil(static_cast<float>(font->getLineHeight()) * scale);
}

bool TextField::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                       uint32_t renderFlags, float dt) {
  DisplayObject::render(parentMatrix, parentColor, renderFlags, dt);
  // The parent's flags, the field's own and those of its world colour transform together.
  const uint32_t flags = renderFlags | m_renderFlags | m_worldColorTransform.flags;
  const bool drawn = layoutAndDraw(m_worldMatrix, m_worldColorTransform, flags);
  // The stamp is kept only for a drawn field, which is what hitTest compares with the Stage's
  // frame stamp.
  if (drawn) m_renderStamp = flags & ~RenderFlags::kLowByte;
  return drawn;
}

bool TextField::hitTest(const Matrix2x3& parentMatrix) {
  Stage* stage = Stage::getInstance();
  if (stage == nullptr || m_renderStamp != stage->getFrameStamp()) return false;
  DisplayObject::hitTest(parentMatrix);
  // With flags 0, the answer is getBucket's drawn for the field's whole screen box, not for its
  // glyphs.
  return layoutAndDraw(m_worldMatrix, m_worldColorTransform, 0);
}

const TextField::Layout& TextField::layout(const Font& font, float scale) {
  const float width = m_right - m_left;
  const float height = m_bottom - m_top;
  Layout& laid = m_layout;
  // The scale is not compared itself: it follows from the font and the field size, which are.
  if (laid.valid && laid.font == &font && laid.fontSize == m_fontSize &&
      laid.letterSpacing == m_letterSpacing && laid.align == m_align &&
      laid.multiline == m_multiline && laid.width == width && laid.height == height &&
      laid.text == m_text) {
    return laid;
  }
  ++m_layoutCount;
  laid.valid = true;
  laid.font = &font;
  laid.text = m_text;
  laid.fontSize = m_fontSize;
  laid.letterSpacing = m_letterSpacing;
  laid.align = m_align;
  laid.multiline = m_multiline;
  laid.width = width;
  laid.height = height;
  laid.lines.clear();
  laid.glyphs.clear();

  const float lineStep = std::ceil(static_cast<float>(font.getLineHeight()) * scale);
  int32_t maxLines = 1;
  if (m_multiline && lineStep > 0.0f) {
    // Only as many lines as fit in the box are laid out, at least one: a height of 70 with a step
    // of 30 gives 2. A single-line field takes one.
    maxLines = std::max(1, static_cast<int32_t>(std::floor(height / lineStep)));
  }
  const int32_t maxWidth = m_multiline ? static_cast<int32_t>(width) : kDrawMaxWidth;
  walkLines(
      font, m_text, maxWidth, m_letterSpacing, scale,
      [&](const char* start, const char* end, float lineWidth) {
        // A line beyond that limit ends the walk, so the rest of the text is not shown.
        if (static_cast<int32_t>(laid.lines.size()) >= maxLines) {
          warn(m_multiline ? "Text is too long for TextField: "
                           : "Long text in s.-line TextField: ");
          return false;
        }
        // A line wider than the box is only warned about; it is still laid out and may stick out
        // of the box.
        if (lineWidth > width) {
          warn(String::format("Long text in s.-line TextField2 %d allowed %d: ",
                              static_cast<int32_t>(lineWidth), static_cast<int32_t>(width)));
        }
        LaidLine line{0.0f, static_cast<uint32_t>(laid.glyphs.size()), 0};
        // Left alignment keeps a shift of 0; justify is laid out as left. An overlong line gives a
        // negative shift.
        if (m_align == kAlignRight) {
          line.shift = width - lineWidth;
        } else if (m_align == kAlignCenter) {
          line.shift = (width - lineWidth) / 2.0f;
        } else if (m_align == kAlignJustify) {
          warn("flash/TextField: ALIGN_JUSTIFY Not implemented, ");
        }
        float pen = 0.0f;
        const FontGlyph* previous = nullptr;
        int32_t previousCode = 0;
        for (const char* p = start; p < end;) {
          int32_t code = 0;
          p = String::decodeUtf8Char(p, &code);
          const FontGlyph* glyph = font.getCharInfo(code);
          // A character without a glyph takes no space and is left out of kerning, which then
          // pairs its neighbours.
          if (glyph == nullptr) continue;
          // The step before a glyph is the letter spacing plus, after the first glyph, the
          // previous glyph's advance and the pair's kerning, rounded up after scaling: spacing 1,
          // advance 10, kerning -2 at scale 1.5 gives ceil(13.5) = 14.
          int32_t adv = m_letterSpacing;
          if (previous != nullptr) {
            if (const FontKerning* k = font.getKerning(previousCode, code)) adv += k->amount;
            adv += previous->xadvance;
          }
          pen += std::ceil(static_cast<float>(adv) * scale);
          // Each edge of the glyph is scaled and rounded up on its own.
          const float x0 = std::ceil(static_cast<float>(glyph->xoffset) * scale);
          const float x1 = std::ceil(static_cast<float>(glyph->xoffset + glyph->width) * scale);
          const float y0 = std::ceil(static_cast<float>(glyph->yoffset) * scale);
          const float y1 = std::ceil(static_cast<float>(glyph->yoffset + glyph->height) * scale);
          // The font's texture coordinates are scaled by 65535 and truncated to 16 bits.
          laid.glyphs.push_back(
              LaidGlyph{pen + x0, pen + x1, y0, y1,
                        static_cast<uint16_t>(static_cast<int32_t>(glyph->u0 * 65535.0f)),
                        static_cast<uint16_t>(static_cast<int32_t>(glyph->u1 * 65535.0f)),
                        static_cast<uint16_t>(static_cast<int32_t>(glyph->v0 * 65535.0f)),
                        static_cast<uint16_t>(static_cast<int32_t>(glyph->v1 * 65535.0f))});
          previous = glyph;
          previousCode = code;
        }
        line.glyphCount = static_cast<uint32_t>(laid.glyphs.size()) - line.firstGlyph;
        laid.lines.push_back(line);
        return true;
      });
  return laid;
}

bool TextField::layoutAndDraw(const Matrix2x3& m, const ColorTransform& ct, uint32_t flags) {
  Stage* stage = Stage::getInstance();
  if (stage == nullptr) return false;
  // Screen box of the field's box.
  const float xs[4] = {m.transformX(m_left, m_top), m.transformX(m_right, m_top),
                       m.transformX(m_left, m_bottom), m.transformX(m_right, m_bottom)};
  const float ys[4] = {m.transformY(m_left, m_top), m.transformY(m_right, m_top),
                       m.transformY(m_left, m_bottom), m.transformY(m_right, m_bottom)};
  const Rect box = boundsOfCorners(xs, ys);

  // A field without text does not look a font up (and warns of nothing), but still asks for a
  // bucket below, so bounds and hit tests see its box.
  Font* font = m_text.isEmpty() ? liveFont() : resolveFont();

  // Each ARGB channel of the text colour is scaled by the colour transform's multiplier.
  const uint8_t r = multiply(channel(m_color, 16), ct.mulRed);
  const uint8_t g = multiply(channel(m_color, 8), ct.mulGreen);
  const uint8_t b = multiply(channel(m_color, 0), ct.mulBlue);
  const uint8_t a = multiply(channel(m_color, 24), ct.mulAlpha);
  uint8_t r2, g2, b2, a2;
  // With a flash-font entry, the second colour is its outline colour and the two-channel program
  // draws it. Otherwise it is the transform's adds, and the multiply flags are set only when a
  // channel is below 255.
  if (m_fontOverride) {
    r2 = multiply(channel(m_outlineColor, 16), ct.mulRed);
    g2 = multiply(channel(m_outlineColor, 8), ct.mulGreen);
    b2 = multiply(channel(m_outlineColor, 0), ct.mulBlue);
    a2 = multiply(channel(m_outlineColor, 24), ct.mulAlpha);
    flags |= RenderFlags::kTwoChannel;
  } else {
    r2 = ct.addRed;
    g2 = ct.addGreen;
    b2 = ct.addBlue;
    a2 = 0;
    if (a != 255) flags |= RenderFlags::kAlphaMultiply;
    if (r != 255 || g != 255 || b != 255) flags |= RenderFlags::kColorMultiply;
  }
  Texture* texture = font != nullptr ? const_cast<Texture*>(&font->getTexture()) : nullptr;
  bool drawn = false;
  // One bucket for the whole box: the Stage records the field's box for overlap, not each glyph's.
  RenderBucket* bucket =
      stage->getBucket(box.left, box.top, box.right, box.bottom, texture, flags, &drawn);
  if (m_text.isEmpty() || bucket == nullptr) return drawn;
  if (font == nullptr) {
    warn("no font set for TextField: ");
    return drawn;
  }
  const int32_t fontSize = font->getSize();
  if (m_fontSize <= 0 || fontSize <= 0) {
    warn(String::format("Font size %d (font %d) draws nothing in TextField: ", m_fontSize,
                        fontSize));
    return drawn;
  }

  const float scale = static_cast<float>(m_fontSize) / static_cast<float>(fontSize);
  const float width = m_right - m_left;
  const float height = m_bottom - m_top;
  const Layout& laid = layout(*font, scale);
  // Unit vectors of the box along its lines and down its lines, in screen space.
  const float ox = xs[0];
  const float oy = ys[0];
  float ux = 0.0f, uy = 0.0f, vx = 0.0f, vy = 0.0f;
  // The steps stay 0 for a box of zero width or height, which avoids a division by zero.
  if (width != 0.0f) {
    ux = (xs[1] - ox) / width;
    uy = (ys[1] - oy) / width;
  }
  if (height != 0.0f) {
    vx = (xs[2] - ox) / height;
    vy = (ys[2] - oy) / height;
  }
  // The step down to the next line is not rounded here, unlike the line step used to count lines
  // in layout.
  const float advance = static_cast<float>(font->getLineHeight()) * scale;
  float originX = ox;
  float originY = oy;
  for (const LaidLine& line : laid.lines) {
    float sx = originX;
    float sy = originY;
    if (line.shift != 0.0f) {
      sx += ux * line.shift;
      sy += uy * line.shift;
    }
    // Each line's start is rounded up to a whole screen pixel; the glyph offsets are then added as
    // they are.
    sx = std::ceil(sx);
    sy = std::ceil(sy);
    for (uint32_t i = 0; i < line.glyphCount; ++i) {
      const LaidGlyph& glyph = laid.glyphs[line.firstGlyph + i];
      auto px = [&](float x, float y) { return sx + ux * x + vx * y; };
      auto py = [&](float x, float y) { return sy + uy * x + vy * y; };
      // A bucket that fills up or is superseded by an overlapping newer one closes, so another is
      // asked for with the same box. When none comes, the field answers not drawn.
      if (bucket->closed) {
        bucket = stage->getBucket(box.left, box.top, box.right, box.bottom, texture, flags, &drawn);
        if (bucket == nullptr) return false;
      }
      stage->beginQuad(bucket);
      // Corners top-left, bottom-left, bottom-right, top-right as corners 0 to 3 of the Stage's
      // two triangles; addVertex takes alpha before red, green and blue.
      stage->addVertex(px(glyph.x0, glyph.y0), py(glyph.x0, glyph.y0), glyph.u0, glyph.v0, a, r,
                       g, b, r2, g2, b2, a2);
      stage->addVertex(px(glyph.x0, glyph.y1), py(glyph.x0, glyph.y1), glyph.u0, glyph.v1, a, r,
                       g, b, r2, g2, b2, a2);
      stage->addVertex(px(glyph.x1, glyph.y1), py(glyph.x1, glyph.y1), glyph.u1, glyph.v1, a, r,
                       g, b, r2, g2, b2, a2);
      stage->addVertex(px(glyph.x1, glyph.y0), py(glyph.x1, glyph.y0), glyph.u1, glyph.v0, a, r,
                       g, b, r2, g2, b2, a2);
    }
    originX += vx * advance;
    originY += vy * advance;
  }
  return drawn;
}

}  // namespace ostrel

/*
 * Rasterises simple vector shapes and FreeType text into an RGBA buffer that holds premultiplied
 * colour, and writes it out as PNG. A Canvas maps world coordinates onto pixels through an integer
 * origin fixed from the bounds it is built with. Polygons, ellipses and lines go through fill,
 * which samples each pixel on a 4 x 4 grid and passes the covered fraction to blend; text passes
 * each glyph's FreeType coverage to blend directly. Colours are 32-bit values with red in the top
 * byte and alpha in the low byte. Font owns the FreeType library and face that text draws with.
 */
#include "tools/sc_compiler/art_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <stb/stb_image_write.h>

namespace art {

namespace {

// Shift 24 gives red, 16 green, 8 blue and 0 alpha.
uint32_t channel(Color c, int shift) { return (c >> shift) & 0xFFu; }

}  // namespace

Color shade(Color color, float factor) {
  // Alpha is copied unchanged and only the three colour bytes are scaled, each rounded and
  // clamped, so a factor of 1.5 turns a red of 200 into 255 instead of wrapping.
  Color out = color & 0xFFu;
  for (int shift = 8; shift < 32; shift += 8) {
    const float v = static_cast<float>(channel(color, shift)) * factor;
    out |= static_cast<Color>(std::clamp(std::lround(v), 0L, 255L)) << shift;
  }
  return out;
}

Color withAlpha(Color color, uint32_t alpha) { return (color & 0xFFFFFF00u) | (alpha & 0xFFu); }

Color hsv(float h, float s, float v) {
  // Wraps the hue into [0, 1), so 1.25 and 0.25 give the same colour.
  h = h - std::floor(h);
  const float c = v * s;
  const float hp = h * 6.0f;
  const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
  float r = 0, g = 0, b = 0;
  // hp picks one of six sectors; h 0, s 1, v 1 gives c 1 and x 0, so the result is 0xFF0000FF.
  if (hp < 1) {
    r = c, g = x;
  } else if (hp < 2) {
    r = x, g = c;
  } else if (hp < 3) {
    g = c, b = x;
  } else if (hp < 4) {
    g = x, b = c;
  } else if (hp < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  const float m = v - c;
  auto byte = [](float f) { return static_cast<Color>(std::clamp(std::lround(f * 255.0f), 0L, 255L)); };
  return (byte(r + m) << 24) | (byte(g + m) << 16) | (byte(b + m) << 8) | 0xFFu;
}

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Font::Font(const std::string& path) : m_impl(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&m_impl->library) != 0) throw std::runtime_error("FreeType fails");
  if (FT_New_Face(m_impl->library, path.c_str(), 0, &m_impl->face) != 0) {
    // The library is released here because a destructor does not run when the constructor throws.
    FT_Done_FreeType(m_impl->library);
    throw std::runtime_error("cannot read font " + path);
  }
}

Font::~Font() {
  FT_Done_Face(m_impl->face);
  FT_Done_FreeType(m_impl->library);
}

Canvas::Canvas(float minX, float minY, float maxX, float maxY) {
  const auto x0 = static_cast<int32_t>(std::floor(minX));
  const auto y0 = static_cast<int32_t>(std::floor(minY));
  const auto x1 = static_cast<int32_t>(std::ceil(maxX));
  const auto y1 = static_cast<int32_t>(std::ceil(maxY));
  // Bounds are widened outward to whole pixels, with at least one pixel per side; minX -2.5 and
  // maxX 3.2 give x0 -3, x1 4, width 7 and originX 3, so world x -3 lands on pixel 0.
  m_width = std::max(1, x1 - x0);
  m_height = std::max(1, y1 - y0);
  if (m_width > 4096 || m_height > 4096) throw std::runtime_error("picture larger than 4096");
  m_originX = -x0;
  m_originY = -y0;
  m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0);
}

void Canvas::blend(int32_t x, int32_t y, Color color, float coverage) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0.0f) return;
  uint8_t* p = &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_width) +
                          static_cast<size_t>(x)) * 4];
  // Coverage is capped at 1 and scales the colour's alpha; each stored channel becomes source
  // times a plus old times (1 - a), so RGB stays premultiplied. Opaque white at coverage 0.5 over
  // an empty pixel gives 128 in all four bytes.
  const float a = static_cast<float>(channel(color, 0)) / 255.0f * std::min(coverage, 1.0f);
  const float src[3] = {static_cast<float>(channel(color, 24)) * a,
                        static_cast<float>(channel(color, 16)) * a,
                        static_cast<float>(channel(color, 8)) * a};
  for (int i = 0; i < 3; ++i) {
    p[i] = static_cast<uint8_t>(std::lround(src[i] + static_cast<float>(p[i]) * (1.0f - a)));
  }
  p[3] = static_cast<uint8_t>(std::lround(a * 255.0f + static_cast<float>(p[3]) * (1.0f - a)));
}

template <typename Inside>
void Canvas::fill(float minX, float minY, float maxX, float maxY, Color color, Inside inside) {
  // Ceil on the maximum and the inclusive loop make partly covered edge pixels get tested; the
  // range is then clamped into the buffer.
  const int32_t px0 = std::max(0, static_cast<int32_t>(std::floor(minX)) + m_originX);
  const int32_t py0 = std::max(0, static_cast<int32_t>(std::floor(minY)) + m_originY);
  const int32_t px1 = std::min(m_width - 1, static_cast<int32_t>(std::ceil(maxX)) + m_originX);
  const int32_t py1 = std::min(m_height - 1, static_cast<int32_t>(std::ceil(maxY)) + m_originY);
  for (int32_t py = py0; py <= py1; ++py) {
    for (int32_t px = px0; px <= px1; ++px) {
      int hits = 0;
      // Samples sit at the centres of a 4 x 4 subgrid in world coordinates; 6 hits give coverage
      // 0.375.
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const float x = static_cast<float>(px - m_originX) + (static_cast<float>(sx) + 0.5f) / 4;
          const float y = static_cast<float>(py - m_originY) + (static_cast<float>(sy) + 0.5f) / 4;
          hits += inside(x, y) ? 1 : 0;
        }
      }
      blend(px, py, color, static_cast<float>(hits) / 16.0f);
    }
  }
}

void Canvas::fillPolygon(const std::vector<Point>& points, Color color) {
  if (points.size() < 3) return;
  float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (const Point& p : points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // Even-odd rule.
  fill(minX, minY, maxX, maxY, color, [&points](float x, float y) {
    bool in = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const Point& a = points[i];
      const Point& b = points[j];
      // The straddle test skips horizontal edges, so b.y never equals a.y in the division; each
      // edge crossed to the right of the sample flips the result.
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  });
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Color color) {
  if (rx <= 0 || ry <= 0) return;
  fill(cx - rx, cy - ry, cx + rx, cy + ry, color, [=](float x, float y) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  });
}

void Canvas::line(Point a, Point b, float width, Color color) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0.0f) return;
  // The unit normal is scaled to half the width: a (0,0), b (10,0), width 2 gives (0,1) and a
  // rectangle from y -1 to 1, with square ends.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  fillPolygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny},
               {a.x - nx, a.y - ny}},
              color);
}

void Canvas::outline(const std::vector<Point>& points, float width, Color color) {
  for (size_t i = 0; i < points.size(); ++i) {
    // The modulo closes the outline from the last point back to the first; a single point gives a
    // zero-length line, which line skips.
    line(points[i], points[(i + 1) % points.size()], width, color);
  }
}

void Canvas::text(const Font& font, const std::string& text, float cx, float cy, int32_t size,
                  Color color, bool bordered) {
  FT_Face face = font.impl()->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return;
  // Width of the run, to centre it.
  long advance = 0;
  for (unsigned char ch : text) {
    // Advances are 26.6 fixed point, so the sum divided by 128 is half the run's width in pixels.
    if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x;
  }
  const float ascent = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  const float descent = static_cast<float>(face->size->metrics.descender) / 64.0f;
  const float left = cx - static_cast<float>(advance) / 128.0f;
  // The descender is negative, so this centres the ascender-to-descender box on cy; ascender 12
  // and descender -4 put the baseline at cy + 4.
  const float baseline = cy + (ascent + descent) / 2.0f;
  auto run = [&](float ox, float oy, Color c) {
    float penX = left + ox;
    for (unsigned char ch : text) {
      if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      const auto gx = static_cast<int32_t>(std::lround(penX)) + face->glyph->bitmap_left;
      const auto gy = static_cast<int32_t>(std::lround(baseline + oy)) - face->glyph->bitmap_top;
      for (unsigned int row = 0; row < bitmap.rows; ++row) {
        for (unsigned int col = 0; col < bitmap.width; ++col) {
          const uint8_t coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col];
          // The glyph position is in world coordinates, so the origin shifts it into the buffer.
          blend(gx + static_cast<int32_t>(col) + m_originX,
                gy + static_cast<int32_t>(row) + m_originY, c,
                static_cast<float>(coverage) / 255.0f);
        }
      }
      penX += static_cast<float>(face->glyph->advance.x) / 64.0f;
    }
  };
  if (bordered) {
    // Eight copies offset by one pixel in dark grey, with the colour's alpha, are drawn before the
    // main run so the text lies on top.
    const Color dark = withAlpha(0x1A1A1AFFu, channel(color, 0));
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) run(static_cast<float>(dx), static_cast<float>(dy), dark);
      }
    }
  }
  run(0, 0, color);
}

bool writePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba) {
  // Rows are width * 4 bytes apart; true when stb reports a written file.
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace art

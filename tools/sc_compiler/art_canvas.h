// ArtCanvas: a small premultiplied RGBA painter for the pictures the content compiler draws
// itself (the village's placeholder art and the ground pictures): filled polygons and ellipses
// with 4 x 4 supersampled edges, lines, and text rasterised with FreeType from a Debian TTF.
// Drawing is in local coordinates: a canvas covers the local rectangle [minX, maxX) x [minY,
// maxY), so a picture can be drawn around the origin its clip is anchored at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace art {

// RRGGBBAA, straight (not premultiplied) alpha.
using Color = uint32_t;

// The colour with its red, green and blue scaled by factor (0 to 1), alpha kept.
Color shade(Color color, float factor);
// The colour with another alpha (0 to 255).
Color withAlpha(Color color, uint32_t alpha);
// An opaque colour of hue h (0 to 1), saturation s and value v.
Color hsv(float h, float s, float v);

struct Point {
  float x;
  float y;
};

// A font face of a TTF file, shared by the canvases that draw text.
class Font {
 public:
  // Fails (throws std::runtime_error) when the file cannot be read as a font.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  struct Impl;
  Impl* impl() const { return m_impl.get(); }

 private:
  std::unique_ptr<Impl> m_impl;
};

class Canvas {
 public:
  // A transparent canvas over the local rectangle; sizes are rounded outward.
  Canvas(float minX, float minY, float maxX, float maxY);

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  // The canvas pixel of the local origin.
  int32_t originX() const { return m_originX; }
  int32_t originY() const { return m_originY; }
  // Premultiplied RGBA bytes, rows top to bottom.
  const std::vector<uint8_t>& pixels() const { return m_pixels; }

  void fillPolygon(const std::vector<Point>& points, Color color);
  void fillEllipse(float cx, float cy, float rx, float ry, Color color);
  // A line of the given width (a thin quad).
  void line(Point a, Point b, float width, Color color);
  // The closed outline of a polygon.
  void outline(const std::vector<Point>& points, float width, Color color);
  // Text of pixel size centred on (cx, cy), with a dark border of 1 pixel when bordered.
  void text(const Font& font, const std::string& text, float cx, float cy, int32_t size,
            Color color, bool bordered = true);

 private:
  // Blends a colour over pixel (x, y) with a coverage of 0 to 1.
  void blend(int32_t x, int32_t y, Color color, float coverage);
  template <typename Inside>
  void fill(float minX, float minY, float maxX, float maxY, Color color, Inside inside);

  int32_t m_width;
  int32_t m_height;
  int32_t m_originX;
  int32_t m_originY;
  std::vector<uint8_t> m_pixels;
};

// Writes straight RGBA pixels (width * height * 4 bytes) as a PNG; false when it cannot.
bool writePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba);

}  // namespace art

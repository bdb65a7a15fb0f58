// sc_compiler: the project's content compiler. It turns a readable description of an asset
// file (JSON, with PNG images or pictures it draws itself) into the ".sc" file the engine reads.
//
//   sc_compiler <source.json | folder> <output.sc>
//   sc_compiler --art <csv folder> <font.ttf> <content name> <source.json | folder | -> <output.sc>
//
// A source <name>.json takes in every fragment "<name>/*.json" beside it (in name order); a
// folder source is its fragments alone. A fragment is a description of the same form with ids,
// textures, matrices and colour transforms of its own, merged into the file with its ids moved
// above the file's; exports must differ across fragments.
//   sc_compiler --ground <content folder>
//   sc_compiler --draw <pattern> <width> <height> <#rrggbbaa> <#rrggbbaa> <output.png>
//
// The second form adds to the source (or to an empty file, for "-") the village's placeholder
// art that the data set's tables in <csv folder> name in the asset file <content name> (for
// example "sc/buildings.sc"; see world_art.h), labelled with the font. The third writes the
// ground pictures and the tile set into <content folder>/image/. The last writes one of the
// drawn pictures as a PNG, for sources that want an image file. The source (all positions in
// pixels, colours as "#rrggbbaa" or "#rrggbb"):
//
//   {
//     "textures": [ {"format": "rgba8888", "image": "pictures/icons.png"},
//                   {"format": "rgba4444", "draw": {"pattern": "ring", "width": 64,
//                    "height": 64, "color": "#ffcc33ff", "background": "#00000000"}} ],
//     "matrices": [ {"name": "big", "scale": 2}, {"a": 1, "b": 0, "c": 0, "d": 1, "tx": 4,
//                    "ty": -2} ],
//     "colorTransforms": [ {"name": "dim", "mul": [128, 128, 128, 255], "add": [0, 0, 0]} ],
//     "shapes": [ {"id": 1, "quads": [ {"texture": 0, "rect": [x, y, w, h],
//                  "uv": [u, v, w, h]}, {"texture": 0, "corners": [[x, y], ...4],
//                  "uvs": [[u, v], ...4]} ]} ],
//     "textFields": [ {"id": 3, "font": "DejaVu Sans", "color": "#ffffffff", "size": 24,
//                      "box": [left, top, right, bottom], "align": "center", "bold": false,
//                      "italic": false, "multiline": false, "outline": false, "text": "OK"} ],
//     "movieClips": [ {"id": 10, "fps": 24, "children": [ {"id": 1, "name": "icon"} ],
//                      "frames": [ {"label": "Idle", "place": [ [0, "big", "dim"],
//                                  {"child": 0, "matrix": null, "color": null},
//                                  [0, {"a": 0.5, "tx": 4}, {"mul": [255, 0, 0, 255]}] ]} ]} ],
//     "exports": { "button": 10 }
//   }
//
// Texture formats: "rgba8888" (0), "rgba4444" (2), "rgba5551" (3), "rgb565" (4), "la88" (6),
// or the number. uv rectangles and corners are in texels. Matrices and colour transforms are
// referred to by position or by name, or written in place as an object; null means identity.
// Drawn textures: "solid", "checker", "gradient", "disc", "ring", "frame", and for the UI
// "panel" (rounded, gradient from "color" to "background", "border" colour, "borderWidth",
// "radius"), "cross", "star", "triangle" and "gem" (filled with "color", outlined in "border").
// Every reference is checked, and a source that breaks a rule stops the compiler with a
// message naming the source.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tools/contentkit/lzma_container.h"
#include "tools/contentkit/sc_writer.h"
#include "tools/sc_compiler/world_art.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

uint32_t parseColor(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint32_t>();
  if (!value.is_string()) fail("a colour must be \"#rrggbb[aa]\": " + value.dump());
  const std::string s = value.get<std::string>();
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') fail("bad colour " + s);
  const uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
  return s.size() == 7 ? (v << 8) | 0xFF : v;  // RRGGBBAA
}

// Extra parameters of the UI patterns (panel, pill, cross, star, triangle, gem).
struct DrawStyle {
  uint32_t border = 0x00000000;  // the outline's colour (RRGGBBAA); transparent: none
  float borderWidth = 0.0f;      // pixels
  float radius = -1.0f;          // corner radius in pixels; -1: half the smaller side (pill)
};

// A picture drawn from a pattern: solid, checker, gradient (top colour to bottom colour),
// disc, ring, frame (a border of 2 pixels), and the UI's shapes, antialiased (4 x 4 samples per
// pixel), outside transparent: "panel" (a rounded rectangle filled with a gradient from colour
// at the top to background at the bottom, outlined in border), "cross" (a bold X in colour,
// outlined), "star" (a five-pointed star), "triangle" (pointing down), "gem" (a cut stone seen
// from the side: flat table on top, a lighter crown down to the girdle, the pavilion to a point;
// the game's diamond).
Image draw(const std::string& pattern, int width, int height, uint32_t color, uint32_t background,
           const DrawStyle& style = {});

// The colour a + (b - a) x t, channel by channel.
uint32_t mixColor(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

// Coverage (0 to 1) of pixel (x, y) by a shape, 4 x 4 samples.
template <typename Inside>
float coverage(int x, int y, Inside inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      if (inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f,
                 static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f)) {
        ++hits;
      }
    }
  }
  return static_cast<float>(hits) / 16.0f;
}

// Straight-alpha colour c over d, c's alpha scaled by cover.
uint32_t over(uint32_t d, uint32_t c, float cover) {
  const float ca = static_cast<float>(c & 0xFF) / 255.0f * cover;
  const float da = static_cast<float>(d & 0xFF) / 255.0f;
  const float oa = ca + da * (1.0f - ca);
  if (oa <= 0.0f) return 0;
  uint32_t out = static_cast<uint32_t>(std::lround(oa * 255.0f));
  for (int shift = 8; shift < 32; shift += 8) {
    const float cc = static_cast<float>((c >> shift) & 0xFF);
    const float dc = static_cast<float>((d >> shift) & 0xFF);
    const float v = (cc * ca + dc * da * (1.0f - ca)) / oa;
    out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f))) << shift;
  }
  return out;
}

// Inside a rounded rectangle [x0, x1) x [y0, y1) of corner radius r.
bool insideRounded(float px, float py, float x0, float y0, float x1, float y1, float r) {
  if (px < x0 || px >= x1 || py < y0 || py >= y1) return false;
  const float cx = std::clamp(px, x0 + r, x1 - r);
  const float cy = std::clamp(py, y0 + r, y1 - r);
  const float dx = px - cx, dy = py - cy;
  return dx * dx + dy * dy <= r * r;
}

// Inside a polygon (even-odd rule).
bool insidePolygon(float px, float py, const std::vector<std::pair<float, float>>& points) {
  bool in = false;
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const auto [xi, yi] = points[i];
    const auto [xj, yj] = points[j];
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0.0f ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

Image drawUi(const std::string& pattern, int width, int height, uint32_t color, uint32_t background,
             const DrawStyle& style) {
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4))};
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float bw = style.borderWidth;
  const float radius =
      style.radius < 0.0f ? std::min(w, h) / 2.0f : std::min(style.radius, std::min(w, h) / 2.0f);
  // The star's, the triangle's and the gem's outlines, inset by the border; the gem's crown.
  std::vector<std::pair<float, float>> outer, inner, crown, facet, shade;
  // The gem's girdle (its widest line) and table (its flat top), as fractions of the height.
  constexpr float kGirdle = 0.38f, kTable = 0.1f;
  if (pattern == "star" || pattern == "triangle" || pattern == "gem") {
    auto shape = [&](float inset) {
      std::vector<std::pair<float, float>> pts;
      const float cx = w / 2.0f, cy = h / 2.0f;
      if (pattern == "triangle") {
        pts = {{inset * 1.7f, inset}, {w - inset * 1.7f, inset}, {cx, h - inset * 2.0f}};
      } else if (pattern == "gem") {
        const float top = h * kTable + inset, girdle = h * kGirdle;
        pts = {{w * 0.28f + inset * 0.6f, top},  {w * 0.72f - inset * 0.6f, top},
               {w - 0.5f - inset * 1.2f, girdle}, {cx, h - 0.5f - inset * 1.8f},
               {0.5f + inset * 1.2f, girdle}};
      } else {
        const float ro = std::min(w, h) / 2.0f - inset, ri = ro * 0.45f;
        for (int i = 0; i < 10; ++i) {
          const float a = static_cast<float>(M_PI) * (static_cast<float>(i) / 5.0f - 0.5f);
          const float r = i % 2 == 0 ? ro : ri;
          pts.push_back({cx + r * std::cos(a), cy + 0.06f * h + r * std::sin(a)});
        }
      }
      return pts;
    };
    outer = shape(0.5f);
    inner = shape(0.5f + bw);
    if (pattern == "gem") {
      // The crown: the inner outline above the girdle.
      for (const auto& p : inner) {
        if (p.second <= h * kGirdle + 0.01f) crown.push_back(p);
      }
      // A bright facet on the crown's left, and the pavilion's left half a shade lighter.
      const float top = h * kTable + 0.5f + bw, girdle = h * kGirdle;
      facet = {{w * 0.30f, top}, {w * 0.46f, top}, {w * 0.30f, girdle}, {w * 0.14f, girdle}};
      shade = {{0.5f + (0.5f + bw) * 1.2f, girdle}, {w / 2.0f, girdle},
               {w / 2.0f, h - 0.5f - (0.5f + bw) * 1.8f}};
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = 0;
      const uint32_t fill =
          mixColor(color, background, h > 1 ? static_cast<float>(y) / (h - 1) : 0.0f);
      if (pattern == "panel") {
        const float outerCover = coverage(
            x, y, [&](float px, float py) { return insideRounded(px, py, 0, 0, w, h, radius); });
        const float innerCover = coverage(x, y, [&](float px, float py) {
          return insideRounded(px, py, bw, bw, w - bw, h - bw, std::max(0.0f, radius - bw));
        });
        c = over(c, style.border, outerCover);
        c = over(c, fill, innerCover);
        // A light line under the top edge gives the panel its bevel.
        if (y >= static_cast<int>(bw) && y < static_cast<int>(bw) + 2)
          c = over(c, 0xFFFFFF40, innerCover);
      } else if (pattern == "cross") {
        const float t = std::min(w, h) * 0.14f;  // half the stroke
        auto inStroke = [&](float px, float py, float grow) {
          const float m = t + 1.5f + bw;
          return segmentDistance(px, py, m, m, w - m, h - m) <= t + grow ||
                 segmentDistance(px, py, w - m, m, m, h - m) <= t + grow;
        };
        c = over(c, style.border,
                 coverage(x, y, [&](float px, float py) { return inStroke(px, py, bw); }));
        c = over(c, color,
                 coverage(x, y, [&](float px, float py) { return inStroke(px, py, 0.0f); }));
      } else {
        c = over(c, style.border,
                 coverage(x, y, [&](float px, float py) { return insidePolygon(px, py, outer); }));
        c = over(c, fill,
                 coverage(x, y, [&](float px, float py) { return insidePolygon(px, py, inner); }));
        if (!crown.empty()) {
          c = over(c, 0xFFFFFF30,
                   coverage(x, y, [&](float px, float py) { return insidePolygon(px, py, shade); }));
          c = over(c, 0xFFFFFF60,
                   coverage(x, y, [&](float px, float py) { return insidePolygon(px, py, crown); }));
          c = over(c, 0xFFFFFF80,
                   coverage(x, y, [&](float px, float py) { return insidePolygon(px, py, facet); }));
        }
      }
      uint8_t* p = &image.rgba[static_cast<size_t>((y * width + x) * 4)];
      p[0] = static_cast<uint8_t>(c >> 24);
      p[1] = static_cast<uint8_t>(c >> 16);
      p[2] = static_cast<uint8_t>(c >> 8);
      p[3] = static_cast<uint8_t>(c);
    }
  }
  return image;
}

Image draw(const std::string& pattern, int width, int height, uint32_t color, uint32_t background,
           const DrawStyle& style) {
  if (pattern == "panel" || pattern == "cross" || pattern == "star" || pattern == "triangle" ||
      pattern == "gem") {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) fail("bad picture size");
    return drawUi(pattern, width, height, color, background, style);
  }
  if (width < 1 || height < 1 || width > 4096 || height > 4096) fail("bad picture size");
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4))};
  auto put = [&](int x, int y, uint32_t c) {
    uint8_t* p = &image.rgba[static_cast<size_t>((y * width + x) * 4)];
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
    p[3] = static_cast<uint8_t>(c);
  };
  const float cx = static_cast<float>(width) / 2.0f;
  const float cy = static_cast<float>(height) / 2.0f;
  const float radius = std::min(cx, cy) - 0.5f;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      uint32_t c = background;
      if (pattern == "solid") {
        c = color;
      } else if (pattern == "checker") {
        c = ((x / 8 + y / 8) % 2 == 0) ? color : background;
      } else if (pattern == "gradient") {
        c = mixColor(color, background,
                     height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f);
      } else if (pattern == "disc") {
        c = d <= radius ? color : background;
      } else if (pattern == "ring") {
        c = d <= radius && d >= radius * 0.7f ? color : background;
      } else if (pattern == "frame") {
        c = (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) ? color : background;
      } else {
        fail("unknown pattern " + pattern);
      }
      put(x, y, c);
    }
  }
  return image;
}

Image loadPng(const fs::path& path) {
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
  if (pixels == nullptr) fail("cannot read image " + path.string());
  Image image{w, h, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  if (w > 4096 || h > 4096) fail("image larger than 4096 texels: " + path.string());
  return image;
}

uint8_t formatCode(const json& value) {
  if (value.is_number_unsigned()) {
    const auto code = value.get<uint32_t>();
    if (code > 6) fail("bad texture format " + value.dump());
    return static_cast<uint8_t>(code);
  }
  static const std::map<std::string, uint8_t> names = {
      {"rgba8888", 0}, {"rgba4444", 2}, {"rgba5551", 3}, {"rgb565", 4}, {"la88", 6}};
  auto it = names.find(value.get<std::string>());
  if (it == names.end()) fail("bad texture format " + value.dump());
  return it->second;
}

// The image's pixels in the file layout of the format (16-bit values little-endian).
std::vector<uint8_t> convert(const Image& image, uint8_t format) {
  const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (contentkit::scBytesPerPixel(format) == 4) return image.rgba;
  std::vector<uint8_t> out(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = image.rgba[i * 4], g = image.rgba[i * 4 + 1], b = image.rgba[i * 4 + 2],
                   a = image.rgba[i * 4 + 3];
    uint32_t v = 0;
    switch (format) {
      case 2:
        v = ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4);
        break;
      case 3:
        v = ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >= 128 ? 1u : 0u);
        break;
      case 4:
        v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        break;
      case 6:
        // Luminance, then alpha, in byte order.
        v = ((r * 299 + g * 587 + b * 114) / 1000) | (a << 8);
        break;
      default:
        break;
    }
    out[i * 2] = static_cast<uint8_t>(v & 0xFF);
    out[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

int32_t twips(double pixels) { return static_cast<int32_t>(std::lround(pixels * 20.0)); }

int16_t toI16(const json& v, const char* what) {
  const auto x = v.get<int64_t>();
  if (x < -32768 || x > 32767) fail(std::string(what) + " out of range: " + v.dump());
  return static_cast<int16_t>(x);
}

std::optional<std::string> optionalString(const json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  return object[key].get<std::string>();
}

// The four corners of an [x, y, w, h] rectangle: top left, top right, bottom right, bottom left.
void rectCorners(const json& rect, double xs[4], double ys[4]) {
  const double x = rect.at(0).get<double>(), y = rect.at(1).get<double>();
  const double w = rect.at(2).get<double>(), h = rect.at(3).get<double>();
  xs[0] = xs[3] = x;
  xs[1] = xs[2] = x + w;
  ys[0] = ys[1] = y;
  ys[2] = ys[3] = y + h;
}

// Index of a matrix or colour transform referred to by position, by name or null (-1).
int16_t reference(const json& value, const std::map<std::string, int>& names, size_t count,
                  const char* what) {
  if (value.is_null()) return -1;
  int64_t index = -1;
  if (value.is_string()) {
    auto it = names.find(value.get<std::string>());
    if (it == names.end()) fail(std::string("unknown ") + what + " " + value.dump());
    index = it->second;
  } else {
    index = value.get<int64_t>();
  }
  if (index < -1 || index >= static_cast<int64_t>(count)) {
    fail(std::string(what) + " index out of range: " + value.dump());
  }
  return static_cast<int16_t>(index);
}

// A matrix: "scale", "rotation" (degrees), or "a" "b" "c" "d"; "tx" "ty" in pixels.
contentkit::ScMatrix parseMatrix(const json& m) {
  contentkit::ScMatrix out;
  if (m.contains("scale")) {
    const double s = m["scale"].get<double>();
    out.a = out.d = static_cast<int32_t>(std::lround(s * 1024.0));
  }
  if (m.contains("rotation")) {
    const double r = m["rotation"].get<double>() * M_PI / 180.0;
    const double s = m.value("scale", 1.0);
    out.a = static_cast<int32_t>(std::lround(std::cos(r) * s * 1024.0));
    out.b = static_cast<int32_t>(std::lround(std::sin(r) * s * 1024.0));
    out.c = -out.b;
    out.d = out.a;
  }
  for (const char* key : {"a", "b", "c", "d"}) {
    if (!m.contains(key)) continue;
    const auto v = static_cast<int32_t>(std::lround(m[key].get<double>() * 1024.0));
    (key[0] == 'a' ? out.a : key[0] == 'b' ? out.b : key[0] == 'c' ? out.c : out.d) = v;
  }
  out.tx = twips(m.value("tx", 0.0));
  out.ty = twips(m.value("ty", 0.0));
  return out;
}

contentkit::ScColorTransform parseColorTransform(const json& c) {
  contentkit::ScColorTransform out;
  const json mul = c.value("mul", json::array({255, 255, 255, 255}));
  const json add = c.value("add", json::array({0, 0, 0}));
  out.mulRed = mul.at(0).get<uint8_t>();
  out.mulGreen = mul.at(1).get<uint8_t>();
  out.mulBlue = mul.at(2).get<uint8_t>();
  out.mulAlpha = mul.at(3).get<uint8_t>();
  out.addRed = add.at(0).get<uint8_t>();
  out.addGreen = add.at(1).get<uint8_t>();
  out.addBlue = add.at(2).get<uint8_t>();
  return out;
}

contentkit::ScFile compile(const json& src, const fs::path& folder) {
  contentkit::ScFile file;
  for (const json& t : src.value("textures", json::array())) {
    const uint8_t format = formatCode(t.value("format", json("rgba8888")));
    Image image;
    if (t.contains("image")) {
      image = loadPng(folder / t["image"].get<std::string>());
    } else if (t.contains("draw")) {
      const json& d = t["draw"];
      DrawStyle style;
      if (d.contains("border")) style.border = parseColor(d["border"]);
      style.borderWidth = d.value("borderWidth", d.contains("border") ? 2.0f : 0.0f);
      style.radius = d.value("radius", -1.0f);
      image = draw(d.at("pattern").get<std::string>(), d.at("width").get<int>(),
                   d.at("height").get<int>(), parseColor(d.value("color", json("#ffffffff"))),
                   parseColor(d.value("background", json("#00000000"))), style);
    } else {
      fail("a texture needs \"image\" or \"draw\"");
    }
    file.textures.push_back({format, static_cast<int16_t>(image.width),
                             static_cast<int16_t>(image.height), convert(image, format)});
  }

  std::map<std::string, int> matrixNames;
  for (const json& m : src.value("matrices", json::array())) {
    if (m.contains("name"))
      matrixNames[m["name"].get<std::string>()] = static_cast<int>(file.matrices.size());
    file.matrices.push_back(parseMatrix(m));
  }

  std::map<std::string, int> colorNames;
  for (const json& c : src.value("colorTransforms", json::array())) {
    if (c.contains("name"))
      colorNames[c["name"].get<std::string>()] = static_cast<int>(file.colorTransforms.size());
    file.colorTransforms.push_back(parseColorTransform(c));
  }

  std::set<int> ids;
  auto claimId = [&ids](const json& value) {
    const int16_t id = toI16(value, "id");
    if (!ids.insert(id).second) fail("id used twice: " + std::to_string(id));
    return id;
  };

  for (const json& s : src.value("shapes", json::array())) {
    contentkit::ScShape shape;
    shape.id = claimId(s.at("id"));
    for (const json& q : s.at("quads")) {
      const int texture = q.at("texture").get<int>();
      if (texture < 0 || texture >= static_cast<int>(file.textures.size()) || texture > 255) {
        fail("shape " + std::to_string(shape.id) + ": no texture " + std::to_string(texture));
      }
      contentkit::ScBitmapCommand c;
      c.textureIndex = static_cast<uint8_t>(texture);
      double xs[4], ys[4], us[4], vs[4];
      if (q.contains("rect")) {
        rectCorners(q["rect"], xs, ys);
      } else {
        for (int i = 0; i < 4; ++i) {
          xs[i] = q.at("corners").at(i).at(0).get<double>();
          ys[i] = q.at("corners").at(i).at(1).get<double>();
        }
      }
      const auto& tex = file.textures[static_cast<size_t>(texture)];
      if (q.contains("uvs")) {
        for (int i = 0; i < 4; ++i) {
          us[i] = q["uvs"].at(i).at(0).get<double>();
          vs[i] = q["uvs"].at(i).at(1).get<double>();
        }
      } else {
        rectCorners(q.value("uv", json::array({0, 0, tex.width, tex.height})), us, vs);
      }
      for (int i = 0; i < 4; ++i) {
        if (us[i] < 0 || us[i] > tex.width || vs[i] < 0 || vs[i] > tex.height) {
          fail("shape " + std::to_string(shape.id) + ": texture coordinate outside texture " +
               std::to_string(texture));
        }
        c.xy[2 * i] = twips(xs[i]);
        c.xy[2 * i + 1] = twips(ys[i]);
        c.uv[2 * i] = static_cast<int16_t>(std::lround(us[i]));
        c.uv[2 * i + 1] = static_cast<int16_t>(std::lround(vs[i]));
      }
      shape.commands.push_back(c);
    }
    file.shapes.push_back(shape);
  }

  for (const json& t : src.value("textFields", json::array())) {
    contentkit::ScTextField f;
    f.id = claimId(t.at("id"));
    f.fontName = optionalString(t, "font");
    const uint32_t rgba = parseColor(t.value("color", json("#ffffffff")));
    f.color = static_cast<int32_t>((rgba >> 8) | (rgba << 24));  // 0xAARRGGBB
    f.bold = t.value("bold", false);
    f.italic = t.value("italic", false);
    f.multiline = t.value("multiline", false);
    f.flag4 = t.value("flag4", false);
    const std::string align = t.value("align", std::string("left"));
    f.align = align == "right" ? 1 : align == "center" ? 2 : align == "justify" ? 3 : 0;
    f.fontSize = t.value("size", uint8_t{24});
    const json& box = t.at("box");
    f.left = toI16(box.at(0), "box");
    f.top = toI16(box.at(1), "box");
    f.right = toI16(box.at(2), "box");
    f.bottom = toI16(box.at(3), "box");
    f.outline = t.value("outline", false);
    f.text = optionalString(t, "text");
    file.textFields.push_back(f);
  }

  for (const json& m : src.value("movieClips", json::array())) {
    contentkit::ScMovieClip clip;
    clip.id = claimId(m.at("id"));
    clip.frameRate = m.value("fps", uint8_t{24});
    for (const json& c : m.value("children", json::array())) {
      clip.children.push_back({toI16(c.at("id"), "child id"), optionalString(c, "name")});
    }
    for (const json& fr : m.at("frames")) {
      contentkit::ScFrame frame;
      frame.label = optionalString(fr, "label");
      for (const json& p : fr.value("place", json::array())) {
        const json child = p.is_array() ? p.at(0) : p.at("child");
        auto at = [&p](size_t i) { return p.size() > i ? p[i] : json(); };
        const json matrix = p.is_array() ? at(1) : p.value("matrix", json());
        const json color = p.is_array() ? at(2) : p.value("color", json());
        contentkit::ScPlacement placement;
        placement.childIndex = toI16(child, "child index");
        if (placement.childIndex < 0 ||
            placement.childIndex >= static_cast<int>(clip.children.size())) {
          fail("clip " + std::to_string(clip.id) + ": no child " + child.dump());
        }
        // A matrix or colour transform may also be written in place, as an object.
        if (matrix.is_object()) {
          placement.matrixIndex = static_cast<int16_t>(file.matrices.size());
          file.matrices.push_back(parseMatrix(matrix));
        } else {
          placement.matrixIndex = reference(matrix, matrixNames, file.matrices.size(), "matrix");
        }
        if (color.is_object()) {
          placement.colorTransformIndex = static_cast<int16_t>(file.colorTransforms.size());
          file.colorTransforms.push_back(parseColorTransform(color));
        } else {
          placement.colorTransformIndex =
              reference(color, colorNames, file.colorTransforms.size(), "colour transform");
        }
        frame.placements.push_back(placement);
      }
      clip.frames.push_back(frame);
    }
    if (clip.frames.empty()) fail("clip " + std::to_string(clip.id) + " has no frame");
    file.movieClips.push_back(clip);
  }
  for (const auto& clip : file.movieClips) {
    for (const auto& child : clip.children) {
      if (!ids.count(child.id))
        fail("clip " + std::to_string(clip.id) + ": no record " + std::to_string(child.id));
    }
  }

  const json exports = src.value("exports", json::object());
  for (auto it = exports.begin(); it != exports.end(); ++it) {
    const std::string name = it.key();
    const int16_t value = toI16(it.value(), "export id");
    bool isClip = false;
    for (const auto& clip : file.movieClips) isClip |= clip.id == value;
    if (!isClip) fail("export " + name + " names no movie clip");
    file.exports.push_back({name, value});
  }
  return file;
}

// Adds a fragment (compiled on its own, with its own ids, textures, matrices and colour
// transforms) to a file: its ids move above the file's largest, its references follow, and its
// exports join the file's (an export name used twice stops the compiler).
void mergeFragment(contentkit::ScFile& into, contentkit::ScFile part, const std::string& name) {
  int32_t idBase = 0;
  for (const auto& sh : into.shapes) idBase = std::max(idBase, sh.id + 1);
  for (const auto& t : into.textFields) idBase = std::max(idBase, t.id + 1);
  for (const auto& m : into.movieClips) idBase = std::max(idBase, m.id + 1);
  auto moved = [&](int16_t id) {
    const int32_t v = idBase + id;
    if (id < 0 || v > 32767) fail(name + ": ids out of range once merged");
    return static_cast<int16_t>(v);
  };
  const auto matrixBase = static_cast<int32_t>(into.matrices.size());
  const auto colorBase = static_cast<int32_t>(into.colorTransforms.size());
  // A texture the file already has (the same format, size and pixels: fragments draw the same
  // panels and icons) is shared rather than stored again, which keeps the file under its 255
  // textures.
  std::vector<size_t> textureIndex;
  for (auto& t : part.textures) {
    size_t at = 0;
    while (at < into.textures.size() &&
           !(into.textures[at].pixelFormat == t.pixelFormat && into.textures[at].width == t.width &&
             into.textures[at].height == t.height && into.textures[at].pixels == t.pixels)) {
      ++at;
    }
    if (at == into.textures.size()) {
      if (at >= 255) fail(name + ": too many textures once merged");
      into.textures.push_back(std::move(t));
    }
    textureIndex.push_back(at);
  }
  for (auto& m : part.matrices) into.matrices.push_back(m);
  for (auto& c : part.colorTransforms) into.colorTransforms.push_back(c);
  for (auto& sh : part.shapes) {
    sh.id = moved(sh.id);
    for (auto& c : sh.commands) {
      if (c.textureIndex >= textureIndex.size()) fail(name + ": a shape names no texture");
      c.textureIndex = static_cast<uint8_t>(textureIndex[c.textureIndex]);
    }
    into.shapes.push_back(std::move(sh));
  }
  for (auto& t : part.textFields) {
    t.id = moved(t.id);
    into.textFields.push_back(std::move(t));
  }
  for (auto& m : part.movieClips) {
    m.id = moved(m.id);
    for (auto& child : m.children) child.id = moved(child.id);
    for (auto& frame : m.frames) {
      for (auto& p : frame.placements) {
        if (p.matrixIndex >= 0) p.matrixIndex = static_cast<int16_t>(p.matrixIndex + matrixBase);
        if (p.colorTransformIndex >= 0)
          p.colorTransformIndex = static_cast<int16_t>(p.colorTransformIndex + colorBase);
      }
    }
    into.movieClips.push_back(std::move(m));
  }
  if (into.matrices.size() > 32767 || into.colorTransforms.size() > 32767)
    fail(name + ": too many matrices once merged");
  for (auto& e : part.exports) {
    for (const auto& existing : into.exports) {
      if (existing.name == e.name) fail(name + ": export " + e.name + " is already in the file");
    }
    e.id = moved(e.id);
    into.exports.push_back(std::move(e));
  }
}

// A source: a JSON description, or a folder of fragments. A description <name>.json takes in
// the fragments of the folder <name>/ beside it too, each "*.json" in name order; so each window
// family of an asset file can have a fragment of its own.
contentkit::ScFile compileSource(const fs::path& source) {
  contentkit::ScFile file;
  fs::path folder = source;
  if (!fs::is_directory(source)) {
    std::ifstream in(source);
    if (!in) fail("cannot open " + source.string());
    file = compile(json::parse(in), source.parent_path());
    folder = source.parent_path() / source.stem();
  }
  if (!fs::is_directory(folder)) return file;
  std::vector<fs::path> fragments;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") fragments.push_back(entry.path());
  }
  std::sort(fragments.begin(), fragments.end());
  for (const fs::path& fragment : fragments) {
    std::ifstream in(fragment);
    if (!in) fail("cannot open " + fragment.string());
    try {
      mergeFragment(file, compile(json::parse(in), fragment.parent_path()), fragment.string());
    } catch (const std::exception& e) {
      fail(fragment.string() + ": " + e.what());
    }
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 8 && std::string(argv[1]) == "--draw") {
      const Image image = draw(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                               parseColor(json(argv[5])), parseColor(json(argv[6])));
      if (!stbi_write_png(argv[7], image.width, image.height, 4, image.rgba.data(),
                          image.width * 4)) {
        fail(std::string("cannot write ") + argv[7]);
      }
      return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--ground") {
      art::drawGroundPictures(argv[2]);
      return 0;
    }
    const bool withArt = argc == 7 && std::string(argv[1]) == "--art";
    if (argc != 3 && !withArt) {
      std::fprintf(stderr,
                   "usage: sc_compiler <source.json> <output.sc>\n"
                   "       sc_compiler --art <csv folder> <font.ttf> <content name> "
                   "<source.json | -> <output.sc>\n"
                   "       sc_compiler --ground <content folder>\n"
                   "       sc_compiler --draw <pattern> <w> <h> <colour> <background> <out.png>\n");
      return 2;
    }
    const fs::path source = argv[withArt ? 5 : 1];
    contentkit::ScFile file;
    if (source != "-") file = compileSource(source);
    if (withArt) {
      const art::Font font(argv[3]);
      art::appendArt(art::drawAssetArt(argv[2], font, argv[4]), file);
    }
    const fs::path out = argv[withArt ? 6 : 2];
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    contentkit::writeFileBytes(out.string(), contentkit::scCompile(file));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sc_compiler: %s: %s\n", argc > 1 ? argv[argc - 2] : "", e.what());
    return 1;
  }
}

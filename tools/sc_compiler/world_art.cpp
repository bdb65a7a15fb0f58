#include "tools/sc_compiler/world_art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "logic/data/logic_data_files.h"
#include "tools/contentkit/shape_cover.h"

namespace art {

namespace {

namespace fs = std::filesystem;

constexpr float kHalfTileW = 28.0f;  // the iso engine's tile diamond is 56 x 42 pixels
constexpr float kHalfTileH = 21.0f;
const char kCharacterFile[] = "sc/characters.sc";

// Engine pixels of tile point (x, y) raised by z pixels.
Point iso(float x, float y, float z = 0.0f) {
  return {(x - y) * kHalfTileW, (x + y) * kHalfTileH - z};
}

std::string str(const ostrel::String& s) { return s.c_str(); }

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
bool startsWith(const std::string& s, const std::string& start) {
  return s.compare(0, start.size(), start) == 0;
}

// Up to three capital initials of a row name ("Gold Mine" -> "GM").
std::string initials(const std::string& name) {
  std::string out;
  bool wordStart = true;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) && wordStart && out.size() < 3) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    wordStart = !std::isalnum(static_cast<unsigned char>(c));
  }
  return out.empty() ? "?" : out;
}

// A stable colour per name: hue from a hash of the text.
Color colorOf(const std::string& name, float saturation = 0.55f, float value = 0.85f) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return hsv(static_cast<float>(h % 997u) / 997.0f, saturation, value);
}

// One export name named by a row of a table.
struct NamedExport {
  std::string table;   // the CSV file name, "buildings.csv"
  std::string column;  // the export column
  std::string name;    // the export name
  const ostrel::CSVRow* row = nullptr;
  int32_t index = 0;    // the level (line) of the row that names it
  int32_t ordinal = 0;  // the row's place in its table, for distinct colours
};

class Builder;
using Painter = void (*)(Builder&, const NamedExport&);

// Collects the pictures and clips of one file.
class Builder {
 public:
  explicit Builder(const Font& labels) : font(labels) {}

  int32_t addPicture(Canvas&& canvas) {
    art.pictures.push_back(std::move(canvas));
    return static_cast<int32_t>(art.pictures.size()) - 1;
  }
  void addClip(const std::string& name, std::vector<std::vector<Placement>> frames) {
    art.clips.push_back({name, std::move(frames), {}});
  }
  // A one-frame clip of one picture.
  void addStill(const std::string& name, Canvas&& canvas) {
    const int32_t p = addPicture(std::move(canvas));
    addClip(name, {{Placement{p}}});
  }

  const Font& font;
  ArtSet art;
};

// Footprint of a row in tiles, within 1 to 8.
int32_t tiles(const ostrel::CSVRow* row, const char* column, const char* fallback = nullptr) {
  int32_t n = 0;
  if (row->getTable()->getColumnIndexByName(column) >= 0) n = row->getIntegerValue(column);
  if (n <= 0 && fallback != nullptr && row->getTable()->getColumnIndexByName(fallback) >= 0) {
    n = row->getIntegerValue(fallback);
  }
  return std::clamp(n, 1, 8);
}

// An isometric block over the tile rectangle [x0, x1] x [y0, y1] from height z0 to z1 pixels:
// its top face, and its two faces toward the viewer.
void block(Canvas& c, float x0, float x1, float y0, float y1, float z0, float z1, Color color) {
  const Color edge = shade(color, 0.35f);
  const std::vector<Point> left = {iso(x0, y1, z0), iso(x1, y1, z0), iso(x1, y1, z1),
                                   iso(x0, y1, z1)};
  const std::vector<Point> right = {iso(x1, y0, z0), iso(x1, y1, z0), iso(x1, y1, z1),
                                    iso(x1, y0, z1)};
  const std::vector<Point> top = {iso(x0, y0, z1), iso(x1, y0, z1), iso(x1, y1, z1),
                                  iso(x0, y1, z1)};
  c.fillPolygon(left, shade(color, 0.72f));
  c.fillPolygon(right, shade(color, 0.55f));
  c.fillPolygon(top, color);
  c.outline(left, 1.0f, edge);
  c.outline(right, 1.0f, edge);
  c.outline(top, 1.0f, edge);
}

// A canvas over a footprint of w x h tiles and up to `height` pixels above it.
Canvas footprintCanvas(float w, float h, float height) {
  return Canvas(-h * kHalfTileW - 4, -height - 4, w * kHalfTileW + 4, (w + h) * kHalfTileH + 4);
}

bool isWallRow(const NamedExport& e) {
  return e.table == "buildings.csv" &&
         e.row->getTable()->getColumnIndexByName("BuildingClass") >= 0 &&
         str(e.row->getValue("BuildingClass")) == "Wall";
}

// A wall segment of one level: a post on the tile's centre and, for the link bits, a slab to
// the neighbour toward smaller y (bit 1) and toward smaller x (bit 2).
Canvas wallSegment(const Builder& b, const NamedExport& e, int32_t links) {
  const Color color = hsv(0.08f + 0.11f * static_cast<float>(e.index), 0.25f, 0.80f);
  const float post = 30.0f + 4.0f * static_cast<float>(e.index);
  Canvas c(-kHalfTileW * 2 - 4, -post - 4, kHalfTileW * 2 + 4, 2 * kHalfTileH + 4);
  if (links & 2) block(c, -0.5f, 0.5f, 0.36f, 0.64f, 0, post - 6, color);
  if (links & 1) block(c, 0.36f, 0.64f, -0.5f, 0.5f, 0, post - 6, color);
  block(c, 0.22f, 0.78f, 0.22f, 0.78f, 0, post, shade(color, 1.1f));
  const Point top = iso(0.5f, 0.5f, post);
  c.text(b.font, std::to_string(e.index + 1), top.x, top.y, 11, 0xFFFFFFFFu);
  return c;
}

// A building of one level: a block of its footprint in the row's colour, higher with each
// level, its level number large on the roof and the row's initials under it.
void paintBuilding(Builder& b, const NamedExport& e) {
  if (isWallRow(e)) {
    b.addStill(e.name, wallSegment(b, e, 0));
    // The segment shapes by link mask: 1 "_2", 2 "_1", 3 "_3".
    b.addStill(e.name + "_1", wallSegment(b, e, 2));
    b.addStill(e.name + "_2", wallSegment(b, e, 1));
    b.addStill(e.name + "_3", wallSegment(b, e, 3));
    return;
  }
  // The footprint ("Width", "Height") and, centred on it, the building ("BuildingW",
  // "BuildingH", each the footprint's when 0).
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const float h = static_cast<float>(tiles(e.row, "Height"));
  const float bw = std::min(w, static_cast<float>(tiles(e.row, "BuildingW", "Width")));
  const float bh = std::min(h, static_cast<float>(tiles(e.row, "BuildingH", "Height")));
  const float x0 = (w - bw) / 2 + 0.12f, y0 = (h - bh) / 2 + 0.12f;
  const float height = 16.0f + 9.0f * std::min(bw, bh) + 6.0f * static_cast<float>(e.index);
  const std::string rowName = str(e.row->getName());
  Color color = hsv(static_cast<float>(e.ordinal) * 0.618034f, 0.55f, 0.88f);
  if (e.column == "ExportNameNpc") color = shade(color, 0.75f);
  Canvas c = footprintCanvas(w, h, height);
  block(c, x0, x0 + bw - 0.24f, y0, y0 + bh - 0.24f, 0, height, color);
  const Point roof = iso(w / 2, h / 2, height);
  const auto big = static_cast<int32_t>(12 + 5 * std::min(bw, bh));
  c.text(b.font, std::to_string(e.index + 1), roof.x, roof.y - static_cast<float>(big) * 0.3f,
         big, 0xFFFFFFFFu);
  c.text(b.font, initials(rowName), roof.x, roof.y + static_cast<float>(big) * 0.55f, 11,
         0xF4D03FFFu);
  b.addStill(e.name, std::move(c));
  // The alliance castle: where the client puts the alliance's badge and name.
  if (e.row->getTable()->getColumnIndexByName("Bunker") >= 0 &&
      e.row->getBooleanValue("Bunker") && e.column == "ExportName") {
    const Point front = iso(w, h, 0);
    b.art.clips.back().texts = {
        {"badge", roof.x - 20, roof.y - 20, roof.x + 20, roof.y + 20},
        {"alliance_name", front.x - 60, front.y - 14, front.x + 60, front.y + 4}};
  }
}

// The size a name such as "base_3x3" or "shadow_2x2" gives, else the row's footprint.
int32_t sizeInName(const NamedExport& e) {
  const size_t x = e.name.find('x');
  if (x != std::string::npos && x > 0 && x + 1 < e.name.size() &&
      std::isdigit(static_cast<unsigned char>(e.name[x - 1])) &&
      std::isdigit(static_cast<unsigned char>(e.name[x + 1]))) {
    return std::clamp(e.name[x - 1] - '0', 1, 8);
  }
  return tiles(e.row, "Width");
}

// A ground patch: a flat diamond of the footprint, a shadow for obstacles.
void paintBase(Builder& b, const NamedExport& e) {
  const float n = static_cast<float>(sizeInName(e));
  Canvas c = footprintCanvas(n, n, 0);
  if (startsWith(e.name, "shadow")) {
    const Point centre = iso(n / 2, n / 2);
    c.fillEllipse(centre.x, centre.y, n * kHalfTileW * 0.8f, n * kHalfTileH * 0.8f, 0x0000005Au);
  } else {
    const Color color = endsWith(e.name, "_npc") ? 0x7A6A58FFu : 0x9C8A62FFu;
    const std::vector<Point> d = {iso(0, 0), iso(n, 0), iso(n, n), iso(0, n)};
    c.fillPolygon(d, color);
    c.outline(d, 2.0f, shade(color, 0.6f));
  }
  b.addStill(e.name, std::move(c));
}

// The construction site: a low plank block with stripes.
void paintConstruction(Builder& b, const NamedExport& e) {
  const float n = static_cast<float>(sizeInName(e));
  Canvas c = footprintCanvas(n, n, 24);
  block(c, 0.15f, n - 0.15f, 0.15f, n - 0.15f, 0, 12, 0xB7875AFFu);
  for (float t = 0.4f; t < n - 0.3f; t += 0.5f) {
    c.line(iso(t, 0.15f, 12), iso(t, n - 0.15f, 12), 2.0f, 0x6E4B2AFFu);
  }
  b.addStill(e.name, std::move(c));
}

// Scaffolding laid over a building under construction; a hammer mark moves along it.
void paintBuildAnim(Builder& b, const NamedExport& e) {
  const float n = static_cast<float>(sizeInName(e));
  const float height = 16.0f + 9.0f * n;
  Canvas frame = footprintCanvas(n, n, height);
  for (float z : {height * 0.3f, height * 0.7f}) {
    frame.outline({iso(0.1f, 0.1f, z), iso(n - 0.1f, 0.1f, z), iso(n - 0.1f, n - 0.1f, z),
                   iso(0.1f, n - 0.1f, z)},
                  2.0f, 0xD4A04CFFu);
  }
  for (const Point& p : {Point{0.1f, n - 0.1f}, Point{n - 0.1f, n - 0.1f}, Point{n - 0.1f, 0.1f}}) {
    frame.line(iso(p.x, p.y, 0), iso(p.x, p.y, height), 2.0f, 0xD4A04CFFu);
  }
  const int32_t scaffold = b.addPicture(std::move(frame));
  Canvas mark(-5, -5, 5, 5);
  mark.fillEllipse(0, 0, 4, 4, 0xF0F0F0FFu);
  const int32_t hammer = b.addPicture(std::move(mark));
  std::vector<std::vector<Placement>> frames;
  for (int32_t i = 0; i < 8; ++i) {
    const Point p = iso(n - 0.1f, 0.1f + (n - 0.2f) * static_cast<float>(i) / 7.0f,
                        height * 0.7f);
    frames.push_back({Placement{scaffold}, Placement{hammer, 1, 1, p.x, p.y}});
  }
  b.addClip(e.name, std::move(frames));
}

// Rubble of a destroyed building.
void paintRuin(Builder& b, const NamedExport& e) {
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const float h = static_cast<float>(tiles(e.row, "Height"));
  Canvas c = footprintCanvas(w, h, 20);
  block(c, 0.3f, w - 0.3f, 0.3f, h - 0.3f, 0, 8, 0x6B6B6BFFu);
  for (int32_t i = 0; i < 5; ++i) {
    const Point p = iso(0.5f + (w - 1) * static_cast<float>(i % 3) / 2.0f,
                        0.5f + (h - 1) * static_cast<float>(i / 3), 12);
    c.fillEllipse(p.x, p.y, 8, 5, 0x4A4A4AFFu);
  }
  b.addStill(e.name, std::move(c));
}

// Smoke that rises over a damaged building: a puff growing and fading over 12 frames.
void paintSmoke(Builder& b, const NamedExport& e) {
  const float r = endsWith(e.name, "big") ? 18.0f : 11.0f;
  Canvas puff(-r - 1, -r - 1, r + 1, r + 1);
  puff.fillEllipse(0, 0, r, r, 0x5C5C5CC0u);
  const int32_t p = b.addPicture(std::move(puff));
  std::vector<std::vector<Placement>> frames;
  for (int32_t i = 0; i < 12; ++i) {
    const float t = static_cast<float>(i) / 11.0f;
    frames.push_back({Placement{p, 0.6f + t, 0.6f + t, 4 * t, -20 - 40 * t,
                                static_cast<uint8_t>(220 - 180 * t)}});
  }
  b.addClip(e.name, std::move(frames));
}

// An obstacle: trees as trunk and crown, stones as lumps, anything else as a mound, in the
// row's colour with its initials.
void paintObstacle(Builder& b, const NamedExport& e) {
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const float h = static_cast<float>(tiles(e.row, "Height"));
  const std::string rowName = str(e.row->getName());
  std::string lower = rowName;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const Point centre = iso(w / 2, h / 2);
  const float r = std::min(w, h) * 18.0f;
  Canvas c = footprintCanvas(w, h, r * 3.4f);
  if (lower.find("tree") != std::string::npos) {
    const Color crown = lower.find("pine") != std::string::npos ? 0x1E6B3AFFu : 0x5DAA3CFFu;
    c.fillPolygon({{centre.x - 4, centre.y}, {centre.x + 4, centre.y},
                   {centre.x + 3, centre.y - r * 1.4f}, {centre.x - 3, centre.y - r * 1.4f}},
                  0x6B4423FFu);
    if (lower.find("pine") != std::string::npos) {
      for (int32_t i = 0; i < 3; ++i) {
        const float base = centre.y - r * (0.6f + 0.7f * static_cast<float>(i));
        const float half = r * (1.1f - 0.25f * static_cast<float>(i));
        c.fillPolygon({{centre.x - half, base}, {centre.x + half, base},
                       {centre.x, base - r * 1.2f}},
                      shade(crown, 1.0f + 0.12f * static_cast<float>(i)));
      }
    } else {
      c.fillEllipse(centre.x, centre.y - r * 1.8f, r * 1.1f, r * 1.0f, crown);
      c.fillEllipse(centre.x - r * 0.3f, centre.y - r * 2.0f, r * 0.5f, r * 0.4f,
                    shade(crown, 1.2f));
    }
  } else if (lower.find("boulder") != std::string::npos ||
             lower.find("stone") != std::string::npos || lower.find("rock") != std::string::npos) {
    c.fillPolygon({{centre.x - r * 1.3f, centre.y}, {centre.x - r * 0.9f, centre.y - r},
                   {centre.x, centre.y - r * 1.4f}, {centre.x + r, centre.y - r * 0.8f},
                   {centre.x + r * 1.3f, centre.y}, {centre.x, centre.y + r * 0.4f}},
                  0x8E8E86FFu);
    c.line({centre.x - r * 0.9f, centre.y - r}, {centre.x + r * 0.2f, centre.y - r * 0.3f}, 2,
           0x5E5E58FFu);
  } else {
    const Color color = colorOf(rowName);
    c.fillEllipse(centre.x, centre.y - r * 0.4f, r * 1.2f, r * 0.8f, color);
    c.fillEllipse(centre.x, centre.y - r * 0.6f, r * 0.7f, r * 0.45f, shade(color, 1.15f));
  }
  c.text(b.font, initials(rowName), centre.x, centre.y - r * 0.5f, 11, 0xFFFFFFFFu);
  b.addStill(e.name, std::move(c));
}

// A decoration: a pedestal of its footprint carrying a disc in the row's colour.
void paintDeco(Builder& b, const NamedExport& e) {
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const float h = static_cast<float>(tiles(e.row, "Height"));
  const std::string rowName = str(e.row->getName());
  const Color color = colorOf(rowName, 0.7f, 0.9f);
  const float height = 18.0f * std::min(w, h);
  Canvas c = footprintCanvas(w, h, height + 40);
  block(c, w / 2 - 0.25f, w / 2 + 0.25f, h / 2 - 0.25f, h / 2 + 0.25f, 0, height, 0xB8B2A6FFu);
  const Point top = iso(w / 2, h / 2, height);
  c.fillEllipse(top.x, top.y - 14, 14, 14, color);
  c.text(b.font, initials(rowName), top.x, top.y - 14, 11, 0xFFFFFFFFu);
  b.addStill(e.name, std::move(c));
}

// A trap: a flat plate; its triggered clip springs (grows and fades) over 10 frames.
void paintTrap(Builder& b, const NamedExport& e) {
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const std::string rowName = str(e.row->getName());
  const Color color = colorOf(rowName, 0.7f, 0.9f);
  const Point centre = iso(w / 2, w / 2);
  Canvas c = footprintCanvas(w, w, 8);
  c.fillEllipse(centre.x, centre.y, w * 18, w * 12, 0x3B3B3BFFu);
  c.fillEllipse(centre.x, centre.y, w * 10, w * 7, color);
  c.text(b.font, initials(rowName), centre.x, centre.y, 9, 0xFFFFFFFFu);
  const int32_t plate = b.addPicture(std::move(c));
  const bool triggered = e.column == "ExportNameTriggered";
  std::vector<std::vector<Placement>> frames;
  for (int32_t i = 0; i < (triggered ? 10 : 1); ++i) {
    const float t = static_cast<float>(i) / 9.0f;
    frames.push_back({Placement{plate, 1 + t, 1 + t, -centre.x * t, -centre.y * t - 20 * t,
                                static_cast<uint8_t>(255 - 200 * t)}});
  }
  b.addClip(e.name, std::move(frames));
}

// The alliance portal: a ring gate standing on its footprint.
void paintPortal(Builder& b, const NamedExport& e) {
  const float w = static_cast<float>(tiles(e.row, "Width"));
  const Point centre = iso(w / 2, w / 2);
  Canvas c = footprintCanvas(w, w, w * 34);
  c.fillPolygon({iso(0.2f, 0.2f), iso(w - 0.2f, 0.2f), iso(w - 0.2f, w - 0.2f),
                 iso(0.2f, w - 0.2f)},
                0x6C5B7BFFu);
  c.fillEllipse(centre.x, centre.y - w * 16, w * 15, w * 18, 0x8E44ADFFu);
  c.fillEllipse(centre.x, centre.y - w * 16, w * 10, w * 13, 0x5DADE2C0u);
  c.text(b.font, "AP", centre.x, centre.y - w * 16, 14, 0xFFFFFFFFu);
  b.addStill(e.name, std::move(c));
  // Where the client puts the attacker's alliance badge.
  b.art.clips.back().texts = {{"badge", centre.x - 20, centre.y - w * 16 - 20, centre.x + 20,
                               centre.y - w * 16 + 20}};
}

// The colour a row names in its TextRed, TextGreen and TextBlue columns (a resource's: gold's
// yellow, elixir's pink), the colour the rest of the game shows it in; none without them.
std::optional<Color> textColorOf(const ostrel::CSVRow* row) {
  const ostrel::CSVTable* table = row->getTable();
  for (const char* column : {"TextRed", "TextGreen", "TextBlue"}) {
    if (table->getColumnIndexByName(column) < 0) return std::nullopt;
  }
  const auto channel = [&](const char* column) {
    return static_cast<Color>(std::clamp(row->getIntegerValue(column), 0, 255));
  };
  return channel("TextRed") << 24 | channel("TextGreen") << 16 | channel("TextBlue") << 8 | 0xFFu;
}

// An icon: a framed square in the row's colour with its initials. A row that names its colour
// (a resource) is drawn in it, so a gold bubble is gold and an elixir bubble pink.
void paintIcon(Builder& b, const NamedExport& e) {
  const std::string rowName = str(e.row->getName());
  const float half = e.column == "ResourceIconExportName" ? 16.0f : 32.0f;
  const Color color =
      textColorOf(e.row).value_or(colorOf(rowName + e.name, 0.6f, 0.85f));
  Canvas c(-half, -half, half, half);
  const std::vector<Point> square = {{-half + 1, -half + 1}, {half - 1, -half + 1},
                                     {half - 1, half - 1}, {-half + 1, half - 1}};
  c.fillPolygon(square, color);
  c.outline(square, 2.0f, shade(color, 0.45f));
  c.text(b.font, initials(rowName), 0, 0, static_cast<int32_t>(half * 0.75f), 0xFFFFFFFFu);
  b.addStill(e.name, std::move(c));
}

// A large portrait: the row's initials and the level that names it.
void paintPortrait(Builder& b, const NamedExport& e) {
  const std::string rowName = str(e.row->getName());
  const Color color = colorOf(rowName, 0.5f, 0.8f);
  Canvas c(-80, -80, 80, 80);
  c.fillPolygon({{-79, -79}, {79, -79}, {79, 79}, {-79, 79}}, shade(color, 0.5f));
  c.fillEllipse(0, 10, 50, 60, color);
  c.fillEllipse(0, -40, 26, 26, shade(color, 1.15f));
  c.text(b.font, initials(rowName), 0, 20, 40, 0xFFFFFFFFu);
  c.text(b.font, std::to_string(e.index + 1), 58, -58, 26, 0xF4D03FFFu);
  b.addStill(e.name, std::move(c));
}

// Anything else: a labelled marker in the colour of its name.
void paintMarker(Builder& b, const NamedExport& e) {
  const Color color = colorOf(e.name, 0.7f, 0.95f);
  Canvas c(-16, -16, 16, 16);
  c.fillEllipse(0, 0, 15, 15, withAlpha(color, 220));
  c.fillEllipse(0, 0, 8, 8, shade(color, 1.2f));
  c.text(b.font, initials(e.name), 0, 0, 10, 0xFFFFFFFFu);
  b.addStill(e.name, std::move(c));
}

// Which painter draws the exports of a (table, column); "*" stands for any table.
struct PainterRule {
  const char* table;
  const char* column;
  Painter painter;
};

const PainterRule kPainters[] = {
    {"buildings.csv", "ExportName", paintBuilding},
    {"buildings.csv", "ExportNameNpc", paintBuilding},
    {"buildings.csv", "ExportNameBase", paintBase},
    {"buildings.csv", "ExportNameBaseNpc", paintBase},
    {"buildings.csv", "ExportNameConstruction", paintConstruction},
    {"buildings.csv", "ExportNameBuildAnim", paintBuildAnim},
    {"buildings.csv", "ExportNameDamaged", paintRuin},
    {"buildings.csv", "ExportNameDamageAnim", paintSmoke},
    {"obstacles.csv", "ExportName", paintObstacle},
    {"obstacles.csv", "ExportNameBase", paintBase},
    {"decos.csv", "ExportName", paintDeco},
    {"decos.csv", "ExportNameBase", paintBase},
    {"traps.csv", "ExportName", paintTrap},
    {"traps.csv", "ExportNameTriggered", paintTrap},
    {"alliance_portal.csv", "ExportName", paintPortal},
    {"*", "IconExportName", paintIcon},
    {"*", "ResourceIconExportName", paintIcon},
    {"*", "BigPicture", paintPortrait},
};

Painter painterFor(const std::string& table, const std::string& column) {
  for (const PainterRule& rule : kPainters) {
    if (rule.column == column && rule.table == table) return rule.painter;
  }
  for (const PainterRule& rule : kPainters) {
    if (rule.column == column && std::string(rule.table) == "*") return rule.painter;
  }
  return paintMarker;
}

// The data set's tables, parsed once.
struct Tables {
  std::vector<std::pair<std::string, std::unique_ptr<ostrel::CSVNode>>> files;
};

Tables readTables(const std::string& csvFolder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(csvFolder)) {
    if (entry.path().extension() == ".csv") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  Tables tables;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    std::unique_ptr<ostrel::CSVNode> node =
        ostrel::LogicDataFiles::readCSVFile(path.string(), ostrel::String(name.c_str()));
    if (!node || node->hasFailed()) throw std::runtime_error("cannot read table " + name);
    tables.files.emplace_back(name, std::move(node));
  }
  return tables;
}

// The (file column, export columns) pairs of a table.
std::vector<std::pair<std::string, std::vector<std::string>>> exportColumns(
    const ostrel::CSVTable& table) {
  std::vector<std::string> columns;
  for (int32_t i = 0; i < table.getColumnCount(); ++i) columns.push_back(str(table.getColumnName(i)));
  std::vector<std::string> prefixes;
  for (const std::string& c : columns) {
    if (c != "SWF" && (endsWith(c, "SWF") || endsWith(c, "Swf"))) {
      prefixes.push_back(c.substr(0, c.size() - 3));
    }
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const std::string& file : columns) {
    if (!endsWith(file, "SWF") && !endsWith(file, "Swf")) continue;
    const std::string prefix = file.substr(0, file.size() - 3);
    std::vector<std::string> exports;
    for (const std::string& c : columns) {
      const bool named = c.find("ExportName") != std::string::npos;
      if (!prefix.empty()) {
        if (named && startsWith(c, prefix)) exports.push_back(c);
        continue;
      }
      bool other = false;
      for (const std::string& p : prefixes) other |= startsWith(c, p);
      if ((named && !other) || c == "BigPicture") exports.push_back(c);
    }
    out.emplace_back(file, exports);
  }
  return out;
}

// Every export the tables name in fileName, in table, row, column and level order.
std::vector<NamedExport> namedExports(const Tables& tables, const std::string& fileName) {
  std::vector<NamedExport> out;
  for (const auto& [tableName, node] : tables.files) {
    const ostrel::CSVTable* table = node->getTable();
    if (table == nullptr) continue;
    for (const auto& [fileColumn, exports] : exportColumns(*table)) {
      const ostrel::String fileKey(fileColumn.c_str());
      for (int32_t r = 0; r < table->getRowCount(); ++r) {
        const ostrel::CSVRow* row = table->getRowAt(r);
        for (const std::string& column : exports) {
          const ostrel::String key(column.c_str());
          for (int32_t i = 0; i < row->getArraySize(key); ++i) {
            const std::string name = str(row->getValue(key, i));
            if (name.empty()) continue;
            std::string file = str(row->getValue(fileKey, i));
            if (file.empty()) file = str(row->getValue(fileKey, 0));
            if (file.empty()) continue;
            if (file != fileName) continue;
            out.push_back({tableName, column, name, row, i, r});
          }
        }
      }
    }
  }
  return out;
}

// Frame placements of a figure by action: walk bobs, idle breathes, attack lunges toward the
// facing at the action frame, celebrate jumps, die sinks and fades.
std::vector<std::vector<Placement>> figureFrames(int32_t figure, const std::string& action,
                                                 int32_t actionFrame, float angle) {
  std::vector<std::vector<Placement>> frames;
  const float dx = std::cos(angle), dy = std::sin(angle);
  int32_t count = 8;
  if (action == "attack") count = std::max(12, actionFrame + 4);
  if (action == "die" || action == "celebrate") count = 12;
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(count);
    Placement p{figure};
    if (action == "walk") {
      p.y = -3.0f * std::fabs(std::sin(t * 6.2831853f));
    } else if (action == "idle") {
      p.scaleY = 1.0f + 0.04f * std::sin(t * 6.2831853f);
    } else if (action == "attack") {
      const float reach = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i - actionFrame)) / 3.0f);
      p.x = dx * 8.0f * reach;
      p.y = dy * 8.0f * reach;
    } else if (action == "celebrate") {
      p.y = -10.0f * std::fabs(std::sin(t * 12.566371f));
    } else if (action == "die") {
      p.scaleY = 1.0f - 0.7f * t;
      p.alpha = static_cast<uint8_t>(255 - 200 * t);
    }
    frames.push_back({p});
  }
  return frames;
}

// A figure of an animation set facing one of the three drawn screen directions.
Canvas figure(const std::string& set, int32_t facing) {
  static const float kAngles[3] = {-105.0f, -45.0f, 15.0f};  // the middle of sectors 0, 1, 2
  const float a = kAngles[facing] * 3.1415927f / 180.0f;
  const Color color = colorOf(set, 0.65f, 0.9f);
  Canvas c(-22, -56, 22, 4);
  c.fillEllipse(0, 0, 12, 5, 0x00000050u);  // shadow at the feet
  c.fillEllipse(0, -18, 10, 16, color);
  c.fillEllipse(0, -40, 8, 8, 0xF2C9A0FFu);
  // The facing: a pointer from the body and the eyes turned that way.
  const Point from{std::cos(a) * 8, -20 + std::sin(a) * 8};
  const Point to{std::cos(a) * 20, -20 + std::sin(a) * 20};
  c.line(from, to, 4.0f, shade(color, 0.5f));
  const float eye = std::cos(a) * 3;
  const float eyeY = -41 + std::sin(a) * 2;
  c.fillEllipse(eye - 3, eyeY, 1.5f, 1.5f, 0x202020FFu);
  c.fillEllipse(eye + 3, eyeY, 1.5f, 1.5f, 0x202020FFu);
  return c;
}

// The figure's initial on its body, a picture of its own centred on x = 0, so that the client
// can turn it back to reading order on a mirrored figure (its child "label").
Canvas figureLabel(const Font& font, const std::string& set) {
  Canvas c(-10, -28, 10, -4);
  c.text(font, initials(set).substr(0, 1), 0, -16, 11, 0xFFFFFFFFu);
  return c;
}

// The character animator's clips: for every animation set of "animations.csv", every action
// variation as three facings "<name>_1" to "_3", or one clip "<name>" without directions.
void paintCharacters(Builder& b, const Tables& tables) {
  for (const auto& [tableName, node] : tables.files) {
    if (tableName != "animations.csv") continue;
    for (int32_t s = 0; s < node->getChildCount(); ++s) {
      const ostrel::CSVNode* child = node->getChild(s);
      const ostrel::CSVTable* table = child->getTable();
      if (table == nullptr) continue;
      const std::string set = str(child->getName());
      int32_t figures[3] = {-1, -1, -1};
      int32_t label = -1;
      for (int32_t r = 0; r < table->getRowCount(); ++r) {
        const ostrel::CSVRow* row = table->getRowAt(r);
        const std::string action = str(row->getName());
        for (int32_t v = 0; v < row->getArraySize("ExportName"); ++v) {
          const std::string name = str(row->getValue("ExportName", v));
          if (name.empty()) continue;
          const int32_t actionFrame = table->getColumnIndexByName("ActionFrame") >= 0
                                          ? row->getClampedIntegerValue("ActionFrame", v)
                                          : 0;
          const bool directions = table->getColumnIndexByName("HasDirections") >= 0 &&
                                  row->getBooleanValue("HasDirections", v);
          for (int32_t k = 0; k < (directions ? 3 : 1); ++k) {
            const int32_t facing = directions ? k : 2;
            if (figures[facing] < 0) figures[facing] = b.addPicture(figure(set, facing));
            if (label < 0) label = b.addPicture(figureLabel(b.font, set));
            static const float kAngles[3] = {-105.0f, -45.0f, 15.0f};
            std::vector<std::vector<Placement>> frames = figureFrames(
                figures[facing], action, actionFrame, kAngles[facing] * 3.1415927f / 180.0f);
            // The label moves, sinks and fades with the body.
            for (std::vector<Placement>& frame : frames) {
              Placement onBody = frame.front();
              onBody.picture = label;
              onBody.name = "label";
              frame.push_back(onBody);
            }
            b.addClip(directions ? name + "_" + std::to_string(k + 1) : name, std::move(frames));
          }
        }
      }
    }
  }
}

// A simple shelf packer of pictures into texture pages.
struct Packed {
  int32_t page = 0;
  int32_t x = 0;
  int32_t y = 0;
};

constexpr int32_t kPage = 2048;

// Packs rectangles of the given sizes, tallest first, into pages of at most kPage x kPage, a
// transparent texel between neighbours; pageSizes gets each page's used width and height.
std::vector<Packed> packShelves(const std::vector<std::pair<int32_t, int32_t>>& sizes,
                                std::vector<std::pair<int32_t, int32_t>>* pageSizes) {
  std::vector<size_t> order(sizes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&sizes](size_t a, size_t b) { return sizes[a].second > sizes[b].second; });
  std::vector<Packed> places(sizes.size());
  int32_t page = -1, x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    const auto [w, h] = sizes[i];
    if (page < 0 || x + w + 1 > kPage) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (page < 0 || y + h + 1 > kPage) {
      ++page;
      pageSizes->emplace_back(0, 0);
      x = y = shelf = 0;
    }
    places[i] = {page, x, y};
    x += w + 1;  // a transparent texel between pictures
    shelf = std::max(shelf, h + 1);
    pageSizes->back().first = std::max(pageSizes->back().first, x);
    pageSizes->back().second = std::max(pageSizes->back().second, y + shelf);
  }
  return places;
}

}  // namespace

// The bar over a damaged building or unit ("health_bar" of "sc/ui.sc"): a dark frame centred
// on the origin above it, filled from the left over 20 frames from a twentieth to full, red up
// to a third, yellow up to two thirds, green above.
void paintHealthBar(Builder& b) {
  constexpr int32_t kFrames = 20;
  constexpr float kHalfWidth = 20.0f;
  Canvas frame(-kHalfWidth - 1, -8, kHalfWidth + 1, 1);
  const std::vector<Point> box = {{-kHalfWidth, -7}, {kHalfWidth, -7}, {kHalfWidth, 0}, {-kHalfWidth, 0}};
  frame.fillPolygon(box, 0x202020E0u);
  frame.outline(box, 1.0f, 0x000000FFu);
  const int32_t back = b.addPicture(std::move(frame));
  int32_t fills[3];
  const Color colors[3] = {0xD83A2EFFu, 0xE8C234FFu, 0x4CC23AFFu};
  for (int32_t i = 0; i < 3; ++i) {
    Canvas fill(0, 0, 2 * kHalfWidth - 2, 5);
    fill.fillPolygon({{0, 0}, {2 * kHalfWidth - 2, 0}, {2 * kHalfWidth - 2, 5}, {0, 5}}, colors[i]);
    fills[i] = b.addPicture(std::move(fill));
  }
  std::vector<std::vector<Placement>> frames;
  for (int32_t i = 0; i < kFrames; ++i) {
    const float ratio = static_cast<float>(i + 1) / static_cast<float>(kFrames);
    const int32_t fill = ratio <= 1.0f / 3.0f ? fills[0] : ratio <= 2.0f / 3.0f ? fills[1] : fills[2];
    frames.push_back({Placement{back}, Placement{fill, ratio, 1.0f, -kHalfWidth + 1, -6}});
  }
  b.addClip("health_bar", std::move(frames));
}

ArtSet drawAssetArt(const std::string& csvFolder, const Font& font, const std::string& fileName) {
  const Tables tables = readTables(csvFolder);
  Builder b(font);
  std::set<std::string> drawn;
  for (const NamedExport& e : namedExports(tables, fileName)) {
    if (!drawn.insert(e.name).second) continue;
    const size_t before = b.art.clips.size();
    painterFor(e.table, e.column)(b, e);
    for (size_t i = before; i < b.art.clips.size(); ++i) drawn.insert(b.art.clips[i].name);
  }
  if (fileName == kCharacterFile) paintCharacters(b, tables);
  if (fileName == "sc/ui.sc") paintHealthBar(b);
  return std::move(b.art);
}

void appendArt(const ArtSet& art, contentkit::ScFile& file) {
  // Ids above every id the file has.
  int32_t nextId = 0;
  for (const auto& s : file.shapes) nextId = std::max(nextId, s.id + 1);
  for (const auto& t : file.textFields) nextId = std::max(nextId, t.id + 1);
  for (const auto& m : file.movieClips) nextId = std::max(nextId, m.id + 1);
  if (nextId + art.pictures.size() + art.clips.size() > 32767) {
    throw std::runtime_error("too many pictures and clips for one asset file");
  }
  std::set<std::string> exported;
  for (const auto& e : file.exports) exported.insert(e.name);

  // Each picture is drawn by the quads of its cover (shape_cover.h): bands that follow its
  // outline, their opaque middles drawn from opaque pages, so the Stage draws them without
  // blending and the rasteriser shades little that is not seen.
  std::vector<contentkit::PictureCover> covers;
  covers.reserve(art.pictures.size());
  for (const Canvas& c : art.pictures) {
    covers.push_back(contentkit::coverPicture(c.width(), c.height(), c.pixels()));
  }
  // The pictures whole into translucent pages, the texels their opaque quads sample into
  // opaque ones (every texel of such a page has full alpha, which the engine checks).
  std::vector<std::pair<int32_t, int32_t>> sizes, opaqueSizes;
  std::vector<size_t> opaqueOf(art.pictures.size(), SIZE_MAX);
  for (size_t i = 0; i < art.pictures.size(); ++i) {
    sizes.emplace_back(art.pictures[i].width(), art.pictures[i].height());
    const contentkit::PictureCover& cover = covers[i];
    if (!cover.hasOpaque()) continue;
    opaqueOf[i] = opaqueSizes.size();
    opaqueSizes.emplace_back(cover.opaqueRight - cover.opaqueLeft,
                             cover.opaqueBottom - cover.opaqueTop);
  }
  std::vector<std::pair<int32_t, int32_t>> pageSizes, opaquePageSizes;
  const std::vector<Packed> places = packShelves(sizes, &pageSizes);
  const std::vector<Packed> opaquePlaces = packShelves(opaqueSizes, &opaquePageSizes);
  const size_t firstTexture = file.textures.size();
  const size_t firstOpaque = firstTexture + pageSizes.size();
  if (firstOpaque + opaquePageSizes.size() > 255) throw std::runtime_error("too many textures");
  // The pages: transparent ones for the pictures, opaque black ones for the opaque copies.
  for (const auto* sizesOfPages : {&pageSizes, &opaquePageSizes}) {
    const uint8_t alpha = sizesOfPages == &opaquePageSizes ? 255 : 0;
    for (const auto& [w, h] : *sizesOfPages) {
      contentkit::ScTexture t;
      t.pixelFormat = 0;
      t.width = static_cast<int16_t>(w);
      t.height = static_cast<int16_t>(h);
      t.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
      for (size_t k = 3; k < t.pixels.size(); k += 4) t.pixels[k] = alpha;
      file.textures.push_back(std::move(t));
    }
  }
  std::vector<int16_t> shapeIds(art.pictures.size());
  for (size_t i = 0; i < art.pictures.size(); ++i) {
    const Canvas& c = art.pictures[i];
    const contentkit::PictureCover& cover = covers[i];
    const size_t page = firstTexture + static_cast<size_t>(places[i].page);
    contentkit::ScTexture& t = file.textures[page];
    for (int32_t row = 0; row < c.height(); ++row) {
      std::copy_n(c.pixels().begin() + static_cast<std::ptrdiff_t>(row) * c.width() * 4,
                  c.width() * 4,
                  t.pixels.begin() +
                      (static_cast<std::ptrdiff_t>(places[i].y + row) * t.width + places[i].x) * 4);
    }
    // Where the opaque quads' texels went (their page, and the offset of picture pixels in it).
    size_t opaquePage = 0;
    int32_t opaqueDx = 0, opaqueDy = 0;
    if (opaqueOf[i] != SIZE_MAX) {
      const Packed& at = opaquePlaces[opaqueOf[i]];
      opaquePage = firstOpaque + static_cast<size_t>(at.page);
      contentkit::ScTexture& o = file.textures[opaquePage];
      opaqueDx = at.x - cover.opaqueLeft;
      opaqueDy = at.y - cover.opaqueTop;
      for (int32_t y = cover.opaqueTop; y < cover.opaqueBottom; ++y) {
        for (int32_t x = cover.opaqueLeft; x < cover.opaqueRight; ++x) {
          const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(c.width()) +
                               static_cast<size_t>(x)) * 4;
          const size_t to = (static_cast<size_t>(y + opaqueDy) * static_cast<size_t>(o.width) +
                             static_cast<size_t>(x + opaqueDx)) * 4;
          std::copy_n(c.pixels().begin() + static_cast<std::ptrdiff_t>(from), 3,
                      o.pixels.begin() + static_cast<std::ptrdiff_t>(to));
          o.pixels[to + 3] = 255;  // texels the opaque quads never reach may be translucent
        }
      }
    }
    contentkit::ScShape shape;
    shape.id = static_cast<int16_t>(nextId++);
    for (const contentkit::CoverQuad& q : cover.quads) {
      contentkit::ScBitmapCommand command;
      const int32_t dx = q.opaque ? opaqueDx : places[i].x;
      const int32_t dy = q.opaque ? opaqueDy : places[i].y;
      command.textureIndex = static_cast<uint8_t>(q.opaque ? opaquePage : page);
      const int32_t xs[4] = {q.leftTop, q.rightTop, q.rightBottom, q.leftBottom};
      const int32_t ys[4] = {q.top, q.top, q.bottom, q.bottom};
      for (int k = 0; k < 4; ++k) {
        command.xy[2 * k] = (xs[k] - c.originX()) * 20;
        command.xy[2 * k + 1] = (ys[k] - c.originY()) * 20;
        command.uv[2 * k] = static_cast<int16_t>(xs[k] + dx);
        command.uv[2 * k + 1] = static_cast<int16_t>(ys[k] + dy);
      }
      shape.commands.push_back(command);
    }
    shapeIds[i] = shape.id;
    file.shapes.push_back(std::move(shape));
  }

  // Matrices and colour transforms, each distinct one once.
  std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, int16_t> matrices;
  std::map<uint8_t, int16_t> alphas;
  auto matrixOf = [&](const Placement& p) -> int16_t {
    contentkit::ScMatrix m;
    m.a = static_cast<int32_t>(std::lround(p.scaleX * 1024.0f));
    m.d = static_cast<int32_t>(std::lround(p.scaleY * 1024.0f));
    m.tx = static_cast<int32_t>(std::lround(p.x * 20.0f));
    m.ty = static_cast<int32_t>(std::lround(p.y * 20.0f));
    if (m.a == 1024 && m.d == 1024 && m.tx == 0 && m.ty == 0) return -1;
    const auto key = std::make_tuple(m.a, m.d, m.tx, m.ty);
    auto it = matrices.find(key);
    if (it != matrices.end()) return it->second;
    const auto index = static_cast<int16_t>(file.matrices.size());
    file.matrices.push_back(m);
    matrices.emplace(key, index);
    return index;
  };
  auto colorOfAlpha = [&](uint8_t alpha) -> int16_t {
    if (alpha == 255) return -1;
    auto it = alphas.find(alpha);
    if (it != alphas.end()) return it->second;
    contentkit::ScColorTransform ct;
    ct.mulAlpha = alpha;
    const auto index = static_cast<int16_t>(file.colorTransforms.size());
    file.colorTransforms.push_back(ct);
    alphas.emplace(alpha, index);
    return index;
  };

  size_t textCount = 0;
  for (const Clip& clip : art.clips) textCount += clip.texts.size();
  if (nextId + art.pictures.size() + art.clips.size() + textCount > 32767) {
    throw std::runtime_error("too many text fields for one asset file");
  }
  for (const Clip& clip : art.clips) {
    if (!exported.insert(clip.name).second) continue;
    contentkit::ScMovieClip out;
    out.id = static_cast<int16_t>(nextId++);
    std::vector<int16_t> textChildren;
    for (const TextSlot& slot : clip.texts) {
      contentkit::ScTextField field;
      field.id = static_cast<int16_t>(nextId++);
      field.fontName = "DejaVu Sans";
      field.color = static_cast<int32_t>(0xFFFFFFFFu);
      field.align = 2;  // centred
      field.fontSize = 14;
      field.left = static_cast<int16_t>(std::lround(slot.left));
      field.top = static_cast<int16_t>(std::lround(slot.top));
      field.right = static_cast<int16_t>(std::lround(slot.right));
      field.bottom = static_cast<int16_t>(std::lround(slot.bottom));
      textChildren.push_back(static_cast<int16_t>(out.children.size()));
      out.children.push_back({field.id, slot.name});
      file.textFields.push_back(std::move(field));
    }
    std::map<std::pair<int32_t, std::string>, int16_t> childOf;  // (picture, name) -> child
    for (const auto& frame : clip.frames) {
      contentkit::ScFrame f;
      for (const Placement& p : frame) {
        auto it = childOf.find({p.picture, p.name});
        if (it == childOf.end()) {
          it = childOf.emplace(std::make_pair(p.picture, p.name),
                               static_cast<int16_t>(out.children.size()))
                   .first;
          out.children.push_back({shapeIds[static_cast<size_t>(p.picture)],
                                  p.name.empty() ? std::nullopt
                                                 : std::optional<std::string>(p.name)});
        }
        f.placements.push_back({it->second, matrixOf(p), colorOfAlpha(p.alpha)});
      }
      for (int16_t child : textChildren) f.placements.push_back({child, -1, -1});
      out.frames.push_back(std::move(f));
    }
    if (file.matrices.size() > 32767 || file.colorTransforms.size() > 32767) {
      throw std::runtime_error("too many matrices for one asset file");
    }
    file.exports.push_back({clip.name, out.id});
    file.movieClips.push_back(std::move(out));
  }
}

void drawGroundPictures(const std::string& contentFolder) {
  const fs::path folder = fs::path(contentFolder) / "image";
  fs::create_directories(folder);
  // The ground picture covers engine x -1280 to 1280 and y 0 to 2048; the left half is 2048
  // wide, the right 512. Inside the 44 x 44 map the tiles alternate two shades of the grass.
  struct Ground {
    const char* name;
    Color grass;
    Color outside;
  };
  const Ground grounds[] = {{"vantic", 0x5E9E3FFFu, 0x3F6E2CFFu}, {"npc", 0x9C9A52FFu, 0x6B6A3AFFu}};
  for (const Ground& g : grounds) {
    for (int32_t small = 0; small < 2; ++small) {
      const int32_t scale = small ? 2 : 1;
      const int32_t width = 2560 / scale, height = 2048 / scale;
      std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
      for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
          const float ex = static_cast<float>(px * scale) - 1280.0f + 0.5f;
          const float ey = static_cast<float>(py * scale) + 0.5f;
          const float tx = ex / 56.0f + ey / 42.0f;
          const float ty = ey / 42.0f - ex / 56.0f;
          Color c = g.outside;
          if (tx >= 0 && ty >= 0 && tx < 44 && ty < 44) {
            const bool odd = (static_cast<int32_t>(tx) + static_cast<int32_t>(ty)) % 2 != 0;
            c = odd ? shade(g.grass, 0.93f) : g.grass;
            const float fx = tx - std::floor(tx), fy = ty - std::floor(ty);
            if (fx < 0.02f || fy < 0.02f) c = shade(g.grass, 0.85f);  // the tile grid
          }
          uint8_t* p = &rgba[(static_cast<size_t>(py) * static_cast<size_t>(width) +
                              static_cast<size_t>(px)) * 4];
          p[0] = static_cast<uint8_t>(c >> 24);
          p[1] = static_cast<uint8_t>(c >> 16);
          p[2] = static_cast<uint8_t>(c >> 8);
          p[3] = 255;
        }
      }
      const std::string prefix = std::string(small ? "small_" : "") + g.name + "_bgr_";
      const int32_t leftWidth = 2048 / scale;
      std::vector<uint8_t> left(static_cast<size_t>(leftWidth) * static_cast<size_t>(height) * 4);
      std::vector<uint8_t> right(static_cast<size_t>(width - leftWidth) *
                                 static_cast<size_t>(height) * 4);
      for (int32_t row = 0; row < height; ++row) {
        const auto src = rgba.begin() + static_cast<std::ptrdiff_t>(row) * width * 4;
        std::copy_n(src, leftWidth * 4,
                    left.begin() + static_cast<std::ptrdiff_t>(row) * leftWidth * 4);
        std::copy_n(src + leftWidth * 4, (width - leftWidth) * 4,
                    right.begin() + static_cast<std::ptrdiff_t>(row) * (width - leftWidth) * 4);
      }
      if (!writePng((folder / (prefix + "left.png")).string(), leftWidth, height, left) ||
          !writePng((folder / (prefix + "right.png")).string(), width - leftWidth, height,
                    right)) {
        throw std::runtime_error("cannot write the ground pictures into " + folder.string());
      }
    }
  }
  // The tile set: 64 x 512, the blocked-tile diamond (64 x 51) from row 364 on, white, as the
  // deploy-zone mask reads it.
  Canvas sheet(0, 0, 64, 512);
  sheet.fillPolygon({{32, 364}, {64, 364 + 25.5f}, {32, 415}, {0, 364 + 25.5f}}, 0xFFFFFFFFu);
  std::vector<uint8_t> rgba = sheet.pixels();  // opaque or clear: premultiplied equals straight
  if (!writePng((folder / "tileset.png").string(), 64, 512, rgba)) {
    throw std::runtime_error("cannot write the tile set into " + folder.string());
  }
}

}  // namespace art

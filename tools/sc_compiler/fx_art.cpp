// fx_art: makes the project's effect, particle and projectile art, "sc/effects.sc", from the data
// set: every clip that effects.csv ("ExportName"), particle_emitters.csv ("ParticleExportName")
// and projectiles.csv ("ExportName") name in "sc/effects.sc" gets a drawn clip, so the data set
// and its art agree by construction.
//
//   fx_art <csv folder> <output.sc>
//
// The pictures are drawn here, one 32 x 32 cell of one RGBA atlas per clip, premultiplied by
// their coverage as the Stage blends them: particles are soft discs (4 frames; a coin spins),
// effect clips are rings or puffs that grow and fade over 12 frames, projectiles are a ball with
// a child named "trail" (a streak behind it, toward -y, which the client stretches).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_table.h"
#include "logic/data/logic_data_files.h"
#include "tools/contentkit/lzma_container.h"
#include "tools/contentkit/sc_writer.h"

namespace {

namespace fs = std::filesystem;
using ostrel::String;

constexpr const char* kFile = "sc/effects.sc";
constexpr int kCell = 32;
constexpr int kAtlas = 256;
constexpr int kCellsPerRow = kAtlas / kCell;

enum class Kind { kParticle, kEffect, kProjectile };

struct Art {
  std::string name;
  Kind kind;
};

// The cells of a column, in file order, of the lines whose row names `file` in `fileColumn`
// (a row's continuation lines belong to it).
std::vector<std::string> namesIn(const fs::path& csv, const char* column, const char* fileColumn) {
  std::unique_ptr<ostrel::CSVNode> node = ostrel::LogicDataFiles::readCSVFile(
      csv.string(), String(csv.filename().string().c_str()));
  if (!node) throw std::runtime_error("cannot open " + csv.string());
  const ostrel::CSVTable* table = node->getTable();
  if (node->hasFailed() || table == nullptr) throw std::runtime_error("cannot read " + csv.string());
  const int32_t names = table->getColumnIndexByName(String(column));
  const int32_t files = fileColumn != nullptr ? table->getColumnIndexByName(String(fileColumn)) : -1;
  if (names < 0) throw std::runtime_error(csv.string() + " has no column " + column);
  std::vector<std::string> out;
  std::string current;
  for (int32_t line = 0; line < table->getColumnRowCount(); ++line) {
    if (files >= 0) {
      const String f = table->getValueAt(files, line);
      if (!f.isEmpty()) current = f.c_str();
    }
    const String v = table->getValueAt(names, line);
    if (v.isEmpty() || (fileColumn != nullptr && current != kFile)) continue;
    out.emplace_back(v.c_str());
  }
  return out;
}

struct Rgb {
  float r, g, b;
};

// A colour for a name, by the words in it.
Rgb colourOf(const std::string& name) {
  struct Word {
    const char* word;
    Rgb colour;
  };
  static const Word kWords[] = {
      {"dust", {0.78f, 0.66f, 0.48f}},   {"smoke", {0.6f, 0.6f, 0.62f}},
      {"spark", {1.0f, 0.86f, 0.3f}},    {"coin", {1.0f, 0.8f, 0.15f}},
      {"sell", {1.0f, 0.8f, 0.15f}},     {"elixir", {0.85f, 0.3f, 0.9f}},
      {"chip", {0.55f, 0.52f, 0.5f}},    {"flame", {1.0f, 0.5f, 0.1f}},
      {"fire", {1.0f, 0.45f, 0.1f}},     {"explosion", {1.0f, 0.55f, 0.15f}},
      {"muzzle", {1.0f, 0.9f, 0.5f}},    {"impact", {1.0f, 0.95f, 0.8f}},
      {"ghost", {0.7f, 0.85f, 1.0f}},    {"xp", {0.4f, 0.9f, 1.0f}},
      {"alliance", {0.35f, 0.5f, 1.0f}}, {"ready", {0.4f, 1.0f, 0.4f}},
      {"stomp", {0.6f, 0.45f, 0.3f}},    {"wall", {0.6f, 0.55f, 0.5f}},
      {"cannon", {0.2f, 0.2f, 0.22f}},   {"mortar", {0.25f, 0.22f, 0.2f}},
      {"stone", {0.5f, 0.48f, 0.45f}},
  };
  for (const Word& w : kWords) {
    if (name.find(w.word) != std::string::npos) return w.colour;
  }
  return {1.0f, 1.0f, 1.0f};
}

// Draws one cell: a soft disc, a ring (effects that spread: rings, arrows, dust rings) or a
// streak (a trail), premultiplied.
void drawCell(std::vector<uint8_t>& atlas, int cell, const std::string& name, Kind kind,
              bool streak) {
  const int cx = (cell % kCellsPerRow) * kCell;
  const int cy = (cell / kCellsPerRow) * kCell;
  const Rgb c = colourOf(streak ? "smoke" : name);
  const bool ring = kind == Kind::kEffect &&
                    (name.find("ring") != std::string::npos ||
                     name.find("arrows") != std::string::npos ||
                     name.find("ready") != std::string::npos);
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - 16.0f) / 15.0f;
      const float dy = (static_cast<float>(y) + 0.5f - 16.0f) / 15.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      float a;
      if (streak) {
        a = std::max(0.0f, 1.0f - std::fabs(dx) * 1.5f) * (static_cast<float>(y) + 0.5f) / kCell;
      } else if (ring) {
        a = std::exp(-((r - 0.75f) / 0.12f) * ((r - 0.75f) / 0.12f));
      } else if (kind == Kind::kProjectile) {
        a = std::clamp((1.0f - r) * 6.0f, 0.0f, 1.0f);  // a hard ball
      } else {
        a = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 0.8f);
      }
      // Shade the solid ball a little so it reads as round.
      const float shade = kind == Kind::kProjectile && !streak ? 1.0f - 0.4f * (dx + dy + 1.0f) / 2.0f : 1.0f;
      uint8_t* p = &atlas[static_cast<size_t>(((cy + y) * kAtlas + cx + x) * 4)];
      p[0] = static_cast<uint8_t>(std::lround(255.0f * c.r * shade * a));
      p[1] = static_cast<uint8_t>(std::lround(255.0f * c.g * shade * a));
      p[2] = static_cast<uint8_t>(std::lround(255.0f * c.b * shade * a));
      p[3] = static_cast<uint8_t>(std::lround(255.0f * a));
    }
  }
}

// A shape of one quad showing a cell, w x h pixels with its centre at (ox, oy).
contentkit::ScShape quad(int16_t id, int cell, float w, float h, float ox, float oy) {
  contentkit::ScShape shape;
  shape.id = id;
  contentkit::ScBitmapCommand q;
  const int u = (cell % kCellsPerRow) * kCell;
  const int v = (cell / kCellsPerRow) * kCell;
  const float xs[4] = {ox - w / 2, ox + w / 2, ox + w / 2, ox - w / 2};
  const float ys[4] = {oy - h / 2, oy - h / 2, oy + h / 2, oy + h / 2};
  const int us[4] = {u, u + kCell, u + kCell, u};
  const int vs[4] = {v, v, v + kCell, v + kCell};
  for (int i = 0; i < 4; ++i) {
    q.xy[i * 2] = static_cast<int32_t>(std::lround(xs[i] * 20.0f));
    q.xy[i * 2 + 1] = static_cast<int32_t>(std::lround(ys[i] * 20.0f));
    q.uv[i * 2] = static_cast<int16_t>(us[i]);
    q.uv[i * 2 + 1] = static_cast<int16_t>(vs[i]);
  }
  shape.commands.push_back(q);
  return shape;
}

int16_t addMatrix(contentkit::ScFile& file, float sx, float sy) {
  contentkit::ScMatrix m;
  m.a = static_cast<int32_t>(std::lround(sx * 1024.0f));
  m.d = static_cast<int32_t>(std::lround(sy * 1024.0f));
  file.matrices.push_back(m);
  return static_cast<int16_t>(file.matrices.size() - 1);
}

int16_t addAlpha(contentkit::ScFile& file, float alpha) {
  contentkit::ScColorTransform ct;
  ct.mulAlpha = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  file.colorTransforms.push_back(ct);
  return static_cast<int16_t>(file.colorTransforms.size() - 1);
}

contentkit::ScFile makeArt(const std::vector<Art>& arts) {
  contentkit::ScFile file;
  const int cellsNeeded = static_cast<int>(arts.size()) + 1;  // + the trail
  if (cellsNeeded > kCellsPerRow * kCellsPerRow) throw std::runtime_error("too many clips");
  contentkit::ScTexture texture;
  texture.pixelFormat = 0;
  texture.width = kAtlas;
  texture.height = kAtlas;
  texture.pixels.assign(static_cast<size_t>(kAtlas * kAtlas * 4), 0);

  const int trailCell = static_cast<int>(arts.size());
  drawCell(texture.pixels, trailCell, "trail", Kind::kProjectile, true);
  int16_t nextShape = 1;
  int16_t nextClip = 1000;
  const int16_t trailShape = nextShape++;
  file.shapes.push_back(quad(trailShape, trailCell, 6.0f, 4.0f, 0.0f, -2.0f));

  for (size_t i = 0; i < arts.size(); ++i) {
    const Art& art = arts[i];
    const int cell = static_cast<int>(i);
    drawCell(texture.pixels, cell, art.name, art.kind, false);
    contentkit::ScMovieClip clip;
    clip.id = nextClip++;
    if (art.kind == Kind::kParticle) {
      const int16_t shape = nextShape++;
      file.shapes.push_back(quad(shape, cell, 16.0f, 16.0f, 0.0f, 0.0f));
      clip.children.push_back({shape, std::nullopt});
      const bool spins = art.name.find("coin") != std::string::npos;
      for (float sx : {1.0f, 0.6f, 0.2f, 0.6f}) {
        contentkit::ScFrame frame;
        frame.placements.push_back({0, spins ? addMatrix(file, sx, 1.0f) : int16_t{-1}, -1});
        clip.frames.push_back(frame);
      }
    } else if (art.kind == Kind::kEffect) {
      // An isometric-looking ellipse that grows and fades.
      const int16_t shape = nextShape++;
      file.shapes.push_back(quad(shape, cell, 64.0f, 48.0f, 0.0f, 0.0f));
      clip.children.push_back({shape, std::nullopt});
      for (int f = 0; f < 12; ++f) {
        const float t = static_cast<float>(f) / 11.0f;
        contentkit::ScFrame frame;
        frame.placements.push_back(
            {0, addMatrix(file, 0.4f + 0.9f * t, 0.4f + 0.9f * t), addAlpha(file, 1.0f - 0.8f * t)});
        clip.frames.push_back(frame);
      }
    } else {
      const int16_t shape = nextShape++;
      file.shapes.push_back(quad(shape, cell, 12.0f, 12.0f, 0.0f, 0.0f));
      clip.children.push_back({trailShape, std::string("trail")});
      clip.children.push_back({shape, std::nullopt});
      contentkit::ScFrame frame;
      frame.placements.push_back({0, -1, -1});
      frame.placements.push_back({1, -1, -1});
      clip.frames.push_back(frame);
    }
    file.movieClips.push_back(clip);
    file.exports.push_back({art.name, clip.id});
  }
  file.textures.push_back(std::move(texture));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fx_art <csv folder> <output.sc>\n");
    return 2;
  }
  try {
    const fs::path csv = argv[1];
    std::vector<Art> arts;
    std::set<std::string> seen;
    auto add = [&](const std::vector<std::string>& names, Kind kind) {
      for (const std::string& name : names) {
        if (seen.insert(name).second) arts.push_back({name, kind});
      }
    };
    add(namesIn(csv / "particle_emitters.csv", "ParticleExportName", "ParticleSwf"),
        Kind::kParticle);
    add(namesIn(csv / "effects.csv", "ExportName", "SWF"), Kind::kEffect);
    add(namesIn(csv / "projectiles.csv", "ExportName", "SWF"), Kind::kProjectile);
    const contentkit::ScFile file = makeArt(arts);
    const fs::path out = argv[2];
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    contentkit::writeFileBytes(out.string(), contentkit::scCompile(file));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fx_art: %s\n", e.what());
    return 1;
  }
}

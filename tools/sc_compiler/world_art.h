// The village's own placeholder art, drawn by the content compiler from the data set.
//
// Every CSV table of the data set that has a file column (a column named "SWF", or ending in
// "SWF" or "Swf", such as "IconSWF" and "ParticleSwf") names movie clips in asset files: the
// file column's export columns are, for "SWF", every column holding "ExportName" that does not
// belong to another file column, and "BigPicture"; for "<Prefix>SWF" the columns starting with
// <Prefix> that hold "ExportName". Every non-empty export name of every row and level becomes a
// clip of that asset file, drawn by the painter that the (table, column) pair chooses in the
// painter table of world_art.cpp (a building per level as an isometric block of its footprint
// in the row's colour with its level number, a wall also in its three linked segment shapes,
// ground patches, obstacles, decorations, traps, the alliance portal, icons (a resource's in the
// colour its row names), portraits), or by
// the generic labelled marker. The character animator's clips, which no file column names, go
// into "sc/characters.sc": for every animation set of "animations.csv", every action's
// variations, as "<ExportName>_1" to "_3" for the three drawn facings or the plain name.
//
// Another kind of art is added by a row in the painter table (table file name, column,
// painter function) and, for clips no file column names, a line in drawAssetArt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/contentkit/sc_writer.h"
#include "tools/sc_compiler/art_canvas.h"

namespace art {

// One picture placed in one frame of a clip; a named placement is a child of that name (the
// client finds it by name).
struct Placement {
  int32_t picture = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  uint8_t alpha = 255;
  std::string name = {};
};

// An empty, named text field in every frame of a clip: a placeholder that the client fills or
// places something at (an alliance badge, an alliance name). Box in pixels.
struct TextSlot {
  std::string name;
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

struct Clip {
  std::string name;
  std::vector<std::vector<Placement>> frames;
  std::vector<TextSlot> texts;
};

// The pictures and clips of one asset file.
struct ArtSet {
  std::vector<Canvas> pictures;
  std::vector<Clip> clips;
};

// The art of one asset file: every clip the tables of csvFolder name in fileName, each drawn
// once (the first row that names it chooses its look).
ArtSet drawAssetArt(const std::string& csvFolder, const Font& font, const std::string& fileName);

// Adds the art to an asset file description: the pictures packed into RGBA textures of at
// most 2048 x 2048, one shape per picture whose quads follow what the picture shows (the cover
// of tools/contentkit/shape_cover.h: translucent parts from those textures, opaque parts from
// textures whose every texel is opaque, which the Stage draws without blending), the frames'
// matrices and colour transforms, one clip and one export per clip. Clips whose export the
// file already has are left out; ids start above the file's largest.
void appendArt(const ArtSet& art, contentkit::ScFile& file);

// The ground pictures of the village and the tile set, into <contentFolder>/image/: the
// player's and the computer villages' left (2048 x 2048) and right (512 x 2048) halves, their
// half-size "small_" versions, and "tileset.png" with the 64 x 51 blocked-tile sprite at row
// 364. Throws std::runtime_error when a file cannot be written.
void drawGroundPictures(const std::string& contentFolder);

}  // namespace art

// fontgen: rasterises a TrueType font with FreeType into a bitmap font the engine reads: a text
// ".fnt" description (info, common, page, chars, kernings lines) and one PNG page holding the
// glyphs as white premultiplied by their coverage: every channel, alpha included, is the
// coverage. The Stage blends premultiplied texels (one minus the source alpha) and its
// two-channel glyph program reads the first channel as the glyph, so a texel outside a stroke
// must be 0 in every channel; white with alpha 0 there would add the text colour to the
// background as a box around each glyph.
//
//   fontgen <font.ttf> <pixel size> <output directory> <font number>
//
// writes <output directory>/font_<n>.fnt and <output directory>/font_<n>_0.png.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

struct Glyph {
  uint32_t codePoint = 0;
  uint32_t index = 0;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;  // width x height
  int x = 0;
  int y = 0;
};

// The characters of the page: printable ASCII, Latin-1, and a few common signs.
std::vector<uint32_t> wantedCodePoints() {
  std::vector<uint32_t> points;
  for (uint32_t c = 32; c <= 126; ++c) points.push_back(c);
  for (uint32_t c = 160; c <= 255; ++c) points.push_back(c);
  for (uint32_t c :
       {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu}) {
    points.push_back(c);
  }
  return points;
}

// Shelf packing with one pixel between glyphs; false when the page is too small.
bool pack(std::vector<Glyph>& glyphs, int side) {
  int x = 1, y = 1, rowHeight = 0;
  for (Glyph& g : glyphs) {
    if (g.width == 0 || g.height == 0) {
      g.x = 0;
      g.y = 0;
      continue;
    }
    if (x + g.width + 1 > side) {
      x = 1;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    if (g.width + 2 > side || y + g.height + 1 > side) return false;
    g.x = x;
    g.y = y;
    x += g.width + 1;
    rowHeight = std::max(rowHeight, g.height);
  }
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: fontgen <font.ttf> <pixel size> <output dir> <font number>");
  const std::string fontPath = argv[1];
  const int pixelSize = std::atoi(argv[2]);
  const std::string outDir = argv[3];
  const int number = std::atoi(argv[4]);
  if (pixelSize <= 0 || pixelSize > 256) return fail("bad pixel size");

  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return fail("FreeType did not start");
  FT_Face face;
  if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) return fail("cannot open " + fontPath);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    return fail("cannot set the size");
  }

  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);

  std::vector<Glyph> glyphs;
  for (uint32_t codePoint : wantedCodePoints()) {
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    Glyph g;
    g.codePoint = codePoint;
    g.index = index;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int row = 0; row < g.height; ++row) {
      const uint8_t* src = slot->bitmap.buffer + static_cast<ptrdiff_t>(row) * slot->bitmap.pitch;
      std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
    }
    glyphs.push_back(std::move(g));
  }
  if (glyphs.empty()) return fail("the font has none of the wanted characters");

  // Tallest glyphs first packs tighter; the description lists them by code point again.
  std::vector<Glyph> packed = glyphs;
  std::stable_sort(packed.begin(), packed.end(),
                   [](const Glyph& a, const Glyph& b) { return a.height > b.height; });
  int side = 64;
  while (!pack(packed, side)) {
    side *= 2;
    if (side > 4096) return fail("the glyphs do not fit a 4096 x 4096 page");
  }
  std::sort(packed.begin(), packed.end(),
            [](const Glyph& a, const Glyph& b) { return a.codePoint < b.codePoint; });

  std::vector<uint8_t> rgba(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0);
  for (const Glyph& g : packed) {
    for (int row = 0; row < g.height; ++row) {
      for (int col = 0; col < g.width; ++col) {
        const size_t at = (static_cast<size_t>(g.y + row) * static_cast<size_t>(side) +
                           static_cast<size_t>(g.x + col)) *
                          4;
        const uint8_t coverage =
            g.coverage[static_cast<size_t>(row) * static_cast<size_t>(g.width) +
                       static_cast<size_t>(col)];
        rgba[at] = coverage;
        rgba[at + 1] = coverage;
        rgba[at + 2] = coverage;
        rgba[at + 3] = coverage;
      }
    }
  }

  const std::string pageName = "font_" + std::to_string(number) + "_0.png";
  const std::string pagePath = outDir + "/" + pageName;
  if (stbi_write_png(pagePath.c_str(), side, side, 4, rgba.data(), side * 4) == 0) {
    return fail("cannot write " + pagePath);
  }

  struct Kerning {
    uint32_t first, second;
    int amount;
  };
  std::vector<Kerning> kernings;
  if (FT_HAS_KERNING(face)) {
    for (const Glyph& a : packed) {
      for (const Glyph& b : packed) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, a.index, b.index, FT_KERNING_DEFAULT, &delta) != 0) continue;
        const int amount = static_cast<int>(delta.x >> 6);
        if (amount != 0) kernings.push_back({a.codePoint, b.codePoint, amount});
      }
    }
  }

  const std::string fntPath = outDir + "/font_" + std::to_string(number) + ".fnt";
  FILE* out = std::fopen(fntPath.c_str(), "w");
  if (out == nullptr) return fail("cannot write " + fntPath);
  const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  std::fprintf(out,
               "info face=\"%s\" size=%d bold=%d italic=%d charset=\"\" unicode=1 stretchH=100 "
               "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n",
               face->family_name != nullptr ? face->family_name : "Unnamed", pixelSize,
               bold ? 1 : 0, italic ? 1 : 0);
  std::fprintf(out,
               "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0 alphaChnl=0 "
               "redChnl=0 greenChnl=0 blueChnl=0\n",
               lineHeight, ascender, side, side);
  std::fprintf(out, "page id=0 file=\"%s\"\n", pageName.c_str());
  std::fprintf(out, "chars count=%zu\n", packed.size());
  for (const Glyph& g : packed) {
    std::fprintf(out,
                 "char id=%-4u x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d "
                 "xadvance=%-5d page=0  chnl=15\n",
                 g.codePoint, g.x, g.y, g.width, g.height, g.left, ascender - g.top, g.advance);
  }
  std::fprintf(out, "kernings count=%zu\n", kernings.size());
  for (const Kerning& k : kernings) {
    std::fprintf(out, "kerning first=%-3u second=%-3u amount=%-4d\n", k.first, k.second, k.amount);
  }
  const bool ok = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !ok) return fail("cannot write " + fntPath);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}

#include "common/ostrel/flash/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

using test::RecordingGl;

TEST(TextureTest, UnpackAlignmentFollowsPixelAddressAndRowBytes) {
  alignas(8) static const uint8_t pixels[64] = {};
  struct Case {
    const void* address;
    int width;
    uint32_t format;
    uint32_t type;
    int32_t alignment;
  };
  const Case cases[] = {
      {pixels, 3, GL_RGB, GL_UNSIGNED_BYTE, 1},              // row of 9 bytes
      {pixels, 4, GL_RGBA, GL_UNSIGNED_BYTE, 8},             // row of 16 bytes
      {pixels + 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 4},         // address only 4-aligned
      {pixels, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},  // row of 2 bytes
      {pixels, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},        // row of 3 bytes
      {pixels, 2, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4},    // packed: 2 bytes a pixel
      {pixels, 4, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8},       // packed, row of 8 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texture::unpackAlignment(c.address, c.width, c.format, c.type), c.alignment)
        << "width " << c.width << " format " << c.format;
  }
}

TEST(TextureTest, CreatingAgainKeepsExactlyOneGlTextureAndTheDestructorDeletesIt) {
  RecordingGl gl;
  {
    Texture texture;
    const uint8_t rgba[4 * 4] = {};
    const uint32_t first = texture.create(2, 2, 4, rgba, 1, 1);
    const uint32_t second = texture.create(2, 2, 4, rgba, 1, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(gl.liveTextures.size(), 1u);
    EXPECT_EQ(texture.getName(), second);
    EXPECT_EQ(texture.getFormat(), static_cast<uint32_t>(GL_RGBA));
    const auto params = gl.callsNamed("TexParameteri");
    ASSERT_EQ(params.size(), 8u);
    EXPECT_EQ(params[0].args[2], GL_CLAMP_TO_EDGE);
    EXPECT_EQ(params[2].args[2], GL_LINEAR);
    texture.release();
    EXPECT_TRUE(gl.liveTextures.empty());
    EXPECT_EQ(texture.getWidth(), 2);  // release keeps the size
    texture.create(1, 1, 3, rgba, 0, 0);
    EXPECT_EQ(texture.getFormat(), static_cast<uint32_t>(GL_RGB));
    EXPECT_EQ(gl.callsNamed("TexParameteri").back().args[2], GL_NEAREST);
  }
  EXPECT_TRUE(gl.liveTextures.empty());
}

// A texture is opaque when its format has no alpha or every texel's alpha is 255; a texture
// made without pixels (a render target) is not.
TEST(TextureTest, OpaqueWhenEveryTexelHasFullAlpha) {
  RecordingGl gl;
  std::vector<uint8_t> rgba(3 * 2 * 4, 255);
  std::vector<uint8_t> oneTranslucent = rgba;
  oneTranslucent[5 * 4 + 3] = 254;  // the last texel
  const uint8_t la[4] = {9, 255, 9, 255};
  const uint16_t rgba4444[1] = {0xFFFF};
  const struct {
    const char* what;
    std::function<void(Texture&)> make;
    bool opaque;
  } cases[] = {
      {"RGBA, all 255", [&](Texture& t) { t.create(3, 2, 4, rgba.data(), 1, 1); }, true},
      {"RGBA, one 254", [&](Texture& t) { t.create(3, 2, 4, oneTranslucent.data(), 1, 1); }, false},
      {"RGB", [&](Texture& t) { t.create(2, 2, 3, oneTranslucent.data(), 1, 1); }, true},
      {"luminance", [&](Texture& t) { t.create(2, 2, 1, oneTranslucent.data(), 1, 1); }, true},
      {"luminance-alpha", [&](Texture& t) { t.create(2, 1, 2, la, 1, 1); }, false},
      {"4-4-4-4", [&](Texture& t) {
         t.createWithFormat(1, 1, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, rgba4444, 1, 1);
       }, false},
      {"no pixels", [&](Texture& t) { t.create(3, 2, 4, nullptr, 1, 1); }, false},
  };
  for (const auto& c : cases) {
    Texture texture;
    c.make(texture);
    EXPECT_EQ(texture.isOpaque(), c.opaque) << c.what;
  }
  // Creating again finds it anew.
  Texture texture;
  texture.create(3, 2, 4, rgba.data(), 1, 1);
  texture.create(3, 2, 4, oneTranslucent.data(), 1, 1);
  EXPECT_FALSE(texture.isOpaque());
}

// Premultiplied grey texels whose alpha the function gives for each texel's centre.
std::vector<uint8_t> painted(int w, int h, const std::function<uint8_t(float, float)>& alpha) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t a = alpha(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      uint8_t* t = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      t[0] = t[1] = t[2] = static_cast<uint8_t>(a / 2);
      t[3] = a;
    }
  }
  return rgba;
}

// A rounded panel of 80 x 40 texels: opaque inside, a soft edge, corners of radius 12.
uint8_t roundedPanel(float x, float y) {
  const float w = 80, h = 40, r = 12;
  const float cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  const float d = std::hypot(x - cx, y - cy);
  return d < r - 1.0f ? 255 : d < r ? 128 : 0;
}

// The opaque rectangle: every texel in it and its neighbours opaque (so no bilinear sample in
// it reads a translucent texel, nor one across the edge of the texture), and the largest such.
TEST(TextureTest, TheOpaqueRectangleIsTheLargestWhoseSamplesReadOnlyOpaqueTexels) {
  const auto all = [](float, float) -> uint8_t { return 255; };
  const struct {
    const char* what;
    int w, h;
    std::function<uint8_t(float, float)> alpha;
    Texture::TexelRect want;
  } cases[] = {
      // Every texel opaque: all but the edge ring, which a wrapping sample may mix.
      {"opaque", 20, 10, all, {1, 1, 19, 9}},
      // A translucent column (texels 9 and 10) splits it: the larger side.
      {"split", 30, 12, [](float x, float) -> uint8_t { return x > 9 && x < 11 ? 200 : 255; },
       {12, 1, 29, 11}},
      {"translucent", 20, 10, [](float, float) -> uint8_t { return 254; }, {}},
      {"too thin", 2, 30, all, {}},
      {"one usable texel", 3, 3, all, {1, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> rgba = painted(c.w, c.h, c.alpha);
    const Texture::TexelRect r = Texture::findOpaqueRect(c.w, c.h, rgba.data());
    EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
              std::vector<int32_t>({c.want.left, c.want.top, c.want.right, c.want.bottom}))
        << c.what;
  }

  // The rounded panel against every rectangle tried in turn.
  const int w = 80, h = 40;
  const std::vector<uint8_t> rgba = painted(w, h, roundedPanel);
  auto usable = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    for (int32_t y = t - 1; y <= b; ++y) {
      for (int32_t x = l - 1; x <= r; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        if (rgba[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + 3] != 255) return false;
      }
    }
    return true;
  };
  int64_t best = 0;
  for (int32_t t = 1; t < h; ++t) {
    for (int32_t b = h - 1; b > t; --b) {
      for (int32_t l = 1; l < w; ++l) {
        for (int32_t r = w - 1; r > l; --r) {
          if (int64_t{r - l} * (b - t) <= best) break;
          if (usable(l, t, r, b)) best = int64_t{r - l} * (b - t);
        }
      }
    }
  }
  const Texture::TexelRect found = Texture::findOpaqueRect(w, h, rgba.data());
  EXPECT_TRUE(usable(found.left, found.top, found.right, found.bottom));
  EXPECT_EQ(found.area(), best);
  EXPECT_GT(best, w * h / 2);

  // A texture keeps the rectangle when it is large enough, and none when it is opaque whole.
  RecordingGl gl;
  Texture panel;
  panel.create(w, h, 4, rgba.data(), 1, 1);
  EXPECT_EQ(panel.opaqueRect().area(), best);
  const std::vector<uint8_t> small = painted(20, 20, roundedPanel);
  panel.create(20, 20, 4, small.data(), 1, 1);
  EXPECT_TRUE(panel.opaqueRect().empty());
  const std::vector<uint8_t> opaque = painted(w, h, all);
  panel.create(w, h, 4, opaque.data(), 1, 1);
  EXPECT_TRUE(panel.isOpaque());
  EXPECT_TRUE(panel.opaqueRect().empty());
}

TEST(TextureTest, FilesThatCannotBeLoadedCreateNothing) {
  test::ScopedLogDirectory logs;
  RecordingGl gl;
  const auto dir = std::filesystem::temp_directory_path() / "ostrel_texture_test";
  std::filesystem::create_directories(dir);
  const std::string garbage = (dir / "garbage.png").string();
  std::ofstream(garbage) << "not an image";

  Texture texture;
  EXPECT_EQ(texture.loadFromFile((dir / "atlas.pvr.png").string().c_str(), 1, 1), 0u);
  EXPECT_EQ(texture.loadFromFile(garbage.c_str(), 1, 1), 0u);
  EXPECT_EQ(texture.loadFromFile((dir / "missing.png").string().c_str(), 1, 1), 0u);
  EXPECT_EQ(texture.getWidth(), 0);
  EXPECT_EQ(texture.getHeight(), 0);
  EXPECT_EQ(gl.count("GenTextures"), 0u);
  std::filesystem::remove_all(dir);
}

TEST(TextureTest, LoadsAPngWithItsOwnChannelCount) {
  RecordingGl gl;
  const auto dir = std::filesystem::temp_directory_path() / "ostrel_texture_png_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "two.png").string();
  const uint8_t la[3 * 2 * 2] = {10, 255, 20, 128, 30, 0, 40, 255, 50, 128, 60, 0};
  ASSERT_NE(stbi_write_png(path.c_str(), 3, 2, 2, la, 3 * 2), 0);

  Texture texture;
  EXPECT_NE(texture.loadFromFile(path.c_str(), 1, 1), 0u);
  EXPECT_EQ(texture.getWidth(), 3);
  EXPECT_EQ(texture.getHeight(), 2);
  EXPECT_EQ(texture.getFormat(), static_cast<uint32_t>(GL_LUMINANCE_ALPHA));
  const auto images = gl.callsNamed("TexImage2D");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].args[3], 3);  // width
  EXPECT_EQ(images[0].args[4], 2);  // height
  EXPECT_EQ(images[0].args[6], GL_LUMINANCE_ALPHA);

  // A failed load after a good one leaves an empty texture of size 0, not the old size.
  test::ScopedLogDirectory logs;
  for (const std::string& bad : {(dir / "missing.png").string(), (dir / "two.pvr").string()}) {
    ASSERT_NE(texture.loadFromFile(path.c_str(), 1, 1), 0u);
    EXPECT_EQ(texture.loadFromFile(bad.c_str(), 1, 1), 0u);
    EXPECT_EQ(texture.getWidth(), 0) << bad;
    EXPECT_EQ(texture.getHeight(), 0) << bad;
    EXPECT_EQ(texture.getName(), 0u);
    EXPECT_TRUE(gl.liveTextures.empty());
  }
  std::filesystem::remove_all(dir);
}

// A picture file is untrusted: a side above the limit is refused from its header, before a
// byte is decoded (a small file can declare a huge picture); the limit itself loads.
TEST(TextureTest, OversizedPicturesAreRefusedBeforeDecoding) {
  test::ScopedLogDirectory logs;
  RecordingGl gl;
  const auto dir = std::filesystem::temp_directory_path() / "ostrel_texture_size_test";
  std::filesystem::create_directories(dir);
  const int side = Texture::kMaxFileSide;
  struct Case {
    const char* name;
    int width, height;
    bool loads;
  };
  const Case cases[] = {
      {"wide.png", side + 1, 1, false},
      {"tall.png", 1, side + 1, false},
      {"limit.png", side, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 7);
    ASSERT_NE(stbi_write_png(path.c_str(), c.width, c.height, 1, pixels.data(), c.width), 0);
    const size_t logged = logs.readLog().size();
    Texture texture;
    const uint32_t name = texture.loadFromFile(path.c_str(), 1, 1);
    EXPECT_EQ(name != 0, c.loads);
    EXPECT_EQ(texture.getWidth(), c.loads ? c.width : 0);
    EXPECT_EQ(logs.readLog().find("is larger than", logged) != std::string::npos, !c.loads);
  }
  EXPECT_EQ(gl.count("TexImage2D"), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

TEST(NoopGlApiTest, HandsOutDistinctNamesAndCompilesWithoutAContext) {
  const GlApi api = noopGlApi();
  ScopedGlApi scope(&api);
  Texture first;
  Texture second;
  const uint8_t pixel[4] = {};
  EXPECT_NE(first.create(1, 1, 4, pixel, 1, 1), 0u);
  EXPECT_NE(second.create(1, 1, 4, pixel, 1, 1), first.getName());
  GLint status = GL_FALSE;
  gl().GetShaderiv(gl().CreateShader(GL_VERTEX_SHADER), GL_COMPILE_STATUS, &status);
  EXPECT_EQ(status, GL_TRUE);
  EXPECT_EQ(gl().GetError(), 0u);
}

}  // namespace
}  // namespace ostrel

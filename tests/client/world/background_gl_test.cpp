// The background on a headless GL context: its off-screen targets (format, mask of the blocked
// tiles, sharpened outline) read back with glReadPixels, and the ground strips and the outline
// drawn into the frame. The zone target and a frame are written under "client_world/" of the
// build directory for a person to look at.
#include "client/world/background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tests/support/headless_gl.h"

namespace ostrel {
namespace {

constexpr int32_t kBackgroundWidth = 320;
constexpr int32_t kBackgroundHeight = 240;
constexpr int32_t kTargetW = Background::kTargetWidth;
constexpr int32_t kTargetH = Background::kTargetHeight;

class BackgroundGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    const std::vector<uint8_t> sheet = test::tileSheet();
    tiles.create(64, 512, 4, sheet.data(), 1, 0);
    const uint8_t brown[4] = {150, 110, 60, 255};
    const uint8_t green[4] = {60, 140, 60, 255};
    left.create(1, 1, 4, brown, 1, 0);
    right.create(1, 1, 4, green, 1, 0);
    setViewport(0, 0, kBackgroundWidth, kBackgroundHeight);
    background = std::make_unique<Background>();
    background->setTileTexture(&tiles);
    background->setStripTextures(&left, &right);
  }
  void TearDown() override {
    background.reset();
    Background::destroyShaders();
  }

  // The target's pixels as 0xRRGGBBAA, row my counted from the top of the mask (the targets
  // are drawn with y growing downward, so GL row 0 is the bottom).
  std::vector<uint32_t> readTarget(uint32_t framebuffer) {
    const GlApi& g = gl();
    GLint bound = 0;
    g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<uint8_t> rgba(static_cast<size_t>(kTargetW * kTargetH * 4));
    g.ReadPixels(0, 0, kTargetW, kTargetH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    std::vector<uint32_t> out(static_cast<size_t>(kTargetW * kTargetH));
    for (int32_t y = 0; y < kTargetH; ++y) {
      for (int32_t x = 0; x < kTargetW; ++x) {
        const uint8_t* p = &rgba[static_cast<size_t>(((kTargetH - 1 - y) * kTargetW + x) * 4)];
        out[static_cast<size_t>(y * kTargetW + x)] =
            (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      }
    }
    return out;
  }
  static uint32_t at(const std::vector<uint32_t>& target, int32_t x, int32_t y) {
    return target[static_cast<size_t>(y * kTargetW + x)];
  }
  static uint32_t red(uint32_t pixel) { return pixel >> 24; }

  void writeTarget(const std::vector<uint32_t>& target, const char* name) {
    // The part of the target that holds the map (engine x -1280..1280 is mask x 0..1280).
    const int32_t w = 1280, h = 1024;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = at(target, x, y);
        uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = 255;  // opaque, so the outline shows on any viewer
      }
    }
    test::writePng(test_support::testOutputPath("client_world") / name, w, h, rgba);
  }

  test::HeadlessGl context{kBackgroundWidth, kBackgroundHeight};
  Texture tiles, left, right;
  std::unique_ptr<Background> background;
};

TEST_F(BackgroundGlTest, TargetsAreCompleteFramebuffersOfARenderableFormat) {
  const GlApi& g = gl();
  for (uint32_t fb : {background->getMaskFramebuffer(), background->getZoneFramebuffer()}) {
    ASSERT_NE(fb, 0u);
    g.BindFramebuffer(GL_FRAMEBUFFER, fb);
    EXPECT_EQ(g.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  g.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // Which format the driver renders into is worth knowing when reading the other results.
  RecordProperty("target_type", background->getTargetType() == GL_UNSIGNED_SHORT_4_4_4_4
                                    ? "RGBA4444"
                                    : "RGBA8888");
  EXPECT_TRUE(background->getTargetType() == GL_UNSIGNED_SHORT_4_4_4_4 ||
              background->getTargetType() == GL_UNSIGNED_BYTE);
  // The constructor restored the framebuffer binding.
  GLint bound = -1;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(BackgroundGlTest, OneBlockedTileGivesASpriteInTheMaskAndABorderedPatchInTheZone) {
  const int32_t tx = 10, ty = 12;
  int32_t viewportBefore[4];
  getViewport(viewportBefore);
  background->redraw(44, 44, [&](int32_t x, int32_t y) { return !(x == tx && y == ty); });
  int32_t viewportAfter[4];
  getViewport(viewportAfter);
  EXPECT_TRUE(std::equal(viewportBefore, viewportBefore + 4, viewportAfter));

  // The sprite's anchor (top centre) at ((x - y) * 14 + 640, (x + y) * 10.5 - 5); it is 32 x
  // 25.5 mask pixels.
  const int32_t ax = (tx - ty) * 14 + 640;
  const float ay = static_cast<float>(tx + ty) * 10.5f - 5.0f;
  const int32_t cy = static_cast<int32_t>(ay + 12.75f);
  const std::vector<uint32_t> mask = readTarget(background->getMaskFramebuffer());
  EXPECT_GE(red(at(mask, ax, cy)), 240u) << "the sprite's centre";
  EXPECT_GE(at(mask, ax, cy) & 0xFFu, 240u);
  EXPECT_EQ(at(mask, ax, static_cast<int32_t>(ay) - 3), 0u) << "above the sprite";
  EXPECT_EQ(at(mask, ax + 20, cy), 0u) << "right of the sprite";
  EXPECT_EQ(at(mask, ax, static_cast<int32_t>(ay) + 30), 0u) << "below the sprite";
  // Exactly one sprite: every covered pixel lies in its box.
  int32_t covered = 0;
  for (int32_t y = 0; y < kTargetH; ++y) {
    for (int32_t x = 0; x < kTargetW; ++x) {
      if (at(mask, x, y) == 0) continue;
      ++covered;
      const float fy = static_cast<float>(y);
      EXPECT_TRUE(x >= ax - 17 && x <= ax + 17 && fy >= ay - 1 && fy <= ay + 27) << x << "," << y;
      if (covered > 2000) break;
    }
  }
  EXPECT_GT(covered, 300);

  // The zone: 0.625 of full inside, brighter just inside the border, nothing outside.
  const std::vector<uint32_t> zone = readTarget(background->getZoneFramebuffer());
  writeTarget(zone, "background_zone.png");
  const uint32_t inside = red(at(zone, ax, cy));
  EXPECT_NEAR(static_cast<double>(inside), 0.625 * 255, 14.0);
  uint32_t border = 0;
  for (int32_t x = ax; x < ax + 18; ++x) border = std::max(border, red(at(zone, x, cy)));
  EXPECT_GT(border, inside + 30) << "a bright inner border";
  EXPECT_EQ(red(at(zone, ax + 22, cy)), 0u);
  EXPECT_EQ(red(at(zone, 100, 100)), 0u);
}

TEST_F(BackgroundGlTest, AnOpenMapGivesEmptyTargetsAndRedrawingIsRepeatable) {
  background->redraw(44, 44, [](int32_t, int32_t) { return true; });
  for (uint32_t fb : {background->getMaskFramebuffer(), background->getZoneFramebuffer()}) {
    const std::vector<uint32_t> target = readTarget(fb);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0u), static_cast<long>(target.size()));
  }
  // A fortress of blocked tiles, drawn twice without a change: the same targets.
  auto blocked = [](int32_t x, int32_t y) { return !(x >= 15 && x < 25 && y >= 18 && y < 26); };
  background->redraw(44, 44, blocked);
  const std::vector<uint32_t> mask1 = readTarget(background->getMaskFramebuffer());
  const std::vector<uint32_t> zone1 = readTarget(background->getZoneFramebuffer());
  background->redraw(44, 44, blocked);
  EXPECT_EQ(readTarget(background->getMaskFramebuffer()), mask1);
  EXPECT_EQ(readTarget(background->getZoneFramebuffer()), zone1);
  EXPECT_GT(std::count_if(zone1.begin(), zone1.end(), [](uint32_t p) { return p != 0; }), 1000);
}

TEST_F(BackgroundGlTest, RenderDrawsTheStripsAndTheOutlineOnlyAboveTheAlphaThreshold) {
  auto blocked = [](int32_t x, int32_t y) { return !(x >= 15 && x < 25 && y >= 18 && y < 26); };
  background->setColor(1.0f, 1.0f, 1.0f);
  background->refresh(44, 44, blocked);
  const GlApi& g = gl();
  // Engine scale 0.125: the 2560-pixel ground is 320 pixels wide, tile (0, 0) at the top centre.
  const float x = 160.0f, y = 0.0f, s = 0.125f;
  auto draw = [&](float alpha) {
    g.ClearColor(0, 0, 0, 1);
    g.Clear(GL_COLOR_BUFFER_BIT);
    background->render(x, y, s, alpha);
  };
  // The screen point of an engine point.
  auto px = [&](float ex, float ey) {
    return context.pixel(static_cast<int32_t>(x + ex * s), static_cast<int32_t>(y + ey * s));
  };
  // Tile (20, 22) is inside the blocked block: engine ((20 - 22) * 28, 42 * 21 + 21).
  const float bx = -56.0f, by = 42.0f * 21.0f + 21.0f;
  for (float alpha : {0.0f, 0.001f}) {
    draw(alpha);
    EXPECT_TRUE(test::nearColour(px(-1000.0f, 1000.0f), 0xFF966E3Cu)) << "left strip";
    EXPECT_TRUE(test::nearColour(px(1000.0f, 1000.0f), 0xFF3C8C3Cu)) << "right strip";
    EXPECT_TRUE(test::nearColour(px(bx, by), 0xFF966E3Cu)) << "no outline at alpha " << alpha;
  }
  draw(0.5f);
  const uint32_t over = px(bx, by);
  EXPECT_FALSE(test::nearColour(over, 0xFF966E3Cu)) << "the outline lightens the ground";
  EXPECT_GT(over >> 24, 150u);
  EXPECT_TRUE(test::nearColour(px(-1000.0f, 1000.0f), 0xFF966E3Cu)) << "open ground unchanged";

  std::vector<uint8_t> rgba(static_cast<size_t>(kBackgroundWidth * kBackgroundHeight * 4));
  for (int32_t row = 0; row < kBackgroundHeight; ++row) {
    for (int32_t col = 0; col < kBackgroundWidth; ++col) {
      const uint32_t p = context.pixel(col, row);
      uint8_t* o = &rgba[static_cast<size_t>((row * kBackgroundWidth + col) * 4)];
      o[0] = static_cast<uint8_t>(p >> 24);
      o[1] = static_cast<uint8_t>(p >> 16);
      o[2] = static_cast<uint8_t>(p >> 8);
      o[3] = 255;
    }
  }
  test::writePng(test_support::testOutputPath("client_world") / "background.png", kBackgroundWidth,
                 kBackgroundHeight, rgba);
}

// A still view's ground comes from the cache from its third frame on, pixel for pixel what the
// strips draw (a detailed picture, magnified, filtered); a moved view draws the strips again, and
// a refresh (new strip pictures) is never answered from the old cache.
TEST_F(BackgroundGlTest, AStillViewDrawsTheSameGroundFromItsCache) {
  // A 64 x 64 picture with detail in every texel, magnified 1.7 times.
  std::vector<uint8_t> picture(64 * 64 * 4);
  for (size_t i = 0; i < 64 * 64; ++i) {
    picture[i * 4] = static_cast<uint8_t>(i * 7);
    picture[i * 4 + 1] = static_cast<uint8_t>(i / 64 * 4);
    picture[i * 4 + 2] = static_cast<uint8_t>((i % 64) * 4);
    picture[i * 4 + 3] = 255;
  }
  Texture detailed;
  detailed.create(64, 64, 4, picture.data(), 1, 1);
  background->setStripTextures(&detailed, &right);
  background->refresh(44, 44, [](int32_t, int32_t) { return true; });
  auto frame = [&](float x, float y, float scale) {
    const GlApi& g = gl();
    g.ClearColor(0, 0, 0, 1);
    g.Clear(GL_COLOR_BUFFER_BIT);
    background->render(x, y, scale, 0.0f);
    std::vector<uint32_t> pixels;
    for (int32_t row = 0; row < kBackgroundHeight; ++row) {
      for (int32_t col = 0; col < kBackgroundWidth; ++col) pixels.push_back(context.pixel(col, row));
    }
    return pixels;
  };
  const std::vector<uint32_t> direct = frame(300.5f, -40.25f, 1.7f);
  EXPECT_EQ(frame(300.5f, -40.25f, 1.7f), direct);  // fills the cache
  EXPECT_EQ(frame(300.5f, -40.25f, 1.7f), direct);  // from the cache
  const std::vector<uint32_t> moved = frame(310.5f, -40.25f, 1.7f);
  EXPECT_NE(moved, direct);
  EXPECT_EQ(frame(310.5f, -40.25f, 1.7f), moved);
  EXPECT_EQ(frame(310.5f, -40.25f, 1.7f), moved);
  // New pictures under the same names: the refresh drops the cache.
  for (size_t i = 0; i < picture.size(); i += 4) picture[i] = static_cast<uint8_t>(255 - picture[i]);
  detailed.create(64, 64, 4, picture.data(), 1, 1);
  background->setStripTextures(&detailed, &right);
  background->refresh(44, 44, [](int32_t, int32_t) { return true; });
  const std::vector<uint32_t> changed = frame(310.5f, -40.25f, 1.7f);
  EXPECT_NE(changed, moved);
  EXPECT_EQ(frame(310.5f, -40.25f, 1.7f), changed);
  EXPECT_EQ(frame(310.5f, -40.25f, 1.7f), changed);
}

}  // namespace
}  // namespace ostrel

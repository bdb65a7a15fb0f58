// The debug overlay drawn on a real GL ES 2 context with the project's own font and read back:
// its program builds, and its glyphs blend over the frame like the Stage's (covered texels in
// the line's colour, uncovered ones leaving the frame as it was).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "common/ostrel/flash/debug_overlay.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

constexpr int32_t kSize = 64;

TEST(DebugOverlayGlTest, GlyphsBlendOverTheFrame) {
  test::HeadlessGl context(kSize, kSize);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  const std::string dir = test_support::builtContentDir() + "/font/";
  std::unique_ptr<Font> font(Font::load((dir + "font_0.fnt").c_str()));
  ASSERT_NE(font, nullptr);
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> page(
      stbi_load((dir + "font_0_0.png").c_str(), &w, &h, &channels, 4), stbi_image_free);
  ASSERT_TRUE(page);

  setViewport(0, 0, kSize, kSize);
  gl().ClearColor(32 / 255.0f, 48 / 255.0f, 64 / 255.0f, 1.0f);
  gl().Clear(GL_COLOR_BUFFER_BIT);
  DebugOverlay overlay(font.get());
  overlay.setEnabled(true);
  overlay.addLine("W", 0xFFFFC000u);
  overlay.draw();

  // "W" is the first glyph of the first line, at (2, 0) plus its offsets.
  const FontGlyph* glyph = font->getCharInfo('W');
  ASSERT_NE(glyph, nullptr);
  const int texX = static_cast<int>(glyph->u0 * static_cast<float>(w) + 0.5f);
  const int texY = static_cast<int>(glyph->v0 * static_cast<float>(h) + 0.5f);
  auto alphaAt = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return page.get()[(y * w + x) * 4 + 3];
  };
  int covered = 0;
  int clear = 0;
  for (int y = 0; y < glyph->height; ++y) {
    for (int x = 0; x < glyph->width; ++x) {
      const int tx = texX + x;
      const int ty = texY + y;
      const uint32_t pixel = context.pixel(2 + glyph->xoffset + x, glyph->yoffset + y);
      if (alphaAt(tx, ty) == 255) {
        ++covered;
        EXPECT_TRUE(test::nearColour(pixel, 0xFFC000)) << std::hex << pixel;
      } else if (alphaAt(tx, ty) + alphaAt(tx - 1, ty) + alphaAt(tx + 1, ty) + alphaAt(tx, ty - 1) +
                     alphaAt(tx, ty + 1) ==
                 0) {
        ++clear;
        EXPECT_TRUE(test::nearColour(pixel, 0x203040)) << std::hex << pixel;
      }
    }
  }
  EXPECT_GT(covered, 4);
  EXPECT_GT(clear, 4);
  EXPECT_TRUE(test::nearColour(context.pixel(kSize - 1, kSize - 1), 0x203040));
}

}  // namespace
}  // namespace ostrel

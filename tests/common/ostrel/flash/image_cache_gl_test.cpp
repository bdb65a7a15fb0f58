// The image cache on a real GL context (headless EGL): a picture's texture, read back through a
// framebuffer, holds the picture in its top-left corner and zero elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/image_cache.h"
#include "common/ostrel/flash/texture.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"

namespace ostrel::test {
namespace {

// One frame: the requests, then the owner's update and reset.
void frame(ImageCache& cache, std::initializer_list<String> requests) {
  for (const String& name : requests) cache.requestImage(name);
  cache.update();
  cache.resetUsage();
}

// Reads the texture's pixels back through a framebuffer.
std::vector<uint8_t> readTexture(const Texture& texture) {
  const GlApi& g = gl();
  GLuint framebuffer = 0;
  g.GenFramebuffers(1, &framebuffer);
  g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getName(), 0);
  std::vector<uint8_t> pixels;
  if (g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    pixels.resize(static_cast<size_t>(texture.getWidth()) *
                  static_cast<size_t>(texture.getHeight()) * 4);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.ReadPixels(0, 0, texture.getWidth(), texture.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
  }
  g.BindFramebuffer(GL_FRAMEBUFFER, 0);
  g.DeleteFramebuffers(1, &framebuffer);
  return pixels;
}

TEST(ImageCacheGlTest, TexturesHoldThePictureInTheirTopLeftCorner) {
  HeadlessGl context(16, 16);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  ScopedTempDir dir;
  writePatternPng(dir.path() / "real.png", 100, 60);
  const String name(dir.str("real.png").c_str());
  ImageCache cache;
  frame(cache, {name});
  float rect[4];
  Texture* texture = nullptr;
  ASSERT_TRUE(cache.getImage(name, rect, &texture));
  EXPECT_NE(texture->getName(), 0u);
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> pixels = readTexture(*texture);
  ASSERT_EQ(pixels.size(), 128u * 64u * 4u);
  auto at = [&](int x, int y) {
    return &pixels[(static_cast<size_t>(y) * 128 + static_cast<size_t>(x)) * 4];
  };
  // Row y of the picture is row y of the texture (GL's first row is the buffer's first row).
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {57, 33}, {99, 59}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(at(x, y)[0], x);
    EXPECT_EQ(at(x, y)[1], y);
    EXPECT_EQ(at(x, y)[2], x ^ y);
    EXPECT_EQ(at(x, y)[3], 255);
  }
  // Outside the picture the texture is zero.
  for (auto [x, y] : {std::pair{100, 0}, {127, 63}, {0, 60}}) EXPECT_EQ(at(x, y)[3], 0);
  frame(cache, {});
  EXPECT_EQ(cache.getEntryCount(), 0);
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ostrel::test

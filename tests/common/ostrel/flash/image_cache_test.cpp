/*
 * Tests ImageCache against a recording GL table. Each frame runs requests, then update, then
 * resetUsage. A picture requested in a frame is loaded only at that frame's update, and a cached
 * entry not requested in a frame is released at that frame's update. Pictures sit in power-of-two
 * textures with a rectangle giving the share they cover. Undecodable, missing and oversized
 * pictures make no entry.
 */
#include "common/ostrel/flash/image_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/texture.h"
#include "tests/support/content_folder.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  // Writes a pattern PNG of w x h into the temporary folder and returns its full path, which is
  // the cache's key for it.
  String picture(const char* name, int w, int h) {
    test::writePatternPng(dir_.path() / name, w, h);
    return String(dir_.str(name).c_str());
  }
  // One frame: the requests, then the owner's update and reset.
  void frame(ImageCache& cache, std::initializer_list<String> requests) {
    for (const String& name : requests) cache.requestImage(name);
    cache.update();
    cache.resetUsage();
  }

  test::ScopedTempDir dir_;
};

TEST_F(ImageCacheTest, PicturesSitInPowerOfTwoTexturesWithTheRectangleTheyCover) {
  test::RecordingGl gl;
  ImageCache cache;
  struct Case {
    int w, h, textureW, textureH;
    float u1, v1;
  };
  // The texture side is the smallest power of two that holds the picture, and the rectangle is the
  // picture's share of it: 100 x 60 lands in 128 x 64, so u1 = 100 / 128 = 0.78125 and v1 = 60 /
  // 64 = 0.9375; 1 x 3 gives 1 x 4 and v1 = 0.75.
  const Case cases[] = {{100, 60, 128, 64, 0.78125f, 0.9375f},
                        {64, 64, 64, 64, 1.0f, 1.0f},
                        {1, 3, 1, 4, 1.0f, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const String name = picture(("p" + std::to_string(c.w) + ".png").c_str(), c.w, c.h);
    float rect[4] = {-1, -1, -1, -1};
    Texture* texture = nullptr;
    cache.requestImage(name);
    EXPECT_FALSE(cache.getImage(name, rect, &texture));  // loaded at the end of the frame
    cache.update();
    cache.resetUsage();
    ASSERT_TRUE(cache.getImage(name, rect, &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), c.textureW);
    EXPECT_EQ(texture->getHeight(), c.textureH);
    EXPECT_FLOAT_EQ(rect[0], 0.0f);
    EXPECT_FLOAT_EQ(rect[1], 0.0f);
    EXPECT_FLOAT_EQ(rect[2], c.u1);
    EXPECT_FLOAT_EQ(rect[3], c.v1);
    frame(cache, {});  // not requested: released
  }
  // Each pass ends with an empty frame, so none of the three textures stays live.
  EXPECT_TRUE(gl.liveTextures.empty());
}

TEST_F(ImageCacheTest, EntriesLiveWhileRequestedEveryFrame) {
  test::RecordingGl gl;
  const String a = picture("a.png", 8, 8);
  const String b = picture("b.png", 8, 8);
  ImageCache cache;
  frame(cache, {a, b});
  EXPECT_EQ(cache.getEntryCount(), 2);
  frame(cache, {a, a});  // b released; a kept (a duplicate of a cached name matches it)
  EXPECT_EQ(cache.getEntryCount(), 1);
  EXPECT_EQ(gl.liveTextures.size(), 1u);
  frame(cache, {b});  // a released, b loaded again
  float rect[4];
  Texture* texture = nullptr;
  EXPECT_FALSE(cache.getImage(a, rect, &texture));
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(cache.getImage(b, rect, &texture));
  // Three loads: a and b in the first frame, then b again in the third after the second frame
  // released it.
  EXPECT_EQ(gl.count("GenTextures"), 3u);
  {
    ImageCache other;
    frame(other, {a});
    // The second cache loads its own texture for a instead of reusing the first cache's.
    EXPECT_EQ(gl.liveTextures.size(), 2u);
  }  // the destructor releases its textures
  EXPECT_EQ(gl.liveTextures.size(), 1u);
}

TEST_F(ImageCacheTest, UndecodableAndOversizedPicturesMakeNoEntry) {
  test::RecordingGl gl;
  test::writeFile(dir_.path() / "junk.png", std::string("not a picture"));
  // A real PNG header claiming 5000 x 2: refused from the header, before it is decoded.
  const String wide = picture("wide.png", 5000, 2);
  const String tall = picture("tall.png", 1, 4097);
  ImageCache cache;
  frame(cache,
        {String(dir_.str("junk.png").c_str()), String(dir_.str("none.png").c_str()), wide, tall});
  EXPECT_EQ(cache.getEntryCount(), 0);
  EXPECT_EQ(gl.count("GenTextures"), 0u);
  // Sides round up to a power of two, with at least 1 for zero; the 4097-tall picture still makes
  // no entry above.
  EXPECT_EQ(ImageCache::textureSide(4096), 4096);
  EXPECT_EQ(ImageCache::textureSide(4097), 8192);
  EXPECT_EQ(ImageCache::textureSide(0), 1);
}

}  // namespace
}  // namespace ostrel

/*
 * Checks the cache that loads PNG files into power-of-two textures. Names are requested during a
 * frame, loaded by update(), and an entry that goes a frame without a request is released, so an
 * owner must request every image it draws each frame. Most tests run over RecordingGl, which
 * counts GL calls and tracks live textures. The last builds a real GLES2 context on a surfaceless
 * EGL display and reads the uploaded texture back. Pictures come from writePatternPng in a
 * temporary folder, so expected pixels follow from that pattern.
 */
#include "common/ostrel/image_cache.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/texture.h"
#include "tests/common/ostrel/content_test_support.h"
#include "tests/common/ostrel/flash/recording_gl.h"

namespace ostrel {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  // Writes a pattern picture of the given size and returns its full path, the name the cache is
  // keyed by.
  String picture(const char* name, int w, int h) {
    test::writePatternPng(dir_.path() / name, w, h);
    return String(dir_.str(name).c_str());
  }
  // One frame: the requests, then the owner's update and reset.
  void frame(ImageCache& cache, std::initializer_list<String> requests) {
    // Requests must come before update to be loaded, and resetUsage must come last, so the next
    // frame starts with no usage counted.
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
  // The rect is u0, v0, u1, v1. A 100 x 60 picture sits in a 128 x 64 texture, covering 100/128 =
  // 0.78125 by 60/64 = 0.9375. A 1 x 3 picture needs 1 x 4, so v1 = 0.75.
  const Case cases[] = {{100, 60, 128, 64, 0.78125f, 0.9375f},
                        {64, 64, 64, 64, 1.0f, 1.0f},
                        {1, 3, 1, 4, 1.0f, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const String name = picture(("p" + std::to_string(c.w) + ".png").c_str(), c.w, c.h);
    float rect[4] = {-1, -1, -1, -1};
    Texture* texture = nullptr;
    cache.requestImage(name);
    // requestImage only queues the name; nothing is there until update runs.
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
    // Passing a frame without requests releases the entry, which is why no texture is left live
    // after the loop.
    frame(cache, {});  // not requested: released
  }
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
  // Three textures were made: a, b, and b again after it had been released.
  EXPECT_EQ(gl.count("GenTextures"), 3u);
  {
    // A second cache owns its own textures; loading the same file there makes a second live
    // texture.
    ImageCache other;
    frame(other, {a});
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
  // A missing file and an undecodable one are treated alike: no entry and no GL call.
  frame(cache,
        {String(dir_.str("junk.png").c_str()), String(dir_.str("none.png").c_str()), wide, tall});
  EXPECT_EQ(cache.getEntryCount(), 0);
  EXPECT_EQ(gl.count("GenTextures"), 0u);
  // textureSide rounds up to the next power of two, and 0 gives 1.
  EXPECT_EQ(ImageCache::textureSide(4096), 4096);
  EXPECT_EQ(ImageCache::textureSide(4097), 8192);
  EXPECT_EQ(ImageCache::textureSide(0), 1);
}

// A real GL context on a headless EGL pbuffer (Mesa), made by the test itself.
class HeadlessEglContext {
 public:
  // display_ is cleared only when no display can be initialised. hasDisplay() then tells "no EGL
  // here", which skips the test, from "EGL without a usable context", which fails it.
  HeadlessEglContext() {
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      display_ = EGL_NO_DISPLAY;
      return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count == 0) return;
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    // The 16 x 16 pbuffer exists only so the context can be made current; nothing is drawn to it.
    const EGLint surfaceAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, surfaceAttribs);
    ready_ = context_ != EGL_NO_CONTEXT && surface_ != EGL_NO_SURFACE &&
             eglMakeCurrent(display_, surface_, surface_, context_);
  }
  ~HeadlessEglContext() {
    if (display_ == EGL_NO_DISPLAY) return;
    // The context is unbound before the surface and context are destroyed.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  }
  bool hasDisplay() const { return display_ != EGL_NO_DISPLAY; }
  bool ready() const { return ready_; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  bool ready_ = false;
};

// Reads the texture's pixels back through a framebuffer.
std::vector<uint8_t> readTexture(const Texture& texture) {
  // Attaches the texture to a temporary framebuffer as its colour target and reads it as RGBA. If
  // the framebuffer is incomplete it returns an empty vector, which the size check then fails.
  const GlApi& g = gl();
  GLuint framebuffer = 0;
  g.GenFramebuffers(1, &framebuffer);
  g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getName(), 0);
  std::vector<uint8_t> pixels;
  if (g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    pixels.resize(static_cast<size_t>(texture.getWidth()) *
                  static_cast<size_t>(texture.getHeight()) * 4);
    // A pack alignment of 1 keeps rows tightly packed whatever the width, so the indexing below
    // holds.
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.ReadPixels(0, 0, texture.getWidth(), texture.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
  }
  g.BindFramebuffer(GL_FRAMEBUFFER, 0);
  g.DeleteFramebuffers(1, &framebuffer);
  return pixels;
}

TEST_F(ImageCacheTest, HeadlessEglTexturesHoldThePictureInTheirTopLeftCorner) {
  HeadlessEglContext context;
  if (!context.hasDisplay()) GTEST_SKIP() << "EGL has no display on this machine";
  ASSERT_TRUE(context.ready()) << "EGL display without a GLES2 pbuffer context";
  const String name = picture("real.png", 100, 60);
  ImageCache cache;
  frame(cache, {name});
  float rect[4];
  Texture* texture = nullptr;
  ASSERT_TRUE(cache.getImage(name, rect, &texture));
  EXPECT_NE(texture->getName(), 0u);
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> pixels = readTexture(*texture);
  // The whole 128 x 64 texture is read, not only the picture.
  ASSERT_EQ(pixels.size(), 128u * 64u * 4u);
  auto at = [&](int x, int y) {
    return &pixels[(static_cast<size_t>(y) * 128 + static_cast<size_t>(x)) * 4];
  };
  // Row y of the picture is row y of the texture (GL's first row is the buffer's first row).
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 59}, {57, 33}, {99, 59}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    // The pattern stores x in red, y in green and x XOR y in blue, opaque. Matching values at the
    // corners shows the picture is neither flipped nor offset.
    EXPECT_EQ(at(x, y)[0], x);
    EXPECT_EQ(at(x, y)[1], y);
    EXPECT_EQ(at(x, y)[2], x ^ y);
    EXPECT_EQ(at(x, y)[3], 255);
  }
  // Outside the picture the texture is zero.
  for (auto [x, y] : {std::pair{100, 0}, {127, 63}, {0, 60}}) EXPECT_EQ(at(x, y)[3], 0);
  // Releasing the texture under a live context must not raise a GL error.
  frame(cache, {});
  EXPECT_EQ(cache.getEntryCount(), 0);
  EXPECT_EQ(gl().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ostrel

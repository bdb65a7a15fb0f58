// The Stage drawing on a real GL ES 2 context (Mesa on a headless EGL pbuffer): the pixels
// read back show the shader variants, premultiplied blending and the scissor of nested clips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/support/headless_gl.h"

namespace ostrel {
namespace {

using test::ClipSprite;
using test::HeadlessGl;
using test::QuadLeaf;

constexpr int32_t kStageSize = 64;

// Whether every channel of the 0xRRGGBBAA pixel is within 2 of the wanted one (alpha ignored
// when wantAlpha is false).
::testing::AssertionResult near(uint32_t pixel, uint32_t want, bool wantAlpha = false) {
  for (int shift = 24; shift >= (wantAlpha ? 0 : 8); shift -= 8) {
    const int got = static_cast<int>((pixel >> shift) & 0xFF);
    const int expected = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(got - expected) > 2) {
      return ::testing::AssertionFailure()
             << std::hex << "pixel 0x" << pixel << ", want about 0x" << want;
    }
  }
  return ::testing::AssertionSuccess();
}

class StageGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    Stage::createInstance();
    stage = Stage::getInstance();
  }
  void TearDown() override {
    if (stage != nullptr) stage->getRoot()->removeAllChildren();
    leaves.clear();
    textures.clear();
    Stage::destroyInstance();
  }

  // A 1x1 texture of one premultiplied RGBA colour.
  Texture* texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    textures.push_back(std::make_unique<Texture>());
    const uint8_t pixel[4] = {r, g, b, a};
    textures.back()->create(1, 1, 4, pixel, 1, 0);
    return textures.back().get();
  }
  QuadLeaf* quad(Sprite* parent, float x, float y, float w, float h, Texture* t) {
    leaves.push_back(std::make_unique<QuadLeaf>(w, h, t));
    leaves.back()->setXY(x, y);
    parent->addChild(leaves.back().get());
    return leaves.back().get();
  }
  void frame() {
    stage->beginFrame(0, 0, kStageSize, kStageSize);
    stage->render(0, true);
    stage->endFrame();
  }

  HeadlessGl context{kStageSize, kStageSize};
  Stage* stage = nullptr;
  std::vector<std::unique_ptr<Texture>> textures;
  std::vector<std::unique_ptr<QuadLeaf>> leaves;
};

TEST_F(StageGlTest, MultipliedColourIsPremultipliedAndBlendedOverTheBackground) {
  Texture* white = texture(255, 255, 255, 255);
  QuadLeaf* tinted = quad(stage->getRoot(), 0, 0, 32, 32, white);
  tinted->getColorTransform().setMultiplyColor(1, 0, 0);
  tinted->setAlpha(0.5f);
  QuadLeaf* faded = quad(stage->getRoot(), 32, 0, 32, 32, white);
  faded->setAlpha(0.5f);                         // alpha alone: the alpha-multiply variant
  quad(stage->getRoot(), 0, 32, 32, 32, white);  // untouched: the plain variant
  frame();
  // Red at half alpha over the grey clear colour (0x80): 127 + 128 * 128 / 255 and so on.
  EXPECT_TRUE(near(context.pixel(10, 10), 0xBF4040FF));
  EXPECT_TRUE(near(context.pixel(40, 10), 0xBFBFBFFF));
  EXPECT_TRUE(near(context.pixel(10, 40), 0xFFFFFFFF));
  EXPECT_TRUE(near(context.pixel(40, 40), 0x808080FF));  // nothing drawn there
}

TEST_F(StageGlTest, AddedColourIsScaledByTheTexelAlpha) {
  Texture* black = texture(0, 0, 0, 255);
  Texture* halfBlack = texture(0, 0, 0, 128);  // premultiplied: black at half coverage
  for (Texture* t : {black, halfBlack}) {
    QuadLeaf* leaf = quad(stage->getRoot(), t == black ? 0.0f : 32.0f, 0, 32, 32, t);
    leaf->getColorTransform().addRed = 100;
    leaf->getColorTransform().addBlue = 20;
  }
  frame();
  EXPECT_TRUE(near(context.pixel(10, 10), 0x640014FF));
  // Half coverage: half the add, plus half the background.
  EXPECT_TRUE(near(context.pixel(40, 10), 0x72404AFF));
}

TEST_F(StageGlTest, GreyscaleWeighsTheChannels) {
  Texture* red = texture(255, 0, 0, 255);
  Texture* green = texture(0, 255, 0, 255);
  quad(stage->getRoot(), 0, 0, 32, 32, red)->setGreyscale(true);
  quad(stage->getRoot(), 32, 0, 32, 32, green)->setGreyscale(true);
  frame();
  EXPECT_TRUE(near(context.pixel(10, 10), 0x4D4D4DFF));  // 0.30
  EXPECT_TRUE(near(context.pixel(40, 10), 0x969696FF));  // 0.59
}

TEST_F(StageGlTest, NestedClipsScissorToTheInnermostRectangle) {
  Texture* red = texture(255, 0, 0, 255);
  Texture* green = texture(0, 255, 0, 255);
  auto outer = std::make_unique<ClipSprite>(10, 10, 50, 50);
  auto inner = std::make_unique<ClipSprite>(20, 20, 30, 30);
  quad(inner.get(), 0, 0, kStageSize, kStageSize, red);  // covers the screen: only the scissor limits it
  outer->addChild(inner.get());
  quad(outer.get(), 40, 0, 24, kStageSize, green);  // after the inner clip: the outer one again
  stage->addChild(outer.get());
  frame();
  EXPECT_TRUE(near(context.pixel(25, 25), 0xFF0000FF));
  EXPECT_TRUE(near(context.pixel(15, 15), 0x808080FF));  // inside outer, outside inner
  EXPECT_TRUE(near(context.pixel(35, 25), 0x808080FF));
  EXPECT_TRUE(near(context.pixel(45, 45), 0x00FF00FF));
  EXPECT_TRUE(near(context.pixel(45, 5), 0x808080FF));   // above the outer clip
  EXPECT_TRUE(near(context.pixel(55, 45), 0x808080FF));  // right of it
  stage->getRoot()->removeAllChildren();

  // Next frame without clips: the scissor is off again.
  quad(stage->getRoot(), 0, 0, kStageSize, kStageSize, green);
  frame();
  EXPECT_TRUE(near(context.pixel(2, 2), 0x00FF00FF));
  EXPECT_TRUE(near(context.pixel(62, 62), 0x00FF00FF));
}

TEST_F(StageGlTest, ClearColourFromArgb) {
  struct Case {
    uint32_t argb;
    uint32_t rgba;
  };
  const Case cases[] = {
      {0xFF000000u, 0x000000FFu}, {0x00FFFFFFu, 0xFFFFFF00u}, {0x80FF8000u, 0xFF800080u}};
  for (const Case& c : cases) {
    setClearColor(c.argb);
    gl().Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(near(context.pixel(1, 1), c.rgba, true)) << std::hex << c.argb;
  }
}

}  // namespace
}  // namespace ostrel

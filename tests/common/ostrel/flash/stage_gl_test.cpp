// The Stage drawing on a real GL ES 2 context (Mesa on a headless EGL pbuffer): the pixels
// read back show the shader variants, premultiplied blending and the scissor of nested clips.
#include <gtest/gtest.h>

#include <algorithm>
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

// A quad drawn as given, or with its corners listed from the next one on (the same rectangle
// and texture mapping; the Stage cuts only quads listed from their first corner along x).
class CornerLeaf : public DisplayObject {
 public:
  CornerLeaf(float size, Texture* texture, bool fromNextCorner)
      : m_size(size), m_texture(texture), m_fromNextCorner(fromNextCorner) {}
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override {
    DisplayObject::render(parentMatrix, parentColor, renderFlags, dt);
    float xy[8] = {0, 0, m_size, 0, m_size, m_size, 0, m_size};
    uint16_t uv[8] = {0, 0, 65535, 0, 65535, 65535, 0, 65535};
    if (m_fromNextCorner) {
      std::rotate(xy, xy + 2, xy + 8);
      std::rotate(uv, uv + 2, uv + 8);
    }
    return Stage::getInstance()->drawQuad(m_worldMatrix, m_worldColorTransform, xy, uv, m_texture,
                                          renderFlags | m_worldColorTransform.flags);
  }

 private:
  float m_size;
  Texture* m_texture;
  bool m_fromNextCorner;
};

// The opaque middle of a translucent texture drawn without blending, apart from the rest of
// its quad, gives the frame the quad drawn whole gives: the same pixels everywhere, at the
// texture's size and scaled, on a whole pixel and between pixels.
TEST_F(StageGlTest, AQuadCutAroundItsOpaqueMiddleLooksAsTheWholeQuad) {
  // 60 x 60 texels: a translucent ring of three texels (premultiplied), opaque colours inside
  // that change every texel, so any shift of a sample would show.
  constexpr int kSide = 60;
  std::vector<uint8_t> rgba(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int ring = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
      const uint8_t a = ring < 3 ? static_cast<uint8_t>(60 + ring * 60) : 255;
      uint8_t* t = &rgba[static_cast<size_t>(y * kSide + x) * 4];
      t[0] = static_cast<uint8_t>((x * 37 + y * 11) % 256 * a / 255);
      t[1] = static_cast<uint8_t>((x * 5 + y * 53) % 256 * a / 255);
      t[2] = static_cast<uint8_t>((x * y) % 256 * a / 255);
      t[3] = a;
    }
  }
  textures.push_back(std::make_unique<Texture>());
  Texture* panel = textures.back().get();
  panel->create(kSide, kSide, 4, rgba.data(), 1, 1);
  // Large enough to be cut at every size below.
  ASSERT_GE(static_cast<float>(panel->opaqueRect().area()), Stage::kMinUnblendedPixels);
  const struct {
    const char* what;
    float x, y, size;
  } cases[] = {
      {"on whole pixels", 2, 2, kSide},
      {"between pixels", 1.4f, 2.7f, kSide},
      {"scaled", 0.25f, 0.5f, 63.5f},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> frames[2];
    for (int next = 0; next < 2; ++next) {
      stage->getRoot()->removeAllChildren();
      CornerLeaf leaf(c.size, panel, next == 1);
      leaf.setXY(c.x, c.y);
      stage->getRoot()->addChild(&leaf);
      frame();
      for (int32_t y = 0; y < kStageSize; ++y) {
        for (int32_t x = 0; x < kStageSize; ++x) frames[next].push_back(context.pixel(x, y));
      }
      stage->getRoot()->removeAllChildren();
    }
    int worst = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
      for (int shift = 8; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((frames[0][i] >> shift) & 0xFF) -
                                         static_cast<int>((frames[1][i] >> shift) & 0xFF)));
      }
    }
    EXPECT_LE(worst, 1) << c.what;
  }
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

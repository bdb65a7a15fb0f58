// Text fields drawn with the project's own fonts on a real GL ES 2 context and read back: the
// texels around a glyph that the font page leaves uncovered must leave the background as it
// was, on every glyph path of the Stage (plain, colour-multiplied, two-channel), and covered
// texels show the text colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel {
namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr uint32_t kBackground = 0xFF203040u;  // 0xAARRGGBB
constexpr float kFieldX = 10.0f;
constexpr float kFieldY = 10.0f;

class Listener : public ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

class GlyphGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    Stage::createInstance();
    stage = Stage::getInstance();
    stage->setClearColor(kBackground);
    FontManager::createInstance();
    ResourceManager::init(new DisplayLoaderFactory(), test_support::builtContentDir().c_str());
    listener = std::make_unique<Listener>();
    listener->addFile("font/font_0.fnt");
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    font = ResourceManager::getFont("font/font_0.fnt");
    ASSERT_NE(font, nullptr);
    const std::string page = test_support::builtContentDir() + "/font/font_0_0.png";
    int channels = 0;
    pixels.reset(stbi_load(page.c_str(), &pageWidth, &pageHeight, &channels, 4));
    ASSERT_NE(pixels, nullptr) << page;
  }
  void TearDown() override {
    if (stage != nullptr) stage->getRoot()->removeAllChildren();
    listener.reset();
    ResourceManager::destroy();
    FontManager::destroyInstance();
    Stage::destroyInstance();
  }

  // The alpha of a page texel; 0 outside the page.
  int alphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight) return 0;
    return pixels
        .get()[(static_cast<size_t>(y) * static_cast<size_t>(pageWidth) + static_cast<size_t>(x)) *
                   4 +
               3];
  }
  // A texel whose neighbours share its alpha: no rounding of the sampling position can bring
  // coverage to it.
  bool flatAt(int x, int y, int alpha) const {
    return alphaAt(x, y) == alpha && alphaAt(x - 1, y) == alpha && alphaAt(x + 1, y) == alpha &&
           alphaAt(x, y - 1) == alpha && alphaAt(x, y + 1) == alpha;
  }

  test::HeadlessGl context{kWidth, kHeight};
  Stage* stage = nullptr;
  std::unique_ptr<Listener> listener;
  Font* font = nullptr;
  struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
  };
  std::unique_ptr<stbi_uc, StbFree> pixels;
  int pageWidth = 0;
  int pageHeight = 0;
};

TEST_F(GlyphGlTest, UncoveredTexelsLeaveTheBackgroundOnEveryGlyphPath) {
  // The flash-font entry sends its fields down the two-channel path (no second colour here).
  FontManager::getInstance()->addFlashFont("font/font_0.fnt", "Flash", 0, 0, 0);
  struct Case {
    const char* what;
    const char* fontName;
    uint32_t color;
    const char* text;
  } cases[] = {
      {"white text (plain program)", "DejaVu Sans", 0xFFFFFFFFu, "W"},
      {"tinted text (colour multiply)", "DejaVu Sans", 0xFFFFE066u, "o"},
      {"flash font (two channels)", "Flash", 0xFF66E0FFu, "W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextField field;
    field.setFontName(c.fontName);
    field.setFontSize(font->getSize());  // scale 1: one texel a pixel
    field.setColor(c.color);
    field.setBox(0, 0, 80, 40);
    field.setXY(kFieldX, kFieldY);
    field.setText(c.text);
    stage->addChild(&field);
    stage->beginFrame(0, 0, kWidth, kHeight);
    stage->render(0, true);
    stage->endFrame();
    stage->getRoot()->removeAllChildren();
    ASSERT_EQ(field.getFont(), font);
    EXPECT_EQ(field.hasFontOverride(), std::string(c.fontName) == "Flash");

    // The glyph is the first of its line: its quad starts at its offsets from the field.
    const FontGlyph* glyph = font->getCharInfo(static_cast<uint8_t>(c.text[0]));
    ASSERT_NE(glyph, nullptr);
    const int texX = static_cast<int>(glyph->u0 * static_cast<float>(pageWidth) + 0.5f);
    const int texY = static_cast<int>(glyph->v0 * static_cast<float>(pageHeight) + 0.5f);
    const int screenX = static_cast<int>(kFieldX) + glyph->xoffset;
    const int screenY = static_cast<int>(kFieldY) + glyph->yoffset;
    int clear = 0;
    int covered = 0;
    int wrong = 0;
    for (int y = 0; y < glyph->height; ++y) {
      for (int x = 0; x < glyph->width; ++x) {
        const uint32_t pixel = context.pixel(screenX + x, screenY + y);
        if (flatAt(texX + x, texY + y, 0)) {
          ++clear;
          if (!test::nearColour(pixel, kBackground) && wrong++ < 3) {
            ADD_FAILURE() << "uncovered texel (" << x << ", " << y
                          << "): " << test::nearColour(pixel, kBackground).message();
          }
        } else if (alphaAt(texX + x, texY + y) == 255) {
          ++covered;
          if (!test::nearColour(pixel, c.color) && wrong++ < 3) {
            ADD_FAILURE() << "covered texel (" << x << ", " << y
                          << "): " << test::nearColour(pixel, c.color).message();
          }
        }
      }
    }
    EXPECT_GT(clear, 4);  // the glyph's box has room around the strokes
    EXPECT_GT(covered, 4);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace ostrel

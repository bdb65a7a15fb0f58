#include "common/ostrel/flash/font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/resource_manager.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

// A small font: space (advance 5), a, b, c, d (advance 10 each); the pair (b, a) kerns by -3.
std::string fontText(const std::string& face = "Test Face", int bold = 0, int size = -16,
                     const std::string& pages = "1", const std::string& pageFile = "page.png",
                     const std::string& charsCount = "5", bool kernings = true) {
  std::string text = "info face=\"" + face + "\" size=" + std::to_string(size) +
                     " bold=" + std::to_string(bold) +
                     " italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                     "padding=0,0,0,0 spacing=1,1 outline=0\n"
                     "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=" +
                     pages +
                     " packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"
                     "page id=0 file=\"" +
                     pageFile + "\"\nchars count=" + charsCount + "\n";
  // Listed out of order on purpose: look-ups must not depend on the file's order.
  text +=
      "char id=98   x=16    y=0     width=8     height=12    xoffset=1     yoffset=4     "
      "xadvance=10    page=0  chnl=15\n";
  text +=
      "char id=32   x=0     y=0     width=0     height=0     xoffset=0     yoffset=16    "
      "xadvance=5     page=0  chnl=15\n";
  for (int c : {97, 99, 100}) {
    text += "char id=" + std::to_string(c) + " x=" + std::to_string((c - 97) * 8) +
            " y=16 width=8 height=12 xoffset=1 yoffset=4 xadvance=10 page=0 chnl=15\n";
  }
  if (kernings) text += "kernings count=1\nkerning first=98  second=97  amount=-3\n";
  return text;
}

class FontTest : public test::WarningLogTest {
 protected:
  Font* load(const std::string& text, const char* name = "font/f.fnt") {
    test::writeFile(dir_.path() / name, text);
    return Font::load(dir_.str(name).c_str());
  }
  void SetUp() override {
    WarningLogTest::SetUp();
    test::writePatternPng(dir_.path() / "font/page.png", 64, 32);
  }

  test::RecordingGl gl_;
  test::ScopedTempDir dir_;
};

TEST_F(FontTest, LoadsTheDescriptionAndItsPage) {
  std::unique_ptr<Font> font(load(fontText()));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->getName(), "Test Face");
  EXPECT_EQ(font->getSize(), 16);  // a negative size is made positive
  EXPECT_FALSE(font->isBold());
  EXPECT_EQ(font->getBase(), 16);
  EXPECT_EQ(font->getLineHeight(), 20);
  EXPECT_EQ(font->getGlyphCount(), 5);
  EXPECT_EQ(font->getKerningCount(), 1);
  EXPECT_EQ(font->getTexture().getWidth(), 64);
  EXPECT_EQ(gl_.liveTextures.size(), 1u);
  const FontGlyph* b = font->getCharInfo('b');
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->u0, 16.0f / 64.0f);
  EXPECT_FLOAT_EQ(b->u1, 24.0f / 64.0f);
  EXPECT_FLOAT_EQ(b->v1, 12.0f / 32.0f);
  EXPECT_EQ(font->getCharInfo('a' - 1), nullptr);  // between the space and 'a'
  EXPECT_EQ(font->getCharInfo('e'), nullptr);      // above the last
  EXPECT_EQ(font->getCharInfo(0), nullptr);        // below the first
  ASSERT_NE(font->getKerning('b', 'a'), nullptr);
  EXPECT_EQ(font->getKerning('b', 'a')->amount, -3);
  EXPECT_EQ(font->getKerning('a', 'b'), nullptr);
  font.reset();
  EXPECT_TRUE(gl_.liveTextures.empty());
}

TEST_F(FontTest, MalformedOrUnsafeDescriptionsAreRefused) {
  struct Case {
    const char* label;
    std::string text;
    bool loads;
    bool warns;
  };
  const Case cases[] = {
      {"no kernings line", fontText("F", 0, 16, "1", "page.png", "5", false), true, false},
      {"two pages", fontText("F", 0, 16, "2"), false, true},
      {"page outside", fontText("F", 0, 16, "1", "../../secret.png"), false, true},
      {"absolute page", fontText("F", 0, 16, "1", "/etc/page.png"), false, true},
      {"negative count", fontText("F", 0, 16, "1", "page.png", "-1"), false, false},
      {"huge count", fontText("F", 0, 16, "1", "page.png", "2000000000"), false, false},
      {"count above the lines", fontText("F", 0, 16, "1", "page.png", "9"), false, false},
      {"broken info", "info face=\"x\" size=oops\n", false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<Font> font(load(c.text));
    EXPECT_EQ(font != nullptr, c.loads);
    EXPECT_EQ(!takeWarnings().empty(), c.warns);
  }
  EXPECT_EQ(Font::load(dir_.str("font/missing.fnt").c_str()), nullptr);
  EXPECT_EQ(takeWarnings().size(), 1u);  // "Font::load invalid file ..."
}

TEST_F(FontTest, MeasuresTextWithSpacingAndKerning) {
  std::unique_ptr<Font> font(load(fontText()));
  ASSERT_NE(font, nullptr);
  // a: 10+1, b: 10+1, a: 10+1-3 (kerned after b).
  EXPECT_EQ(font->getTextWidth("aba", 1), 30);
  // A character without a glyph adds nothing and is not the previous one: b, a still kern.
  EXPECT_EQ(font->getTextWidth("b\xC3\xA9"
                               "a",
                               0),
            17);
  EXPECT_EQ(font->getTextWidth("", 0), 0);
  EXPECT_TRUE(font->hasAllGlyphs(String("ab cd")));
  EXPECT_FALSE(font->hasAllGlyphs(String("abe")));
  EXPECT_TRUE(font->hasAllGlyphs(String("")));
}

TEST_F(FontTest, FindsLineBreaks) {
  std::unique_ptr<Font> font(load(fontText()));
  ASSERT_NE(font, nullptr);
  struct Case {
    const char* text;
    int32_t maxWidth;
    float scale;
    int32_t count;
    float width;
  };
  const Case cases[] = {
      // Room for "ab c": the line ends after the space, with the width of "ab".
      {"ab cd", 35, 1.0f, 3, 20.0f},
      {"ab cd", 100, 1.0f, 5, 45.0f},
      {"ab\ncd", 100, 1.0f, 2, 20.0f},
      {"\nab", 100, 1.0f, 1, 0.0f},
      // A word longer than the line: the characters that fit.
      {"abcd", 25, 1.0f, 2, 20.0f},
      // A run of break characters: the line ends after the run's first one.
      {"ab  cd", 30, 1.0f, 3, 20.0f},
      // Ending on a break character answers the break.
      {"ab ", 100, 1.0f, 3, 20.0f},
      // Scaled advances are rounded up one by one: 10 x 1.05 = 10.5 -> 11.
      {"abcd", 43, 1.05f, 3, 33.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float width = -1.0f;
    EXPECT_EQ(font->findLineBreak(c.text, c.maxWidth, 0, &width, nullptr, c.scale), c.count);
    EXPECT_FLOAT_EQ(width, c.width);
  }
  // Own break characters; and no width out-value.
  EXPECT_EQ(font->findLineBreak("ab-cd", 35, 0, nullptr, "-", 1.0f), 3);
}

TEST_F(FontTest, TheFontManagerQueuesNumberedFontsAndFindsThemByStyle) {
  test::ContentFolder folder;
  for (int n : {0, 1, 3}) {
    test::writeFile(folder.content("font/font_" + std::to_string(n) + ".fnt"),
                    fontText("Test Face", n == 1 ? 1 : 0));
  }
  test::writePatternPng(folder.content("font/page.png"), 64, 32);
  FontManager* manager = FontManager::createInstance();
  EXPECT_EQ(FontManager::createInstance(), manager);
  ResourceManager::init(new DisplayLoaderFactory(), folder.content().c_str());
  {
    ResourceListener listener;
    FontManager::addFontsToLoad(listener);  // font_2 is missing: font_3 is not reached
    EXPECT_EQ(listener.getFiles().size(), 2);
    listener.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    EXPECT_EQ(listener.getState(), ResourceListener::kStateLoaded);
  }
  EXPECT_EQ(manager->getFontCount(), 2);
  Font* bold = manager->findFont("Test Face", true, false, false);
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->isBold());
  EXPECT_EQ(bold, ResourceManager::getFont("font/font_1.fnt"));
  EXPECT_EQ(manager->findFont("Test Face", false, true, false), nullptr);
  EXPECT_EQ(manager->findFont("Other", false, false, false), nullptr);
  EXPECT_EQ(manager->findFont(nullptr, false, false, false), nullptr);
  EXPECT_EQ(manager->getFontByFlashName("TitleFont"), nullptr);
  EXPECT_EQ(manager->findFontIndex(nullptr), -1);

  ResourceManager::unloadResource("font/font_0.fnt");  // the loader takes its font out
  EXPECT_EQ(manager->getFontCount(), 1);
  FontManager::unloadFonts();
  EXPECT_EQ(manager->getFontCount(), 0);
  EXPECT_FALSE(ResourceManager::isResourceLoaded("font/font_1.fnt"));
  EXPECT_TRUE(gl_.liveTextures.empty());
  FontManager::destroyInstance();
  EXPECT_EQ(FontManager::getInstance(), nullptr);
  ResourceManager::destroy();
}

// The fonts that the build rasterises for the content folder read back as they were written.
TEST_F(FontTest, TheProjectsOwnFontsLoad) {
  const std::string dir = test_support::builtContentDir() + "/font/";
  std::unique_ptr<Font> regular(Font::load((dir + "font_0.fnt").c_str()));
  std::unique_ptr<Font> bold(Font::load((dir + "font_1.fnt").c_str()));
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_STREQ(regular->getName(), "DejaVu Sans");
  EXPECT_FALSE(regular->isBold());
  EXPECT_TRUE(bold->isBold());
  EXPECT_EQ(regular->getSize(), 24);
  for (char c = ' '; c <= '~'; ++c) EXPECT_NE(regular->getCharInfo(c), nullptr) << c;
  EXPECT_NE(regular->getCharInfo(0xE9), nullptr);  // é
  EXPECT_GT(regular->getTextWidth("Hello", 0), 40);
  EXPECT_GT(bold->getTextWidth("Hello", 0), regular->getTextWidth("Hello", 0) - 1);

  // The glyph of 'A' covers pixels of the page: its alpha is not all zero.
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> page(
      stbi_load((dir + "font_0_0.png").c_str(), &w, &h, &channels, 4), stbi_image_free);
  ASSERT_TRUE(page);
  EXPECT_EQ(w, regular->getTexture().getWidth());
  const FontGlyph* a = regular->getCharInfo('A');
  int covered = 0;
  const int x0 = static_cast<int>(a->u0 * static_cast<float>(w) + 0.5f);
  const int y0 = static_cast<int>(a->v0 * static_cast<float>(h) + 0.5f);
  for (int y = y0; y < y0 + a->height; ++y) {
    for (int x = x0; x < x0 + a->width; ++x) covered += page.get()[(y * w + x) * 4 + 3] > 128;
  }
  EXPECT_GT(covered, a->width * a->height / 8);
}

}  // namespace
}  // namespace ostrel

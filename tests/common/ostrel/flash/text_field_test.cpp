// Text fields on the Stage with a small font written by the test: glyph placement, kerning,
// alignment, line breaking and its limits, colours, measuring, the font look-up, warnings (one
// per field) and number formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/common/ostrel/flash/swf_test_support.h"
#include "tests/support/content_folder.h"

namespace ostrel {
namespace {

// Face "Body", size 10, line height 12, a 64 x 32 page. Glyphs: a (6 x 8 at x 0, offset 1,2,
// advance 7), b (6 x 8 at x 8, offset 0,2, advance 8), W (10 x 8 at x 16, advance 11), blank
// (advance 4); kerning a-b -2.
const std::string kFont = test::fontDescription("Body", 10, 12, 10,
                                                {{97, 0, 0, 6, 8, 1, 2, 7},
                                                 {98, 8, 0, 6, 8, 0, 2, 8},
                                                 {87, 16, 0, 10, 8, 0, 2, 11},
                                                 {32, 0, 0, 0, 0, 0, 0, 4}},
                                                {{97, 98, -2}});

class TextFieldTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    Stage::createInstance();
    stage = Stage::getInstance();
    font = test::loadFont(dir.path() / "font/body.fnt", kFont);
    ASSERT_NE(font, nullptr);
    FontManager::createInstance()->addFont(font.get());
    field.setFontName("Body");
    field.setFontSize(10);
    field.setColor(0xFF112233u);
    field.setBox(0, 0, 100, 24);
    field.setXY(10, 20);
    stage->addChild(&field);
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    Stage::destroyInstance();
    FontManager::destroyInstance();
    font.reset();
    WarningLogTest::TearDown();
  }
  std::vector<StageVertex> frame() {
    gl.clear();
    stage->beginFrame(0, 0, 1000, 1000);
    stage->render(1.0f / 60.0f, false);
    stage->endFrame();
    return test::lastFrameVertices(gl);
  }
  static std::vector<float> xs(const std::vector<StageVertex>& v) {
    std::vector<float> out;
    for (size_t i = 0; i < v.size(); i += 4) out.push_back(v[i].x);  // top-left of each glyph
    return out;
  }

  test::RecordingGl gl;
  test::ScopedTempDir dir;
  std::unique_ptr<Font> font;
  Stage* stage = nullptr;
  TextField field;
};

TEST_F(TextFieldTest, GlyphsAreKernedAndPlacedOnWholePixels) {
  field.setText("ab");
  const std::vector<StageVertex> v = frame();
  ASSERT_EQ(v.size(), 8u);
  // a: pen 0, offset (1, 2), 6 x 8; corners top-left, bottom-left, bottom-right, top-right.
  EXPECT_FLOAT_EQ(v[0].x, 11.0f);
  EXPECT_FLOAT_EQ(v[0].y, 22.0f);
  EXPECT_FLOAT_EQ(v[1].y, 30.0f);
  EXPECT_FLOAT_EQ(v[2].x, 17.0f);
  EXPECT_EQ(v[0].u, 0);
  EXPECT_EQ(v[2].u, 6143);   // 6/64
  EXPECT_EQ(v[1].v, 16383);  // 8/32
  // b: pen 7 - 2 (kerning) = 5, offset 0.
  EXPECT_FLOAT_EQ(v[4].x, 15.0f);
  // Colour 0xFF112233 under a neutral transform; the add colour carries the transform's adds.
  EXPECT_EQ(v[0].red, 0x11);
  EXPECT_EQ(v[0].green, 0x22);
  EXPECT_EQ(v[0].blue, 0x33);
  EXPECT_EQ(v[0].alpha, 0xFF);
  EXPECT_EQ(v[0].addRed, 0);
  EXPECT_EQ(gl.callsNamed("DrawElements").size(), 1u);
  EXPECT_TRUE(takeWarnings().empty());

  // Half size: every step is rounded up to whole pixels.
  field.setFontSize(5);
  const std::vector<StageVertex> half = frame();
  EXPECT_EQ(xs(half), (std::vector<float>{11.0f, 13.0f}));  // ceil(0.5) and ceil(2.5)
}

TEST_F(TextFieldTest, AlignmentMovesTheLineInsideTheBox) {
  field.setText("ab");  // 7 + (8 - 2) = 13 wide
  struct Case {
    int32_t align;
    float firstX;
  } cases[] = {{TextField::kAlignLeft, 11.0f},
               {TextField::kAlignRight, 10.0f + 87.0f + 1.0f},
               {TextField::kAlignCenter, 10.0f + 44.0f + 1.0f},  // ceil(10 + 43.5)
               {TextField::kAlignJustify, 11.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    field.setAlign(c.align);
    const std::vector<StageVertex> v = frame();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].x, c.firstX);
  }
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "flash/TextField: ALIGN_JUSTIFY Not implemented, ab, font Body, "
                                "fonts 1, flash fonts 0"}));
}

TEST_F(TextFieldTest, LinesBeyondTheBoxAreCutWithOneWarning) {
  field.setMultiline(true);
  field.setText("a\nb\nW");  // room for 24 / 12 = 2 lines
  std::vector<StageVertex> v = frame();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_FLOAT_EQ(v[4].y, 20.0f + 12.0f + 2.0f);  // b on the second line
  frame();
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "Text is too long for TextField: a\\nb\\nW, font Body, fonts 1, "
                                "flash fonts 0"}));

  TextField single;
  single.setFontName("Body");
  single.setFontSize(10);
  single.setBox(0, 0, 100, 24);
  single.setText("ab\nW");
  stage->getRoot()->removeAllChildren();
  stage->addChild(&single);
  v = frame();
  EXPECT_EQ(v.size(), 8u);  // "ab" only
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{"Long text in s.-line TextField: ab\\nW, font Body, fonts 1, "
                                      "flash fonts 0"}));
}

TEST_F(TextFieldTest, WrapsAtBlanksAndSkipsWhatNeverFits) {
  field.setMultiline(true);
  field.setBox(0, 0, 20, 48);
  field.setText("ab ab");  // "ab " fits 20, the second "ab" goes on the next line
  std::vector<StageVertex> v = frame();
  ASSERT_EQ(v.size(), 20u);  // the blank ends the first line and is a (empty) glyph of it
  EXPECT_FLOAT_EQ(v[12].y, 22.0f + 12.0f);
  EXPECT_FLOAT_EQ(v[12].x, 11.0f);

  field.setBox(0, 0, 9, 48);  // W (11 wide) never fits: skipped, not drawn
  field.setText("aWa");
  v = frame();
  EXPECT_EQ(v.size(), 8u);
}

TEST_F(TextFieldTest, MeasuresWidthAndHeight) {
  field.setText("ab");
  EXPECT_FLOAT_EQ(field.getTextWidth(), 13.0f);
  field.setMultiline(true);
  field.setText("a\nb\nW");
  EXPECT_FLOAT_EQ(field.getTextHeight(), 36.0f);
  field.setFontSize(5);
  EXPECT_FLOAT_EQ(field.getTextHeight(), 18.0f);  // 3 x ceil(6)

  TextField lost;
  lost.setFontName("Nobody");
  lost.setText("a");
  EXPECT_FLOAT_EQ(lost.getTextWidth(), 0.0f);
  EXPECT_FLOAT_EQ(lost.getTextHeight(), 0.0f);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "TextField::getTextWidth font not fetched, text: a, font Nobody, "
                                "fonts 1, flash fonts 0"}));
}

TEST_F(TextFieldTest, FontSizeZeroDrawsNothingAndWarnsOnce) {
  field.setFontSize(0);
  field.setText("ab");
  EXPECT_TRUE(frame().empty());
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "Font size 0 (font 10) draws nothing in TextField: ab, font Body, "
                                "fonts 1, flash fonts 0"}));
  EXPECT_FLOAT_EQ(field.getTextWidth(), 0.0f);
}

TEST_F(TextFieldTest, AnUnloadedFontIsLookedUpOncePerField) {
  // A flash-font entry whose file is not loaded warns at every look-up it answers.
  FontManager::getInstance()->addFlashFont("font/font_9.fnt", "Title", 0, 0, 0);
  field.setFontName("Title");
  field.setText("ab");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame().empty());
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{
                "getFontByFlashName failed, font not loaded Title",
                "no font set for TextField: ab, font Title, fonts 1, flash fonts 1"}));
  // Asking again looks again.
  field.fetchFont();
  EXPECT_EQ(takeWarnings().size(), 1u);
}

// A field whose font is unloaded (its loader deletes it) forgets the font: it draws nothing and
// warns once instead of reading the deleted font, and draws again once the font is back and
// looked up. Under AddressSanitizer a read of the deleted font fails.
TEST_F(TextFieldTest, AFieldDrawnAfterItsFontIsUnloadedNeverUsesTheDeletedFont) {
  FontManager::getInstance()->removeFont(font.get());
  ResourceManager::init(new DisplayLoaderFactory(), dir.path().c_str());
  auto loadBody = [] {
    ResourceListener fonts;
    fonts.addFile("font/body.fnt");
    fonts.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  };
  loadBody();
  field.setText("ab");
  ASSERT_EQ(frame().size(), 8u);

  ResourceManager::unloadResource("font/body.fnt");
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(field.getFont(), nullptr);
  field.setText("");
  EXPECT_TRUE(frame().empty());  // the empty text's bucket takes no deleted texture either
  field.setText("ab");
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "no font set for TextField: ab, font Body, fonts 0, flash fonts 0"}));

  loadBody();
  field.fetchFont();
  EXPECT_EQ(frame().size(), 8u);
  ResourceManager::destroy();
  EXPECT_TRUE(frame().empty());
}

TEST_F(TextFieldTest, HitTestsTheBoxOfADrawnField) {
  field.setText("ab");
  Sprite holder;
  holder.setInteractive(true);
  stage->getRoot()->removeAllChildren();
  holder.addChild(&field);
  stage->addChild(&holder);
  frame();
  const std::vector<DisplayObject*>& hit = stage->hitTestAt(100, 40);  // inside (10,20)-(110,44)
  EXPECT_NE(std::find(hit.begin(), hit.end(), &holder), hit.end());
  EXPECT_TRUE(stage->hitTestAt(200, 40).empty());
  holder.removeAllChildren();
}

TEST_F(TextFieldTest, EmptyTextDrawsNothingAndLooksNothingUp) {
  field.setFontName("Nobody");
  const std::vector<StageVertex> v = frame();
  EXPECT_TRUE(v.empty());
  EXPECT_FALSE(field.hasShownWarning());
}

TEST_F(TextFieldTest, ColourTransformTintsTheText) {
  field.setText("a");
  field.setColor(0x80FFFFFFu);
  field.getColorTransform().mulRed = 128;
  field.getColorTransform().addBlue = 7;
  const std::vector<StageVertex> v = frame();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].red, 128);
  EXPECT_EQ(v[0].green, 255);
  EXPECT_EQ(v[0].alpha, 0x80);
  EXPECT_EQ(v[0].addBlue, 7);
}

TEST_F(TextFieldTest, FlashFontEntryGivesColoursAndSize) {
  // The entry names a loaded font file: the resource manager loads it and the font loader adds
  // it to the manager.
  class Listener : public ResourceListener {};
  test::ContentFolder folder;
  test::writeFont(folder.content("font/body.fnt"), kFont);
  ResourceManager::init(new DisplayLoaderFactory(), folder.content().c_str());
  {
    Listener listener;
    listener.addFile("font/body.fnt");
    listener.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }
  FontManager::getInstance()->addFlashFont("font/body.fnt", "Title", 0xFF0000FFu, 0xFFFF0000u, 20);
  field.setFontName("Title");
  field.setText("a");
  const std::vector<StageVertex> v = frame();
  ResourceManager::destroy();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_TRUE(field.hasFontOverride());
  EXPECT_EQ(field.getFontSize(), 20);
  // Twice the font's size: a's offset (1, 2) and size 6 x 8 double.
  EXPECT_FLOAT_EQ(v[0].x, 12.0f);
  EXPECT_FLOAT_EQ(v[0].y, 24.0f);
  EXPECT_FLOAT_EQ(v[2].x, 24.0f);
  // The entry's colour, and its outline colour as the second channel's colour.
  EXPECT_EQ(v[0].red, 255);
  EXPECT_EQ(v[0].green, 0);
  EXPECT_EQ(v[0].alpha, 255);
  EXPECT_EQ(v[0].addRed, 0);
  EXPECT_EQ(v[0].addBlue, 255);
  EXPECT_EQ(v[0].addFourth, 255);
  EXPECT_TRUE(takeWarnings().empty());
}

// The layout is kept while nothing it depends on changes: an unchanged field (a counter that
// did not change, a field that moved) is not laid out again, and every change that matters is
// laid out and drawn. Each frame's quads are those of a fresh copy of the field (no layout
// kept) at the same place: a kept layout that went stale would show the old text or places.
TEST_F(TextFieldTest, AnUnchangedFieldIsNotLaidOutAgainAndEveryChangeIsDrawn) {
  auto vertexBytes = [](const std::vector<StageVertex>& v) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(v.data());
    return std::vector<uint8_t>(bytes, bytes + v.size() * sizeof(StageVertex));
  };
  // The field's frame, and the same frame of a fresh copy of it drawn alone.
  auto drawnAsFresh = [&] {
    const std::vector<StageVertex> kept = frame();
    std::unique_ptr<TextField> fresh(static_cast<TextField*>(field.clone(nullptr)));
    fresh->setXY(field.getX(), field.getY());
    stage->getRoot()->removeAllChildren();
    stage->addChild(fresh.get());
    const std::vector<StageVertex> expected = frame();
    stage->getRoot()->removeAllChildren();
    stage->addChild(&field);
    return !kept.empty() && vertexBytes(kept) == vertexBytes(expected);
  };
  field.setMultiline(true);
  field.setBox(0, 0, 40, 24);
  field.setNumber(2500, 1);
  EXPECT_TRUE(drawnAsFresh());
  EXPECT_EQ(field.getLayoutCount(), 1u);

  // Nothing changed, the same number set again, the field moved: no new layout.
  frame();
  field.setNumber(2500, 1);
  frame();
  field.setXY(30, 40);
  EXPECT_TRUE(drawnAsFresh());
  EXPECT_EQ(field.getLayoutCount(), 1u);

  // Each change that the layout depends on is laid out once and drawn.
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"a counter", [&] { field.setNumber(2600, 1); }},
      {"a text of the same length", [&] { field.setText("2 700"); }},
      {"the font size", [&] { field.setFontSize(20); }},
      {"the letter spacing", [&] { field.setLetterSpacing(3); }},
      {"the alignment", [&] { field.setAlign(TextField::kAlignRight); }},
      {"the box's width (the lines break elsewhere)", [&] { field.setBox(0, 0, 25, 24); }},
      {"the line mode", [&] { field.setMultiline(false); }},
      {"the box's height", [&] { field.setBox(0, 0, 25, 48); }},
  };
  uint32_t layouts = field.getLayoutCount();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    EXPECT_TRUE(drawnAsFresh());
    EXPECT_EQ(field.getLayoutCount(), ++layouts);
    frame();
    EXPECT_EQ(field.getLayoutCount(), layouts) << "laid out again without a change";
  }
}

TEST(TextFieldNumberTest, GroupsDigitsByThrees) {
  struct Case {
    int32_t value;
    int32_t mode;
    const char* text;
  } cases[] = {{1234567, 1, "1 234 567"},
               {999, 1, "999"},
               {-123456, 1, "-123 456"},
               {-1234, 1, "-1 234"},
               {-999, 1, "-999"},
               {1000, 1, "1 000"},
               {0, 1, "0"},
               {1234567, 0, "1234567"},
               {-42, 2, "-42"},
               {INT_MIN, 1, "-2 147 483 648"},
               {INT_MAX, 1, "2 147 483 647"}};
  for (const Case& c : cases) {
    TextField field;
    field.setNumber(c.value, c.mode);
    EXPECT_EQ(field.getText(), c.text) << c.value;
  }
  TextField field;
  field.setNumber(5, 0);
  field.setText("x");
  field.setNumber(5, 0);  // setText forgot the number
  EXPECT_EQ(field.getText(), "5");
}

}  // namespace
}  // namespace ostrel

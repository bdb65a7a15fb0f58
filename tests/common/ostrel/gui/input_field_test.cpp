// The input field with a scripted platform editor: validation, cursor blink, centring.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"

namespace ostrel {
namespace {

// Glyphs: a (7 wide), b (8), | (3), space (4).
const std::string kFont = test::fontDescription("Body", 10, 12, 10,
                                                {{97, 0, 0, 6, 8, 1, 2, 7},
                                                 {98, 8, 0, 6, 8, 0, 2, 8},
                                                 {124, 16, 0, 2, 8, 0, 2, 3},
                                                 {32, 0, 0, 0, 0, 0, 0, 4}});

// Each test gets a fresh Stage and FontManager with the Body font registered, and a 100 x 20 field
// at (10, 20) driven by the InputField. Declaring the field before the input means the input is
// destroyed first even if TearDown did not reset it.
class InputFieldTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    Stage::createInstance();
    font = test::loadFont(dir.path() / "font/body.fnt", kFont);
    ASSERT_NE(font, nullptr);
    FontManager::createInstance()->addFont(font.get());
    field.setFontName("Body");
    field.setFontSize(10);
    field.setBox(0, 0, 100, 20);
    field.setXY(10, 20);
    // The InputField is made only after the field has its font, size, box and place.
    input = std::make_unique<InputField>(&field);
  }
  void TearDown() override {
    // The input goes first, while the Stage and FontManager it may still use exist. The font is
    // freed only after the manager that was handed its raw pointer is gone.
    input.reset();
    Stage::destroyInstance();
    FontManager::destroyInstance();
    font.reset();
    WarningLogTest::TearDown();
  }
  // The text the platform editor now holds.
  std::string editor() const { return input->getKeyboard()->getText().c_str(); }
  // The player types: the editor changes, then reports the change.
  void type(const char* text) {
    // The editor is set before the change is reported, as on a device. A rejected edit then shows
    // up as the editor being put back to the kept text, which editor() reads.
    input->getKeyboard()->setText(text);
    input->textChanged(text);
  }

  test::ScopedTempDir dir;
  std::unique_ptr<Font> font;
  TextField field;
  std::unique_ptr<InputField> input;
};

TEST_F(InputFieldTest, EditsAreValidatedAgainstEndingsAndGlyphs) {
  for (const char* ending : {"  ", "\t", "\n"}) input->addRejectedEnding(ending);
  struct Step {
    const char* typed;
    const char* kept;
  };
  // Steps are cumulative: each typed string is the editor's whole new text, judged against the
  // previous kept text. For example, after "a " the text "a  " adds a space, ends in the rejected
  // "  " and is refused. After "a bab" the same "a  " is shorter, a deletion, and is kept.
  const Step steps[] = {
      {"a", "a"},
      {"a ", "a "},
      {"a  ", "a "},  // a second space in a row
      {"a \t", "a "},
      {"a \n", "a "},
      {"a b", "a b"},
      {"a bZ", "a b"},     // no glyph for Z
      {"a bab", "a bab"},  // a longer paste is checked whole
      {"a bab\t", "a bab"},
      {"a  ", "a  "},  // a deletion is always accepted, even onto a rejected ending
      {"", ""},
  };
  // The input, the platform editor and the visible field must agree after every step.
  for (const Step& s : steps) {
    type(s.typed);
    EXPECT_STREQ(input->getText().c_str(), s.kept) << s.typed;
    EXPECT_EQ(editor(), s.kept) << s.typed;
    EXPECT_STREQ(field.getText().c_str(), s.kept) << s.typed;
  }
}

TEST_F(InputFieldTest, AnEndingLongerThanTheTextNeverMatches) {
  // An 18-character ending cannot be compared with the one-character "b", so it never rejects it.
  input->addRejectedEnding("a very long ending");
  type("b");
  EXPECT_STREQ(input->getText().c_str(), "b");
}

TEST_F(InputFieldTest, TheCursorBlinksInTheSecondHalfOfEverySecond) {
  input->setText("ab");
  input->update(0.3f);
  EXPECT_EQ(input->getCursorTime(), 0.0f);  // keyboard hidden: no blinking
  input->setKeyboardVisible(true);
  // Times wrap at one second: 0.9 + 0.3 gives 0.2, not 1.2. The "|" is shown while the time is 0.5
  // or more.
  const float times[] = {0.3f, 0.6f, 0.9f, 0.2f};
  const char* shown[] = {"ab", "ab|", "ab|", "ab"};
  for (int i = 0; i < 4; ++i) {
    input->update(0.3f);
    EXPECT_NEAR(input->getCursorTime(), times[i], 1e-5);
    EXPECT_STREQ(field.getText().c_str(), shown[i]) << i;
  }
  // These reach 0.5 and 0.8, so the cursor shows again in the next second's second half.
  input->update(0.3f);
  input->update(0.3f);
  EXPECT_STREQ(field.getText().c_str(), "ab|");
  // Closing the keyboard removes the cursor at once and resets the blink clock.
  input->keyboardHidden();
  EXPECT_STREQ(field.getText().c_str(), "ab");
  EXPECT_EQ(input->getCursorTime(), 0.0f);
}

TEST_F(InputFieldTest, ACentredFieldStaysCentredWhileTheCursorBlinks) {
  // The InputField takes over centring. It sets the field back to left alignment and places x
  // itself, so the appended "|" does not move the text. For example, a text width of 15 gives
  // floor(10 + 42.5) = 52.
  field.setAlign(2);
  input->setText("ab");
  EXPECT_EQ(field.getAlign(), 0);
  const float x = field.getX();
  const float width = field.getTextWidth();
  EXPECT_FLOAT_EQ(x, std::floor(10 + (100 - width) * 0.5f));
  input->setKeyboardVisible(true);
  // 0.6 seconds lands in the shown half, so "ab|" is drawn while x stays put.
  input->update(0.6f);
  EXPECT_STREQ(field.getText().c_str(), "ab|");
  EXPECT_FLOAT_EQ(field.getX(), x);
}

}  // namespace
}  // namespace ostrel

/*
 * Checks the tutorial step record. All six texts start empty and both flags false. reset clears
 * the main text and both flags but keeps the button text and sound as they were set.
 */
#include "common/ostrel/logic_tutorial_step.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(LogicTutorialStepTest, NewRecordIsEmptyAndResetClearsTextAndFlags) {
  LogicTutorialStep step;
  // Pointers to the getters' results let one loop check all six texts.
  const String* texts[] = {&step.getText(),         &step.getButtonText(), &step.getTextBox(),
                           &step.getSpeechBubble(), &step.getMusic(),      &step.getSound()};
  for (const String* text : texts) EXPECT_TRUE(text->isEmpty());
  EXPECT_FALSE(step.isRightAlignedTextBox());
  EXPECT_FALSE(step.isDarken());

  step.setText(String("TID_TUTORIAL_WELCOME_LONG_TEXT"));
  step.setButtonText(String("TID_OK"));
  step.setSound(String("sfx/click.caf"));
  step.setRightAlignedTextBox(true);
  step.setDarken(true);
  step.reset();
  EXPECT_TRUE(step.getText().isEmpty());
  EXPECT_FALSE(step.isRightAlignedTextBox());
  EXPECT_FALSE(step.isDarken());
  // reset empties the tutorial text only.
  EXPECT_STREQ(step.getButtonText().c_str(), "TID_OK");
  EXPECT_STREQ(step.getSound().c_str(), "sfx/click.caf");
}

}  // namespace
}  // namespace ostrel

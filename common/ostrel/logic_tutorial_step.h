// LogicTutorialStep: one step of a tutorial mission, filled by the mission data table from
// its columns "TutorialText", "ButtonText", "TutorialTextBox", "SpeechBubble",
// "TutorialMusic", "TutorialSound", "RightAlignTextBox" and "Darken".
#pragma once

#include "common/ostrel/string.h"

namespace ostrel {

class LogicTutorialStep {
 public:
  // Six empty texts, both flags false.
  LogicTutorialStep() { reset(); }

  // Both flags false and the tutorial text emptied; the other texts are kept.
  void reset();

  const String& getText() const { return m_text; }
  const String& getButtonText() const { return m_buttonText; }
  const String& getTextBox() const { return m_textBox; }
  const String& getSpeechBubble() const { return m_speechBubble; }
  const String& getMusic() const { return m_music; }
  const String& getSound() const { return m_sound; }
  bool isRightAlignedTextBox() const { return m_rightAlignTextBox; }
  bool isDarken() const { return m_darken; }

  void setText(const String& text) { m_text = text; }
  void setButtonText(const String& text) { m_buttonText = text; }
  void setTextBox(const String& text) { m_textBox = text; }
  void setSpeechBubble(const String& text) { m_speechBubble = text; }
  void setMusic(const String& name) { m_music = name; }
  void setSound(const String& name) { m_sound = name; }
  void setRightAlignedTextBox(bool value) { m_rightAlignTextBox = value; }
  void setDarken(bool value) { m_darken = value; }

 private:
  String m_text;
  String m_buttonText;
  String m_textBox;
  String m_speechBubble;
  String m_music;
  String m_sound;
  bool m_rightAlignTextBox = false;
  bool m_darken = false;
};

}  // namespace ostrel

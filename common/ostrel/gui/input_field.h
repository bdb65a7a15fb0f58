#pragma once

#include <vector>

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/gui/text_input.h"

namespace ostrel {

class TextField;

// Makes a text field of a screen clip an editable line: validates each edit from the platform
// editor, keeps the accepted text, and shows it with a blinking "|" cursor while the keyboard
// is open. A centred field keeps its text in place while the cursor blinks.
class InputField : public TextInput {
 public:
  explicit InputField(TextField* textField);
  ~InputField() override;

  void setText(const String& text) override;
  void textChanged(const String& text) override;
  void keyboardHidden() override;
  void setKeyboardVisible(bool visible) override;
  virtual void update(float dt);
  virtual void layoutText();

  // An edit that adds characters is refused when the new text ends with `ending`.
  void addRejectedEnding(const String& ending) { m_rejectedEndings.push_back(ending); }
  const String& getText() const { return m_text; }
  TextField* getTextField() const { return m_textField; }
  float getCursorTime() const { return m_cursorTime; }

 private:
  void reset();
  bool accepts(const String& text);

  String m_text;
  TextField* m_textField = nullptr;
  float m_cursorTime = 0.0f;
  Rect m_fieldBox;
  float m_centring = 0.0f;
  float m_baseX = 0.0f;
  std::vector<String> m_rejectedEndings;
};

}  // namespace ostrel

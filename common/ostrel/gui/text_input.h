#pragma once

#include <memory>

#include "common/ostrel/string.h"

namespace ostrel {

class TextInput;

// The platform's hidden text editor behind a TextInput: it holds the text being edited and
// shows or hides the system keyboard. It reports edits back through TextInput::textChanged
// and the keyboard closing through TextInput::keyboardHidden.
class TextInputKeyboard {
 public:
  virtual ~TextInputKeyboard() = default;
  virtual void setText(const String& text) = 0;
  virtual const String& getText() const = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void setListener(TextInput* listener) = 0;
};

// The platform text-input base: owns the keyboard object and mirrors its visibility.
class TextInput {
 public:
  using KeyboardFactory = std::unique_ptr<TextInputKeyboard> (*)();

  TextInput();
  virtual ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // Which keyboard object new text inputs get; null restores the built-in one, which keeps
  // the text and shows nothing (headless runs and tests).
  static void setKeyboardFactory(KeyboardFactory factory);

  virtual void setText(const String& text);
  virtual void textChanged(const String& text);
  virtual void keyboardHidden();
  virtual void setKeyboardVisible(bool visible);

  bool isKeyboardVisible() const { return m_keyboardVisible; }
  TextInputKeyboard* getKeyboard() const { return m_keyboard.get(); }

 private:
  std::unique_ptr<TextInputKeyboard> m_keyboard;
  bool m_keyboardVisible = false;
};

}  // namespace ostrel

#pragma once

#include <memory>
#include <string>

#include "common/ostrel/string.h"
#include "common/platform/text_input.h"

namespace ostrel {

// The text-input base of the widgets: owns the platform's editor (Platform::createTextInput,
// made when the object is) and mirrors its keyboard's visibility. The editor reports edits
// through textChanged and the keyboard closing through keyboardHidden.
class TextInput {
 public:
  TextInput();
  virtual ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  virtual void setText(const String& text);
  virtual void textChanged(const String& text);
  virtual void keyboardHidden();
  virtual void setKeyboardVisible(bool visible);

  bool isKeyboardVisible() const { return m_keyboardVisible; }
  // The platform's editor; owned by this object and alive as long as it is.
  TextInputEditor* getKeyboard() const { return m_keyboard.get(); }

 private:
  // Hands the editor's reports to the widget.
  class Relay : public TextInputListener {
   public:
    explicit Relay(TextInput& owner) : m_owner(owner) {}
    void onTextChanged(const std::string& text) override { m_owner.textChanged(text.c_str()); }
    void onKeyboardHidden() override { m_owner.keyboardHidden(); }

   private:
    TextInput& m_owner;
  };

  Relay m_relay{*this};
  std::unique_ptr<TextInputEditor> m_keyboard;
  bool m_keyboardVisible = false;
};

}  // namespace ostrel

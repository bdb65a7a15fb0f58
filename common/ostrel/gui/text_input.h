#pragma once

#include <memory>
#include <string>

#include "common/ostrel/string.h"
#include "common/platform/text_input.h"

namespace ostrel {

// The text-input base of the widgets: owns the platform's editor (Platform::createTextInput,
// made when the object is) and mirrors its keyboard's visibility. The editor reports edits
// through textChanged, the return key through returnPressed and the keyboard closing (the
// return key closes it too) through keyboardHidden.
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
  // Called when the return key is pressed, before the keyboard closes; the base does nothing.
  virtual void returnPressed();
  // The most characters typing may make the text hold (-1: no limit), kept by the editor.
  void setMaxLength(int32_t maxLength);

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
    void onReturnPressed() override { m_owner.returnPressed(); }

   private:
    TextInput& m_owner;
  };

  Relay m_relay{*this};
  std::unique_ptr<TextInputEditor> m_keyboard;
  bool m_keyboardVisible = false;
};

}  // namespace ostrel

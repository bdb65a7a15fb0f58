/*
 * Creates the platform's text editor, falling back to a plain editor when the platform gives none,
 * and registers the relay as its listener. The visible flag mirrors the keyboard:
 * setKeyboardVisible calls the editor only on a change, and keyboardHidden clears it.
 */
#include "common/ostrel/gui/text_input.h"

#include "common/platform/platform.h"

namespace ostrel {

TextInput::TextInput() : m_keyboard(platform().createTextInput()) {
  if (m_keyboard == nullptr) m_keyboard = std::make_unique<PlainTextInputEditor>();
  m_keyboard->setListener(&m_relay);
}

TextInput::~TextInput() {
  // The listener is detached first, so no report reaches this object while it is being destroyed.
  m_keyboard->setListener(nullptr);
  if (m_keyboardVisible) {
    m_keyboardVisible = false;
    m_keyboard->setVisible(false);
  }
}

void TextInput::setText(const String& text) { m_keyboard->setText(text.c_str()); }

void TextInput::textChanged(const String& /*text*/) {}

void TextInput::keyboardHidden() { m_keyboardVisible = false; }

void TextInput::returnPressed() {}

void TextInput::setMaxLength(int32_t maxLength) { m_keyboard->setMaxLength(maxLength); }

void TextInput::setKeyboardVisible(bool visible) {
  if (visible == m_keyboardVisible) return;
  m_keyboardVisible = visible;
  m_keyboard->setVisible(visible);
}

}  // namespace ostrel

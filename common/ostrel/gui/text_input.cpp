#include "common/ostrel/gui/text_input.h"

namespace ostrel {

namespace {

class PlainKeyboard : public TextInputKeyboard {
 public:
  void setText(const String& text) override { m_text = text; }
  const String& getText() const override { return m_text; }
  void setVisible(bool /*visible*/) override {}
  void setListener(TextInput* /*listener*/) override {}

 private:
  String m_text;
};

TextInput::KeyboardFactory g_keyboardFactory = nullptr;

}  // namespace

void TextInput::setKeyboardFactory(KeyboardFactory factory) { g_keyboardFactory = factory; }

TextInput::TextInput()
    : m_keyboard(g_keyboardFactory != nullptr ? g_keyboardFactory()
                                              : std::make_unique<PlainKeyboard>()) {
  if (m_keyboard == nullptr) m_keyboard = std::make_unique<PlainKeyboard>();
  m_keyboard->setListener(this);
}

TextInput::~TextInput() {
  m_keyboard->setListener(nullptr);
  if (m_keyboardVisible) {
    m_keyboardVisible = false;
    m_keyboard->setVisible(false);
  }
}

void TextInput::setText(const String& text) { m_keyboard->setText(text); }

void TextInput::textChanged(const String& /*text*/) {}

void TextInput::keyboardHidden() { m_keyboardVisible = false; }

void TextInput::setKeyboardVisible(bool visible) {
  if (visible == m_keyboardVisible) return;
  m_keyboardVisible = visible;
  m_keyboard->setVisible(visible);
}

}  // namespace ostrel

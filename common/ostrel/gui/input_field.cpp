/*
 * Keeps the accepted text in m_text and mirrors it into a text field. Each edit from the platform
 * editor passes through accepts; a refused edit puts the previous text back into the editor.
 * layoutText appends "|" during the second half of each one-second blink cycle. For a centred
 * field, it switches to left alignment once and positions the field by hand so the cursor does not
 * shift the text.
 */
#include "common/ostrel/gui/input_field.h"

#include <cmath>

#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

namespace {

constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCentre = 2;

// Character-wise "ends with"; a suffix longer than the text never matches (nothing is read
// before the start of the text).
bool endsWith(const String& text, const String& suffix) {
  const int32_t n = suffix.length();
  const int32_t offset = text.length() - n;
  if (offset < 0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (text.charAt(offset + i) != suffix.charAt(i)) return false;
  return true;
}

}  // namespace

InputField::InputField(TextField* textField) {
  reset();
  m_textField = textField;
  if (m_textField != nullptr) m_textField->fetchFont();
}

InputField::~InputField() { reset(); }

void InputField::reset() {
  m_rejectedEndings.clear();
  m_centring = 0.0f;
  m_baseX = 0.0f;
  m_text = String();
  m_textField = nullptr;
  m_cursorTime = 0.0f;
}

void InputField::setText(const String& text) {
  TextInput::setText(text);
  m_text = text;
  layoutText();
}

bool InputField::accepts(const String& text) {
  // Deletions and same-length edits are always accepted; only edits that add characters are
  // checked.
  if (text.length() <= m_text.length()) return true;
  for (size_t i = m_rejectedEndings.size(); i-- > 0;)
    if (endsWith(text, m_rejectedEndings[i])) return false;
  // Without a font there is nothing to check the glyphs against; the field draws nothing for
  // a missing glyph either way.
  Font* font = m_textField != nullptr ? m_textField->getFont() : nullptr;
  return font == nullptr || font->hasAllGlyphs(text);
}

void InputField::textChanged(const String& text) {
  if (!accepts(text)) {
    TextInput::setText(m_text);
    return;
  }
  m_text = text;
  layoutText();
}

void InputField::layoutText() {
  if (m_textField == nullptr) return;
  // On the first layout of a centred field, the field's x and box are recorded before switching it
  // to left alignment; m_centring marks that this has happened.
  if (m_centring == 0.0f && m_textField->getAlign() == kAlignCentre) {
    m_centring = 1.0f;
    m_baseX = m_textField->getX();
    m_textField->setAlign(kAlignLeft);
    m_fieldBox = Rect(m_textField->getLeft(), m_textField->getTop(), m_textField->getRight(),
                      m_textField->getBottom());
  }
  float width = 0.0f;
  // The width is measured without the cursor so the "|" does not move the text. For example, a box
  // 200 wide and text 120 wide gives x = base + 40.
  if (m_centring != 0.0f) {
    m_textField->setText(m_text);
    width = m_textField->getTextWidth();
  }
  m_textField->setText(m_cursorTime > 0.5f ? m_text + "|" : m_text);
  if (m_centring != 0.0f)
    m_textField->setPixelXY(m_baseX + (m_fieldBox.getWidth() - width) * 0.5f, m_textField->getY());
}

void InputField::update(float dt) {
  if (!isKeyboardVisible()) {
    m_cursorTime = 0.0f;
    return;
  }
  const float before = m_cursorTime;
  m_cursorTime += dt;
  // Wraps into one-second cycles, for example 1.2 becomes 0.2.
  if (m_cursorTime >= 1.0f) m_cursorTime = std::fmod(m_cursorTime, 1.0f);
  // Redraws only when the cursor's visibility flips at 0.5.
  if ((before > 0.5f) != (m_cursorTime > 0.5f)) layoutText();
}

void InputField::keyboardHidden() {
  TextInput::keyboardHidden();
  m_cursorTime = 0.0f;
  layoutText();
}

void InputField::setKeyboardVisible(bool visible) {
  TextInput::setKeyboardVisible(visible);
  if (!visible) {
    m_cursorTime = 0.0f;
    layoutText();
  }
}

}  // namespace ostrel

// The platform's text input: a hidden editor that holds the text being edited and shows or
// hides the system keyboard. Editors come from the platform (Platform::createTextInput); the
// engine's TextInput widget owns one and listens to it.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// What an editor reports: the text changed (the player typed), the keyboard closed, the return
// key was pressed (before the keyboard closes).
class TextInputListener {
 public:
  virtual ~TextInputListener() = default;
  virtual void onTextChanged(const std::string& text) = 0;
  virtual void onKeyboardHidden() = 0;
  virtual void onReturnPressed() {}
};

class TextInputEditor {
 public:
  virtual ~TextInputEditor() = default;
  virtual void setText(const std::string& text) = 0;
  virtual const std::string& getText() const = 0;
  virtual void setVisible(bool visible) = 0;
  // The listener told of edits (not owned; nullptr: nobody).
  virtual void setListener(TextInputListener* listener) = 0;
  // The most characters (code points) that typing may make the text hold; -1: no limit.
  virtual void setMaxLength(int32_t maxLength) = 0;
};

// The editor of a platform without a keyboard (headless runs, tests): it keeps the text and
// shows nothing.
class PlainTextInputEditor : public TextInputEditor {
 public:
  void setText(const std::string& text) override { m_text = text; }
  const std::string& getText() const override { return m_text; }
  void setVisible(bool /*visible*/) override {}
  void setListener(TextInputListener* /*listener*/) override {}
  void setMaxLength(int32_t maxLength) override { m_maxLength = maxLength; }
  int32_t getMaxLength() const { return m_maxLength; }

 private:
  std::string m_text;
  int32_t m_maxLength = -1;
};

}  // namespace ostrel

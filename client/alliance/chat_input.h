// ChatInput and ChatInputGlobal: the one-line text entries of the alliance stream panel. Each
// takes the panel clip's "chat_input" text field into a clipped window (a ScrollArea that does
// not scroll by touch) in which a long line slides left so its end stays in view, and sends
// its text: ChatInput as an alliance chat line (14315), ChatInputGlobal as a global chat line
// (14715). Nothing is shown locally; the lines come back from the server.
#pragma once

#include <memory>

#include "common/ostrel/gui/input_field.h"

namespace ostrel {

class MessageSender;
class ScrollArea;

class ChatInput : public InputField {
 public:
  // Takes `field` out of its parent into the input's window; `send` is not owned.
  ChatInput(TextField* field, MessageSender& send);
  ~ChatInput() override;

  // The return key: sends, then empties the text.
  void returnPressed() override;
  void layoutText() override;
  // Sends the text when it has at least one character.
  virtual void send();

  // The clipped window (the panel adds it to its clip).
  ScrollArea* getScrollArea() const { return m_scrollArea.get(); }

 protected:
  MessageSender& m_send;

 private:
  std::unique_ptr<TextField> m_field;
  std::unique_ptr<ScrollArea> m_scrollArea;
  float m_fieldWidth = 0.0f;
};

class ChatInputGlobal : public ChatInput {
 public:
  using ChatInput::ChatInput;
  void send() override;
};

}  // namespace ostrel

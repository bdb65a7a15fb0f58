/*
 * Builds the chat entry's clipped window around the panel's text field and keeps the text
 * positioned so the end of a long line shows. On return it sends the line through the given
 * sender, as an alliance or a global chat message.
 */
#include "client/alliance/chat_input.h"

#include "client/gui/ui_actions.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/social_messages.h"

namespace ostrel {

ChatInput::ChatInput(TextField* field, MessageSender& send)
    : InputField(field), m_send(send), m_field(field) {
  Rect bounds;
  if (field != nullptr) field->getBounds(nullptr, &bounds);
  m_fieldWidth = bounds.getWidth();
  m_scrollArea = std::make_unique<ScrollArea>(bounds.getWidth(), bounds.getHeight());
  m_scrollArea->setScrollHorizontal(false);
  m_scrollArea->setScrollVertical(false);
  m_scrollArea->setZoomEnabled(false);
  m_scrollArea->clipContent = true;
  m_scrollArea->setAlignFlags(8);
  m_scrollArea->setInteractive(false);
  if (field != nullptr) {
    // The window takes the field's place (the field's old position plus the bounds' offset), since
    // the field itself is reset to 0,0 inside the window.
    m_scrollArea->setXY(field->getX() + bounds.left, field->getY() + bounds.top);
    field->removeFromParent();
    field->setXY(0.0f, 0.0f);
    // 2000 points wider than the window, so a long line is laid out on one row and slides.
    field->setBox(0.0f, 0.0f, bounds.getWidth() + 2000.0f, bounds.getHeight());
    m_scrollArea->addContent(field);
  }
}

ChatInput::~ChatInput() {
  // The field leaves the window before either goes.
  if (m_field != nullptr) m_field->removeFromParent();
}

void ChatInput::returnPressed() {
  InputField::returnPressed();
  // send reads the current text, so it has to run before the text is emptied.
  send();
  setText("");
}

void ChatInput::layoutText() {
  if (m_field != nullptr) {
    m_field->setText(getText());
    // With 15 points of margin, a line wider than the window is shifted left by the excess so its
    // end stays in view: a window of 200 and text of 285 give a width of 300 and an x of -100.
    const float width = m_field->getTextWidth() + 15.0f;
    m_field->setXY(width <= m_fieldWidth ? 0.0f : m_fieldWidth - width, 0.0f);
  }
  InputField::layoutText();
}

void ChatInput::send() {
  if (getText().length() < 1) return;
  auto* message = new ChatToAllianceStreamMessage();
  message->setMessage(new String(getText()));
  m_send.sendMessage(message);
}

void ChatInputGlobal::send() {
  if (getText().length() < 1) return;
  auto* message = new SendGlobalChatLineMessage();
  message->setMessage(new String(getText()));
  m_send.sendMessage(message);
}

}  // namespace ostrel

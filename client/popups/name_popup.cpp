#include "client/popups/name_popup.h"

#include <algorithm>

#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "client/social/game_center_manager.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {

namespace {

// What may never be typed: two blanks in a row, a tab, a line feed.
const char* const kForbidden[] = {"  ", "\t", "\n"};

bool containsForbidden(const String& text) {
  const std::string bytes(text.c_str());
  for (const char* forbidden : kForbidden) {
    if (bytes.find(forbidden) != std::string::npos) return true;
  }
  return false;
}

// The text without the blanks at its ends: the server refuses a name with a blank at either
// end (it would look like the name without it), and a lone blank typed first is invisible in
// the field.
String withoutEndBlanks(const String& text) {
  const std::string bytes(text.c_str());
  const size_t first = bytes.find_first_not_of(' ');
  if (first == std::string::npos) return String();
  const size_t last = bytes.find_last_not_of(' ');
  return String(bytes.substr(first, last - first + 1).c_str());
}

}  // namespace

// --- NameInput ----------------------------------------------------------------------------------

NameInput::NameInput(TextField* textField, NamePopup& popup)
    : InputField(textField), m_popup(popup) {
  for (const char* forbidden : kForbidden) addRejectedEnding(String(forbidden));
}

NameInput::~NameInput() = default;

void NameInput::textChanged(const String& text) {
  // A longer text with a forbidden string anywhere (not only at its end: an insertion or a
  // paste) is undone like one the field refuses.
  if (text.length() > getText().length() && containsForbidden(text)) {
    TextInput::setText(getText());
    return;
  }
  InputField::textChanged(text);
  m_popup.setErrorText(String());
}

void NameInput::returnPressed() { submitName(); }

bool NameInput::submitName() {
  // One name at a time: after a send, the entry waits for the server's answer (it closes on the
  // name change, or shows the refusal and takes a name again); a closing entry sends nothing.
  if (m_popup.isClosing() || m_popup.isWaitingForAnswer()) return false;
  // The blanks at the ends go, and the field shows what is left: the player sees the name that
  // is sent, or the empty field that was too short.
  const String name = withoutEndBlanks(getText());
  if (name != getText()) setText(name);
  if (name.length() < kMinLength) {
    m_popup.setErrorTextId("TID_NAME_TOO_SHORT");
    return false;
  }
  auto* message = new ChangeAvatarNameMessage();
  message->setName(new String(name));
  message->setFlag(true);
  m_popup.getSender().sendMessage(message);
  m_popup.setWaitingForAnswer(true);
  return true;
}

// --- NamePopup ----------------------------------------------------------------------------------

NamePopup::NamePopup(MessageSender& send, TextLookup getText, const String* proposal)
    : TextBoxBase(String(kFile), String(kExport), true),
      m_send(send),
      m_getText(getText ? std::move(getText)
                        : [](const char* id) { return GUIHelpers::getText(id); }) {
  m_okButton = static_cast<VanticButton*>(addButton(String("button")));
  MovieClip* clip = getMovieClip();
  TextField* field = clip != nullptr ? clip->getTextFieldByName("name_field") : nullptr;
  m_errorText = clip != nullptr ? clip->getTextFieldByName("invalid_name") : nullptr;
  if (m_errorText != nullptr) m_errorText->setText(String());
  m_nameInput = std::make_unique<NameInput>(field, *this);
  if (field != nullptr) m_fieldWidth = field->getWidth();

  String alias;
  if (proposal != nullptr) {
    alias = *proposal;
  } else if (GameCenterManager* gameCenter = GameCenterManager::getInstance()) {
    alias = gameCenter->getBoundAlias();
  }
  Font* font = field != nullptr ? field->getFont() : nullptr;
  if (!alias.isEmpty() && alias.length() <= kMaxLength &&
      (font == nullptr || font->hasAllGlyphs(alias))) {
    m_nameInput->setText(alias);
    if (field != nullptr && field->getTextWidth() > m_fieldWidth) m_nameInput->setText(String());
  }
  m_nameInput->setMaxLength(kMaxLength);
  m_nameInput->setKeyboardVisible(true);
}

NamePopup::~NamePopup() {
  m_nameInput.reset();
  m_okButton = nullptr;
  m_errorText = nullptr;
}

bool NamePopup::touchEnded(const Touch& touch) {
  if (m_nameInput != nullptr) m_nameInput->setKeyboardVisible(true);
  return TextBoxBase::touchEnded(touch);
}

void NamePopup::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_okButton && m_nameInput != nullptr) {
    m_nameInput->submitName();
  }
}

int32_t NamePopup::maxLengthFor(int32_t count, bool narrower) {
  return narrower ? kMaxLength : std::min(count, kMaxLength);
}

void NamePopup::update(float dt) {
  TextBoxBase::update(dt);
  if (m_nameInput == nullptr) return;
  m_nameInput->update(dt);
  TextField* field = m_nameInput->getTextField();
  bool narrower = true;
  if (field != nullptr) {
    // The width of the text alone (the field may show the cursor too).
    const String shown = field->getText();
    field->setText(m_nameInput->getText());
    narrower = field->getTextWidth() < m_fieldWidth;
    field->setText(shown);
  }
  m_nameInput->setMaxLength(maxLengthFor(m_nameInput->getText().length(), narrower));
}

void NamePopup::setErrorText(const String& text) {
  if (m_errorText != nullptr) m_errorText->setText(text);
  // An error shown means no name was taken: the player may send one again.
  if (!text.isEmpty()) m_waitingForAnswer = false;
}

void NamePopup::setErrorTextId(const char* textId) { setErrorText(m_getText(textId)); }

}  // namespace ostrel

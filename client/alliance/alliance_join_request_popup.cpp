/*
 * Builds and runs the window for asking to join an alliance. The constructor fills the clip with
 * the badge icon, the alliance name, send and cancel buttons and the message field wrapped in a
 * button. buttonClicked either sends one request and closes, or focuses the field, or just closes.
 * update keeps the input field running. m_defaultTextShown links the constructor's prefilled text
 * to the first tap on the field, which clears it once.
 */
#include "client/alliance/alliance_join_request_popup.h"

#include "client/alliance/alliance_ui.h"
#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/logic_long.h"
#include "logic/message/alliance_messages.h"

namespace ostrel {

AllianceJoinRequestPopup::AllianceJoinRequestPopup(LogicLong* allianceId, const LogicData* badge,
                                                   const String& allianceName)
    : TextBoxBase("sc/ui.sc", kExport, false), m_allianceId(allianceId) {
  // The clip may be null; each later step that reaches into it checks it first.
  MovieClip* clip = getMovieClip();
  m_badgeIcon = std::make_unique<DataIcon>(badge);
  if (clip != nullptr) m_badgeIcon->replaceInstanceWithIcon(clip, "alliance_icon_2", false);
  setText("alliance_name", allianceName, false);
  m_sendButton = addButton("yes_button");
  if (m_sendButton != nullptr) m_sendButton->setText(GUIHelpers::getText("TID_BUTTON_SEND"));
  m_cancelButton = addButton("no_button");
  if (m_cancelButton != nullptr) m_cancelButton->setText(GUIHelpers::getText("TID_BUTTON_CANCEL"));
  TextField* field =
      clip != nullptr ? GUIHelpers::findTextField(clip, "text", "AllianceJoinRequestPopup") : nullptr;
  if (field != nullptr) {
    m_messageInput = std::make_unique<InputField>(field);
    m_messageInput->setMaxLength(kMessageMaxLength);
    m_messageInput->setText(GUIHelpers::getText("TID_ALLIANCE_DEFAULT_JOIN_REQUEST_MESSAGE"));
    m_defaultTextShown = true;
    // A button over the field, so a tap on the message is a click.
    m_fieldButton = std::make_unique<VanticButton>();
    // The button takes the field's place in the clip. The field's matrix is reset to identity so
    // that its position comes from the button alone.
    clip->replaceChild(field, m_fieldButton.get());
    field->getMatrix() = Matrix2x3();
    m_fieldButton->setMovieClip(field, false);
    m_fieldButton->setListener(this);
  }
}

AllianceJoinRequestPopup::~AllianceJoinRequestPopup() {
  m_badgeIcon.reset();
  m_messageInput.reset();
  m_allianceId.reset();
  m_fieldButton.reset();
}

// Returns true so the popup consumes every touch.
bool AllianceJoinRequestPopup::touchBegan(const Touch& touch) {
  TextBoxBase::touchBegan(touch);
  return true;
}

bool AllianceJoinRequestPopup::touchEnded(const Touch& touch) {
  TextBoxBase::touchEnded(touch);
  // Any touch that ends hides the keyboard; a click on the field button shows it again.
  if (m_messageInput != nullptr) m_messageInput->setKeyboardVisible(false);
  return true;
}

void AllianceJoinRequestPopup::buttonClicked(CustomButton* button) {
  // Clicks that come while the window is closing are ignored, so a second tap cannot send a second
  // request.
  if (button == nullptr || isClosing()) return;
  if (button == m_sendButton) {
    // With no alliance id nothing is sent, but the window still closes. The message gets its own
    // clone of the id and a new copy of the field's text. If the player never tapped the field,
    // that text is the prefilled default.
    if (m_allianceId != nullptr) {
      auto* message = new RequestJoinAllianceMessage();
      message->setAllianceId(m_allianceId->clone());
      message->setMessage(
          new String(m_messageInput != nullptr ? m_messageInput->getText() : String()));
      AllianceUi::current().sender().sendMessage(message);
    }
    close();
  } else if (button == m_fieldButton.get()) {
    if (m_messageInput == nullptr) return;
    m_messageInput->setKeyboardVisible(true);
    // Only the first tap clears the prefilled text; later taps keep what the player typed.
    if (m_defaultTextShown) {
      m_messageInput->setText(String());
      m_defaultTextShown = false;
    }
  } else {
    // Any other button, cancel included, only closes the window.
    close();
  }
}

void AllianceJoinRequestPopup::update(float dt) {
  TextBoxBase::update(dt);
  if (m_messageInput != nullptr) m_messageInput->update(dt);
}

}  // namespace ostrel

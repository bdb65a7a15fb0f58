// The name entry of the tutorial: NamePopup ("name_popup" of "sc/ui.sc", popup type 8, modal,
// never shrunk) with the editable "name_field", the error line "invalid_name" and the OK
// "button"; NameInput is the field's behaviour over the platform's text input.
//
// Typing: at most 15 characters, and no more once the text fills the field's width (deleting
// always works); an edit that lengthens the text is undone when it contains two blanks, a tab
// or a line feed, or a character the field's font cannot draw. Any accepted change clears the
// error line. Submitting (the OK button or the keyboard's return key) first takes the blanks
// off both ends of the text (the server refuses a name with a blank at either end), and the
// field shows the text without them; with fewer than 2 characters left (counted as characters,
// not bytes) it shows "TID_NAME_TOO_SHORT" and sends nothing; otherwise one
// ChangeAvatarNameMessage (10212: the name, then true) goes to the server. The
// popup stays open: the game listener closes it when the server's name change arrives, and a
// rejection shows "TID_INVALID_NAME" (HUD::setNamePopupError). Until one of them comes, and
// once the popup is closing, submitting again sends nothing (a second name would be a second
// change).
//
// The proposal: the Game Center alias bound to the account, when it has fewer than 16
// characters that the font can all draw and fits the field's width.
#pragma once

#include <cstdint>
#include <functional>

#include "client/gui/text_box_base.h"
#include "common/ostrel/gui/input_field.h"

namespace ostrel {

class MessageSender;
class NamePopup;
class VanticButton;

class NameInput : public InputField {
 public:
  static constexpr int32_t kMinLength = 2;

  NameInput(TextField* textField, NamePopup& popup);
  ~NameInput() override;

  void textChanged(const String& text) override;
  void returnPressed() override;
  // Sends the name without its end blanks when it is long enough; false (and the error line)
  // otherwise.
  bool submitName();

 private:
  NamePopup& m_popup;
};

class NamePopup : public TextBoxBase {
 public:
  static constexpr int32_t kMaxLength = 15;
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "name_popup";

  // `send` takes the name message; `getText` looks up the error texts (null: GUIHelpers);
  // `proposal` is the alias to propose (null: the Game Center's bound alias).
  using TextLookup = std::function<String(const char*)>;
  NamePopup(MessageSender& send, TextLookup getText = nullptr, const String* proposal = nullptr);
  ~NamePopup() override;

  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  bool isModal() const override { return true; }
  int32_t getPopupType() const override { return kTypeNamePopup; }

  void setErrorText(const String& text);
  // The error line's text by id.
  void setErrorTextId(const char* textId);

  // The most characters the field takes for a text of `count` characters that is (or is not)
  // narrower than the field.
  static int32_t maxLengthFor(int32_t count, bool narrower);

  NameInput* getNameInput() const { return m_nameInput.get(); }
  TextField* getErrorText() const { return m_errorText; }
  VanticButton* getOkButton() const { return m_okButton; }
  float getFieldWidth() const { return m_fieldWidth; }
  MessageSender& getSender() const { return m_send; }
  // A name was sent and neither taken nor refused yet: submitting does nothing meanwhile.
  bool isWaitingForAnswer() const { return m_waitingForAnswer; }
  void setWaitingForAnswer(bool waiting) { m_waitingForAnswer = waiting; }

 private:
  MessageSender& m_send;
  TextLookup m_getText;
  float m_fieldWidth = 0.0f;
  VanticButton* m_okButton = nullptr;
  std::unique_ptr<NameInput> m_nameInput;
  TextField* m_errorText = nullptr;
  bool m_waitingForAnswer = false;
};

}  // namespace ostrel

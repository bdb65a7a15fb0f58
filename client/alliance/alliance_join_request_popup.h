// AllianceJoinRequestPopup: the window (popup type 15, "alliance_invite_popup") in which the
// player writes a message to an invite-only alliance: its badge and name, a message field
// pre-filled with "TID_ALLIANCE_DEFAULT_JOIN_REQUEST_MESSAGE" (emptied on the first tap, at
// most 128 characters), send (one RequestJoinAllianceMessage, 14317, then it closes) and cancel.
#pragma once

#include <memory>

#include "client/gui/text_box_base.h"

namespace ostrel {

class CustomButton;
class DataIcon;
class InputField;
class LogicData;
class LogicLong;

class AllianceJoinRequestPopup : public TextBoxBase {
 public:
  static constexpr const char* kExport = "alliance_invite_popup";
  static constexpr int32_t kMessageMaxLength = 128;

  // Takes allianceId; badge may be null.
  AllianceJoinRequestPopup(LogicLong* allianceId, const LogicData* badge,
                           const String& allianceName);
  ~AllianceJoinRequestPopup() override;

  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  int32_t getPopupType() const override { return kTypeAllianceJoinRequestPopup; }

  CustomButton* getSendButton() const { return m_sendButton; }
  CustomButton* getCancelButton() const { return m_cancelButton; }
  CustomButton* getFieldButton() const { return m_fieldButton.get(); }
  InputField* getMessageInput() const { return m_messageInput.get(); }
  bool isDefaultTextShown() const { return m_defaultTextShown; }

 private:
  std::unique_ptr<LogicLong> m_allianceId;
  CustomButton* m_sendButton = nullptr;
  CustomButton* m_cancelButton = nullptr;
  std::unique_ptr<InputField> m_messageInput;
  std::unique_ptr<DataIcon> m_badgeIcon;
  std::unique_ptr<CustomButton> m_fieldButton;
  bool m_defaultTextShown = true;
};

}  // namespace ostrel

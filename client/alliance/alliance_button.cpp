/*
 * Turns a tap into one alliance action picked by the mode given at construction: sending a join
 * request, asking the leave question, changing or opening the alliance window, or showing the
 * join-request popup. The button owns its alliance id and hands clones to messages and popups, so
 * it keeps its own copy after each tap.
 */
#include "client/alliance/alliance_button.h"

#include "client/alliance/alliance_join_request_popup.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_ui.h"
#include "client/gui/popup_host.h"
#include "client/gui/ui_actions.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/logic_long.h"
#include "logic/message/alliance_messages.h"

namespace ostrel {

AllianceButton::AllianceButton(LogicLong* allianceId, int32_t mode)
    : m_allianceId(allianceId), m_mode(mode) {}

AllianceButton::~AllianceButton() { m_allianceId.reset(); }

void AllianceButton::setJoinRequestInfo(const LogicData* badge, const String& name) {
  m_badge = badge;
  m_allianceName = name;
}

void AllianceButton::notifyClicked() {
  // The base click runs first in every mode, including modes with no case here.
  VanticButton::notifyClicked();
  AllianceUi& ui = AllianceUi::current();
  PopupHost* host = ui.popups();
  switch (m_mode) {
    case kJoin: {
      if (m_allianceId == nullptr) return;
      auto* message = new JoinAllianceMessage();
      // The message gets a clone, so the button's id survives the send.
      message->setAllianceId(m_allianceId->clone());
      ui.sender().sendMessage(message);
      if (AllianceMenu* menu = AllianceMenu::getOpenMenu()) menu->close();
      break;
    }
    case kLeave:
      ui.askQuestion(QuestionPopUp::kLeaveAlliance, nullptr, String());
      break;
    case kEdit:
      if (AllianceMenu* menu = AllianceMenu::getOpenMenu()) menu->pushScreen(4);
      break;
    case kOpenMenu: {
      if (host == nullptr) return;
      auto* menu = new AllianceMenu();
      // The default tab opens only when the host accepted the popup.
      if (host->showPopup(menu, true, true)) menu->openDefaultTab();
      break;
    }
    case kJoinRequest: {
      if (host == nullptr || m_allianceId == nullptr) return;
      // Badge and name come from setJoinRequestInfo; without that call they stay null and empty.
      host->showPopup(new AllianceJoinRequestPopup(m_allianceId->clone(), m_badge, m_allianceName),
                      true, true);
      break;
    }
    default:
      break;
  }
}

}  // namespace ostrel

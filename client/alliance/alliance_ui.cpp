/*
 * Gives AllianceUi its base answers from the game's singletons: the HUD for popups, the popup
 * layer, HUD lines and stage size; the message manager for sending; the game mode for the avatar
 * and visits; and the alliance manager. current() returns an installed instance or the file-level
 * default. confirmedMessage turns a member-management question type into the message its
 * confirmation sends, taking over the avatar id.
 */
#include "client/alliance/alliance_ui.h"

#include "client/alliance/alliance_manager.h"
#include "client/flow/game_mode.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

AllianceUi g_defaultUi;
// Null means no instance is installed, and current() then falls back to g_defaultUi.
AllianceUi* g_currentUi = nullptr;

}  // namespace

AllianceUi& AllianceUi::current() { return g_currentUi != nullptr ? *g_currentUi : g_defaultUi; }

void AllianceUi::setCurrent(AllianceUi* ui) { g_currentUi = ui; }

MessageSender& AllianceUi::sender() { return MessageManager::instanceSender(); }

PopupHost* AllianceUi::popups() { return HUD::getInstance(); }

Sprite* AllianceUi::contextMenuLayer() {
  HUD* hud = HUD::getInstance();
  return hud != nullptr ? hud->getLayer(HUD::kLayerPopups) : nullptr;
}

int32_t AllianceUi::stageWidth() {
  HUD* hud = HUD::getInstance();
  // Without a HUD the stage is taken as 960 by 640.
  return hud != nullptr ? hud->getContext().getStageWidth() : 960;
}

int32_t AllianceUi::stageHeight() {
  HUD* hud = HUD::getInstance();
  return hud != nullptr ? hud->getContext().getStageHeight() : 640;
}

LogicClientAvatar* AllianceUi::player() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? dynamic_cast<LogicClientAvatar*>(mode->getPlayerAvatar()) : nullptr;
}

AllianceManager* AllianceUi::manager() { return AllianceManager::getInstance(); }

void AllianceUi::showMessage(const String& text, bool warning) {
  if (HUD* hud = HUD::getInstance()) hud->showMessage(text, warning);
}

bool AllianceUi::canStartVisit() {
  GameMode* mode = GameMode::getInstance();
  // A visit may start only while the mode's transition is 1; without a game mode it never may.
  return mode != nullptr && mode->getTransition() == 1;
}

void AllianceUi::startVisit(LogicLong* homeId) {
  if (GameMode* mode = GameMode::getInstance()) mode->setTransition(3);
  auto* message = new VisitHomeMessage();
  message->setHomeId(homeId);
  sender().sendMessage(message);
}

void AllianceUi::askQuestion(int32_t type, LogicLong* avatarId, const String& name) {
  (void)name;
  // The question window is not part of the game yet: nothing is confirmed, nothing is sent.
  Debugger::warning(String::format("AllianceUi: no question window for question %d", type));
  // The id was handed over with the question, so it is freed here even though nothing uses it.
  delete avatarId;
}

PelagonMessage* AllianceUi::confirmedMessage(int32_t type, LogicLong* avatarId) {
  switch (type) {
    case kQuestionPromoteToLeader:
    case kQuestionPromoteToAdmin:
    case kQuestionDemoteToMember: {
      auto* message = new ChangeAllianceMemberRoleMessage();
      // For the role and kick questions the id goes into the message instead of being freed. The
      // role follows the type, and a demotion falls through to member.
      message->setMemberId(avatarId);
      message->setRole(type == kQuestionPromoteToLeader  ? AllianceRole::kLeader
                       : type == kQuestionPromoteToAdmin ? AllianceRole::kAdmin
                                                         : AllianceRole::kMember);
      return message;
    }
    case kQuestionKickMember: {
      auto* message = new KickAllianceMemberMessage();
      message->setMemberId(avatarId);
      return message;
    }
    // Leaving needs no member id, so any id passed is freed. Unknown types free it too and return
    // null, leaving nothing for the caller to send.
    case kQuestionLeaveAlliance:
      delete avatarId;
      return new LeaveAllianceMessage();
    default:
      delete avatarId;
      return nullptr;
  }
}

}  // namespace ostrel

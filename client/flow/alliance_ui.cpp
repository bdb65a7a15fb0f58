// The game's answers to AllianceUi and to the alliance manager's host: the running game's
// HUD, game mode, message manager and alliance manager.
#include "client/alliance/alliance_ui.h"

#include <memory>

#include "client/alliance/alliance_manager.h"
#include "client/flow/game_mode.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/level/logic_level.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

// The game's singletons: the HUD and its open popups, the game mode's player and messages.
class GameAllianceHost : public AllianceManagerHost {
 public:
  bool hasHud() override { return HUD::getInstance() != nullptr; }
  AllianceWindowHooks* getOpenAllianceWindow() override {
    HUD* hud = HUD::getInstance();
    if (hud == nullptr) return nullptr;
    // The alliance menu is the window of its popup type that takes these calls.
    return dynamic_cast<AllianceWindowHooks*>(hud->getOpenPopup(TextBoxBase::kTypeAllianceMenu));
  }
  AllianceStreamHooks* getStreamPanel() override {
    return AllianceManager::getRegisteredStreamPanel();
  }
  void showMessage(const String& text, bool warning) override {
    if (GameMode* mode = GameMode::getInstance()) mode->showMessage(text, warning);
  }
  const LogicLong* getOwnAllianceId() override {
    GameMode* mode = GameMode::getInstance();
    LogicAvatar* player = mode != nullptr ? mode->getPlayerAvatar() : nullptr;
    return player != nullptr ? player->getAllianceId() : nullptr;
  }
};

}  // namespace

std::unique_ptr<AllianceManagerHost> AllianceManagerHost::makeGameHost() {
  return std::make_unique<GameAllianceHost>();
}

AllianceUi& AllianceUi::current() {
  if (AllianceUi* installed = EngineContext::instance<AllianceUi>()) return *installed;
  // The game's environment keeps no state: one serves every context.
  static AllianceUi defaultUi;
  return defaultUi;
}

void AllianceUi::setCurrent(AllianceUi* ui) { EngineContext::current().lend<AllianceUi>(ui); }

GameView& AllianceUi::view() { return GameView::current(); }

MessageSender& AllianceUi::sender() { return MessageManager::instanceSender(); }

PopupHost* AllianceUi::popups() { return HUD::getInstance(); }

Sprite* AllianceUi::contextMenuLayer() {
  HUD* hud = HUD::getInstance();
  return hud != nullptr ? hud->getLayer(HUD::kLayerPopups) : nullptr;
}

bool AllianceUi::isPanelShown() {
  GameMode* mode = GameMode::getInstance();
  LogicLevel* level = mode != nullptr ? mode->getLevel() : nullptr;
  if (level == nullptr || level->getState() != LogicLevel::kStateHome) return false;
  return !level->hasOpenMission();
}

void AllianceUi::closeHudPopups() {
  if (HUD* hud = HUD::getInstance()) hud->closePopups();
}

AllianceManager* AllianceUi::manager() { return AllianceManager::getInstance(); }

void AllianceUi::showMessage(const String& text, bool warning) {
  if (HUD* hud = HUD::getInstance()) hud->showMessage(text, warning);
}

bool AllianceUi::canStartVisit() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr && mode->getTransition() == 1;
}

void AllianceUi::startVisit(LogicLong* homeId) {
  if (GameMode* mode = GameMode::getInstance()) mode->setTransition(3);
  auto* message = new VisitHomeMessage();
  message->setHomeId(homeId);
  sender().sendMessage(message);
}

void AllianceUi::askQuestion(int32_t type, LogicLong* avatarId, const String& name) {
  std::unique_ptr<LogicLong> id(avatarId);
  PopupHost* host = popups();
  if (host == nullptr) {
    Debugger::warning(String::format("AllianceUi: no popup host for question %d", type));
    return;
  }
  QuestionPopUp* question = nullptr;
  switch (type) {
    case QuestionPopUp::kPromoteToLeader:
    case QuestionPopUp::kPromoteToAdmin:
    case QuestionPopUp::kDemoteToMember:
    case QuestionPopUp::kKickMember:
      if (id == nullptr) {
        Debugger::warning(String::format("AllianceUi: question %d without a member", type));
        return;
      }
      question = new QuestionPopUp(type, id.release(), name);
      break;
    case QuestionPopUp::kLeaveAlliance:
      question = new QuestionPopUp(type);
      break;
    default:
      Debugger::warning(String::format("AllianceUi: %d is no alliance question", type));
      return;
  }
  // Showing it closes the alliance window (not modal) with the member menu of its screen.
  host->showPopup(question, true, true);
}

void AllianceUi::trackChatEvent(const char* what) {
  if (!Track::hasSession()) return;
  EventTracker::sendEvent("Social", "Alliance", "chat", what);
}

}  // namespace ostrel

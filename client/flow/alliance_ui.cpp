// The answers to AllianceUi (the base's without a game mode, and the mode manager's
// GameAllianceUi over the game mode it holds) and to the alliance manager's host (the mode
// manager's GameAllianceHost, and the default host of a manager made without one).
#include "client/alliance/alliance_ui.h"

#include <memory>

#include "client/alliance/alliance_manager.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_ports.h"
#include "client/flow/mode_manager.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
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

// The alliance window open on `hud`, if any.
AllianceWindowHooks* openAllianceWindow(HUD* hud) {
  if (hud == nullptr) return nullptr;
  // The alliance menu is the window of its popup type that takes these calls.
  return dynamic_cast<AllianceWindowHooks*>(hud->getOpenPopup(TextBoxBase::kTypeAllianceMenu));
}

// A manager made without a host and without a game mode (a test's): the HUD a test made, no
// player, no lines.
class NoGameAllianceHost final : public AllianceManagerHost {
 public:
  bool hasHud() override { return hudWithoutGameMode() != nullptr; }
  AllianceWindowHooks* getOpenAllianceWindow() override {
    return openAllianceWindow(hudWithoutGameMode());
  }
  AllianceStreamHooks* getStreamPanel() override {
    return AllianceManager::getRegisteredStreamPanel();
  }
  void showMessage(const String& /*text*/, bool /*warning*/) override {}
  const LogicLong* getOwnAllianceId() override { return nullptr; }
};

}  // namespace

std::unique_ptr<AllianceManagerHost> AllianceManagerHost::makeGameHost() {
  return std::make_unique<NoGameAllianceHost>();
}

GameMode* GameAllianceHost::mode() const { return m_modes.getGameMode(); }

bool GameAllianceHost::hasHud() {
  GameMode* game = mode();
  return game != nullptr && game->getHud() != nullptr;
}

AllianceWindowHooks* GameAllianceHost::getOpenAllianceWindow() {
  GameMode* game = mode();
  return openAllianceWindow(game != nullptr ? game->getHud() : nullptr);
}

AllianceStreamHooks* GameAllianceHost::getStreamPanel() {
  return AllianceManager::getRegisteredStreamPanel();
}

void GameAllianceHost::showMessage(const String& text, bool warning) {
  if (GameMode* game = mode()) game->showMessage(text, warning);
}

const LogicLong* GameAllianceHost::getOwnAllianceId() {
  // The player's own alliance as the client knows it now (in a visit too), kept for the caller.
  const OwnAllianceFacts own = GameView::current().getOwnAlliance();
  m_ownAllianceId = own.inAlliance ? std::optional<LogicLong>(own.allianceId) : std::nullopt;
  return m_ownAllianceId ? &*m_ownAllianceId : nullptr;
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

namespace {

Sprite* popupLayerOf(HUD* hud) { return hud != nullptr ? hud->getLayer(HUD::kLayerPopups) : nullptr; }

// The panel shows over the level's home state when no tutorial mission is open.
bool panelShownIn(const LogicLevel* level) {
  if (level == nullptr || level->getState() != LogicLevelMode::kStateHome) return false;
  return !level->hasOpenMission();
}

void sendVisit(MessageSender& sender, LogicLong* homeId) {
  auto* message = new VisitHomeMessage();
  message->setHomeId(homeId);
  sender.sendMessage(message);
}

}  // namespace

// --- Without a game mode ---------------------------------------------------------------------

PopupHost* AllianceUi::popups() { return hudWithoutGameMode(); }

Sprite* AllianceUi::contextMenuLayer() { return popupLayerOf(hudWithoutGameMode()); }

bool AllianceUi::isPanelShown() { return false; }

void AllianceUi::closeHudPopups() {
  if (HUD* hud = hudWithoutGameMode()) hud->closePopups();
}

AllianceManager* AllianceUi::manager() { return AllianceManager::getInstance(); }

void AllianceUi::showMessage(const String& text, bool warning) {
  if (HUD* hud = hudWithoutGameMode()) hud->showMessage(text, warning);
}

bool AllianceUi::canStartVisit() { return false; }

void AllianceUi::startVisit(LogicLong* homeId) { sendVisit(sender(), homeId); }

// --- The game mode's ---------------------------------------------------------------------------

GameMode* GameAllianceUi::mode() const { return m_modes.getGameMode(); }

HUD* GameAllianceUi::hud() const {
  GameMode* game = mode();
  return game != nullptr ? game->getHud() : nullptr;
}

PopupHost* GameAllianceUi::popups() { return hud(); }

Sprite* GameAllianceUi::contextMenuLayer() { return popupLayerOf(hud()); }

bool GameAllianceUi::isPanelShown() {
  GameMode* game = mode();
  return panelShownIn(game != nullptr ? game->getLevel() : nullptr);
}

void GameAllianceUi::closeHudPopups() {
  if (HUD* shown = hud()) shown->closePopups();
}

void GameAllianceUi::showMessage(const String& text, bool warning) {
  if (HUD* shown = hud()) shown->showMessage(text, warning);
}

bool GameAllianceUi::canStartVisit() {
  GameMode* game = mode();
  return game != nullptr && game->getTransition() == 1;
}

void GameAllianceUi::startVisit(LogicLong* homeId) {
  if (GameMode* game = mode()) game->setTransition(3);
  sendVisit(sender(), homeId);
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

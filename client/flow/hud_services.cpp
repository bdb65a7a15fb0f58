#include "client/flow/hud_services.h"

#include "client/gui/game_view.h"
#include "client/hud/hud.h"
#include "client/net/server_connection.h"
#include "client/popups/battle_report_box.h"
#include "client/popups/question_popup.h"
#include "logic/message/social_messages.h"

namespace ostrel {

GameHudServices::GameHudServices(HUD& hud) : m_hud(&hud), m_hudAlive(hud.lifeToken()) {
  if (ServerConnection* connection = ServerConnection::getInstance()) {
    connection->services().hud = this;
  }
}

GameHudServices::~GameHudServices() {
  // The connection outlives the game mode in the game; in a test it may have gone first.
  if (isInstalled()) ServerConnection::getInstance()->services().hud = nullptr;
}

bool GameHudServices::isInstalled() const {
  ServerConnection* connection = ServerConnection::getInstance();
  return connection != nullptr && connection->services().hud == this;
}

HUD* GameHudServices::hud() const {
  // The HUD was handed in; whether it is still the running one (a HUD alive beside it is a
  // test's or a second mode's) only the engine context, which holds the running HUD, can say.
  return !m_hudAlive.expired() && HUD::getInstance() == m_hud ? m_hud : nullptr;
}

void GameHudServices::showLocalizedMessage(const char* textId, bool warning) {
  if (HUD* shown = hud()) shown->showLocalizedMessage(String(textId), warning);
}

void GameHudServices::setNamePopupError(const char* textId) {
  if (HUD* shown = hud()) shown->setNamePopupError(textId);
}

void GameHudServices::showMessage(const String& text, bool warning) {
  if (HUD* shown = hud()) shown->showMessage(text, warning);
}

String GameHudServices::getText(const char* textId) {
  HUD* shown = hud();
  return shown != nullptr ? GameView::current().getText(textId) : HudServices::getText(textId);
}

void GameHudServices::showBattleReports(LogicArrayList<AttackReportEntry*>* reports) {
  HUD* shown = hud();
  if (shown == nullptr) return HudServices::showBattleReports(reports);  // released
  // The box opens by itself: it waits for the window being read (the attack briefing of the
  // same login) to close.
  shown->showPopupWhenFree(new BattleReportBox(reports));
}

void GameHudServices::showQuestionPopup(int32_t type) {
  if (HUD* shown = hud()) shown->showPopup(new QuestionPopUp(type), true, true);
}

void GameHudServices::showQuestionPopupWithName(int32_t type, const String& name) {
  if (HUD* shown = hud()) shown->showPopup(new QuestionPopUp(type, nullptr, name), true, true);
}

void GameHudServices::showGamecenterAlreadyBoundPopup(
    GamecenterAccountAlreadyBoundMessage& message) {
  if (HUD* shown = hud()) {
    shown->showPopup(new QuestionPopUp(QuestionPopUp::kGameCenterBoundToOther, &message), true,
                     true);
  }
}

}  // namespace ostrel

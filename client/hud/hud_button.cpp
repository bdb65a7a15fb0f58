#include "client/hud/hud_button.h"

#include "client/alliance/alliance_menu.h"
#include "client/alliance/friend_menu.h"
#include "client/flow/game_mode.h"
#include "client/gamelog/game_log.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "client/shop/shop.h"
#include "common/ostrel/debugger.h"
#include "logic/level/logic_game_mode.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

HudButtonActions* g_actions = nullptr;

// Hands the message to the connection, or releases it with a warning when there is none.
void send(PelagonMessage* message, const char* what) {
  if (MessageManager* messages = MessageManager::getInstance()) {
    messages->sendMessage(message);
    return;
  }
  Debugger::warning(String::format("HUDButton: no connection for the %s request", what));
  message->destruct();
  delete message;
}

}  // namespace

HUDButton::HUDButton(int32_t type) : m_type(type) {}

void HUDButton::setActions(HudButtonActions* actions) { g_actions = actions; }

HudButtonActions* HUDButton::getActions() { return g_actions; }

void HUDButton::notifyClicked() {
  VanticButton::notifyClicked();
  if (g_actions != nullptr) {
    g_actions->hudButtonClicked(*this);
    return;
  }
  switch (m_type) {
    case kHome:
      goHome();
      break;
    case kMatchmaking:
    case kFight:
      startMatchmaking();
      break;
    case kFriends:
      if (HUD* hud = HUD::getInstance()) hud->showPopup(new FriendMenu(), true, true);
      break;
    case kLeaderboards:
      // The alliance window in leaderboard mode (its requests go before it shows).
      if (HUD* hud = HUD::getInstance()) {
        auto* menu = new AllianceMenu();
        menu->openLeaderboards();
        hud->showPopup(menu, true, true);
      }
      break;
    case kBattleLog:
      if (HUD* hud = HUD::getInstance()) hud->showPopup(new GameLog(), true, true);
      break;
    case kShop:
    case kBuilders:
    case kShield:
      openShop(m_type == kShop ? Shop::kCategoryList
                               : (m_type == kBuilders ? Shop::kCategoryBuilders
                                                      : Shop::kCategoryShield));
      break;
    default:
      Debugger::doLog("[hud] button of type %d: its screen is not built yet\n", m_type);
      break;
  }
}

bool HUDButton::openShop(int32_t category) {
  HUD* hud = HUD::getInstance();
  if (hud == nullptr) return false;
  return hud->showPopup(new Shop(category), true, true);
}

bool HUDButton::goHome() {
  GameMode* mode = GameMode::getInstance();
  if (mode == nullptr || mode->getTransition() != GameMode::kTransitionIdle) return false;
  const int32_t state = mode->getLogicState();
  if (state != LogicGameMode::kStateAttack && state != LogicGameMode::kStateVisit) return false;
  mode->setTransition(GameMode::kTransitionGoHome);
  send(new GoHomeMessage(), "going-home");
  return true;
}

bool HUDButton::startMatchmaking() {
  GameMode* mode = GameMode::getInstance();
  if (mode == nullptr || mode->getTransition() != GameMode::kTransitionIdle) return false;
  mode->setTransition(GameMode::kTransitionAttack);
  send(new AttackMatchedHomeMessage(), "matchmaking");
  return true;
}

}  // namespace ostrel

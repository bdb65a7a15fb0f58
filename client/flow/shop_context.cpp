// The answers to ShopContext: the base's and the game mode's (GameShopContext).
#include "client/shop/shop_context.h"

#include <utility>

#include "client/billing/billing_manager.h"
#include "client/flow/building_placement_tool.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_ports.h"
#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_data.h"

namespace ostrel {

namespace {

// The maker the game's windows register, kept by the current engine context (made at the first
// registration) so that it ends with the game that installed it.
struct ShopMakers {
  ShopContext::QuestionMaker question;
};

ShopMakers& registeredMakers() {
  auto* makers = EngineContext::instance<ShopMakers>();
  if (makers == nullptr) {
    makers = new ShopMakers();
    EngineContext::current().adopt(makers);
  }
  return *makers;
}

// The current context's maker, or null when none was registered there.
const ShopMakers* findMakers() { return EngineContext::instance<ShopMakers>(); }

}  // namespace

ShopContext& ShopContext::defaultContext() {
  if (ShopContext* current = EngineContext::instance<ShopContext>()) return *current;
  // The base keeps no state: one serves every context.
  static ShopContext context;
  return context;
}

void ShopContext::setQuestionMaker(QuestionMaker maker) {
  registeredMakers().question = std::move(maker);
}

std::vector<BillingProduct> ShopContext::getProducts() {
  BillingManager* billing = BillingManager::getInstance();
  if (billing == nullptr) return {};
  return billing->getProducts();
}

void ShopContext::buyProduct(const String& productId) {
  BillingManager* billing = BillingManager::getInstance();
  if (billing == nullptr) {
    Debugger::warning("Shop: no billing manager, purchase ignored");
    return;
  }
  EventTracker::trackPurchase("purchasing", productId);
  billing->buy(productId);
}

namespace {

// Shows (the HUD takes it) or closes the window on `hud`; without one a shown window is deleted.
void showOn(HUD* hud, TextBoxBase* popup, bool show) {
  if (hud != nullptr) {
    hud->showPopup(popup, show, true);
  } else if (show) {
    delete popup;
  }
}

void warnOn(HUD* hud, const String& text) {
  if (hud != nullptr) hud->showMessage(text, true);
}

}  // namespace

void ShopContext::showPopup(TextBoxBase* popup, bool show) {
  showOn(hudWithoutGameMode(), popup, show);
}

void ShopContext::showWarning(const String& text) { warnOn(hudWithoutGameMode(), text); }

void ShopContext::askQuestion(int32_t type, LogicCommand* command) {
  const ShopMakers* makers = findMakers();
  if (makers == nullptr || !makers->question) {
    Debugger::warning(
        String::format("Shop: no question popup for type %d, purchase dropped", type));
    LogicCommand::release(command);
    return;
  }
  TextBoxBase* popup = makers->question(type, command);
  if (popup != nullptr) showPopup(popup, true);
}

bool ShopContext::startBuildingTool(const LogicData* data) {
  Debugger::warning(String::format("Shop: no placement tool for %s", data->getName().c_str()));
  return false;
}

void GameShopContext::showPopup(TextBoxBase* popup, bool show) {
  showOn(m_mode.getHud(), popup, show);
}

void GameShopContext::showWarning(const String& text) { warnOn(m_mode.getHud(), text); }

bool GameShopContext::startBuildingTool(const LogicData* data) {
  std::unique_ptr<ToolBase> tool = makeBuyBuildingTool(m_mode, data);
  if (tool == nullptr) return false;
  m_mode.setTool(std::move(tool));
  return true;
}

}  // namespace ostrel

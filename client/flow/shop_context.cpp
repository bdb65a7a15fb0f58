#include "client/shop/shop_context.h"

#include <utility>

#include "client/billing/billing_manager.h"
#include "client/flow/game_mode.h"
#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/event_tracker.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_data.h"

namespace ostrel {

namespace {

ShopContext::BuildingToolMaker& toolMaker() {
  static ShopContext::BuildingToolMaker maker;
  return maker;
}

ShopContext::QuestionMaker& questionMaker() {
  static ShopContext::QuestionMaker maker;
  return maker;
}

}  // namespace

ShopContext& ShopContext::defaultContext() {
  static ShopContext context;
  return context;
}

void ShopContext::setBuildingToolMaker(BuildingToolMaker maker) { toolMaker() = std::move(maker); }

void ShopContext::setQuestionMaker(QuestionMaker maker) { questionMaker() = std::move(maker); }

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

void ShopContext::showPopup(TextBoxBase* popup, bool show) {
  HUD* hud = HUD::getInstance();
  if (hud != nullptr) {
    hud->showPopup(popup, show, true);
  } else if (show) {
    delete popup;
  }
}

void ShopContext::showWarning(const String& text) {
  HUD* hud = HUD::getInstance();
  if (hud != nullptr) hud->showMessage(text, true);
}

void ShopContext::askQuestion(int32_t type, LogicCommand* command) {
  if (!questionMaker()) {
    Debugger::warning(String::format("Shop: no question popup for type %d, purchase dropped", type));
    LogicCommand::release(command);
    return;
  }
  TextBoxBase* popup = questionMaker()(type, command);
  if (popup != nullptr) showPopup(popup, true);
}

bool ShopContext::startBuildingTool(const LogicData* data) {
  GameMode* mode = GameMode::getInstance();
  if (mode == nullptr || !toolMaker()) {
    Debugger::warning(String::format("Shop: no placement tool for %s", data->getName().c_str()));
    return false;
  }
  std::unique_ptr<ToolBase> tool = toolMaker()(data);
  if (tool == nullptr) return false;
  mode->setTool(std::move(tool));
  return true;
}

}  // namespace ostrel

#include "client/shop/shop_context.h"

#include <utility>

#include "client/billing/billing_manager.h"
#include "client/flow/game_mode.h"
#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_data.h"

namespace ostrel {

namespace {

// The makers the game's windows register, kept by the current engine context (made at the first
// registration) so that they end with the game that installed them.
struct ShopMakers {
  ShopContext::BuildingToolMaker tool;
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

// The current context's makers, or null when none was registered there.
const ShopMakers* findMakers() { return EngineContext::instance<ShopMakers>(); }

}  // namespace

ShopContext& ShopContext::defaultContext() {
  static ShopContext context;
  return context;
}

void ShopContext::setBuildingToolMaker(BuildingToolMaker maker) {
  registeredMakers().tool = std::move(maker);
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
  GameMode* mode = GameMode::getInstance();
  const ShopMakers* makers = findMakers();
  if (mode == nullptr || makers == nullptr || !makers->tool) {
    Debugger::warning(String::format("Shop: no placement tool for %s", data->getName().c_str()));
    return false;
  }
  std::unique_ptr<ToolBase> tool = makers->tool(data);
  if (tool == nullptr) return false;
  mode->setTool(std::move(tool));
  return true;
}

}  // namespace ostrel

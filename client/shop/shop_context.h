// ShopContext: what the shop asks of the running game beyond what it reads of it (the level, the
// player's avatar and texts are the current GameView's), so that tests hand the shop their own
// store products and recorders. The base answers: the BillingManager's products and purchases,
// and, without a game mode, the popups and messages of a HUD made by itself (a test's) and no
// placement tool. The game mode's context (GameShopContext, client/flow/game_ports.h), current
// while the mode lives, shows them on the mode's HUD and makes the mode's placement tool.
//
// The question popup is made by another window of the game; it registers its maker here
// (setQuestionMaker) so the shop opens it without knowing its class; the maker belongs to the
// current engine context and ends with it. Without a maker the purchase is logged and dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/device/billing.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicCommand;
class LogicData;
class TextBoxBase;
class ToolBase;

class ShopContext {
 public:
  // Makes the question popup of a type that confirms `command` (the popup takes it).
  using QuestionMaker = std::function<TextBoxBase*(int32_t type, LogicCommand* command)>;

  virtual ~ShopContext() = default;

  // The current context: the game mode's while one lives, else the base.
  static ShopContext& defaultContext();
  static void setQuestionMaker(QuestionMaker maker);

  // The store's products in the store's order (empty before the store answered).
  virtual std::vector<BillingProduct> getProducts();
  // Tracks the purchase step ("purchasing") and starts the store purchase of a product.
  virtual void buyProduct(const String& productId);
  // show true: opens the window (the host takes it); false: closes it.
  virtual void showPopup(TextBoxBase* popup, bool show);
  virtual void showWarning(const String& text);
  // Opens the question of `type` over `command` (taken).
  virtual void askQuestion(int32_t type, LogicCommand* command);
  // Makes the placement tool of the row the game mode's tool; false when none could be made
  // (the base: never, with the warning "Shop: no placement tool for NAME").
  virtual bool startBuildingTool(const LogicData* data);
};

}  // namespace ostrel

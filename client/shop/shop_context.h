// ShopContext: what the shop asks of the running game beyond what it reads of it (the level, the
// player's avatar and texts are the current GameView's), so that tests hand the shop their own
// store products and recorders. The defaults are the running game's: the BillingManager's
// products and purchases, the HUD's popups and messages, the game mode's tool.
//
// The building placement tool and the question popup are made by other windows of the game;
// they register their makers here (setBuildingToolMaker, setQuestionMaker) so the shop starts
// them without knowing their classes; the makers belong to the current engine context and end
// with it. Without a maker the purchase is logged and dropped.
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
  // Makes the placement tool of a new building, trap or decoration row.
  using BuildingToolMaker = std::function<std::unique_ptr<ToolBase>(const LogicData* data)>;
  // Makes the question popup of a type that confirms `command` (the popup takes it).
  using QuestionMaker = std::function<TextBoxBase*(int32_t type, LogicCommand* command)>;

  virtual ~ShopContext() = default;

  // The running game's context.
  static ShopContext& defaultContext();
  static void setBuildingToolMaker(BuildingToolMaker maker);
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
  // Makes the placement tool of the row the game mode's tool; false when none could be made.
  virtual bool startBuildingTool(const LogicData* data);
};

}  // namespace ostrel

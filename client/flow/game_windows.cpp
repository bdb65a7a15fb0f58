/*
 * Puts lambdas into ActionEnv's window factory slots, its shop pointer and the shop's question
 * maker; each maker allocates its window with new and hands the pointer back to whoever asked. The
 * int argument is the shop's category or the object window's mode, and the other makers ignore it.
 */
#include "client/flow/game_windows.h"

#include "client/alliance/alliance_menu.h"
#include "client/alliance/friend_menu.h"
#include "client/flow/game_main.h"
#include "client/gamelog/game_log.h"
#include "client/hud/game_object_info.h"
#include "client/popups/action_env.h"
#include "client/popups/question_popup.h"
#include "client/popups/settings_screen.h"
#include "client/shop/shop.h"
#include "client/shop/shop_context.h"

namespace ostrel {

void installGameWindows() {
  // The category goes straight to the shop, which opens on it.
  ActionEnv::setWindowFactory(ActionEnv::kShop,
                              [](int32_t category) -> TextBoxBase* { return new Shop(category); });
  // The leaderboard button is the one that opens the alliance window from the HUD.
  ActionEnv::setWindowFactory(ActionEnv::kAllianceMenu, [](int32_t) -> TextBoxBase* {
    // The menu is switched to its leaderboards before it is returned, so it opens on that view.
    auto* menu = new AllianceMenu();
    menu->openLeaderboards();
    return menu;
  });
  ActionEnv::setWindowFactory(ActionEnv::kGameLog,
                              [](int32_t) -> TextBoxBase* { return new GameLog(); });
  ActionEnv::setWindowFactory(ActionEnv::kFriendMenu,
                              [](int32_t) -> TextBoxBase* { return new FriendMenu(); });
  // The information and upgrade buttons act on the object selected at the tap.
  ActionEnv::setWindowFactory(ActionEnv::kObjectInfo, [](int32_t infoMode) -> TextBoxBase* {
    GameObject* object = ActionEnv::get().getSelectedGameObject();
    // With nothing selected, no window is made and the caller gets null; any nonzero mode becomes
    // true (2 gives true, 0 gives false).
    return object != nullptr ? new GameObjectInfo(object, infoMode != 0) : nullptr;
  });
  ActionEnv::setWindowFactory(ActionEnv::kSettings, [](int32_t) -> TextBoxBase* {
    SettingsScreen::Services services;
    // The build number is read each time the screen asks, not when the window is made, so it is 0
    // while no GameMain exists.
    services.gameBuildNumber = [] {
      GameMain* game = GameMain::getExistingInstance();
      return game != nullptr ? game->getBuildNumber() : 0;
    };
    return new SettingsScreen(services);
  });
  ActionEnv::setShopPointer([](TextBoxBase* shop, const LogicData* data) {
    // The type check comes before the downcast, so only a shop is pointed; null or any other
    // window is left alone.
    if (shop != nullptr && shop->getPopupType() == TextBoxBase::kTypeShop) {
      static_cast<Shop*>(shop)->pointAt(data);
    }
  });
  ShopContext::setQuestionMaker([](int32_t type, LogicCommand* command) -> TextBoxBase* {
    return new QuestionPopUp(type, command);
  });
}

}  // namespace ostrel

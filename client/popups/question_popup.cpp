/*
 * Builds the yes/no and purchase questions the game asks, and carries out the answer. Each
 * constructor picks the window from the question type and fills the title and text through one of
 * four init methods: by type, by alliance member, by server message or by pending command. It then
 * applies the texts. On the yes button, buttonClicked queues the pending command or runs the
 * type's action, reading the selected game object again at that moment. initMessageTexts may
 * rewrite the question type, and isModal and buttonClicked then follow the new type.
 */
#include "client/popups/question_popup.h"

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/popup_host.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "client/popups/action_env.h"
#include "client/world/game_object.h"
#include "common/ostrel/debugger.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

constexpr const char* kUiFile = "sc/ui.sc";

// The client object kinds the questions look at.
constexpr int32_t kObjectBuilding = 0;
constexpr int32_t kObjectObstacle = 3;
constexpr int32_t kObjectTrap = 4;
constexpr int32_t kObjectDeco = 6;

// Texts come from the current GameView's lookup by id.
String text(const char* id) { return GameView::current().getText(id); }

// Null data gives an empty name, so a placeholder filled with it disappears.
String dataName(const LogicData* data) {
  return data != nullptr ? text(data->getTID().c_str()) : String();
}

// The value -1 for no object matches none of the kind constants, so every kind check fails when
// nothing is selected.
int32_t objectType(const GameObject* object) {
  return object != nullptr ? object->getType() : -1;
}

LogicGameObject* logicOf(const GameObject* object) {
  return object != nullptr ? object->getLogicObject() : nullptr;
}

}  // namespace

// Maps a question type to the export that is shown: the shop prompt, the gem purchase window for
// the four purchase types, or the small window for all other types. The member and message
// constructors always use the small window.
const char* QuestionPopUp::clipOf(int32_t type) {
  switch (type) {
    case kNotEnoughDiamonds:
      return "pop_up_get_gems";
    case kFreeWorker:
    case kBuyMissingResources:
    case kBuyResourcePack:
    case kBuyShield:
      return "pop_up_gem_purchase";
    default:
      return "pop_up_window_small";
  }
}

QuestionPopUp::QuestionPopUp(int32_t type)
    : TextBoxBase(String(kUiFile), String(clipOf(type)), false), m_questionType(type) {
  initTypeTexts();
  applyTexts();
}

// The member id pointer is kept as given. Each message built from it on yes receives
// m_memberId->clone(), or null when no id was passed.
QuestionPopUp::QuestionPopUp(int32_t type, LogicLong* memberId, const String& name)
    : TextBoxBase(String(kUiFile), String("pop_up_window_small"), false),
      m_questionType(type),
      m_memberId(memberId) {
  initMemberTexts(name);
  applyTexts();
}

QuestionPopUp::QuestionPopUp(int32_t type, PelagonMessage* message)
    : TextBoxBase(String(kUiFile), String("pop_up_window_small"), false), m_questionType(type) {
  initMessageTexts(message);
  applyTexts();
}

// The command is held without running until the yes button hands it to the command queue.
QuestionPopUp::QuestionPopUp(int32_t type, LogicCommand* command)
    : TextBoxBase(String(kUiFile), String(clipOf(type)), false),
      m_questionType(type),
      m_pendingCommand(command) {
  initCommandTexts();
  applyTexts();
}

QuestionPopUp::~QuestionPopUp() {
  // A declined purchase: its command never runs.
  m_pendingCommand.reset();
}

// Only the four account binding questions are modal. For the Game Center ones, this depends on the
// type that initMessageTexts set.
bool QuestionPopUp::isModal() const {
  return m_questionType == kGameCenterBoundToOther || m_questionType == kBindNewFacebook ||
         m_questionType == kFacebookBoundToOther || m_questionType == kBindNewGameCenter;
}

// Adds only the buttons still missing, so calling it again keeps the existing ones.
void QuestionPopUp::addYesNo() {
  if (m_noButton == nullptr) m_noButton = dynamic_cast<VanticButton*>(addButton(String("no_button")));
  if (m_yesButton == nullptr) {
    m_yesButton = dynamic_cast<VanticButton*>(addButton(String("yes_button")));
  }
}

void QuestionPopUp::applyTexts() {
  setText("title", m_title, false);
  setText("text", m_text, true);
}

// The diamond shortage prompt uses the shop button as its yes button, next to a close button.
// Every other type gets yes and no buttons, and types without a case keep empty texts.
void QuestionPopUp::initTypeTexts() {
  if (m_questionType == kNotEnoughDiamonds) {
    initCloseButton();
    m_yesButton = dynamic_cast<VanticButton*>(addButton(String("button_shop")));
    if (m_yesButton != nullptr) m_yesButton->setText(text("TID_POPUP_NOT_ENOUGH_DIAMONDS_BUTTON"));
    m_title = text("TID_POPUP_NOT_ENOUGH_DIAMONDS_TITLE");
    m_text = text("TID_POPUP_NOT_ENOUGH_DIAMONDS");
    return;
  }
  addYesNo();
  // The selection is read once here for the texts; the answer reads it again when a button is
  // clicked.
  GameObject* selected = ActionEnv::get().getSelectedGameObject();
  const int32_t kind = objectType(selected);
  switch (m_questionType) {
    case kShieldRemoval:
      m_title = text("TID_POPUP_SHIELD_REMOVAL_TITLE");
      m_text = text("TID_POPUP_SHIELD_REMOVAL");
      break;
    case kFacebookBoundToOther:
      m_title = text("TID_FACEBOOK_BOUND_TO_OTHER_ACCOUNT_TITLE");
      m_text = text("TID_FACEBOOK_BOUND_TO_OTHER_ACCOUNT");
      break;
    case kLeaveAlliance:
      m_title = text("TID_ALLIANCE_LEAVE_CONFIRMATION_TITLE");
      m_text = text("TID_ALLIANCE_LEAVE_CONFIRMATION");
      break;
    case kSellBuilding:
    case kSellTrap:
    case kSellDeco: {
      // Only a building gets the title id ending in _TITLE; traps and decos use the id without it.
      m_title = text(m_questionType == kSellBuilding ? "TID_POPUP_ABOUT_TO_SELL_TITLE"
                                                     : "TID_POPUP_ABOUT_TO_SELL");
      const int32_t wanted = m_questionType == kSellBuilding ? kObjectBuilding
                             : m_questionType == kSellTrap   ? kObjectTrap
                                                             : kObjectDeco;
      LogicGameObject* logic = logicOf(selected);
      // When the selection is not of the wanted kind or has no logic object, the title is set but
      // the text stays empty.
      if (kind != wanted || logic == nullptr) break;
      int32_t price = 0;
      const LogicData* resource = nullptr;
      if (kind == kObjectBuilding) {
        auto* building = static_cast<LogicBuilding*>(logic);
        price = building->getSellPrice();
        resource = building->getBuildResource();
      } else if (kind == kObjectTrap) {
        const auto* data = static_cast<const LogicTrapData*>(logic->getData());
        // This is integer division: a build cost of 1499 gives a price of 299.
        price = data->getBuildCost() / 5;
        resource = data->getBuildResource();
      } else {
        const auto* data = static_cast<const LogicDecoData*>(logic->getData());
        price = data->getBuildCost() / 5;
        resource = data->getBuildResource();
      }
      // <number>, <resource> and <item> are replaced in that order in the sell text.
      m_text = text("TID_POPUP_TEXT_ABOUT_TO_SELL")
                   .replace(String("<number>"), String::format("%i", price))
                   .replace(String("<resource>"), dataName(resource))
                   .replace(String("<item>"), selected->getDisplayName(true));
      break;
    }
    case kCancelConstruction:
      // An obstacle gets the clearing texts. A building gets the upgrade or the construction
      // texts, depending on whether it is upgrading. Any other selection leaves both texts empty
      // and skips the item fill.
      if (kind == kObjectObstacle) {
        m_title = text("TID_POPUP_CANCEL_CLEAR_TITLE");
        m_text = text("TID_POPUP_CANCEL_CLEAR");
      } else if (kind == kObjectBuilding && logicOf(selected) != nullptr) {
        auto* building = static_cast<LogicBuilding*>(logicOf(selected));
        const bool upgrade = building->isUpgrading();
        m_title = text(upgrade ? "TID_POPUP_CANCEL_UPGRADE_TITLE"
                               : "TID_POPUP_CANCEL_CONSTRUCTION_TITLE");
        m_text = text(upgrade ? "TID_POPUP_CANCEL_UPGRADE" : "TID_POPUP_CANCEL_CONSTRUCTION");
      } else {
        break;
      }
      m_text = m_text.replace(String("<item>"), selected->getDisplayName(false));
      break;
    case kCancelUnitUpgrade: {
      if (kind != kObjectBuilding || logicOf(selected) == nullptr) break;
      auto* building = static_cast<LogicBuilding*>(logicOf(selected));
      LogicUnitUpgradeComponent* upgrade = building->getUnitUpgradeComponent();
      const LogicCharacterData* unit =
          upgrade != nullptr ? upgrade->getCurrentlyUpgradedUnit() : nullptr;
      // With no unit being upgraded, the popup closes itself while it is still being built, and
      // its texts stay empty.
      if (unit == nullptr) {
        close();
        break;
      }
      m_title = text("TID_POPUP_CANCEL_UPGRADE_TITLE");
      m_text = text("TID_POPUP_CANCEL_UPGRADE").replace(String("<item>"), dataName(unit));
      break;
    }
    default:
      break;
  }
}

// Each member question puts the name into both the title and the text. The new Facebook binding
// returns early with the name filled in its text only, and any other type leaves both texts empty.
void QuestionPopUp::initMemberTexts(const String& name) {
  addYesNo();
  const char* title = nullptr;
  const char* body = nullptr;
  switch (m_questionType) {
    case kBindNewFacebook:
      m_title = text("TID_BIND_TO_NEW_FACEBOOK_ACCOUNT_TITLE");
      m_text = text("TID_BIND_TO_NEW_FACEBOOK_ACCOUNT").replace(String("<name>"), name);
      return;
    case kPromoteToLeader:
      title = "TID_PROMOTE_TO_LEADER_CONFIRMATION_TITLE";
      body = "TID_PROMOTE_TO_LEADER_CONFIRMATION";
      break;
    case kPromoteToAdmin:
      title = "TID_PROMOTE_TO_ADMIN_CONFIRMATION_TITLE";
      body = "TID_PROMOTE_TO_ADMIN_CONFIRMATION";
      break;
    case kDemoteToMember:
      title = "TID_DEMOTE_TO_MEMBER_CONFIRMATION_TITLE";
      body = "TID_DEMOTE_TO_MEMBER_CONFIRMATION";
      break;
    case kKickMember:
      title = "TID_KICK_MEMBER_CONFIRMATION_TITLE";
      body = "TID_KICK_MEMBER_CONFIRMATION";
      break;
    default:
      return;
  }
  m_title = text(title).replace(String("<name>"), name);
  m_text = text(body).replace(String("<name>"), name);
}

// Only a message of type 24212 is read. Any other or null message gives a popup with empty texts
// and yes and no buttons, under the type passed in.
void QuestionPopUp::initMessageTexts(PelagonMessage* message) {
  auto* bound = message != nullptr && message->getMessageType() == 24212
                    ? static_cast<GamecenterAccountAlreadyBoundMessage*>(message)
                    : nullptr;
  if (bound != nullptr) {
    // What is taken out of the message is owned here and freed on every path.
    std::unique_ptr<LogicClientAvatar> avatar(bound->removeBoundAvatar());
    int32_t level = 1;
    String name;
    if (avatar == nullptr) {
      Debugger::warning("GamecenterAccountAlreadyBoundMessage doesn't contain an avatar!");
    } else {
      // The shown number is the town hall level plus one, so a stored 0 shows 1. Without an
      // avatar, it stays 1 with an empty name.
      level = avatar->getTownHallLevel() + 1;
      if (avatar->getName() != nullptr) name = *avatar->getName();
      avatar->destruct();
    }
    // Once removed from the message, the account id is owned by m_accountId and used by the yes
    // answer to switch accounts.
    m_accountId.reset(bound->removeBoundAccountId());
    std::unique_ptr<String> first(bound->removeFirstText());
    std::unique_ptr<String> token(bound->removeSecondText());
    if (m_accountId != nullptr && token == nullptr) {
      // Saving "null" as the pass token would lock the player out of the other account: ask to
      // bind this one instead.
      Debugger::warning(
          "GamecenterAccountAlreadyBoundMessage has an account id but no pass token: asking to "
          "bind instead");
      m_accountId.reset();
    }
    // Without a usable account id, the question becomes binding this Game Center account.
    // Otherwise it offers to switch to the bound account and keeps its pass token for that.
    if (m_accountId == nullptr) {
      m_questionType = kBindNewGameCenter;
      m_title = text("TID_BIND_TO_NEW_GAMECENTER_ACCOUNT_TITLE");
      m_text = text("TID_BIND_TO_NEW_GAMECENTER_ACCOUNT");
    } else {
      m_questionType = kGameCenterBoundToOther;
      m_passToken = *token;
      m_title = text("TID_GAMECENTER_BOUND_TO_OTHER_ACCOUNT_TITLE");
      m_text = text("TID_GAMECENTER_BOUND_TO_OTHER_ACCOUNT")
                   .replace(String("<number>"), String::format("%d", level))
                   .replace(String("<name>"), name);
    }
  }
  // Buttons are added after the texts in both cases, and also when no message was read.
  addYesNo();
}

// Purchase questions get a close button and one "button" as yes, which shows the diamond cost
// worked out below. A type without a case returns with no cost on the button.
void QuestionPopUp::initCommandTexts() {
  initCloseButton();
  m_yesButton = dynamic_cast<VanticButton*>(addButton(String("button")));
  int32_t cost = 0;
  switch (m_questionType) {
    case kBuyShield: {
      auto* command = dynamic_cast<LogicBuyShieldCommand*>(m_pendingCommand.get());
      const auto* shield = command != nullptr
                               ? static_cast<const LogicShieldData*>(command->getShieldData())
                               : nullptr;
      // The cost is the shield's diamond price. A missing command or shield leaves a cost of 0 and
      // an empty name.
      if (shield != nullptr) cost = shield->getDiamonds();
      const String name = dataName(shield);
      m_title = text("TID_BUY_SHIELD_HEADER").replace(String("<name>"), name);
      m_text = text("TID_BUY_SHIELD_TEXT").replace(String("<name>"), name);
      break;
    }
    case kFreeWorker: {
      m_title = text("TID_NOT_ENOUGH_WORKERS_HEADER");
      m_text = text("TID_NOT_ENOUGH_WORKERS_TEXT");
      // The cost is that of finishing the worker task that ends soonest, either a building under
      // construction or an obstacle being cleared. Any other task, or no level, leaves the cost at
      // 0.
      LogicLevel* level = GameView::current().getLevel();
      LogicGameObject* task =
          level != nullptr ? level->getWorkerManager()->getShortestTaskGameObject() : nullptr;
      if (auto* building = dynamic_cast<LogicBuilding*>(task);
          building != nullptr && building->isConstructing()) {
        cost = LogicGameRules::getSpeedUpCost(building->getRemainingConstructionSeconds());
      } else if (auto* obstacle = dynamic_cast<LogicObstacle*>(task);
                 obstacle != nullptr && obstacle->isClearingOnGoing()) {
        cost = LogicGameRules::getSpeedUpCost(obstacle->getRemainingClearingTime());
      }
      break;
    }
    case kBuyMissingResources:
    case kBuyResourcePack: {
      auto* command = dynamic_cast<LogicBuyResourcesCommand*>(m_pendingCommand.get());
      // A missing command counts 0 resources and gives an empty resource name. The cost is
      // whatever getResourceDiamondCost returns for the count.
      const int32_t count = command != nullptr ? command->getResourceCount() : 0;
      const String resource = dataName(command != nullptr ? command->getResourceData() : nullptr);
      cost = LogicGameRules::getResourceDiamondCost(count);
      const bool missing = m_questionType == kBuyMissingResources;
      // Both text and title take <count> and <resource>; the type only chooses between the missing
      // and the pack wording.
      m_text = text(missing ? "TID_BUY_MISSING_RESOURCES_TEXT" : "TID_BUY_RESOURCE_PACK_TEXT")
                   .replace(String("<count>"), String::format("%i", count))
                   .replace(String("<resource>"), resource);
      m_title = text(missing ? "TID_BUY_MISSING_RESOURCES_HEADER" : "TID_BUY_RESOURCE_PACK_HEADER")
                    .replace(String("<count>"), String::format("%i", count))
                    .replace(String("<resource>"), resource);
      break;
    }
    default:
      return;
  }
  if (m_yesButton != nullptr) m_yesButton->setTextNumber(cost);
}

// Only the yes button acts. A pending command goes to the queue as it is; otherwise the type
// decides the action on the current selection, member id or account. Any other button, null
// included, just closes the popup.
void QuestionPopUp::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_yesButton) {
    ActionEnv& env = ActionEnv::get();
    if (m_pendingCommand != nullptr) {
      env.commands().addCommand(m_pendingCommand.release());  // the queue owns it now
    } else {
      GameObject* selected = env.getSelectedGameObject();
      const int32_t kind = objectType(selected);
      LogicGameObject* logic = logicOf(selected);
      switch (m_questionType) {
        case kSellBuilding:
          // A building is sold only when it reports canSell. The kind is checked again because the
          // selection may have changed since the question opened.
          if (kind == kObjectBuilding && logic != nullptr &&
              static_cast<LogicBuilding*>(logic)->canSell()) {
            env.commands().addCommand(new LogicSellBuildingCommand(logic->getGlobalID()));
          }
          break;
        case kSellTrap:
        case kSellDeco:
          // Traps and decos use the same sell command as buildings, after a kind check against the
          // type.
          if (logic != nullptr && kind == (m_questionType == kSellTrap ? kObjectTrap : kObjectDeco)) {
            env.commands().addCommand(new LogicSellBuildingCommand(logic->getGlobalID()));
          }
          break;
        case kCancelConstruction:
          // Both buildings and obstacles are cancelled through the construction cancel command.
          if (logic != nullptr && (kind == kObjectBuilding || kind == kObjectObstacle)) {
            env.commands().addCommand(new LogicCancelConstructionCommand(logic->getGlobalID()));
          }
          break;
        case kCancelUnitUpgrade:
          if (logic != nullptr && kind == kObjectBuilding) {
            env.commands().addCommand(new LogicCancelUpgradeUnitCommand(logic->getGlobalID()));
          }
          break;
        case kLeaveAlliance:
          env.messages().sendMessage(new LeaveAllianceMessage());
          break;
        case kPromoteToLeader:
        case kPromoteToAdmin:
        case kDemoteToMember: {
          auto* message = new ChangeAllianceMemberRoleMessage();
          message->setMemberId(m_memberId != nullptr ? m_memberId->clone() : nullptr);
          // Role 2 is sent for leader, 3 for admin and 1 for the demotion to member.
          message->setRole(m_questionType == kPromoteToLeader  ? 2
                           : m_questionType == kPromoteToAdmin ? 3
                                                               : 1);
          env.messages().sendMessage(message);
          break;
        }
        case kKickMember: {
          auto* message = new KickAllianceMemberMessage();
          message->setMemberId(m_memberId != nullptr ? m_memberId->clone() : nullptr);
          env.messages().sendMessage(message);
          break;
        }
        case kShieldRemoval:
          ActionEnv::startMatchmaking();
          break;
        case kNotEnoughDiamonds:
          // The shop replaces this window (showing it closes the questions that are not modal).
          if (TextBoxBase* shop = ActionEnv::makeWindow(ActionEnv::kShop, 4)) {
            env.showPopup(shop);
            return;
          }
          break;
        case kGameCenterBoundToOther:
          if (m_accountId != nullptr) {
            // The kept pass token is passed together with the account id's higher and lower ints.
            env.switchAccount(m_passToken, m_accountId->getHigherInt(), m_accountId->getLowerInt());
          }
          break;
        case kBindNewFacebook:
        case kFacebookBoundToOther:
          env.bindFacebookAccount();
          break;
        case kBindNewGameCenter:
          env.bindGameCenterAccount();
          break;
        default:
          break;
      }
    }
  }
  // Every path except an opened shop ends here, whether or not an action ran.
  close();
}

}  // namespace ostrel

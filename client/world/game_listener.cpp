/*
 * Turns the logic world's player-facing events into HUD messages, question popups, closed or
 * refreshed windows, music changes and tracking events, all through GameUi. Texts come from a text
 * id looked up by GameUi::getText, and placeholders such as <number> or <name> are filled with
 * String::replace. A command offered in a popup is first copied through its wire form, and the
 * buy-resources or free-worker command wraps that copy. Besides the GameUi reference the listener
 * keeps no state, so events may arrive in any order.
 */
#include "client/world/game_listener.h"

#include "client/world/game_object.h"
#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Compared by name with GameUi::getCurrentMusic in combatStateChanged, so the track changes only
// from this one to the combat one.
const char* const kPlanningMusic = "music/combat_planning_music.mp3";
const char* const kCombatMusic = "music/combat_music.mp3";

// Decimal text for the <number> and <hours> placeholders; a negative value keeps its sign.
String number(int32_t value) { return String::format("%i", value); }

}  // namespace

String GameListener::text(const char* textId) { return m_ui.getText(String(textId)); }

// Empty for null data, so a placeholder it fills becomes empty text instead of failing.
String GameListener::nameOf(const LogicData* data) {
  return data != nullptr ? m_ui.getText(data->getTID()) : String();
}

// Encodes into a fresh stream, rewinds it and decodes from the start, which yields a new command
// with the same content that the caller then owns.
LogicCommand* GameListener::copyCommand(LogicCommand* command) {
  if (command == nullptr) return nullptr;
  ByteStream stream;
  LogicCommandManager::encodeCommand(stream, command);
  stream.resetOffset();
  return LogicCommandManager::decodeCommand(stream);
}

void GameListener::notEnoughResources(const LogicResourceData* resource, int32_t amount,
                                      LogicCommand* command) {
  // A premium-currency shortfall goes to the not-enough-diamonds popup, and the command is not
  // copied.
  if (resource != nullptr && resource->isPremiumCurrency()) {
    notEnoughDiamonds();
    return;
  }
  LogicCommand* copy = copyCommand(command);
  if (copy == nullptr) {
    // Nothing to run after a purchase: tell the player and close the building tool.
    m_ui.showMessage(
        text("TID_NOT_ENOUGH_RESOURCE").replace(String("<resource>"), nameOf(resource)), true);
    m_ui.clearTool();
    return;
  }
  // The popup offers only the shortfall: needing 1000 while holding 600 offers 400. Without a
  // level or player avatar, the full amount is offered.
  int32_t missing = amount;
  LogicLevel* level = m_ui.getLevel();
  if (const LogicAvatar* player = level != nullptr ? level->getPlayerAvatar() : nullptr) {
    missing = amount - player->getResourceCount(resource);
  }
  // The popup takes the new buy command, which carries the copy to run after the purchase.
  m_ui.showQuestionPopup(GameUi::kPopupBuyResources,
                         new LogicBuyResourcesCommand(resource, missing, copy));
}

void GameListener::notEnoughDiamonds() {
  m_ui.showQuestionPopup(GameUi::kPopupNotEnoughDiamonds, nullptr);
}

void GameListener::noFreeWorker(LogicCommand* command) {
  // Without a command there is nothing to finish after freeing a builder: no popup.
  LogicCommand* copy = copyCommand(command);
  if (copy == nullptr) return;
  // The popup takes the free-worker command together with the copy inside it.
  m_ui.showQuestionPopup(GameUi::kPopupFreeWorker, new LogicFreeWorkerCommand(copy));
}

void GameListener::townHallLevelTooLow(int32_t requiredLevel) {
  // The number shown is requiredLevel + 1, so a required level of 4 reads as 5.
  m_ui.showMessage(
      text("TID_TOWN_HALL_LEVEL_TOO_LOW").replace(String("<number>"), number(requiredLevel + 1)),
      true);
}

// Shared by the building, trap and deco cap events. It shows how many objects of that data row the
// level already has (0 without a level or manager) as a warning, then closes the building tool.
void GameListener::capReached(const LogicData* data) {
  int32_t count = 0;
  LogicLevel* level = m_ui.getLevel();
  if (level != nullptr && level->getGameObjectManager() != nullptr) {
    count = level->getGameObjectManager()->getGameObjectCountByData(data);
  }
  m_ui.showMessage(text("TID_BUILDING_CAP_REACHED").replace(String("<number>"), number(count)),
                   true);
  m_ui.clearTool();
}

void GameListener::buildingCapReached(const LogicBuildingData* building) { capReached(building); }
void GameListener::trapCapReached(const LogicTrapData* trap) { capReached(trap); }
void GameListener::decoCapReached(const LogicDecoData* deco) { capReached(deco); }

void GameListener::showMessage(const String& tid, bool warning) {
  // The id is looked up here, so callers pass a text id and not display text.
  m_ui.showMessage(m_ui.getText(tid), warning);
}

void GameListener::resourceStorageFull(const LogicResourceData* resource) {
  // A null resource is ignored; otherwise the resource's own cap-full text is shown as a warning.
  if (resource == nullptr) return;
  showMessage(resource->getCapFullTID(), true);
}

void GameListener::gameObjectBought(LogicGameObject* gameObject) {
  if (gameObject == nullptr) return;
  auto* object = dynamic_cast<GameObject*>(gameObject->getListener());
  // Only an object whose listener is a client GameObject gets the effect and the selection; any
  // other object is ignored.
  if (object == nullptr) return;
  // The new object plays its row's placing effect where it was put: the logic raises its own
  // construction effect before the object is on the map (and has a client object), so nothing
  // else marks the purchase.
  const LogicData* data = gameObject->getData();
  const LogicEffectData* placing = nullptr;
  if (data != nullptr) {
    // Buildings, traps and decos each carry their own placing effect. Any other data type plays
    // none but is still selected.
    switch (data->getDataType()) {
      case LogicDataType::kBuilding:
        placing = static_cast<const LogicBuildingData*>(data)->getPlacingEffect();
        break;
      case LogicDataType::kTrap:
        placing = static_cast<const LogicTrapData*>(data)->getPlacingEffect();
        break;
      case LogicDataType::kDeco:
        placing = static_cast<const LogicDecoData*>(data)->getPlacingEffect();
        break;
      default:
        break;
    }
  }
  if (placing != nullptr) object->triggerEffect(placing, -1);
  // Selection goes through the same call as a tap on the object.
  m_ui.selectObject(object->getIsoObject());
}

void GameListener::combatStateChanged() {
  // Only the first deployment switches from the planning music to the combat music.
  if (m_ui.getCurrentMusic() == String(kPlanningMusic)) m_ui.playMusic(String(kCombatMusic), true);
}

void GameListener::allianceCreated() {
  m_ui.showMessage(text("TID_ALLIANCE_CREATE_OK"), false);
  // Ends with the same alliance castle refresh that the other alliance events use.
  allianceSettingsChanged();
}

void GameListener::buildingUpgradeStarted() { m_ui.closeGameObjectInfo(); }

void GameListener::allianceJoined() {
  // Order: pending invitations are removed, then the message with the alliance name appears, then
  // the alliance menu opens and the castle is refreshed. The name stays empty when the player
  // avatar is not a client avatar or has no alliance name.
  m_ui.removeAllianceInvitations();
  String name;
  LogicLevel* level = m_ui.getLevel();
  const auto* player =
      level != nullptr ? dynamic_cast<const LogicClientAvatar*>(level->getPlayerAvatar()) : nullptr;
  if (player != nullptr && player->getAllianceName() != nullptr) name = *player->getAllianceName();
  m_ui.showMessage(text("TID_ALLIANCE_JOIN_OK").replace(String("<name>"), name), false);
  m_ui.openAllianceMenu();
  allianceSettingsChanged();
}

void GameListener::shieldActivated(int32_t hours) {
  m_ui.showMessage(text("TID_SHIELD_ACTIVATED").replace(String("<hours>"), number(hours)), false);
}

void GameListener::allianceStreamChanged() {
  m_ui.clearAllianceStream();
  allianceSettingsChanged();
}

void GameListener::unitUpgradeStarted(const LogicCharacterData* /*unit*/, int32_t /*level*/) {
  // Only closes the unit info screen; the unit and level are not used.
  m_ui.closeUnitInfoScreen();
}

void GameListener::unitUpgradeCompleted(const LogicCharacterData* unit, int32_t level) {
  // The level is shown one higher, as in townHallLevelTooLow.
  m_ui.showMessage(text("TID_TROOP_UPGRADE_COMPLETED")
                       .replace(String("<number>"), number(level + 1))
                       .replace(String("<item>"), nameOf(unit)),
                   false);
}

// The result is ignored, because without a combat HUD there is no unit bar to refresh.
void GameListener::combatUnitsChanged() { m_ui.refreshUnitBar(); }

void GameListener::allianceUnitReceived(const String& senderName, const LogicCharacterData* unit) {
  m_ui.showMessage(text("TID_ALLIANCE_TROOP_RECEIVED")
                       .replace(String("<avatar>"), senderName)
                       .replace(String("<troop>"), nameOf(unit)),
                   false);
}

// Each link (level, object manager, alliance castle, its listener) may be missing, and any gap
// means nothing is refreshed. Otherwise the castle's listener gets stateChanged.
void GameListener::allianceSettingsChanged() {
  LogicLevel* level = m_ui.getLevel();
  LogicGameObjectManager* objects = level != nullptr ? level->getGameObjectManager() : nullptr;
  LogicBuilding* castle = objects != nullptr ? objects->getAllianceCastle() : nullptr;
  if (castle != nullptr && castle->getListener() != nullptr) castle->getListener()->stateChanged();
}

void GameListener::diamondsFound(const LogicObstacleData* obstacle, int32_t diamonds) {
  // Exactly one diamond uses the singular text without a number. Any other count, 0 included, uses
  // the plural text with <number>. In both cases <name> is then filled with the obstacle's name.
  String message = diamonds == 1
                       ? text("TID_DIAMOND_FOUND")
                       : text("TID_DIAMONDS_FOUND").replace(String("<number>"), number(diamonds));
  message = message.replace(String("<name>"), nameOf(obstacle));
  m_ui.showMessage(message, false);
}

void GameListener::attackEnded() {
  // Tracked as an attack ended by the player. The result of the delay call is not checked.
  m_ui.sendEvent(String("Game"), String("Battle"), String("attack ending"), String("by_player"));
  // Outside an attack there is no combat HUD and nothing to delay.
  m_ui.setEndOfBattleDelay(2.0f);
}

void GameListener::levelUp(int32_t expLevel) { m_ui.showLevelUp(expLevel); }

void GameListener::mapScreenRequested() { m_ui.refreshMapScreen(); }

void GameListener::unitSpeedUpSucceeded() {
  m_ui.showMessage(text("TID_TROOP_SPEED_UP_SUCCESS"), false);
  m_ui.closeUnitMenu();
}

void GameListener::avatarNameChanged() { m_ui.closeNamePopup(); }

void GameListener::resourceBuyConfirmation() {
  m_ui.showMessage(text("TID_RESOURCE_BUY_CONFIRMATION"), false);
  m_ui.closeShop();
}

void GameListener::gemBuyConfirmation() {
  // Like the other purchase confirmations it shows its message and closes the shop; only the gem
  // purchase also plays a sound, at pitch and volume 1.
  m_ui.showMessage(text("TID_GEM_BUY_CONFIRMATION"), false);
  m_ui.playSound(String("sfx/collect_diamonds_01.wav"), 1.0f, 1.0f);
  m_ui.closeShop();
}

void GameListener::shieldBuyConfirmation() {
  m_ui.showMessage(text("TID_SHIELD_BUY_CONFIRMATION"), false);
  m_ui.closeShop();
}

}  // namespace ostrel

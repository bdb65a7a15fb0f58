// GameListener: the client's answer to the logic world's player-facing events. Each event
// becomes a floating HUD message, a question popup that offers to finish the action with
// diamonds, the refresh or closing of an open window, a change of battle music, or nothing. It
// reaches the HUD, popups, menus, sound and tracking through GameUi, which the game mode
// implements over the real ones (tests record the calls). Stateless; the level owns it.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/level/logic_game_listener.h"

namespace ostrel {

class IsoObject;
class LogicAvatar;
class LogicCommand;
class LogicLevel;

// What the game listener asks of the HUD, its popups and menus, the game mode, the sound
// manager and the event tracker. Every "close" and "refresh" does nothing when the window is
// not open.
class GameUi {
 public:
  // Question popups (the kinds the listener opens).
  static constexpr int32_t kPopupFreeWorker = 9;
  static constexpr int32_t kPopupNotEnoughDiamonds = 12;
  static constexpr int32_t kPopupBuyResources = 15;

  virtual ~GameUi() = default;

  virtual String getText(const String& textId) = 0;
  virtual void showMessage(const String& text, bool warning) = 0;
  // A question popup (closing the others, centred) carrying the command it runs when the
  // player accepts (null: none): a LogicBuyResourcesCommand for the purchase, a
  // LogicFreeWorkerCommand for a builder. The popup takes the command (released with destruct,
  // then delete).
  virtual void showQuestionPopup(int32_t type, LogicCommand* command) = 0;
  // Game mode.
  virtual LogicLevel* getLevel() = 0;
  virtual void clearTool() = 0;
  // The world input's tap on an object (noAction false: selects it).
  virtual void selectObject(IsoObject* object) = 0;
  // Windows.
  virtual void closeGameObjectInfo() = 0;
  virtual void closeUnitInfoScreen() = 0;
  virtual void closeUnitMenu() = 0;
  virtual void closeShop() = 0;
  virtual void closeNamePopup() = 0;
  virtual void refreshMapScreen() = 0;
  virtual void showLevelUp(int32_t level) = 0;
  // Combat HUD: false when there is none.
  virtual bool refreshUnitBar() = 0;
  virtual bool setEndOfBattleDelay(float seconds) = 0;
  // Alliance.
  virtual void clearAllianceStream() = 0;
  virtual void removeAllianceInvitations() = 0;
  virtual void openAllianceMenu() = 0;
  // Sound and tracking.
  virtual String getCurrentMusic() = 0;
  virtual void playMusic(const String& name, bool flag) = 0;
  // The same order as SoundPlayer's: the game flow serves both with one implementation.
  virtual void playSound(const String& name, float pitch, float volume) = 0;
  virtual void sendEvent(const String& category, const String& action, const String& label,
                         const String& value) = 0;
};

class GameListener : public LogicGameListener {
 public:
  explicit GameListener(GameUi& ui) : m_ui(ui) {}

  void notEnoughResources(const LogicResourceData* resource, int32_t amount,
                          LogicCommand* command) override;
  void notEnoughDiamonds() override;
  void noFreeWorker(LogicCommand* command) override;
  void townHallLevelTooLow(int32_t requiredLevel) override;
  void buildingCapReached(const LogicBuildingData* building) override;
  void trapCapReached(const LogicTrapData* trap) override;
  void decoCapReached(const LogicDecoData* deco) override;
  void showMessage(const String& tid, bool warning) override;
  void resourceStorageFull(const LogicResourceData* resource) override;
  void gameObjectBought(LogicGameObject* gameObject) override;
  void combatStateChanged() override;
  void allianceCreated() override;
  void buildingUpgradeStarted() override;
  void allianceJoined() override;
  void shieldActivated(int32_t hours) override;
  void allianceStreamChanged() override;
  void unitUpgradeStarted(const LogicCharacterData* unit, int32_t level) override;
  void unitUpgradeCompleted(const LogicCharacterData* unit, int32_t level) override;
  void combatUnitsChanged() override;
  void allianceUnitReceived(const String& senderName, const LogicCharacterData* unit) override;
  void allianceSettingsChanged() override;
  void diamondsFound(const LogicObstacleData* obstacle, int32_t diamonds) override;
  void attackEnded() override;
  void levelUp(int32_t expLevel) override;
  void mapScreenRequested() override;
  void unitSpeedUpSucceeded() override;
  void avatarNameChanged() override;
  void resourceBuyConfirmation() override;
  void gemBuyConfirmation() override;
  void shieldBuyConfirmation() override;

  // A copy of the command through its wire form; null for a null or undecodable command.
  static LogicCommand* copyCommand(LogicCommand* command);

 private:
  String text(const char* textId);
  String nameOf(const LogicData* data);
  void capReached(const LogicData* data);

  GameUi& m_ui;
};

}  // namespace ostrel

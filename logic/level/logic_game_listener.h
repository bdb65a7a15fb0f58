// LogicGameListener: how the logic world tells the client about events the player should see
// (messages, popups, confirmations). Every operation does nothing here; the level owns one and
// the client installs its own. The logic never reads anything back from it.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicBuildingData;
class LogicCharacterData;
class LogicCommand;
class LogicData;
class LogicDecoData;
class LogicGameObject;
class LogicObstacleData;
class LogicResourceData;
class LogicTrapData;
class String;

class LogicGameListener {
 public:
  LogicGameListener() = default;
  LogicGameListener(const LogicGameListener&) = delete;
  LogicGameListener& operator=(const LogicGameListener&) = delete;
  virtual ~LogicGameListener() = default;

  // Right before the level frees the listener.
  virtual void destruct() {}
  // The avatar holds less of the resource than the command needs (command may be null).
  virtual void notEnoughResources(const LogicResourceData* /*resource*/, int32_t /*amount*/,
                                  LogicCommand* /*command*/) {}
  virtual void notEnoughDiamonds() {}
  virtual void noFreeWorker(LogicCommand* /*command*/) {}
  virtual void townHallLevelTooLow(int32_t /*requiredLevel*/) {}
  virtual void buildingCapReached(const LogicBuildingData* /*building*/) {}
  virtual void trapCapReached(const LogicTrapData* /*trap*/) {}
  virtual void decoCapReached(const LogicDecoData* /*deco*/) {}
  virtual void showMessage(const String& /*tid*/, bool /*flag*/) {}
  virtual void resourceStorageFull(const LogicResourceData* /*resource*/) {}
  virtual void gameObjectBought(LogicGameObject* /*gameObject*/) {}
  virtual void combatStateChanged() {}
  virtual void allianceCreated() {}
  virtual void buildingUpgradeStarted() {}
  virtual void allianceJoined() {}
  virtual void shieldActivated(int32_t /*hours*/) {}
  virtual void allianceStreamChanged() {}
  virtual void unitUpgradeStarted(const LogicCharacterData* /*unit*/, int32_t /*level*/) {}
  virtual void unitUpgradeCompleted(const LogicCharacterData* /*unit*/, int32_t /*level*/) {}
  virtual void combatUnitsChanged() {}
  virtual void allianceUnitDonated(int32_t /*value*/, const LogicCharacterData* /*unit*/) {}
  virtual void allianceUnitReceived(const String& /*senderName*/,
                                    const LogicCharacterData* /*unit*/) {}
  virtual void allianceSettingsChanged() {}
  virtual void diamondsFound(const LogicObstacleData* /*obstacle*/, int32_t /*diamonds*/) {}
  virtual void attackEnded() {}
  // The player's avatar reached a new experience level.
  virtual void levelUp(int32_t /*expLevel*/) {}
  virtual void unlockedBuildingLevelSet(const LogicBuildingData* /*building*/) {}
  virtual void mapScreenRequested() {}
  virtual void unitSpeedUpSucceeded() {}
  virtual void avatarNameChanged() {}
  virtual void resourceBuyConfirmation() {}
  virtual void gemBuyConfirmation() {}
  virtual void shieldBuyConfirmation() {}
};

}  // namespace ostrel

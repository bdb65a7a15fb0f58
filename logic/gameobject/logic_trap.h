// LogicTrap: a trap of "csv/traps.csv" on the level. Its trigger component fires when an
// attacker comes near; after the row's action delay the trap acts once and fades out, then
// the manager purges it. Only its position is saved.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

class LogicTrapData;

class LogicTrap : public LogicGameObject {
 public:
  // The fade-out ends the trap's life at this value.
  static constexpr int32_t kFadeTimeEnd = 1000;

  // Adds the trigger component with the row's radius.
  LogicTrap(const LogicData* data, LogicLevel* level);

  // Once triggered: counts 64 ms a tick and acts on the first tick past the action delay (its
  // effect, then the ejection or the area damage with push-back against the attackers and
  // the damage effect), then fades out.
  void tick() override;
  void loadingFinished() override;
  int32_t getWidthInTiles() const override;
  int32_t getHeightInTiles() const override;
  int32_t getType() const override { return kTypeTrap; }
  bool isPassable() const override { return true; }
  bool blocksBuilding() const override { return true; }
  bool shouldBeRemoved() const override { return m_fadeTime >= kFadeTimeEnd; }
  void destruct() override;

  const LogicTrapData* getTrapData() const;
  int32_t getFadeTime() const { return m_fadeTime; }
  // Milliseconds since the trigger fired; -1 once the trap has acted.
  int32_t getActionTime() const { return m_actionTime; }
  // Throws the alive units inside the trigger circle off the map, in the movement components'
  // order, while the row's housing budget lasts; every unit inside the square around the
  // circle spends its housing space, ejected or not.
  void ejectVictims();

 private:
  int32_t m_fadeTime = 0;
  int32_t m_actionTime = 0;
};

}  // namespace ostrel

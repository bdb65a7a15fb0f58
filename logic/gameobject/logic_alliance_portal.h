// LogicAlliancePortal: the temporary object an attacker places during an attack, from which
// the troops of its alliance castle come out. It is never saved and leaves the level once the
// battle is over. Its bunker component holds the attacker's alliance troops (up to 1000
// housing space) and releases them as attackers (team 0), one per second.
#pragma once

#include <cstdint>

#include "logic/gameobject/logic_game_object.h"

namespace ostrel {

class LogicAlliancePortalData;
class LogicBunkerComponent;

class LogicAlliancePortal : public LogicGameObject {
 public:
  // Adds the bunker component with capacity 1000, releasing team 0.
  LogicAlliancePortal(const LogicData* data, LogicLevel* level);

  // A portal is never part of the village JSON: both are fatal
  // ("LogicAlliancePortal can't be saved" / "... loaded").
  void save(LogicJSONObject* json) const override;
  void load(LogicJSONObject* json) override;
  void loadingFinished() override;
  int32_t getType() const override { return kTypeAlliancePortal; }
  bool isPassable() const override { return true; }
  // Outside an attack or a defence the manager purges it.
  bool shouldBeRemoved() const override;

  const LogicAlliancePortalData* getAlliancePortalData() const;
  LogicBunkerComponent* getBunkerComponent() const;
};

}  // namespace ostrel

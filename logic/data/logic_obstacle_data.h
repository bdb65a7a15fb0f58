// LogicObstacleData: a row of "csv/obstacles.csv", an obstacle that the player pays to clear
// and that may give loot and grow back.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_clip_data.h"

namespace ostrel {

class LogicEffectData;
class LogicResourceData;

class LogicObstacleData : public LogicClipData {
 public:
  LogicObstacleData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // The fatal error "Clear resource is not defined for obstacle: <name>" without a clearing
  // resource. An obstacle without loot never grows back (respawn weight 0).
  void createReferences() override;

  const String& getExportNameBase() const { return m_exportNameBase; }
  int32_t getClearTimeSeconds() const { return m_clearTimeSeconds; }
  const LogicResourceData* getLootResource() const { return m_lootResource; }
  int32_t getLootCount() const { return m_lootCount; }
  bool isPassable() const { return m_passable; }
  bool isPassableCopy() const { return m_passableCopy; }
  const LogicResourceData* getClearResource() const { return m_clearResource; }
  int32_t getClearCost() const { return m_clearCost; }
  const LogicEffectData* getClearEffect() const { return m_clearEffect; }
  const LogicEffectData* getPickUpEffect() const { return m_pickUpEffect; }
  int32_t getRespawnWeight() const { return m_respawnWeight; }

 private:
  void clearFields();

  String m_exportNameBase;
  int32_t m_clearTimeSeconds;
  const LogicResourceData* m_lootResource;
  int32_t m_lootCount;
  bool m_passable;
  bool m_passableCopy;
  const LogicResourceData* m_clearResource;
  int32_t m_clearCost;
  const LogicEffectData* m_clearEffect;
  const LogicEffectData* m_pickUpEffect;
  int32_t m_respawnWeight;
};

}  // namespace ostrel

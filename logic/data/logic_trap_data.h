// LogicTrapData: a row of "csv/traps.csv", one trap type (a single level).
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_clip_data.h"

namespace ostrel {

class LogicEffectData;
class LogicResourceData;

class LogicTrapData : public LogicClipData {
 public:
  LogicTrapData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // The fatal error "build resource is not defined for trap: <name>" without a build
  // resource; a trigger radius above 1.5 tiles warns "Trap TriggerRadius too big <name>".
  void createReferences() override;

  const String& getExportNameTriggered() const { return m_exportNameTriggered; }
  // The refund when sold: a fifth of the build cost.
  int32_t getSellPrice() const { return m_buildCost / 5; }
  // The first town-hall level index that allows the trap; 1000 when none does.
  int32_t getRequiredTownHallLevel() const;

  int32_t getTriggerRadius() const { return m_triggerRadius; }
  const LogicResourceData* getBuildResource() const { return m_buildResource; }
  int32_t getBuildCost() const { return m_buildCost; }
  // Hundredths of a hitpoint.
  int32_t getDamage() const { return m_damage; }
  int32_t getDamageRadius() const { return m_damageRadius; }
  bool getEjectVictims() const { return m_ejectVictims; }
  int32_t getEjectHousingLimit() const { return m_ejectHousingLimit; }
  const LogicEffectData* getEffect() const { return m_effect; }
  const LogicEffectData* getDamageEffect() const { return m_damageEffect; }
  const LogicEffectData* getPickUpEffect() const { return m_pickUpEffect; }
  const LogicEffectData* getPlacingEffect() const { return m_placingEffect; }
  // Milliseconds into the triggered animation (the column is a frame at 24 frames a second).
  int32_t getActionFrame() const { return m_actionFrame; }

 private:
  void clearFields();

  String m_exportNameTriggered;
  int32_t m_triggerRadius;
  const LogicResourceData* m_buildResource;
  int32_t m_buildCost;
  int32_t m_damage;
  int32_t m_damageRadius;
  bool m_ejectVictims;
  int32_t m_ejectHousingLimit;
  const LogicEffectData* m_effect;
  const LogicEffectData* m_damageEffect;
  const LogicEffectData* m_pickUpEffect;
  const LogicEffectData* m_placingEffect;
  int32_t m_actionFrame;
};

}  // namespace ostrel

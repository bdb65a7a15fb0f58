// LogicDecoData: a row of "csv/decos.csv", one decoration type (a single level).
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_clip_data.h"

namespace ostrel {

class LogicEffectData;
class LogicResourceData;

class LogicDecoData : public LogicClipData {
 public:
  LogicDecoData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // Missing pick-up and placing effects fall back to "Generic Pick Up" and "Generic Placing".
  void createReferences() override;

  int32_t getMaxCount() const { return m_maxCount; }
  int32_t getRequiredExpLevel() const { return m_requiredExpLevel; }
  // The refund when sold: a fifth of the build cost.
  int32_t getSellPrice() const { return m_buildCost / 5; }

  const String& getExportNameBase() const { return m_exportNameBase; }
  const LogicResourceData* getBuildResource() const { return m_buildResource; }
  int32_t getBuildCost() const { return m_buildCost; }
  const LogicEffectData* getPlacingEffect() const { return m_placingEffect; }
  const LogicEffectData* getPickUpEffect() const { return m_pickUpEffect; }

 private:
  void clearFields();

  int32_t m_requiredExpLevel;
  int32_t m_maxCount;
  String m_exportNameBase;
  const LogicResourceData* m_buildResource;
  int32_t m_buildCost;
  const LogicEffectData* m_placingEffect;
  const LogicEffectData* m_pickUpEffect;
};

}  // namespace ostrel

// LogicResourceData: a row of "csv/resources.csv", one resource of the game. The code knows
// "Gold", "Elixir" and "Diamonds" by name (cached by the registry) and the premium currency by
// its flag.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicEffectData;

class LogicResourceData : public LogicData {
 public:
  LogicResourceData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  const String& getSWF() const { return m_swf; }
  const String& getResourceIconExportName() const { return m_resourceIconExportName; }
  const String& getHudInstanceName() const { return m_hudInstanceName; }
  const String& getCapFullTID() const { return m_capFullTid; }
  bool isPremiumCurrency() const { return m_premiumCurrency; }
  const LogicEffectData* getCollectEffect() const { return m_collectEffect; }
  const LogicEffectData* getStealEffect() const { return m_stealEffect; }
  int32_t getTextRed() const { return m_textRed; }
  int32_t getTextGreen() const { return m_textGreen; }
  int32_t getTextBlue() const { return m_textBlue; }

 private:
  void clearFields();

  String m_swf;
  String m_resourceIconExportName;
  String m_hudInstanceName;
  String m_capFullTid;
  bool m_premiumCurrency;
  const LogicEffectData* m_collectEffect;
  const LogicEffectData* m_stealEffect;
  int32_t m_textRed;
  int32_t m_textGreen;
  int32_t m_textBlue;
};

}  // namespace ostrel

// LogicProjectileData: a row of "csv/projectiles.csv", a kind of projectile that a defence or
// a troop fires.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicParticleEmitterData;

class LogicProjectileData : public LogicData {
 public:
  LogicProjectileData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  const String& getSWF() const { return m_swf; }
  const String& getExportName() const { return m_exportName; }
  // Logic units (column * 512 / 100).
  int32_t getSpeed() const { return m_speed; }
  int32_t getStartHeight() const { return m_startHeight; }
  int32_t getStartOffset() const { return m_startOffset; }
  bool isBallistic() const { return m_ballistic; }
  const LogicParticleEmitterData* getParticleEmitter() const { return m_particleEmitter; }

 private:
  void clearFields();

  String m_swf;
  String m_exportName;
  int32_t m_speed;
  int32_t m_startHeight;
  int32_t m_startOffset;
  bool m_ballistic;
  const LogicParticleEmitterData* m_particleEmitter;
};

}  // namespace ostrel

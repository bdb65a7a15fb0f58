// LogicEffectData: a row of "csv/effects.csv", one visual and sound effect (clips, sounds with
// pitch and volume, camera shake, particle emitters, layering).
//
// Nine effects are known to the code by row name (LogicDataTables::getWellKnownEffects): every
// reference pass of the effects table re-points them in the tables' state, and a row that is
// destructed clears those that point to it, so none outlives the tables (a content update
// destroys and rebuilds them).
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicParticleEmitterData;

class LogicEffectData : public LogicData {
 public:
  static constexpr int32_t kIsoLayerDefault = 0;
  static constexpr int32_t kIsoLayerTop = 1;
  static constexpr int32_t kIsoLayerObjects = 2;

  LogicEffectData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // Runs on every reference pass of the effects table; the lists are rebuilt each time.
  void createReferences() override;

  String getSWF() const { return m_swf; }
  int32_t getExportNameCount() const { return m_exportNames.size(); }
  String getExportName(int32_t index) const { return m_exportNames.get(index); }
  int32_t getSoundCount() const { return m_sounds.size(); }
  String getSound(int32_t index) const { return m_sounds.get(index); }
  // Hundredths; 100 = unchanged.
  int32_t getMinPitch(int32_t index) const { return m_minPitches.get(index); }
  int32_t getMaxPitch(int32_t index) const { return m_maxPitches.get(index); }
  int32_t getVolume(int32_t index) const { return m_volumes.get(index); }
  int32_t getCameraShake() const { return m_cameraShake; }
  int32_t getParticleEmitterCount() const { return m_particleEmitters.size(); }
  const LogicParticleEmitterData* getParticleEmitter(int32_t index) const {
    return m_particleEmitters.get(index);
  }
  bool isAttachToParent() const { return m_attachToParent; }
  bool isLooping() const { return m_looping; }
  int32_t getIsoLayer() const { return m_isoLayer; }

 private:
  void clearFields();

  String m_swf;
  LogicArrayList<String> m_exportNames;
  LogicArrayList<String> m_sounds;
  LogicArrayList<int32_t> m_volumes;
  LogicArrayList<int32_t> m_minPitches;
  LogicArrayList<int32_t> m_maxPitches;
  int32_t m_cameraShake;
  LogicArrayList<const LogicParticleEmitterData*> m_particleEmitters;
  bool m_attachToParent;
  bool m_looping;
  int32_t m_isoLayer;
};

// LogicParticleEmitterData: a row of "csv/particle_emitters.csv", one particle emitter.
// "Scaled" values are the column's hundredths in logic units (column * 512 / 100).
class LogicParticleEmitterData : public LogicData {
 public:
  LogicParticleEmitterData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // Runs on every reference pass of the emitters table; the list is rebuilt each time.
  void createReferences() override;

  int32_t getParticleCount() const { return m_particleCount; }
  // Emission time / particle count, 0 without particles.
  int32_t getEmissionInterval() const { return m_emissionInterval; }
  int32_t getEmissionTime() const { return m_emissionTime; }
  int32_t getMinLife() const { return m_minLife; }
  int32_t getMaxLife() const { return m_maxLife; }
  int32_t getMinHorizAngle() const { return m_minHorizAngle; }
  int32_t getMaxHorizAngle() const { return m_maxHorizAngle; }
  int32_t getMinVertAngle() const { return m_minVertAngle; }
  int32_t getMaxVertAngle() const { return m_maxVertAngle; }
  int32_t getMinSpeed() const { return m_minSpeed; }
  int32_t getMaxSpeed() const { return m_maxSpeed; }
  int32_t getStartZ() const { return m_startZ; }
  int32_t getGravity() const { return m_gravity; }
  bool isOrientToMovement() const { return m_orientToMovement; }
  bool isOrientToParent() const { return m_orientToParent; }
  bool isBounceFromGround() const { return m_bounceFromGround; }
  const String& getParticleSWF() const { return m_particleSwf; }
  int32_t getParticleExportNameCount() const { return m_particleExportNames.size(); }
  String getParticleExportName(int32_t index) const { return m_particleExportNames.get(index); }
  int32_t getInertia() const { return m_inertia; }
  int32_t getStartRadius() const { return m_startRadius; }
  int32_t getStartScale() const { return m_startScale; }
  int32_t getEndScale() const { return m_endScale; }
  int32_t getMinRotate() const { return m_minRotate; }
  int32_t getMaxRotate() const { return m_maxRotate; }
  int32_t getFadeOutTime() const { return m_fadeOutTime; }
  bool isScaleTimeline() const { return m_scaleTimeline; }

 private:
  void clearFields();

  int32_t m_particleCount;
  int32_t m_emissionInterval;
  int32_t m_emissionTime;
  int32_t m_minLife;
  int32_t m_maxLife;
  int32_t m_minHorizAngle;
  int32_t m_maxHorizAngle;
  int32_t m_minVertAngle;
  int32_t m_maxVertAngle;
  int32_t m_minSpeed;
  int32_t m_maxSpeed;
  int32_t m_startZ;
  int32_t m_gravity;
  bool m_orientToMovement;
  bool m_orientToParent;
  bool m_bounceFromGround;
  String m_particleSwf;
  LogicArrayList<String> m_particleExportNames;
  int32_t m_inertia;
  int32_t m_startRadius;
  int32_t m_startScale;
  int32_t m_endScale;
  int32_t m_minRotate;
  int32_t m_maxRotate;
  int32_t m_fadeOutTime;
  bool m_scaleTimeline;
};

}  // namespace ostrel

/*
 * Builds effect rows and particle emitter rows from their CSV rows.
 * LogicEffectData::createReferences copies clip names, per-sound pitch and volume, flags and the
 * iso layer, and resolves emitter names through LogicDataTables. When the row's name matches an
 * entry of kWellKnownEffects, ignoring case, it also stores itself in that slot of the tables'
 * shared well-known effects. destruct clears only the slots that still point to the row before
 * releasing its lists. LogicParticleEmitterData::createReferences orders the rotate range, derives
 * the emission interval, defaults the scales and converts distances to logic units.
 */
#include "logic/data/logic_effect_data.h"

#include "common/ostrel/csv_row.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

namespace {

using WellKnownEffects = LogicDataTables::WellKnownEffects;

// Pairs a row name with a pointer-to-member into WellKnownEffects, so one table drives both the
// registering loop and the clearing loop.
struct WellKnownEffect {
  const char* name;
  const LogicEffectData* WellKnownEffects::*slot;
};

// The nine names are distinct even ignoring case, so a row fills at most one slot. If two rows
// share a name, the later one in the pass wins.
const WellKnownEffect kWellKnownEffects[] = {
    {"XP Gain", &WellKnownEffects::xpGainEffect},
    {"Moving", &WellKnownEffects::movingEffect},
    {"Illegal Position", &WellKnownEffects::illegalPositionEffect},
    {"Sell Item", &WellKnownEffects::sellItemEffect},
    {"TrainingFinished", &WellKnownEffects::trainingFinishedEffect},
    {"NoRoomForTroop", &WellKnownEffects::noRoomForTroopEffect},
    {"Alliance", &WellKnownEffects::allianceEffect},
    {"Building Ready", &WellKnownEffects::buildingReadyEffect},
    {"Start Building", &WellKnownEffects::startBuildingEffect},
};

// Pitch and volume in hundredths: an empty or 0 cell means unchanged.
int32_t hundredthsOr100(int32_t value) { return value == 0 ? 100 : value; }

}  // namespace

// --- Effects ----------------------------------------------------------------------------------

LogicEffectData::LogicEffectData(CSVRow* row, LogicDataTable* table) : LogicData(row, table) {
  clearFields();
}

void LogicEffectData::clearFields() {
  m_swf = String();
  m_cameraShake = 0;
  m_attachToParent = false;
  m_looping = false;
  m_isoLayer = kIsoLayerDefault;
}

void LogicEffectData::destruct() {
  WellKnownEffects& effects = LogicDataTables::wellKnownEffects();
  for (const WellKnownEffect& effect : kWellKnownEffects) {
    // Only slots equal to this are cleared, so a slot already taken over by another row keeps that
    // row.
    if (effects.*effect.slot == this) effects.*effect.slot = nullptr;
  }
  LogicData::destruct();
  m_exportNames.release();
  m_sounds.release();
  m_volumes.release();
  m_minPitches.release();
  m_maxPitches.release();
  m_particleEmitters.release();
  clearFields();
}

void LogicEffectData::createReferences() {
  LogicData::createReferences();
  m_swf = m_csvRow->getValue("SWF");

  String name = getName();
  WellKnownEffects& effects = LogicDataTables::wellKnownEffects();
  for (const WellKnownEffect& effect : kWellKnownEffects) {
    // The loop has no break, but the names are distinct, so at most one assignment happens.
    if (name.equalsIgnoreCase(effect.name)) effects.*effect.slot = this;
  }

  // The lists are emptied first because this pass can repeat; without it every pass would append a
  // second copy of each entry.
  m_exportNames.clear();
  m_sounds.clear();
  m_volumes.clear();
  m_minPitches.clear();
  m_maxPitches.clear();
  m_particleEmitters.clear();

  int32_t exportNameCount = m_csvRow->getArraySize("ExportName");
  for (int32_t i = 0; i < exportNameCount; ++i) {
    m_exportNames.add(m_csvRow->getValueAt("ExportName", i));
  }
  int32_t soundCount = m_csvRow->getArraySize("Sound");
  for (int32_t i = 0; i < soundCount; ++i) {
    m_sounds.add(m_csvRow->getValueAt("Sound", i));
    // The pitch and volume lists grow in step with m_sounds, so index i refers to the same sound
    // in all four lists. Example: a MinPitch of 90 stays 90, while an empty cell or 0 becomes 100.
    m_minPitches.add(hundredthsOr100(m_csvRow->getClampedIntegerValue("MinPitch", i)));
    m_maxPitches.add(hundredthsOr100(m_csvRow->getClampedIntegerValue("MaxPitch", i)));
    m_volumes.add(hundredthsOr100(m_csvRow->getClampedIntegerValue("Volume", i)));
  }

  m_cameraShake = m_csvRow->getIntegerValue("CameraShake");
  m_attachToParent = m_csvRow->getBooleanValue("AttachToParent");
  m_looping = m_csvRow->getBooleanValue("Looping");

  String isoLayer = m_csvRow->getValue("IsoLayer");
  // Any other text, including an empty cell, keeps the default layer. The comparison ignores case,
  // so "TOP" also selects kIsoLayerTop.
  m_isoLayer = kIsoLayerDefault;
  if (isoLayer.equalsIgnoreCase("top")) {
    m_isoLayer = kIsoLayerTop;
  } else if (isoLayer.equalsIgnoreCase("objects")) {
    m_isoLayer = kIsoLayerObjects;
  }

  int32_t emitterCount = m_csvRow->getArraySize("ParticleEmitter");
  for (int32_t i = 0; i < emitterCount; ++i) {
    String emitterName = m_csvRow->getValueAt("ParticleEmitter", i);
    // Empty cells and names that resolve to nothing are skipped, so list positions can differ from
    // column positions. Example: cells "", "Smoke" give a one-entry list.
    if (emitterName.isEmpty()) continue;
    const LogicParticleEmitterData* emitter =
        LogicDataTables::getParticleEmitterByName(emitterName, this);
    if (emitter) m_particleEmitters.add(emitter);
  }
}

// --- Particle emitters ------------------------------------------------------------------------

LogicParticleEmitterData::LogicParticleEmitterData(CSVRow* row, LogicDataTable* table)
    : LogicData(row, table) {
  clearFields();
}

void LogicParticleEmitterData::clearFields() {
  m_particleCount = 0;
  m_emissionInterval = 0;
  m_emissionTime = 0;
  m_minLife = 0;
  m_maxLife = 0;
  m_minHorizAngle = 0;
  m_maxHorizAngle = 0;
  m_minVertAngle = 0;
  m_maxVertAngle = 0;
  m_minSpeed = 0;
  m_maxSpeed = 0;
  m_startZ = 0;
  m_gravity = 0;
  m_orientToMovement = false;
  m_orientToParent = false;
  m_bounceFromGround = false;
  m_particleSwf = String();
  m_inertia = 0;
  m_startRadius = 0;
  m_startScale = 100;
  m_endScale = 100;
  m_minRotate = 0;
  m_maxRotate = 0;
  m_fadeOutTime = 0;
  m_scaleTimeline = false;
}

void LogicParticleEmitterData::destruct() {
  LogicData::destruct();
  m_particleExportNames.release();
  clearFields();
}

void LogicParticleEmitterData::createReferences() {
  LogicData::createReferences();
  m_minRotate = m_csvRow->getIntegerValue("MinRotate");
  m_maxRotate = m_csvRow->getIntegerValue("MaxRotate");
  // Swaps a reversed pair so that min never exceeds max. Example: MinRotate 30 and MaxRotate -10
  // become -10 and 30.
  if (m_minRotate > m_maxRotate) {
    int32_t lower = m_maxRotate;
    m_maxRotate = m_minRotate;
    m_minRotate = lower;
  }
  m_fadeOutTime = m_csvRow->getIntegerValue("FadeOutTime");
  m_scaleTimeline = m_csvRow->getBooleanValue("ScaleTimeline");
  m_particleCount = m_csvRow->getIntegerValue("ParticleCount");
  m_emissionTime = m_csvRow->getIntegerValue("EmissionTime");
  m_bounceFromGround = m_csvRow->getBooleanValue("BounceFromGround");
  // Integer division: a time of 1000 with 3 particles gives 333. A count below 1 gives 0 instead
  // of dividing by zero.
  m_emissionInterval = m_particleCount >= 1 ? m_emissionTime / m_particleCount : 0;
  m_startScale = m_csvRow->getIntegerValue("StartScale");
  m_endScale = m_csvRow->getIntegerValue("EndScale");
  m_inertia = toLogicUnits(m_csvRow->getIntegerValue("Inertia"));
  m_startRadius = toLogicUnits(m_csvRow->getIntegerValue("StartRadius"));
  // The defaults apply only when both cells are 0, so a row with StartScale 100 and EndScale 0
  // keeps shrinking to 0.
  if (m_startScale == 0 && m_endScale == 0) {
    m_startScale = 100;
    m_endScale = 100;
  }
  m_orientToParent = m_csvRow->getBooleanValue("OrientToParent");
  m_orientToMovement = m_csvRow->getBooleanValue("OrientToMovement");
  m_minLife = m_csvRow->getIntegerValue("MinLife");
  m_maxLife = m_csvRow->getIntegerValue("MaxLife");
  m_minHorizAngle = m_csvRow->getIntegerValue("MinHorizAngle");
  m_maxHorizAngle = m_csvRow->getIntegerValue("MaxHorizAngle");
  m_minVertAngle = m_csvRow->getIntegerValue("MinVertAngle");
  m_maxVertAngle = m_csvRow->getIntegerValue("MaxVertAngle");
  m_minSpeed = toLogicUnits(m_csvRow->getIntegerValue("MinSpeed"));
  m_maxSpeed = toLogicUnits(m_csvRow->getIntegerValue("MaxSpeed"));
  m_startZ = toLogicUnits(m_csvRow->getIntegerValue("StartZ"));
  m_gravity = toLogicUnits(m_csvRow->getIntegerValue("Gravity"));
  m_particleSwf = m_csvRow->getValue("ParticleSwf");
  // Emptied before refilling for the same reason as the effect lists, since this pass can run
  // again.
  m_particleExportNames.clear();
  int32_t count = m_csvRow->getArraySize("ParticleExportName");
  for (int32_t i = 0; i < count; ++i) {
    m_particleExportNames.add(m_csvRow->getValueAt("ParticleExportName", i));
  }
}

}  // namespace ostrel

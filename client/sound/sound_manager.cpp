/*
 * Implements the manager over the sound system and settings it was given, either of which may be
 * null. update polls the switches and changes the system only when one of them flips. playSound
 * and playMusic look files up in the resource manager by name. The game-flow helpers pick music
 * names, which playMusic then records, so combatStarted can tell what is playing by comparing
 * names.
 */
#include "client/sound/sound_manager.h"

#include "client/sound/game_settings.h"
#include "client/sound/sound_system.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/command/logic_game_mode.h"

namespace ostrel {

namespace {

void addFileOf(ResourceListener& listener, const LogicTutorialStep* step) {
  // A mission may leave any of its tutorial steps unset; a null step adds nothing.
  if (step == nullptr) return;
  if (!step->getSound().isEmpty()) listener.addFile(step->getSound());
  if (!step->getMusic().isEmpty()) listener.addFile(step->getMusic());
}

}  // namespace

std::unique_ptr<SoundManager> SoundManager::create() {
  return std::make_unique<SoundManager>(SoundSystem::getInstance(), GameSettings::getInstance());
}

SoundManager* SoundManager::createInstance() {
  destroyInstance();
  SoundManager* manager = create().release();
  EngineContext::current().adopt(manager);
  return manager;
}

SoundManager* SoundManager::getInstance() { return EngineContext::instance<SoundManager>(); }

void SoundManager::destroyInstance() { EngineContext::current().destroyInstance<SoundManager>(); }

SoundManager::SoundManager(SoundSystem* system, GameSettings* settings)
    : m_system(system), m_settings(settings) {}

SoundManager::~SoundManager() {
  // Only the sound system still alive is told: one destroyed (or made anew) before this manager
  // is not reached through the pointer kept at creation.
  if (m_currentMusicTrack != 0 && m_system != nullptr && m_system == SoundSystem::getInstance()) {
    m_system->stopMusic(m_currentMusicTrack, 0);
  }
  m_currentMusicTrack = 0;
  m_currentMusicName = String();
}

void SoundManager::addResourcesToLoad(ResourceListener& listener) {
  for (const char* name : {kAboutMusic, kHomeMusic, kCombatMusic, kPlanningMusic, kWinMusic,
                           kLoseMusic, kButtonClick, kCollectDiamonds}) {
    listener.addFile(name);
  }
  if (const LogicDataTable* effects = LogicDataTables::getTable(LogicDataType::kEffect)) {
    for (int32_t i = 0; i < effects->getItemCount(); ++i) {
      const auto* effect = static_cast<const LogicEffectData*>(effects->getItemAt(i));
      for (int32_t k = 0; k < effect->getSoundCount(); ++k) {
        const String sound = effect->getSound(k);
        if (!sound.isEmpty()) listener.addFile(sound);
      }
    }
  }
  if (const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission)) {
    for (int32_t i = 0; i < missions->getItemCount(); ++i) {
      const auto* mission = static_cast<const LogicMissionData*>(missions->getItemAt(i));
      addFileOf(listener, mission->getTutorialStep1());
      addFileOf(listener, mission->getTutorialStep2());
      addFileOf(listener, mission->getTutorialStep3());
      for (int32_t k = 0; k < mission->getOpeningTutorialStepCount(); ++k)
        addFileOf(listener, mission->getOpeningTutorialStep(k));
      for (int32_t k = 0; k < mission->getClosingTutorialStepCount(); ++k)
        addFileOf(listener, mission->getClosingTutorialStep(k));
    }
  }
}

void SoundManager::update() {
  if (m_system != nullptr) m_system->update();
  const bool sfxOn = m_settings == nullptr || m_settings->isSfxOn();
  // m_sfxOn starts true, so settings that say off take effect on the first update. Only the change
  // from on to off stops effects; playSound checks m_sfxOn before starting new ones.
  if (sfxOn != m_sfxOn) {
    m_sfxOn = sfxOn;
    if (!sfxOn && m_system != nullptr) m_system->stopAllSfx();
  }
  const bool musicOn = m_settings == nullptr || m_settings->isMusicOn();
  if (musicOn != m_musicOn) {
    m_musicOn = musicOn;
    // The switch never stops the music: the queue keeps playing at volume 0, so switching back on
    // makes the track audible wherever it has got to.
    if (m_system != nullptr) m_system->setMusicVolume(musicOn ? 1.0f : 0.0f);
  }
}

void SoundManager::playMusic(const String& name, bool loop) {
  // Without a sound system nothing was loaded to look up: only the name is kept.
  m_currentMusicTrack = m_system != nullptr ? ResourceManager::getMusic(name.c_str()) : 0;
  if (m_system != nullptr) m_system->playMusic(m_currentMusicTrack, 1, 1, loop);
  m_currentMusicName = name;
}

void SoundManager::playSound(const String& name, float pitch, float gain) {
  if (!m_sfxOn || m_system == nullptr) return;
  const int32_t handle = ResourceManager::getSound(name.c_str());
  if (handle == 0) return;  // 0: the file could not be decoded (logged)
  const int32_t channel = m_system->playSfx(handle, gain, false);
  // playSfx returns channel 0 when every channel is busy, and setSfxPitch ignores channel 0, so a
  // dropped effect needs no check here.
  m_system->setSfxPitch(channel, pitch);
}

const char* SoundManager::musicForState(int32_t logicState) {
  return logicState == LogicGameMode::kStateAttack ? kPlanningMusic : kHomeMusic;
}

void SoundManager::combatStarted() {
  // Comparing by name means the combat music only follows an attack state's planning music. A
  // second call while the combat music plays does nothing.
  if (m_currentMusicName == String(kPlanningMusic)) playMusic(String(kCombatMusic), true);
}

void SoundManager::battleEnded(int32_t stars) {
  // For example, 0 stars plays kLoseMusic, and 1 or more play kWinMusic. Neither loops, and a
  // later combatStarted does nothing because the recorded name is no longer the planning music.
  playMusic(String(stars >= 1 ? kWinMusic : kLoseMusic), false);
}

}  // namespace ostrel

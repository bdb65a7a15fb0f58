/*
 * Registers the sound and music loaders with the factory and implements them over the SoundSystem
 * singleton, together with the resource manager's typed lookups. Each loader keeps the handle the
 * sound system returns, where 0 means nothing loaded, and hands it back in its destructor when a
 * sound system still exists. getSound and getMusic check the loader's type before casting it and
 * reading that handle.
 */
#include "client/sound/sound_loaders.h"

#include "client/sound/sound_system.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

template <class Loader>
ResourceDataLoader* makeLoader() {
  // The factory receives the raw loader; this function keeps no reference to it.
  return new Loader();
}

// Keeps a null path or name out of the "%s" formats; the messages print it as "(null)".
const char* orNull(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

void registerSoundLoaders(DataLoaderFactory& factory) {
  factory.registerLoader("wav", &makeLoader<DataLoaderSound>);
  factory.registerLoader("caf", &makeLoader<DataLoaderSound>);
  factory.registerLoader("aif", &makeLoader<DataLoaderSound>);
  factory.registerLoader("mp3", &makeLoader<DataLoaderMusic>);
}

DataLoaderSound::~DataLoaderSound() {
  // The singleton is looked up again here because the sound system can be destroyed before the
  // resource manager's loaders. When it is gone, the handle is simply dropped.
  if (m_sound != 0 && SoundSystem::getInstance() != nullptr) {
    SoundSystem::getInstance()->unloadSfx(m_sound);
  }
  m_sound = 0;
}

void DataLoaderSound::loadFile(const char* path) {
  if (path == nullptr || !FileSystem::fileExists(path)) {
    m_sound = 0;
    Debugger::warning(String::format("DataLoaderSound::load %s does not exist", orNull(path)));
    return;
  }
  SoundSystem* system = SoundSystem::getInstance();
  if (system == nullptr) Debugger::error("DataLoaderSound::load SoundSystem singleton = NULL");
  m_sound = system->loadSfx(path);
  if (m_sound == 0) Debugger::warning(String::format("Can't load sound: %s", path));
}

DataLoaderMusic::~DataLoaderMusic() {
  if (m_music != 0 && SoundSystem::getInstance() != nullptr) {
    SoundSystem::getInstance()->unloadMusic(m_music);
  }
  m_music = 0;
}

void DataLoaderMusic::loadFile(const char* path) {
  SoundSystem* system = SoundSystem::getInstance();
  if (system == nullptr) Debugger::error("DataLoaderMusic::load SoundSystem singleton = NULL");
  m_music = system->loadMusic(path);
  // Without an audio service no music loads, and that is no fault of the file.
  if (m_music == 0 && system->hasAudioService()) {
    Debugger::warning(String::format("Can't load music: %s", orNull(path)));
  }
}

int32_t ResourceManager::getSound(const char* name) {
  ResourceDataLoader* loader = getResource(name);
  // This type check is what makes the static_cast below match the loader's real class.
  if (loader == nullptr || loader->getType() != ResourceDataLoader::kTypeSound) {
    Debugger::error(
        String::format("Trying to get a sound which is not yet loaded: %s", orNull(name)));
  }
  return static_cast<DataLoaderSound*>(loader)->getSound();
}

int32_t ResourceManager::getMusic(const char* name) {
  ResourceDataLoader* loader = getResource(name);
  if (loader == nullptr || loader->getType() != ResourceDataLoader::kTypeMusic) {
    Debugger::error(String("Trying to get a music which is not yet loaded: ") +
                    String(orNull(name)));
  }
  return static_cast<DataLoaderMusic*>(loader)->getMusic();
}

}  // namespace ostrel

// The loaders of sound and music files, which the sound system's target adds to the resource
// manager's loader factory (common/ostrel/data_loader.h has the base loaders and the factory):
//
//   suffix                 loader            product (getData)
//   "wav", "caf", "aif"    DataLoaderSound   the sound system's effect handle (int32_t*)
//   "mp3"                  DataLoaderMusic   the sound system's music track (int32_t*)
//
// Both load through SoundSystem::getInstance(), which must exist before the files load. This
// target also defines ResourceManager::getSound and getMusic, the resource manager's typed
// answers for this content.
//
// Content files are untrusted (updated copies are downloaded): a sound or music file that
// cannot be decoded is a warning and a handle of 0, never the end of the process.
#pragma once

#include <cstdint>

#include "common/ostrel/data_loader.h"

namespace ostrel {

// Registers the sound and music loaders into factory.
void registerSoundLoaders(DataLoaderFactory& factory);

class DataLoaderSound : public ResourceDataLoader {
 public:
  // Unloads the effect from the sound system, when both exist.
  ~DataLoaderSound() override;
  // A missing file warns "DataLoaderSound::load %s does not exist"; no sound system is the
  // fatal error "DataLoaderSound::load SoundSystem singleton = NULL"; a file the sound system
  // cannot load warns "Can't load sound: %s". The handle stays 0 in the warned cases.
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeSound; }
  void* getData() const override { return const_cast<int32_t*>(&m_sound); }
  int32_t getSound() const { return m_sound; }

 private:
  int32_t m_sound = 0;
};

class DataLoaderMusic : public ResourceDataLoader {
 public:
  // Unloads the track from the sound system, when both exist.
  ~DataLoaderMusic() override;
  // No sound system is the fatal error "DataLoaderMusic::load SoundSystem singleton = NULL";
  // a file the sound system cannot open warns "Can't load music: %s" (track 0). Without an
  // audio service the track is 0 without a warning.
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeMusic; }
  void* getData() const override { return const_cast<int32_t*>(&m_music); }
  int32_t getMusic() const { return m_music; }

 private:
  int32_t m_music = 0;
};

}  // namespace ostrel

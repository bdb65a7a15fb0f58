// GameSettings: the player's two sound switches, music and sound effects, kept in the device's
// persistent key-value store under "Music" and "Sfx" as the decimal text of 100 (on) or 0 (off),
// so that they survive restarts. A missing or empty value means on; a stored text that is not a
// number reads as 0 (off); any other number than 0 is on. The sound manager applies them.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class KeyValueStore;

class GameSettings {
 public:
  static constexpr int32_t kOn = 100;
  static constexpr int32_t kOff = 0;
  static constexpr const char* kMusicKey = "Music";
  static constexpr const char* kSfxKey = "Sfx";

  // Settings over the platform's key-value store (GameMain owns the game's).
  static std::unique_ptr<GameSettings> create();
  // The instance, made with create.
  static GameSettings* createInstance();
  static GameSettings* getInstance();
  static void destroyInstance();

  // Reads both switches from `store` (not owned; it must outlive the settings).
  explicit GameSettings(KeyValueStore& store);
  GameSettings(const GameSettings&) = delete;
  GameSettings& operator=(const GameSettings&) = delete;

  bool isMusicOn() const { return m_music != 0; }
  bool isSfxOn() const { return m_sfx != 0; }
  // Sets the switch and stores it at once, also when it does not change. A store that fails
  // keeps the old stored value; the switch changes in memory all the same.
  void setMusicOn(bool on);
  void setSfxOn(bool on);

 private:
  KeyValueStore& m_store;
  int32_t m_sfx = kOn;
  int32_t m_music = kOn;
};

}  // namespace ostrel

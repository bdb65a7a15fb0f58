// SoundManager: the game's one entry point for music and sound effects, between the game
// (modes, screens, buttons, effects, the tutorial) and the sound system. It names the files
// that must be loaded before the game can play them (addResourcesToLoad), starts music by file
// name, plays effects by file name, remembers the music that plays, and applies the player's
// switches from GameSettings on every update: music switched off plays on at volume 0, effects
// switched off are stopped and no new one starts.
//
// It is the client world's SoundPlayer: effect rows play their sounds through it.
//
// Playing a file that was not loaded is a fatal error of the resource manager ("Trying to get a
// music which is not yet loaded: <name>", "Trying to get a sound which is not yet loaded: %s");
// the preload list prevents it for every file the game plays.
#pragma once

#include <cstdint>
#include <memory>

#include "client/sound/sound_player.h"
#include "common/ostrel/string.h"

namespace ostrel {

class GameSettings;
class ResourceListener;
class SoundSystem;

class SoundManager : public SoundPlayer {
 public:
  // The music and effects the game plays by name.
  static constexpr const char* kAboutMusic = "music/fem_talk_scared.mp3";
  static constexpr const char* kHomeMusic = "music/home_music.mp3";
  static constexpr const char* kCombatMusic = "music/combat_music.mp3";
  static constexpr const char* kPlanningMusic = "music/combat_planning_music.mp3";
  static constexpr const char* kWinMusic = "music/winwinwin.mp3";
  static constexpr const char* kLoseMusic = "music/battle_lost_02.mp3";
  static constexpr const char* kButtonClick = "sfx/button_click.wav";
  static constexpr const char* kCollectDiamonds = "sfx/collect_diamonds_01.wav";
  // The loading screen's jingles, loaded by the start-up mode rather than by this list.
  static constexpr const char* kStudioJingle = "sfx/halvane_jingle.wav";
  static constexpr const char* kLoadingJingle = "sfx/loading_screen_jingle.wav";

  // A manager over SoundSystem::getInstance() and GameSettings::getInstance() (the mode manager
  // owns the game's).
  static std::unique_ptr<SoundManager> create();
  // The instance, made with create.
  static SoundManager* createInstance();
  static SoundManager* getInstance();
  static void destroyInstance();

  // `system` and `settings` are not owned and must outlive the manager; a null system plays
  // nothing and asks nothing of the resource manager (music only records its name), null
  // settings count as both switches on.
  SoundManager(SoundSystem* system, GameSettings* settings);
  // Stops the current music (letting its buffered part play out).
  ~SoundManager() override;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Adds the preload list to the listener, in this order: the six musics, the button click,
  // the diamonds, every non-empty "Sound" of every effect row (rows in table order), then for
  // every mission its tutorial steps 1, 2, 3, the opening and the closing steps, each step's
  // sound and then its music when not empty. Needs the data tables.
  static void addResourcesToLoad(ResourceListener& listener);

  // Applies the switches (the first thing the mode manager does every frame).
  void update();
  // Plays the loaded music file from its start, replacing the music that plays, whatever the
  // music switch says (switched off, it plays at volume 0).
  void playMusic(const String& name, bool loop);
  // Plays the loaded effect file with the pitch and gain given, unless effects are switched
  // off (then nothing is asked of the resource manager at all).
  void playSound(const String& name, float pitch, float gain) override;
  const String& getCurrentMusicName() const { return m_currentMusicName; }
  // The sound system it plays through (null: it plays nothing and loads nothing).
  SoundSystem* getSoundSystem() const { return m_system; }
  int32_t getCurrentMusicTrack() const { return m_currentMusicTrack; }

  // --- What plays when -----------------------------------------------------------------------
  // The music of a village's logic state (LogicGameMode's states): the planning music for an
  // attack, the home music for everything else.
  static const char* musicForState(int32_t logicState);
  // A state was loaded: its music, looped.
  void playStateMusic(int32_t logicState) { playMusic(String(musicForState(logicState)), true); }
  // The battle began: the combat music, looped, only while the planning music plays.
  void combatStarted();
  // The battle-end screen opened: the win music for at least one star, else the lost music;
  // not looped.
  void battleEnded(int32_t stars);
  // The about screen's own music while it is open, the home music after.
  void aboutScreenOpened() { playMusic(String(kAboutMusic), true); }
  void aboutScreenClosed() { playMusic(String(kHomeMusic), true); }
  void playButtonClick() { playSound(String(kButtonClick), 1.0f, 1.0f); }
  void playDiamondsCollected() { playSound(String(kCollectDiamonds), 1.0f, 1.0f); }

 private:
  SoundSystem* m_system;
  GameSettings* m_settings;
  String m_currentMusicName;
  bool m_sfxOn = true;
  bool m_musicOn = true;
  int32_t m_currentMusicTrack = 0;
};

}  // namespace ostrel

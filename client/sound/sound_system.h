// SoundSystem: the engine's audio back end. Short effects are decoded whole and played from
// handles on 32 channels; music is streamed from its file through one output queue of three
// rotating buffers, looped or not; interruptions pause the music and suspend the output.
//
// Handles (1 to 256), channels (1 to 32) and tracks (1 to 64) are small positive integers;
// 0 means none. An out-of-range value (negative ones included) is refused with a message on
// standard output; 0 is ignored silently, but an effect handle of 0 is reported like the
// others. No free slot, channel or track answers 0 without a message.
//
// It reaches the sound output only through the platform's AudioService; without one (null) it
// runs without sound: effects load into slots that play nothing, music files load into no
// track (0, without a message) and nothing starts.
//
// The instance (createInstance) is the engine's InterruptionListener (common/ostrel/game.h)
// while it exists, so the application controller's life-cycle notices reach it.
//
// Threads: the output queue hands its played buffers back on its own thread, where the output
// callback reads the next packets of the current track. Everything that callback shares with
// the game thread (tracks, flags, the queue's buffers) is guarded by one lock, and the queue is
// never destroyed while that lock is held (its thread may be waiting for it).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ostrel/game.h"
#include "common/platform/audio_service.h"

namespace ostrel {

class SoundSystem final : public InterruptionListener {
 public:
  static constexpr int32_t kSlotCount = 256;
  static constexpr int32_t kChannelCount = 32;
  static constexpr int32_t kTrackCount = 64;
  static constexpr uint32_t kQueueBufferCount = 3;
  static constexpr uint32_t kMaxBufferBytes = 0xA00000;
  static constexpr uint32_t kMinBufferBytes = 0x1000;

  // A sound system on `audio` (null: no sound), registered as the engine's interruption
  // listener; its destructor withdraws it (when it is still the one registered) first. GameMain
  // owns the game's, on the platform's audio service.
  static std::unique_ptr<SoundSystem> create(AudioService* audio);
  // The instance, made with create on the platform's audio service (or the one given).
  static SoundSystem* createInstance();
  static SoundSystem* createInstance(AudioService* audio);
  static SoundSystem* getInstance();
  static void destroyInstance();

  // Runs initOpenAL on `audio` (not owned; it must outlive the object; null: no sound).
  explicit SoundSystem(AudioService* audio);
  ~SoundSystem() override;
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // --- Effects ------------------------------------------------------------------------------
  // The handle of the slot that holds `path` (loading it into the first free slot when none
  // does), or 0: every slot taken, or the file could not be decoded (logged; the process goes
  // on).
  int32_t loadSfx(const char* path);
  void unloadSfx(int32_t handle);
  // Starts the effect on the first channel that is not playing and answers that channel, or 0
  // when none is free (a playing effect is never cut off).
  int32_t playSfx(int32_t handle, float volume, bool loop);
  void setSfxPitch(int32_t channel, float pitch);
  void stopAllSfx();

  // --- Music --------------------------------------------------------------------------------
  // Opens the file into the first free track and answers its number, or 0 (logged when the file
  // cannot be read; silent without an audio service).
  int32_t loadMusic(const char* path);
  // Stops the queue at once when this track is playing, closes the file and frees the track.
  void unloadMusic(int32_t track);
  // Stops every track at once and plays this one from its start, looping or not; the stopNow
  // and restart flags add nothing to that.
  void playMusic(int32_t track, int32_t stopNow, int32_t restart, bool loop);
  // Stops refilling the track's buffers; with stopNow 1 the queue also stops at once, else the
  // buffered music plays out.
  void stopMusic(int32_t track, int32_t stopNow);
  void setMusicVolume(float volume);
  // The per-frame hook; nothing to do.
  void update() {}

  // --- Interruptions --------------------------------------------------------------------------
  // Repeated calls are harmless: an interruption begins once and ends once.
  void beginInterruption() override;
  void endInterruption() override;
  // The audio session's notice: state 1 begins an interruption, 0 ends it, others are ignored.
  static void interruptionListener(void* clientData, uint32_t state);

  // --- State, for the sound manager and tests ------------------------------------------------
  bool hasOutput() const { return m_audio != nullptr && m_sources[0] != 0; }
  bool hasAudioService() const { return m_audio != nullptr; }
  bool isQueueRunning() const;
  bool isQueuePrimed() const;
  bool isInterrupted() const { return m_interrupted.load(); }
  bool isTrackLoaded(int32_t track) const;
  bool isTrackPlaying(int32_t track) const;
  bool isTrackLooping(int32_t track) const;
  float getMusicVolume() const;
  // The number of the track the queue plays (0: none yet).
  int32_t getCurrentTrack() const;

 private:
  struct SfxSlot {
    bool taken = false;
    uint32_t buffer = 0;  // the output's buffer; 0 without sound
    uint32_t size = 0;    // bytes of PCM
    std::string path;
  };
  struct MusicTrack {
    uint32_t bufferByteSize = 0;
    int64_t currentPacket = 0;
    uint32_t packetsPerRead = 0;
    uint32_t maxPacket = 0;
    std::unique_ptr<MusicFile> file;  // none: the track is free
    MusicFormat format;
    uint64_t dataByteCount = 0;
    bool playing = false;
    bool loop = false;
  };

  bool initOpenAL();
  void preInit();
  void releaseSfxSlot(SfxSlot& slot);
  bool setupQueue(int32_t index, std::unique_ptr<AudioOutputQueue>& retired);
  bool setupBuffers(MusicTrack& track);
  void stopMusicLocked(int32_t track, int32_t stopNow);
  void setMusicPausedLocked(bool pause);
  // Fills buffer `buffer` with the current track's next packets and enqueues it; at the end
  // the track loops or the queue stops. Called with the lock held.
  void outputCallbackLocked(uint32_t buffer);
  // The queue's callback: only the current queue's buffers are refilled.
  void bufferPlayed(uint64_t generation, uint32_t buffer);

  AudioService* const m_audio;
  mutable std::mutex m_lock;
  std::unique_ptr<AudioOutputQueue> m_queue;
  uint64_t m_queueGeneration = 0;
  std::array<std::vector<uint8_t>, kQueueBufferCount> m_buffers;
  uint32_t m_bufferCapacity = 0;
  std::array<MusicTrack, kTrackCount> m_tracks;
  float m_musicVolume = 1.0f;
  bool m_otherAudioPlaying = false;
  bool m_queueRunning = false;
  bool m_queuePrimed = false;
  bool m_resumeMusic = false;
  int32_t m_currentTrack = 0;
  std::array<uint32_t, kChannelCount> m_sources{};
  // The buffer each channel was last given, so that unloading an effect frees its channels.
  std::array<uint32_t, kChannelCount> m_channelBuffers{};
  std::array<SfxSlot, kSlotCount> m_slots;
  std::atomic<bool> m_interrupted{false};
};

}  // namespace ostrel

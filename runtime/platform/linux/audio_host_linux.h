// emu2::AudioHost on Linux: OpenAL (OpenAL-soft) for sound effects, libsndfile for decoding
// sound files (wav, caf, aif, ...) to 16-bit stereo PCM, and one music player per track that
// streams its file (mp3 through libmpg123, anything else through libsndfile) into an OpenAL
// source of its own on a thread of its own.
//
// Without a sound device (and unless the user chose an output through OpenAL-soft's settings)
// sound plays silently: OpenAL-soft's loopback device, mixed 20 times a second by the host's
// own clock, so sources play and end in real time while nothing wakes more often than that.
//
// Sound is enabled for the whole life of the host or not at all: without an OpenAL device or
// context every sound-effect operation answers its default and DecodeFile decodes nothing.
// Music tracks can still be created then (the file is checked), but nothing is heard.
//
// A file that cannot be opened or decoded is a warning in the log, for sound effects and music
// alike; the caller gets false or track 0 and goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "runtime/platform/audio_host.h"
#include "runtime/platform/codec/audio_codec.h"

// OpenAL's own declarations (AL/alc.h), repeated so that users need not include it.
typedef struct ALCdevice_struct ALCdevice;    // NOLINT(modernize-use-using)
typedef struct ALCcontext_struct ALCcontext;  // NOLINT(modernize-use-using)

namespace emu2 {

namespace audio_linux {
class MusicTrack;
class MixSignal;
class SilentClock;
}

class LinuxAudioHost final : public AudioHost {
 public:
  // OpenAL-soft's loopback device: nothing is heard, and the mix is made only when asked
  // (RenderLoopback), 16-bit stereo at `rate` Hz. For tests that check what was played.
  struct Loopback {
    uint32_t rate = 44100;
  };

  // Opens the OpenAL device `device_name` (the default device when empty) and a context on it.
  explicit LinuxAudioHost(const std::string& device_name = {});
  explicit LinuxAudioHost(Loopback loopback);
  ~LinuxAudioHost() override;
  LinuxAudioHost(const LinuxAudioHost&) = delete;
  LinuxAudioHost& operator=(const LinuxAudioHost&) = delete;

  bool sound_enabled() const { return context_ != nullptr; }

  bool DecodeFile(const std::string& host_path, DecodedAudio& out) override;

  uint32_t GenSource() override;
  uint32_t GenBuffer() override;
  void DeleteSource(uint32_t source) override;
  void DeleteBuffer(uint32_t buffer) override;
  void BufferData(uint32_t buffer, uint32_t format, const void* data, uint32_t size,
                  uint32_t frequency) override;
  void SetSourceBuffer(uint32_t source, uint32_t buffer) override;
  void SourcePlay(uint32_t source) override;
  void SourceStop(uint32_t source) override;
  void SetSourceFloat(uint32_t source, uint32_t parameter, float value) override;
  void SetSourceInt(uint32_t source, uint32_t parameter, int32_t value) override;
  int32_t GetSourceState(uint32_t source) override;

  std::unique_ptr<AudioStream> CreateStream(uint32_t rate, uint32_t channels,
                                            uint32_t buffer_count,
                                            AudioStream::Refill refill) override;
  void SuspendOutput() override;
  void ResumeOutput() override;

  // Mixes the next `frames` frames of a loopback host into `out` (room for 2 x frames
  // samples); false (and nothing written) on a host with another device. The streaming outputs
  // then hand back what was played.
  bool RenderLoopback(int16_t* out, size_t frames);

  // Whether this host plays silently on its own clock (a machine without a sound device), and
  // how many times that clock has mixed so far (0 on any other host).
  bool silent_output() const { return clock_ != nullptr; }
  uint64_t SilentMixes() const;
  // How many times the streaming outputs' threads have woken so far (for tests).
  uint64_t StreamWakes() const { return stream_wakes_.load(std::memory_order_relaxed); }

  uint32_t MusicCreate(const std::string& host_path) override;
  void MusicPlay(uint32_t track, bool loop) override;
  void MusicStop(uint32_t track) override;
  void MusicPause(uint32_t track) override;
  void MusicResume(uint32_t track) override;
  void MusicSetVolume(uint32_t track, float volume) override;
  void MusicRelease(uint32_t track) override;

  // Whether the track's player is playing (started, not paused, not finished).
  bool MusicIsPlaying(uint32_t track);
  // The OpenAL state of the track's source (AL_INITIAL, AL_PLAYING, AL_PAUSED, AL_STOPPED);
  // AL_INITIAL for an unknown track or one without a source.
  int32_t MusicSourceState(uint32_t track);

 private:
  std::shared_ptr<audio_linux::MusicTrack> FindTrack(uint32_t track);

  void MakeContext(const int* attributes);
  // A loopback device at `rate` (16-bit stereo) and its context; false with neither.
  bool OpenLoopback(uint32_t rate);

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  // Set on a host that mixes its device itself (the tests' loopback, the silent output).
  std::shared_ptr<audio_linux::MixSignal> mixes_;
  std::unique_ptr<audio_linux::SilentClock> clock_;  // the silent output's
  std::atomic<uint64_t> stream_wakes_{0};
  std::mutex track_mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<audio_linux::MusicTrack>> tracks_;
  std::atomic<uint32_t> next_track_{1};
};

}  // namespace emu2

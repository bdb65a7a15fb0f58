// The audio host: the runtime's one bridge to the real sound system. Sound effects go through
// OpenAL (sources and buffers named by the host), sound files are decoded whole to PCM, and
// music plays on a player of its own per track. The guest's audio imports reach it through the
// Emulator's audio-host pointer; a null pointer means no audio at all. The implementation on
// Linux is emu2::LinuxAudioHost (runtime/platform/linux/audio_host_linux.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace emu2 {

// A sound file decoded to interleaved little-endian PCM.
struct DecodedAudio {
  std::vector<uint8_t> pcm;
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;
};

// A streaming output fed by its user, one source with a fixed number of buffers: the user fills
// a buffer (by index) with 16-bit interleaved PCM and enqueues it; each time the output has
// played an enqueued buffer it hands the index back through the refill callback, on the
// output's own thread. The callback may call Enqueue and Stop; it must not destroy the output.
class AudioStream {
 public:
  using Refill = std::function<void(uint32_t buffer)>;

  // Stops at once and ends the output's thread (waiting for a callback that runs): never
  // destroy an output from its callback or while holding a lock that the callback takes.
  virtual ~AudioStream() = default;
  // Queues `bytes` bytes of PCM as buffer `buffer` (below the buffer count; one that is still
  // queued is refused). False when refused or when there is no output.
  virtual bool Enqueue(uint32_t buffer, const void* pcm, uint32_t bytes) = 0;
  // Plays what is queued and what is enqueued later; true when the output runs.
  virtual bool Start() = 0;
  // Holds the output where it is; Start goes on from there.
  virtual void Pause() = 0;
  // `immediate`: silence now and drop what is queued. Otherwise the queued buffers play out
  // and the output stops when the last one ends.
  virtual void Stop(bool immediate) = 0;
  virtual void SetVolume(float volume) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Decodes the whole file at `host_path` to 16-bit stereo PCM at the file's own rate. The
  // record is emptied first; false (and an empty record) when nothing could be decoded.
  virtual bool DecodeFile(const std::string& host_path, DecodedAudio& out) = 0;

  // OpenAL: names are the host's own; 0 when none could be made.
  virtual uint32_t GenSource() = 0;
  virtual uint32_t GenBuffer() = 0;
  virtual void DeleteSource(uint32_t source) = 0;
  virtual void DeleteBuffer(uint32_t buffer) = 0;
  virtual void BufferData(uint32_t buffer, uint32_t format, const void* data, uint32_t size,
                          uint32_t frequency) = 0;
  virtual void SetSourceBuffer(uint32_t source, uint32_t buffer) = 0;
  virtual void SourcePlay(uint32_t source) = 0;
  virtual void SourceStop(uint32_t source) = 0;
  virtual void SetSourceFloat(uint32_t source, uint32_t parameter, float value) = 0;
  virtual void SetSourceInt(uint32_t source, uint32_t parameter, int32_t value) = 0;
  // The source's state (0x1012 playing, 0x1014 stopped, ...).
  virtual int32_t GetSourceState(uint32_t source) = 0;

  // Music: one player per track id; unknown ids are ignored. Only one track plays at a time
  // through MusicPlay.
  virtual uint32_t MusicCreate(const std::string& host_path) = 0;  // 0 on failure
  virtual void MusicPlay(uint32_t track, bool loop) = 0;
  virtual void MusicStop(uint32_t track) = 0;
  virtual void MusicPause(uint32_t track) = 0;
  virtual void MusicResume(uint32_t track) = 0;
  virtual void MusicSetVolume(uint32_t track, float volume) = 0;
  virtual void MusicRelease(uint32_t track) = 0;

  // A streaming output at `rate` Hz with `channels` (1 or 2) 16-bit channels and
  // `buffer_count` buffers; null when the host has no output.
  virtual std::unique_ptr<AudioStream> CreateStream(uint32_t /*rate*/, uint32_t /*channels*/,
                                                    uint32_t /*buffer_count*/,
                                                    AudioStream::Refill /*refill*/) {
    return nullptr;
  }
  // Suspends and resumes the whole output (effects and streams) around an interruption.
  virtual void SuspendOutput() {}
  virtual void ResumeOutput() {}
};

}  // namespace emu2

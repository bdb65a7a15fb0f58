// The audio host: the runtime's one bridge to the real sound system. Sound effects go through
// OpenAL (sources and buffers named by the host), sound files are decoded whole to PCM, and
// music plays on a player of its own per track. The guest's audio imports reach it through the
// Emulator's audio-host pointer; a null pointer means no audio at all. The implementation on
// Linux is emu2::LinuxAudioHost (runtime/platform/linux/audio_host_linux.h).
#pragma once

#include <cstdint>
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
};

}  // namespace emu2

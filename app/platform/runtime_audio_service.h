// RuntimeAudioService: the engine's sound output served by the runtime's audio host, so the
// engine's sound system and the guest's own audio share one OpenAL device. Music files are
// read with the runtime's decoders (runtime/platform/codec/), decoded to 16-bit PCM as they are
// read: a packet is one frame.
#pragma once

#include <memory>
#include <string>

#include "common/platform/audio_service.h"

namespace emu2 {
class AudioHost;
}

namespace ostrel {

class RuntimeAudioService final : public AudioService {
 public:
  // `host` is not owned and must outlive the service.
  explicit RuntimeAudioService(emu2::AudioHost& host) : m_host(host) {}

  bool decodeSound(const std::string& path, DecodedSound& out) override;
  uint32_t createSource() override;
  void deleteSource(uint32_t source) override;
  uint32_t createBuffer(const DecodedSound& sound) override;
  void deleteBuffer(uint32_t buffer) override;
  void playSource(uint32_t source, uint32_t buffer, bool loop, float gain, float pitch) override;
  void stopSource(uint32_t source) override;
  void setSourcePitch(uint32_t source, float pitch) override;
  bool isSourcePlaying(uint32_t source) override;
  std::unique_ptr<MusicFile> openMusic(const std::string& path) override;
  std::unique_ptr<AudioOutputQueue> createQueue(const MusicFormat& format, uint32_t buffers,
                                                BufferPlayed played) override;
  void suspend() override;
  void resume() override;

 private:
  emu2::AudioHost& m_host;
};

}  // namespace ostrel

/*
 * Adapts the runtime's audio host to the engine's AudioService. Short sounds are decoded whole by
 * the host, copied into a host buffer tagged with a format chosen from channel count and bit
 * depth, and played on a host source. Music is opened as an emu2::MusicStream inside
 * RuntimeMusicFile, whose packets are single 16-bit frames, and played through a host stream
 * inside RuntimeOutputQueue. The ids for sources and buffers come from the host and are passed
 * straight through.
 */
#include "app/platform/runtime_audio_service.h"

#include <utility>

#include "runtime/platform/audio_host.h"
#include "runtime/platform/codec/audio_codec.h"

namespace ostrel {

namespace {

// OpenAL's numbers, as the audio host takes them.
constexpr uint32_t kFormatMono8 = 0x1100;
constexpr uint32_t kFormatMono16 = 0x1101;
constexpr uint32_t kFormatStereo8 = 0x1102;
constexpr uint32_t kFormatStereo16 = 0x1103;
constexpr uint32_t kPitch = 0x1003;
constexpr uint32_t kLooping = 0x1007;
constexpr uint32_t kGain = 0x100A;
// The source state that isSourcePlaying compares against.
constexpr int32_t kPlaying = 0x1012;

class RuntimeMusicFile final : public MusicFile {
 public:
  explicit RuntimeMusicFile(std::unique_ptr<emu2::MusicStream> stream)
      : m_stream(std::move(stream)) {}

  // One frame per packet. A stereo stream at 44100 Hz gives 44100 Hz, 2 channels and 4 bytes per
  // packet.
  MusicFormat format() const override {
    MusicFormat format;
    format.sampleRate = m_stream->rate();
    format.channels = m_stream->channels();
    format.bytesPerPacket = packetSizeUpperBound();
    format.framesPerPacket = 1;
    return format;
  }
  uint64_t dataByteCount() override {
    // The cast comes before the multiply so long streams cannot overflow 32 bits: 1,000,000 stereo
    // frames give 4,000,000 bytes.
    return static_cast<uint64_t>(m_stream->frames()) * packetSizeUpperBound();
  }
  // Two bytes per sample, since the stream decodes to 16-bit PCM.
  uint32_t packetSizeUpperBound() const override { return m_stream->channels() * 2; }
  uint32_t readPackets(int64_t first, uint32_t packets, void* out) override {
    if (first < 0 || out == nullptr || packets == 0) return 0;
    // m_position follows the stream, so consecutive reads skip the Seek and only a jump seeks. A
    // failed seek returns 0 and leaves m_position unchanged.
    if (first != m_position) {
      if (!m_stream->Seek(static_cast<uint64_t>(first))) return 0;
      m_position = first;
    }
    // `out` must hold packets × channels int16_t samples. Read returns the number of frames read,
    // which can be fewer than asked near the end.
    const size_t got = m_stream->Read(static_cast<int16_t*>(out), packets);
    m_position += static_cast<int64_t>(got);
    return static_cast<uint32_t>(got);
  }

 private:
  std::unique_ptr<emu2::MusicStream> m_stream;
  int64_t m_position = 0;
};

// Forwards each call to the host stream it owns; destroying the queue destroys that stream.
class RuntimeOutputQueue final : public AudioOutputQueue {
 public:
  explicit RuntimeOutputQueue(std::unique_ptr<emu2::AudioStream> stream)
      : m_stream(std::move(stream)) {}

  bool enqueue(uint32_t buffer, const void* data, uint32_t bytes) override {
    return m_stream->Enqueue(buffer, data, bytes);
  }
  bool start() override { return m_stream->Start(); }
  void pause() override { m_stream->Pause(); }
  void stop(bool immediate) override { m_stream->Stop(immediate); }
  void setVolume(float volume) override { m_stream->SetVolume(volume); }

 private:
  std::unique_ptr<emu2::AudioStream> m_stream;
};

}  // namespace

bool RuntimeAudioService::decodeSound(const std::string& path, DecodedSound& out) {
  emu2::DecodedAudio decoded;
  // `out` is filled even when decoding fails. Success needs both the host's success and non-empty
  // PCM.
  const bool ok = m_host.DecodeFile(path, decoded);
  out.pcm = std::move(decoded.pcm);
  out.sampleRate = decoded.sample_rate;
  out.channels = decoded.channels;
  out.bitsPerSample = decoded.bits_per_sample;
  return ok && !out.pcm.empty();
}

uint32_t RuntimeAudioService::createSource() { return m_host.GenSource(); }

void RuntimeAudioService::deleteSource(uint32_t source) { m_host.DeleteSource(source); }

uint32_t RuntimeAudioService::createBuffer(const DecodedSound& sound) {
  const bool eightBit = sound.bitsPerSample == 8;
  const bool mono = sound.channels == 1;
  // Only the four formats below can be expressed. Anything else returns 0 before a buffer is
  // generated, so a refusal creates no host buffer.
  if (sound.pcm.empty() || sound.sampleRate == 0 || (sound.channels != 1 && sound.channels != 2) ||
      (!eightBit && sound.bitsPerSample != 16))
    return 0;
  const uint32_t buffer = m_host.GenBuffer();
  if (buffer == 0) return 0;
  // Example: 16-bit stereo gives kFormatStereo16 and 8-bit mono gives kFormatMono8.
  const uint32_t format = eightBit ? (mono ? kFormatMono8 : kFormatStereo8)
                                   : (mono ? kFormatMono16 : kFormatStereo16);
  m_host.BufferData(buffer, format, sound.pcm.data(), static_cast<uint32_t>(sound.pcm.size()),
                    sound.sampleRate);
  return buffer;
}

void RuntimeAudioService::deleteBuffer(uint32_t buffer) { m_host.DeleteBuffer(buffer); }

void RuntimeAudioService::playSource(uint32_t source, uint32_t buffer, bool loop, float gain,
                                     float pitch) {
  // Stopping first lets the new buffer be attached even while the source plays, and each call
  // starts the sound from its beginning.
  m_host.SourceStop(source);
  m_host.SetSourceBuffer(source, buffer);
  m_host.SetSourceInt(source, kLooping, loop ? 1 : 0);
  m_host.SetSourceFloat(source, kGain, gain);
  m_host.SetSourceFloat(source, kPitch, pitch);
  m_host.SourcePlay(source);
}

void RuntimeAudioService::stopSource(uint32_t source) {
  m_host.SourceStop(source);
  // Attaching buffer 0 detaches the old buffer from the source.
  m_host.SetSourceBuffer(source, 0);
}

void RuntimeAudioService::setSourcePitch(uint32_t source, float pitch) {
  m_host.SetSourceFloat(source, kPitch, pitch);
}

bool RuntimeAudioService::isSourcePlaying(uint32_t source) {
  return m_host.GetSourceState(source) == kPlaying;
}

std::unique_ptr<MusicFile> RuntimeAudioService::openMusic(const std::string& path) {
  std::string error;
  std::unique_ptr<emu2::MusicStream> stream = emu2::OpenMusicStream(path, error);
  if (stream == nullptr) return nullptr;
  return std::make_unique<RuntimeMusicFile>(std::move(stream));
}

std::unique_ptr<AudioOutputQueue> RuntimeAudioService::createQueue(const MusicFormat& format,
                                                                   uint32_t buffers,
                                                                   BufferPlayed played) {
  // Rates outside 1 to 1,000,000 Hz are refused before the conversion to uint32_t, so 0, negative
  // or huge rates never reach the host.
  if (format.sampleRate < 1 || format.sampleRate > 1e6) return nullptr;
  std::unique_ptr<emu2::AudioStream> stream = m_host.CreateStream(
      static_cast<uint32_t>(format.sampleRate), format.channels, buffers, std::move(played));
  if (stream == nullptr) return nullptr;
  return std::make_unique<RuntimeOutputQueue>(std::move(stream));
}

void RuntimeAudioService::suspend() { m_host.SuspendOutput(); }

void RuntimeAudioService::resume() { m_host.ResumeOutput(); }

}  // namespace ostrel

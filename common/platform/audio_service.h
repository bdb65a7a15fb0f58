// AudioService: the engine's door to the host's sound output, used by the sound system
// (client/sound/). Effects are decoded whole and played from buffers on a fixed set of sources;
// music is read from its file in packets (one packet = one frame of 16-bit interleaved PCM) and
// streamed through an output queue of a few buffers, whose played buffers come back on the
// queue's own thread.
//
// The application serves it from the runtime's audio host (app/platform/), so the engine and
// the guest share one OpenAL device; a platform without sound answers null from
// Platform::audioService().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// A sound file decoded to interleaved little-endian PCM.
struct DecodedSound {
  std::vector<uint8_t> pcm;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
};

// The stream description of an open music file: 16-bit interleaved PCM, one frame a packet.
struct MusicFormat {
  double sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
};

// An open music file; closed when deleted.
class MusicFile {
 public:
  virtual ~MusicFile() = default;
  virtual MusicFormat format() const = 0;
  // The audio data's size in bytes as the file says (an estimate for compressed files).
  virtual uint64_t dataByteCount() = 0;
  // The largest packet in bytes; 0 when the file has no usable packets.
  virtual uint32_t packetSizeUpperBound() const = 0;
  // Reads up to `packets` packets from packet `first` into `out` (room for packets x the upper
  // bound); answers the packets read, 0 at the end or on an error.
  virtual uint32_t readPackets(int64_t first, uint32_t packets, void* out) = 0;
};

// A music output queue; see emu2's AudioStream for the rules: played buffers come back through
// the callback given at its making, on the queue's own thread. Deleting it stops it at once and
// waits for a callback that runs.
class AudioOutputQueue {
 public:
  virtual ~AudioOutputQueue() = default;
  virtual bool enqueue(uint32_t buffer, const void* data, uint32_t bytes) = 0;
  virtual bool start() = 0;
  virtual void pause() = 0;
  virtual void stop(bool immediate) = 0;
  virtual void setVolume(float volume) = 0;
};

class AudioService {
 public:
  using BufferPlayed = std::function<void(uint32_t buffer)>;

  virtual ~AudioService() = default;

  // --- Effects ----------------------------------------------------------------------------
  // Decodes the whole file to 16-bit stereo PCM; false (logged) when it cannot.
  virtual bool decodeSound(const std::string& path, DecodedSound& out) = 0;
  // Names are the output's own; 0 when none could be made.
  virtual uint32_t createSource() = 0;
  virtual void deleteSource(uint32_t source) = 0;
  // A buffer holding the sound (the data is copied).
  virtual uint32_t createBuffer(const DecodedSound& sound) = 0;
  virtual void deleteBuffer(uint32_t buffer) = 0;
  // Stops the source, attaches the buffer and plays it with the given looping, gain and pitch.
  virtual void playSource(uint32_t source, uint32_t buffer, bool loop, float gain,
                          float pitch) = 0;
  // Stops the source and detaches its buffer (a buffer still attached cannot be deleted).
  virtual void stopSource(uint32_t source) = 0;
  virtual void setSourcePitch(uint32_t source, float pitch) = 0;
  virtual bool isSourcePlaying(uint32_t source) = 0;

  // --- Music ------------------------------------------------------------------------------
  // Opens a music file for reading; null (logged) when it cannot be read.
  virtual std::unique_ptr<MusicFile> openMusic(const std::string& path) = 0;
  // An output queue for the format with `buffers` buffers; null when there is no output.
  virtual std::unique_ptr<AudioOutputQueue> createQueue(const MusicFormat& format,
                                                        uint32_t buffers,
                                                        BufferPlayed played) = 0;

  // --- Interruptions ----------------------------------------------------------------------
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

}  // namespace ostrel

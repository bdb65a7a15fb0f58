// The decoding of sound and music files, shared by the runtime's Linux audio host and the
// engine's audio service (app/platform/): libsndfile for sound files (wav, caf, aif, ...) and
// libmpg123 for mp3. It needs no audio device.
//
// Untrusted files are handled here once: no read past the bytes given, no allocation on a
// header's word alone, and a wave file whose LIST sub-chunk libsndfile would loop on (a size of
// 2 GiB or more) is refused before libsndfile sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/platform/audio_host.h"

namespace emu2 {

// Decodes a whole sound file held in memory (any format libsndfile reads; MPEG audio, which
// begins with a frame sync after any ID3 tag, through libmpg123 on a quiet handle) to 16-bit
// stereo PCM at the file's own rate: mono is doubled to both channels, channels past the second
// are dropped. The record is emptied first; false when nothing could be decoded. Never reads
// past `bytes`, whatever the file claims, and writes nothing to stderr.
bool DecodeSoundBytes(std::span<const uint8_t> bytes, DecodedAudio& out);
// The same for a file on the host (a ".mp3" suffix, any case, is MPEG too); `error` (when not
// null) gets the decoder's reason on failure.
bool DecodeSoundFile(const std::string& host_path, DecodedAudio& out, std::string* error);

// A music file read in chunks of 16-bit interleaved samples at its own rate and channel count.
class MusicStream {
 public:
  virtual ~MusicStream() = default;
  virtual uint32_t channels() const = 0;
  virtual uint32_t rate() const = 0;
  // Up to `frames` frames into `out` (room for frames x channels samples); 0 at the end.
  virtual size_t Read(int16_t* out, size_t frames) = 0;
  // Moves the read position to `frame` (0: the start); false when that cannot be done.
  virtual bool Seek(uint64_t frame) = 0;
  bool Rewind() { return Seek(0); }
  // The file's length in frames as its header or index says (an estimate for mp3); 0 unknown.
  virtual int64_t frames() = 0;
};

// Opens a music file: mp3 (by its suffix, any case) through libmpg123, anything else through
// libsndfile (one or two channels). Null, with the reason in `error`, when it cannot be read.
std::unique_ptr<MusicStream> OpenMusicStream(const std::string& path, std::string& error);

}  // namespace emu2

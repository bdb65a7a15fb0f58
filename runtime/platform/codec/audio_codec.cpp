#include "runtime/platform/codec/audio_codec.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace emu2 {

namespace {

constexpr size_t kDecodeChunkFrames = 4096;
// What a file's header may make us reserve up front; a longer file still decodes, growing as
// it goes, but a lying header cannot make us allocate gigabytes before a byte is read.
constexpr sf_count_t kMaxReservedFrames = sf_count_t{1} << 22;

// libsndfile (1.2) loops for ever while opening a wave file whose LIST chunk holds a sub-chunk
// whose size, added to its position, wraps back onto a sub-chunk already read (a size of
// 2^32 - 8, 2^32 - 16, ... steps back one, two, ... empty sub-chunks). No real file has a
// metadata sub-chunk of 2 GiB or more, so the chunks are walked first (`read` (offset, buffer,
// count) answers the bytes it got) and a file with one is refused before libsndfile sees it.
constexpr uint32_t kImpossibleChunkSize = 0x80000000u;
constexpr int kMaxChunks = 4096;

template <typename Read>
bool HasImpossibleListChunk(Read&& read) {
  uint8_t header[12];
  if (read(0, header, 12) != 12 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  const bool big_endian = std::memcmp(header, "RIFX", 4) == 0;
  if (!big_endian && std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0)
    return false;
  auto size_of = [big_endian](const uint8_t* b) {
    return big_endian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                      : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
  };
  uint64_t pos = 12;
  uint8_t chunk[8];
  for (int n = 0; n < kMaxChunks && read(pos, chunk, 8) == 8; ++n) {
    const uint32_t size = size_of(chunk + 4);
    if (std::memcmp(chunk, "LIST", 4) == 0) {
      const uint64_t end = pos + 8 + size;
      // Its sub-chunks, read with and without the list type that usually comes first.
      for (uint64_t p : {pos + 8, pos + 12}) {
        uint8_t sub[8];
        for (int k = 0; k < kMaxChunks && p + 8 <= end && read(p, sub, 8) == 8; ++k) {
          const uint32_t sub_size = size_of(sub + 4);
          if (sub_size >= kImpossibleChunkSize) return true;
          p += 8 + uint64_t{sub_size} + (sub_size & 1);
        }
      }
    }
    pos += 8 + uint64_t{size} + (size & 1);
  }
  return false;
}

// Readers of `count` bytes at `offset` of a span or of a file, for the checks above and below;
// each answers the bytes it got.
auto SpanReader(std::span<const uint8_t> bytes) {
  return [bytes](uint64_t offset, uint8_t* out, size_t count) -> size_t {
    if (offset >= bytes.size()) return 0;
    const size_t n = std::min<uint64_t>(count, bytes.size() - offset);
    std::memcpy(out, bytes.data() + offset, n);
    return n;
  };
}
// `check` (a reader) answered for the file at `path`; `missing` when it cannot be opened.
template <typename Check>
bool CheckFile(const std::string& path, Check&& check, bool missing) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return missing;
  const bool answer = check([file](uint64_t offset, uint8_t* out, size_t count) -> size_t {
    if (offset > static_cast<uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
      return 0;
    return std::fread(out, 1, count, file);
  });
  std::fclose(file);
  return answer;
}

bool HasImpossibleListChunk(std::span<const uint8_t> bytes) {
  return HasImpossibleListChunk(SpanReader(bytes));
}

bool HasImpossibleListChunk(const std::string& path) {
  // A missing file is libsndfile's to report.
  return CheckFile(
      path, [](auto&& read) { return HasImpossibleListChunk(read); }, false);
}

bool HasMp3Suffix(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix == ".mp3";
}

constexpr const char* kImpossibleChunkError = "a LIST sub-chunk of an impossible size";

// Reads an open sound file to the end as 16-bit stereo. Stereo samples go straight into the
// room the header announced; anything else, and whatever follows past that room, through a
// scratch buffer one chunk at a time.
bool DecodeOpenSndfile(SNDFILE* file, const SF_INFO& info, DecodedAudio& out) {
  if (info.channels <= 0 || info.samplerate <= 0) return false;
  const auto channels = static_cast<size_t>(info.channels);
  size_t used = 0;  // bytes of out.pcm holding samples
  out.pcm.resize(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, kMaxReservedFrames)) *
                 4);
  std::vector<int16_t> scratch(kDecodeChunkFrames * channels);
  for (;;) {
    const size_t room = (out.pcm.size() - used) / 4;
    if (channels == 2 && room > 0) {
      const sf_count_t got = sf_readf_short(file, reinterpret_cast<int16_t*>(out.pcm.data() + used),
                                            static_cast<sf_count_t>(room));
      if (got <= 0) break;
      used += static_cast<size_t>(got) * 4;
      continue;
    }
    const sf_count_t got =
        sf_readf_short(file, scratch.data(), static_cast<sf_count_t>(kDecodeChunkFrames));
    if (got <= 0) break;
    const auto frames = static_cast<size_t>(got);
    if (out.pcm.size() < used + frames * 4) out.pcm.resize(std::max(used + frames * 4, used * 2));
    auto* dst = reinterpret_cast<int16_t*>(out.pcm.data() + used);
    for (size_t f = 0; f < frames; ++f) {
      dst[2 * f] = scratch[f * channels];
      dst[2 * f + 1] = scratch[f * channels + (channels > 1 ? 1 : 0)];
    }
    used += frames * 4;
  }
  out.pcm.resize(used);
  if (out.pcm.empty()) return false;
  out.sample_rate = static_cast<uint32_t>(info.samplerate);
  out.channels = 2;
  out.bits_per_sample = 16;
  return true;
}

void Empty(DecodedAudio& out) {
  out.pcm.clear();
  out.pcm.shrink_to_fit();
  out.sample_rate = 0;
  out.channels = 0;
  out.bits_per_sample = 0;
}

// libsndfile's virtual I/O over a byte span.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t MemLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto& f = *static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f.bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = f.position;
  if (whence == SEEK_END) base = size;
  if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
  f.position = std::clamp<sf_count_t>(base + offset, 0, size);
  return f.position;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto& f = *static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(f.bytes.size());
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - f.position);
  if (n > 0) std::memcpy(ptr, f.bytes.data() + f.position, static_cast<size_t>(n));
  f.position += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// MPEG audio (mp3) is decoded here with libmpg123 on a handle of our own, never by libsndfile:
// libsndfile's MPEG decoder makes its own libmpg123 handle without the quiet flag, and that
// handle prints every complaint about a damaged stream to stderr (a fuzzer's log filled with
// millions of them). Ours is quiet; a failure is the caller's to report.
//
// What libsndfile would take for MPEG comes here: bytes that begin, after an ID3v2 tag if one
// leads, with a frame sync (eleven bits set). Anything else (a tag followed by a wave file, say)
// is libsndfile's.
template <typename Read>
bool StartsAsMpegAudio(Read&& read) {
  uint8_t head[10];
  uint64_t at = 0;
  if (read(0, head, 10) == 10 && std::memcmp(head, "ID3", 3) == 0) {
    // The tag's size: four 7-bit bytes, then the footer when its flag (0x10) is set.
    const uint64_t size = (uint64_t{head[6]} & 0x7F) << 21 | (uint64_t{head[7]} & 0x7F) << 14 |
                          (uint64_t{head[8]} & 0x7F) << 7 | (uint64_t{head[9]} & 0x7F);
    at = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
  }
  uint8_t sync[2];
  return read(at, sync, 2) == 2 && sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0;
}

// A libmpg123 handle that prints nothing and gives 16-bit signed samples at the stream's own
// rate and channel count; null (with libmpg123's status) when none could be made.
mpg123_handle* NewQuietMpegHandle(int* status) {
  mpg123_handle* handle = mpg123_new(nullptr, status);
  if (handle == nullptr) return nullptr;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return handle;
}

// Reads an open MPEG stream to its end (or its first damage past which it cannot go) as 16-bit
// stereo at its first format's rate; a change of format ends it too.
bool DecodeOpenMpeg(mpg123_handle* handle, DecodedAudio& out) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
      channels < 1 || channels > 2) {
    return false;
  }
  std::vector<int16_t> scratch(kDecodeChunkFrames * 2);
  size_t used = 0;  // bytes of out.pcm holding samples
  for (;;) {
    size_t bytes = 0;
    const int status = mpg123_read(handle, reinterpret_cast<unsigned char*>(scratch.data()),
                                   scratch.size() * sizeof(int16_t), &bytes);
    const size_t frames = bytes / (static_cast<size_t>(channels) * sizeof(int16_t));
    if (frames > 0) {
      if (out.pcm.size() < used + frames * 4) out.pcm.resize(std::max(used + frames * 4, used * 2));
      auto* dst = reinterpret_cast<int16_t*>(out.pcm.data() + used);
      for (size_t f = 0; f < frames; ++f) {
        dst[2 * f] = scratch[f * static_cast<size_t>(channels)];
        dst[2 * f + 1] = scratch[f * static_cast<size_t>(channels) + (channels > 1 ? 1 : 0)];
      }
      used += frames * 4;
    }
    if (status == MPG123_NEW_FORMAT) {
      long now_rate = 0;
      int now_channels = 0;
      if (mpg123_getformat(handle, &now_rate, &now_channels, &encoding) == MPG123_OK &&
          now_rate == rate && now_channels == channels)
        continue;
      break;
    }
    if (status != MPG123_OK || bytes == 0) break;
  }
  out.pcm.resize(used);
  if (out.pcm.empty()) return false;
  out.sample_rate = static_cast<uint32_t>(rate);
  out.channels = 2;
  out.bits_per_sample = 16;
  return true;
}

bool DecodeMpegBytes(std::span<const uint8_t> bytes, DecodedAudio& out) {
  int status = MPG123_OK;
  mpg123_handle* handle = NewQuietMpegHandle(&status);
  if (handle == nullptr) return false;
  bool ok = false;
  if (mpg123_open_feed(handle) == MPG123_OK &&
      mpg123_feed(handle, bytes.data(), bytes.size()) == MPG123_OK) {
    ok = DecodeOpenMpeg(handle, out);
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return ok;
}

bool DecodeMpegFile(const std::string& path, DecodedAudio& out, std::string* error) {
  int status = MPG123_OK;
  mpg123_handle* handle = NewQuietMpegHandle(&status);
  if (handle == nullptr) {
    if (error != nullptr) *error = mpg123_plain_strerror(status);
    return false;
  }
  bool ok = false;
  if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
    ok = DecodeOpenMpeg(handle, out);
    if (!ok && error != nullptr) *error = "no audio data";
  } else if (error != nullptr) {
    *error = mpg123_strerror(handle);
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return ok;
}


}  // namespace

bool DecodeSoundBytes(std::span<const uint8_t> bytes, DecodedAudio& out) {
  Empty(out);
  MemoryFile file{bytes, 0};
  SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  SF_INFO info{};
  if (HasImpossibleListChunk(bytes)) return false;
  if (StartsAsMpegAudio(SpanReader(bytes))) {
    if (DecodeMpegBytes(bytes, out)) return true;
    Empty(out);
    return false;
  }
  SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (handle == nullptr) return false;
  const bool ok = DecodeOpenSndfile(handle, info, out);
  sf_close(handle);
  if (!ok) Empty(out);
  return ok;
}

bool DecodeSoundFile(const std::string& host_path, DecodedAudio& out, std::string* error) {
  Empty(out);
  SF_INFO info{};
  if (HasImpossibleListChunk(host_path)) {
    if (error != nullptr) *error = kImpossibleChunkError;
    return false;
  }
  if (HasMp3Suffix(host_path) ||
      CheckFile(host_path, [](auto&& read) { return StartsAsMpegAudio(read); }, false)) {
    if (DecodeMpegFile(host_path, out, error)) return true;
    Empty(out);
    return false;
  }
  SNDFILE* handle = sf_open(host_path.c_str(), SFM_READ, &info);
  if (handle == nullptr) {
    if (error != nullptr) *error = sf_strerror(nullptr);
    return false;
  }
  const bool ok = DecodeOpenSndfile(handle, info, out);
  if (!ok && error != nullptr) *error = "no audio data";
  sf_close(handle);
  if (!ok) Empty(out);
  return ok;
}

namespace {

class Mp3Stream final : public MusicStream {
 public:
  ~Mp3Stream() override {
    if (handle_ != nullptr) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }
  bool Open(const std::string& path, std::string& error) {
    int status = MPG123_OK;
    handle_ = NewQuietMpegHandle(&status);  // failures are ours to log
    if (handle_ == nullptr) {
      error = mpg123_plain_strerror(status);
      return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(handle_, path.c_str()) != MPG123_OK ||
        mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0) {
      error = mpg123_strerror(handle_);
      return false;
    }
    rate_ = static_cast<uint32_t>(rate);
    channels_ = static_cast<uint32_t>(channels);
    return true;
  }
  uint32_t channels() const override { return channels_; }
  uint32_t rate() const override { return rate_; }
  size_t Read(int16_t* out, size_t frames) override {
    const size_t frame_bytes = channels_ * 2;
    size_t done_bytes = 0;
    while (done_bytes < frames * frame_bytes) {
      size_t done = 0;
      const int status = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + done_bytes,
                                     frames * frame_bytes - done_bytes, &done);
      done_bytes += done;
      if (status == MPG123_NEW_FORMAT) continue;
      if (status != MPG123_OK || done == 0) break;
    }
    return done_bytes / frame_bytes;
  }
  bool Seek(uint64_t frame) override {
    if (frame > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
  }
  int64_t frames() override {
    const off_t length = mpg123_length(handle_);
    return length > 0 ? static_cast<int64_t>(length) : 0;
  }

 private:
  mpg123_handle* handle_ = nullptr;
  uint32_t rate_ = 0;
  uint32_t channels_ = 0;
};

class SndfileStream final : public MusicStream {
 public:
  ~SndfileStream() override {
    if (file_ != nullptr) sf_close(file_);
  }
  bool Open(const std::string& path, std::string& error) {
    if (HasImpossibleListChunk(path)) {
      error = kImpossibleChunkError;
      return false;
    }
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
      error = sf_strerror(nullptr);
      return false;
    }
    if (info_.channels <= 0 || info_.channels > 2 || info_.samplerate <= 0) {
      error = "unsupported channel count or rate";
      return false;
    }
    return true;
  }
  uint32_t channels() const override { return static_cast<uint32_t>(info_.channels); }
  uint32_t rate() const override { return static_cast<uint32_t>(info_.samplerate); }
  size_t Read(int16_t* out, size_t frames) override {
    const sf_count_t got = sf_readf_short(file_, out, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  bool Seek(uint64_t frame) override {
    if (frame > static_cast<uint64_t>(info_.frames)) return false;
    return sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
  }
  int64_t frames() override { return info_.frames > 0 ? info_.frames : 0; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
};


}  // namespace

std::unique_ptr<MusicStream> OpenMusicStream(const std::string& path, std::string& error) {
  if (HasMp3Suffix(path)) {
    auto mp3 = std::make_unique<Mp3Stream>();
    if (mp3->Open(path, error)) return mp3;
    return nullptr;
  }
  auto other = std::make_unique<SndfileStream>();
  if (other->Open(path, error)) return other;
  return nullptr;
}

}  // namespace emu2

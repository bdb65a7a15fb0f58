#include "runtime/platform/linux/audio_host_linux.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <sndfile.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

namespace emu2 {

namespace {

// Whether the machine has somewhere to play sound: a sound server's socket or an ALSA playback
// device.
bool HasSoundDevice() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0')
    return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    const fs::path dir(runtime);
    if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec)) return true;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
  }
  return false;
}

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

bool HasImpossibleListChunk(std::span<const uint8_t> bytes) {
  return HasImpossibleListChunk([bytes](uint64_t offset, uint8_t* out, size_t count) -> size_t {
    if (offset >= bytes.size()) return 0;
    const size_t n = std::min<uint64_t>(count, bytes.size() - offset);
    std::memcpy(out, bytes.data() + offset, n);
    return n;
  });
}

bool HasImpossibleListChunk(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;  // libsndfile reports the missing file
  const bool impossible =
      HasImpossibleListChunk([file](uint64_t offset, uint8_t* out, size_t count) -> size_t {
        if (offset > static_cast<uint64_t>(std::numeric_limits<long>::max()) ||
            std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
          return 0;
        return std::fread(out, 1, count, file);
      });
  std::fclose(file);
  return impossible;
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

void CheckAlError(const char* what) {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR)
    spdlog::warn("[emu2] LinuxAudioHost: {} failed (err=0x{:x})", what,
                 static_cast<uint32_t>(error));
}

// One new name from `gen` (alGenSources, alGenBuffers); 0 when none could be made.
uint32_t GenName(void (*gen)(ALsizei, ALuint*)) {
  alGetError();
  ALuint name = 0;
  gen(1, &name);
  return alGetError() == AL_NO_ERROR ? name : 0;
}

}  // namespace

bool DecodeSoundBytes(std::span<const uint8_t> bytes, DecodedAudio& out) {
  Empty(out);
  MemoryFile file{bytes, 0};
  SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  SF_INFO info{};
  if (HasImpossibleListChunk(bytes)) return false;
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

namespace audio_linux {

// A music file read in chunks of 16-bit interleaved samples, from the start again on Rewind.
class MusicStream {
 public:
  virtual ~MusicStream() = default;
  virtual uint32_t channels() const = 0;
  virtual uint32_t rate() const = 0;
  // Up to `frames` frames into `out` (room for frames x channels samples); 0 at the end.
  virtual size_t Read(int16_t* out, size_t frames) = 0;
  virtual bool Rewind() = 0;
};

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
    handle_ = mpg123_new(nullptr, &status);
    if (handle_ == nullptr) {
      error = mpg123_plain_strerror(status);
      return false;
    }
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);  // failures are ours to log
    // Always 16-bit signed samples, at the file's own rate and channel count.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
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
  bool Rewind() override { return mpg123_seek(handle_, 0, SEEK_SET) >= 0; }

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
  bool Rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
};

bool HasMp3Suffix(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix == ".mp3";
}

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

}  // namespace

// One music track: its stream, an OpenAL source of its own with a few buffers, and, while it
// plays, a thread that keeps the source's queue filled.
class MusicTrack {
 public:
  MusicTrack(std::unique_ptr<MusicStream> stream, bool with_output) : stream_(std::move(stream)) {
    if (!with_output) return;
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
      source_ = 0;
      return;
    }
    alGenBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source_);
      source_ = 0;
      buffers_.fill(0);
    }
  }
  ~MusicTrack() {
    Stop();
    if (source_ != 0) {
      alDeleteSources(1, &source_);
      alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    }
  }
  MusicTrack(const MusicTrack&) = delete;
  MusicTrack& operator=(const MusicTrack&) = delete;

  // Plays from the start, once or for ever. The control calls may come from any thread; they
  // are taken one at a time.
  void Play(bool loop) {
    std::lock_guard control(control_);
    StopLocked();
    loop_ = loop;
    Start();
  }
  // Stops and rewinds to the start.
  void Stop() {
    std::lock_guard control(control_);
    StopLocked();
  }
  // Pause and Resume take the player thread's lock too: the thread decides to (re)start the
  // source under it, so it cannot restart a source that Pause has just paused.
  void Pause() {
    std::lock_guard control(control_);
    if (!thread_.joinable() || finished_) return;
    std::lock_guard lock(mutex_);
    paused_ = true;
    if (source_ != 0) alSourcePause(source_);
  }
  void Resume() {
    std::lock_guard control(control_);
    if (!paused_) return;
    std::lock_guard lock(mutex_);
    paused_ = false;
    if (source_ != 0) alSourcePlay(source_);
  }
  void SetVolume(float volume) {
    std::lock_guard control(control_);
    volume_ = volume;
    if (source_ != 0) alSourcef(source_, AL_GAIN, volume);
  }
  bool playing() {
    std::lock_guard control(control_);
    return thread_.joinable() && !paused_ && !finished_;
  }
  // The OpenAL state of the track's source (AL_INITIAL without one).
  int32_t source_state() {
    ALint state = AL_INITIAL;
    if (source_ != 0) alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }

 private:
  void Start() {
    if (source_ == 0) return;  // no output: nothing to hear
    finished_ = false;
    stop_requested_ = false;
    alSourcef(source_, AL_GAIN, volume_);
    thread_ = std::thread([this] { Run(); });
  }
  void StopLocked() {
    Join();
    paused_ = false;
    if (source_ != 0) {
      alSourceStop(source_);
      alSourcei(source_, AL_BUFFER, 0);
    }
    stream_->Rewind();
  }
  void Join() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_requested_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Fills `buffer` with the next chunk; false at the end of a track that does not loop.
  bool Fill(ALuint buffer) {
    const uint32_t channels = stream_->channels();
    scratch_.resize(kChunkFrames * channels);
    size_t frames = stream_->Read(scratch_.data(), kChunkFrames);
    if (frames == 0 && loop_ && stream_->Rewind())
      frames = stream_->Read(scratch_.data(), kChunkFrames);
    if (frames == 0) return false;
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, scratch_.data(),
                 static_cast<ALsizei>(frames * channels * 2),
                 static_cast<ALsizei>(stream_->rate()));
    return true;
  }
  void Run() {
    bool ended = false;  // the stream has nothing more to queue
    for (ALuint buffer : buffers_) {
      if (!Fill(buffer)) {
        ended = true;
        break;
      }
      alSourceQueueBuffers(source_, 1, &buffer);
    }
    // Every start of the source happens under the lock and after a look at paused_: a Pause
    // that came during the first fills keeps the source from starting.
    std::unique_lock lock(mutex_);
    if (!paused_) alSourcePlay(source_);
    while (!stop_requested_) {
      wake_.wait_for(lock, std::chrono::milliseconds(10));
      if (stop_requested_) break;
      if (paused_) continue;
      ALint processed = 0;
      alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
      for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        if (!ended && Fill(buffer)) {
          alSourceQueueBuffers(source_, 1, &buffer);
        } else {
          ended = true;
        }
      }
      ALint queued = 0;
      alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
      if (queued == 0) break;  // everything was played
      ALint state = AL_STOPPED;
      alGetSourcei(source_, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(source_);  // catch up after an underrun
    }
    finished_ = true;
  }

  static constexpr size_t kChunkFrames = 4096;
  std::unique_ptr<MusicStream> stream_;
  ALuint source_ = 0;
  std::array<ALuint, 4> buffers_{};
  std::vector<int16_t> scratch_;
  std::mutex control_;  // Play, Stop, Pause, Resume, SetVolume, playing
  std::thread thread_;
  std::mutex mutex_;  // held by the player thread while it works; guards its (re)starts
  std::condition_variable wake_;
  bool stop_requested_ = false;
  std::atomic<bool> paused_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> loop_{false};
  float volume_ = 1.0f;
};

}  // namespace audio_linux

using audio_linux::MusicTrack;

LinuxAudioHost::LinuxAudioHost(const std::string& device_name) {
  // OpenAL-soft reads its settings at its first call. Its own error lines (and, through ALSA, a
  // page of driver errors on a machine without a sound card) are left out: this host says what
  // happened in one line. Without a device, and unless the user chose the output, it plays on
  // OpenAL-soft's null output, silently.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  const bool silent = device_name.empty() && std::getenv("ALSOFT_DRIVERS") == nullptr &&
                      std::getenv("ALSOFT_CONF") == nullptr && !HasSoundDevice();
  if (silent) setenv("ALSOFT_DRIVERS", "null", 0);
  device_ = alcOpenDevice(device_name.empty() ? nullptr : device_name.c_str());
  if (silent && device_ != nullptr)
    spdlog::info("[emu2] LinuxAudioHost: no sound device; sound plays silently (null output)");
  if (device_ == nullptr) {
    spdlog::error("[emu2] LinuxAudioHost: alcOpenDevice returned null — sound disabled");
    return;
  }
  context_ = alcCreateContext(device_, nullptr);
  if (context_ == nullptr) {
    spdlog::error("[emu2] LinuxAudioHost: alcCreateContext failed (err={})", alcGetError(device_));
    return;
  }
  alcMakeContextCurrent(context_);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 1.0f);
}

LinuxAudioHost::~LinuxAudioHost() {
  {
    std::lock_guard lock(track_mutex_);
    tracks_.clear();  // stops every player thread and frees its source
  }
  if (context_ != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_ != nullptr) alcCloseDevice(device_);
}

bool LinuxAudioHost::DecodeFile(const std::string& host_path, DecodedAudio& out) {
  Empty(out);
  if (context_ == nullptr) return false;
  std::string error;
  if (DecodeSoundFile(host_path, out, &error)) return true;
  spdlog::warn("[emu2] LinuxAudioHost: cannot decode sound {}: {}", host_path, error);
  return false;
}

uint32_t LinuxAudioHost::GenSource() { return context_ != nullptr ? GenName(&alGenSources) : 0; }

uint32_t LinuxAudioHost::GenBuffer() { return context_ != nullptr ? GenName(&alGenBuffers) : 0; }

void LinuxAudioHost::DeleteSource(uint32_t source) {
  if (context_ == nullptr || source == 0) return;
  alDeleteSources(1, &source);
  alGetError();
}

void LinuxAudioHost::DeleteBuffer(uint32_t buffer) {
  if (context_ == nullptr || buffer == 0) return;
  alDeleteBuffers(1, &buffer);
  alGetError();
}

void LinuxAudioHost::BufferData(uint32_t buffer, uint32_t format, const void* data, uint32_t size,
                                uint32_t frequency) {
  if (context_ == nullptr || buffer == 0) return;
  alGetError();
  alBufferData(buffer, static_cast<ALenum>(format), data, static_cast<ALsizei>(size),
               static_cast<ALsizei>(frequency));
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    spdlog::error("[emu2] alBufferData(buf={} fmt=0x{:x} size={} hz={}) err=0x{:x}", buffer, format,
                  size, frequency, static_cast<uint32_t>(error));
  }
}

void LinuxAudioHost::SetSourceBuffer(uint32_t source, uint32_t buffer) {
  if (context_ == nullptr || source == 0) return;
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  CheckAlError("alSourcei(AL_BUFFER)");
}

void LinuxAudioHost::SourcePlay(uint32_t source) {
  if (context_ == nullptr || source == 0) return;
  alSourcePlay(source);
  alGetError();
}

void LinuxAudioHost::SourceStop(uint32_t source) {
  if (context_ == nullptr || source == 0) return;
  alSourceStop(source);
  alGetError();
}

void LinuxAudioHost::SetSourceFloat(uint32_t source, uint32_t parameter, float value) {
  if (context_ == nullptr || source == 0) return;
  alSourcef(source, static_cast<ALenum>(parameter), value);
  alGetError();
}

void LinuxAudioHost::SetSourceInt(uint32_t source, uint32_t parameter, int32_t value) {
  if (context_ == nullptr || source == 0) return;
  alSourcei(source, static_cast<ALenum>(parameter), value);
  alGetError();
}

int32_t LinuxAudioHost::GetSourceState(uint32_t source) {
  if (context_ == nullptr || source == 0) return AL_STOPPED;
  ALint state = AL_STOPPED;
  alGetError();
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return alGetError() == AL_NO_ERROR ? state : AL_STOPPED;
}

uint32_t LinuxAudioHost::MusicCreate(const std::string& host_path) {
  std::string error;
  std::unique_ptr<audio_linux::MusicStream> stream = audio_linux::OpenMusicStream(host_path, error);
  if (stream == nullptr) {
    spdlog::warn("[emu2] LinuxAudioHost: cannot open music {}: {}", host_path, error);
    return 0;
  }
  auto track = std::make_shared<MusicTrack>(std::move(stream), context_ != nullptr);
  const uint32_t id = next_track_.fetch_add(1);
  std::lock_guard lock(track_mutex_);
  tracks_.emplace(id, std::move(track));
  return id;
}

std::shared_ptr<MusicTrack> LinuxAudioHost::FindTrack(uint32_t track) {
  std::lock_guard lock(track_mutex_);
  auto it = tracks_.find(track);
  return it == tracks_.end() ? nullptr : it->second;
}

void LinuxAudioHost::MusicPlay(uint32_t track, bool loop) {
  std::lock_guard lock(track_mutex_);
  for (auto& [id, other] : tracks_) {
    if (id != track && other->playing()) other->Stop();
  }
  auto it = tracks_.find(track);
  if (it != tracks_.end()) it->second->Play(loop);
}

void LinuxAudioHost::MusicStop(uint32_t track) {
  if (auto t = FindTrack(track)) t->Stop();
}

void LinuxAudioHost::MusicPause(uint32_t track) {
  if (auto t = FindTrack(track)) t->Pause();
}

void LinuxAudioHost::MusicResume(uint32_t track) {
  if (auto t = FindTrack(track)) t->Resume();
}

void LinuxAudioHost::MusicSetVolume(uint32_t track, float volume) {
  if (auto t = FindTrack(track)) t->SetVolume(volume);
}

void LinuxAudioHost::MusicRelease(uint32_t track) {
  std::shared_ptr<MusicTrack> released;
  {
    std::lock_guard lock(track_mutex_);
    auto it = tracks_.find(track);
    if (it == tracks_.end()) return;
    released = std::move(it->second);
    tracks_.erase(it);
  }
  released->Stop();
}

bool LinuxAudioHost::MusicIsPlaying(uint32_t track) {
  auto t = FindTrack(track);
  return t != nullptr && t->playing();
}

int32_t LinuxAudioHost::MusicSourceState(uint32_t track) {
  auto t = FindTrack(track);
  return t != nullptr ? t->source_state() : AL_INITIAL;
}

}  // namespace emu2

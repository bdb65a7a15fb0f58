#include "runtime/platform/linux/audio_host_linux.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <pthread.h>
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

namespace audio_linux {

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

class StreamOutput;

// The streaming outputs of a host that mixes its device itself (the silent output's clock, or
// a test's RenderLoopback): each mix wakes them to hand back what it played, so they never look
// on their own. The count of their wakes is kept for tests.
class MixSignal {
 public:
  void Add(StreamOutput* stream) {
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
  }
  void Remove(StreamOutput* stream) {
    std::lock_guard lock(mutex_);
    std::erase(streams_, stream);
  }
  // After a mix (any thread).
  void Mixed();
  std::atomic<uint64_t> wakes{0};

 private:
  std::mutex mutex_;  // taken before a stream's own lock, never after it
  std::vector<StreamOutput*> streams_;
};

// A streaming output: one source, a fixed set of buffers, and a thread that hands each played
// buffer back to its user. The lock guards the source and the buffer flags; the refill callback
// runs without it, so the callback may enqueue and stop. The thread sleeps until something can
// have changed: an enqueue, a start or stop, and on a device that the host mixes itself each mix
// (`mixes`, not null); on a device that plays by itself it looks every 5 ms while buffers are
// queued and it runs, and sleeps while there are none or it is paused.
class StreamOutput final : public AudioStream {
 public:
  StreamOutput(uint32_t rate, uint32_t channels, uint32_t buffer_count, Refill refill,
               std::shared_ptr<MixSignal> mixes, std::atomic<uint64_t>* wakes)
      : rate_(rate),
        format_(channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16),
        buffers_(buffer_count, 0),
        queued_(buffer_count, false),
        refill_(std::move(refill)),
        mixes_(std::move(mixes)),
        wakes_(wakes) {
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
      std::fill(buffers_.begin(), buffers_.end(), 0);
      return;
    }
    thread_ = std::thread([this] { Run(); });
    // Named, so that the thread can be told apart (in a debugger, and by the tests, which wait
    // for it to sleep).
    pthread_setname_np(thread_.native_handle(), "audio-stream");
    if (mixes_ != nullptr) mixes_->Add(this);
  }
  ~StreamOutput() override {
    if (mixes_ != nullptr) mixes_->Remove(this);
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (source_ != 0) {
      alSourceStop(source_);
      alSourcei(source_, AL_BUFFER, 0);
      alDeleteSources(1, &source_);
      alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    }
  }
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  bool ok() const { return source_ != 0; }

  bool Enqueue(uint32_t buffer, const void* pcm, uint32_t bytes) override {
    std::lock_guard lock(mutex_);
    if (buffer >= buffers_.size() || queued_[buffer] || bytes == 0 || pcm == nullptr) return false;
    alGetError();
    alBufferData(buffers_[buffer], format_, pcm, static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(rate_));
    alSourceQueueBuffers(source_, 1, &buffers_[buffer]);
    if (alGetError() != AL_NO_ERROR) return false;
    queued_[buffer] = true;
    if (running_ && State() != AL_PLAYING) alSourcePlay(source_);
    PokeLocked();
    return true;
  }
  bool Start() override {
    std::lock_guard lock(mutex_);
    running_ = true;
    draining_ = false;
    if (std::find(queued_.begin(), queued_.end(), true) != queued_.end()) alSourcePlay(source_);
    PokeLocked();
    return true;
  }
  // Something the thread has to look at happened (a mix, for one).
  void Poke() {
    std::lock_guard lock(mutex_);
    PokeLocked();
  }
  void Pause() override {
    std::lock_guard lock(mutex_);
    running_ = false;
    alSourcePause(source_);
  }
  void Stop(bool immediate) override {
    std::lock_guard lock(mutex_);
    if (!immediate) {
      draining_ = true;
      return;
    }
    StopNow();
  }
  void SetVolume(float volume) override {
    std::lock_guard lock(mutex_);
    alSourcef(source_, AL_GAIN, volume);
  }

 private:
  ALint State() {
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }
  void StopNow() {
    running_ = false;
    draining_ = false;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    std::fill(queued_.begin(), queued_.end(), false);
  }
  void PokeLocked() {
    poked_ = true;
    wake_.notify_all();
  }
  bool AnyQueued() const { return std::find(queued_.begin(), queued_.end(), true) != queued_.end(); }
  void Run() {
    std::vector<uint32_t> played;
    std::unique_lock lock(mutex_);
    while (!quit_) {
      auto woken = [this] { return poked_ || quit_; };
      if (mixes_ != nullptr || !running_ || !AnyQueued()) {
        wake_.wait(lock, woken);
      } else {
        wake_.wait_for(lock, std::chrono::milliseconds(5), woken);
      }
      poked_ = false;
      if (wakes_ != nullptr) wakes_->fetch_add(1, std::memory_order_relaxed);
      if (quit_ || !running_) continue;
      ALint processed = 0;
      alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
      played.clear();
      for (; processed > 0; --processed) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source_, 1, &name);
        const auto it = std::find(buffers_.begin(), buffers_.end(), name);
        if (it == buffers_.end()) continue;
        const auto index = static_cast<size_t>(it - buffers_.begin());
        queued_[index] = false;
        played.push_back(static_cast<uint32_t>(index));
      }
      if (!played.empty() && !draining_) {
        lock.unlock();
        for (uint32_t index : played) refill_(index);
        lock.lock();
        if (quit_ || !running_) continue;
      }
      if (!AnyQueued()) {
        if (draining_) StopNow();  // the last queued buffer has played
        continue;
      }
      if (State() != AL_PLAYING) alSourcePlay(source_);  // catch up after an underrun
    }
  }

  const uint32_t rate_;
  const ALenum format_;
  ALuint source_ = 0;
  std::vector<ALuint> buffers_;
  std::vector<bool> queued_;
  Refill refill_;
  const std::shared_ptr<MixSignal> mixes_;  // null: the device plays by itself
  std::atomic<uint64_t>* const wakes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool draining_ = false;
  bool quit_ = false;
  bool poked_ = false;
  std::thread thread_;
};

void MixSignal::Mixed() {
  std::lock_guard lock(mutex_);
  for (StreamOutput* stream : streams_) stream->Poke();
}

// The silent output of a machine without a sound device: OpenAL-soft's loopback device, mixed
// by this clock every kPeriod in real time (so sources play, end and hand their buffers back as
// on a device), and the mix thrown away. OpenAL-soft's own null output would wake about 90
// times a second to mix a little at a time; nothing is heard either way.
class SilentClock {
 public:
  static constexpr std::chrono::milliseconds kPeriod{50};

  SilentClock(ALCdevice* device, uint32_t rate, std::shared_ptr<MixSignal> mixes)
      : device_(device),
        frames_(static_cast<size_t>(rate) * kPeriod.count() / 1000),
        mixes_(std::move(mixes)),
        render_(reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(device, "alcRenderSamplesSOFT"))) {
    if (render_ == nullptr) return;
    thread_ = std::thread([this] { Run(); });
    // Named, so that the thread can be told apart (in a debugger, and by the tests, which
    // take its waits for a core out of the real time they bound its mixes by).
    pthread_setname_np(thread_.native_handle(), "silent-clock");
  }
  ~SilentClock() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  SilentClock(const SilentClock&) = delete;
  SilentClock& operator=(const SilentClock&) = delete;

  bool ok() const { return render_ != nullptr; }
  // Suspended, nothing is mixed: sources hold where they are.
  void SetSuspended(bool suspended) {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
  }
  uint64_t mixes() const { return mixes_done_.load(std::memory_order_relaxed); }

 private:
  void Run() {
    std::vector<int16_t> scratch(frames_ * 2);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!quit_) {
      next += kPeriod;
      // A clock that fell behind (a busy machine) starts again from now instead of racing.
      if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now() + kPeriod;
      if (wake_.wait_until(lock, next, [this] { return quit_; })) break;
      if (suspended_) continue;
      lock.unlock();
      render_(device_, scratch.data(), static_cast<ALCsizei>(frames_));
      mixes_done_.fetch_add(1, std::memory_order_relaxed);
      mixes_->Mixed();
      lock.lock();
    }
  }

  ALCdevice* const device_;
  const size_t frames_;
  const std::shared_ptr<MixSignal> mixes_;
  const LPALCRENDERSAMPLESSOFT render_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool suspended_ = false;
  std::atomic<uint64_t> mixes_done_{0};
  std::thread thread_;
};

}  // namespace audio_linux

using audio_linux::MusicTrack;

LinuxAudioHost::LinuxAudioHost(const std::string& device_name) {
  // OpenAL-soft reads its settings at its first call. Its own error lines (and, through ALSA, a
  // page of driver errors on a machine without a sound card) are left out: this host says what
  // happened in one line. Without a device, and unless the user chose the output, it plays
  // silently: on OpenAL-soft's loopback device, mixed by the host's own clock (SilentClock).
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  const bool silent = device_name.empty() && std::getenv("ALSOFT_DRIVERS") == nullptr &&
                      std::getenv("ALSOFT_CONF") == nullptr && !HasSoundDevice();
  if (silent) {
    constexpr uint32_t kSilentRate = 44100;
    if (OpenLoopback(kSilentRate)) {
      mixes_ = std::make_shared<audio_linux::MixSignal>();
      clock_ = std::make_unique<audio_linux::SilentClock>(device_, kSilentRate, mixes_);
      if (clock_->ok()) {
        spdlog::info("[emu2] LinuxAudioHost: no sound device; sound plays silently");
        return;
      }
      clock_.reset();
      mixes_.reset();
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
      context_ = nullptr;
      alcCloseDevice(device_);
      device_ = nullptr;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);  // OpenAL-soft's own silent output then
  }
  device_ = alcOpenDevice(device_name.empty() ? nullptr : device_name.c_str());
  if (silent && device_ != nullptr)
    spdlog::info("[emu2] LinuxAudioHost: no sound device; sound plays silently (null output)");
  if (device_ == nullptr) {
    spdlog::error("[emu2] LinuxAudioHost: alcOpenDevice returned null — sound disabled");
    return;
  }
  MakeContext(nullptr);
}

LinuxAudioHost::LinuxAudioHost(Loopback loopback) : loopback_(true) {
  if (!OpenLoopback(loopback.rate)) {
    spdlog::error("[emu2] LinuxAudioHost: no OpenAL loopback device — sound disabled");
    return;
  }
  mixes_ = std::make_shared<audio_linux::MixSignal>();
}

bool LinuxAudioHost::OpenLoopback(uint32_t rate) {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  device_ = open != nullptr ? open(nullptr) : nullptr;
  if (device_ == nullptr) return false;
  const int attributes[] = {ALC_FREQUENCY,       static_cast<int>(rate),
                            ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                            0};
  MakeContext(attributes);
  if (context_ != nullptr) return true;
  alcCloseDevice(device_);
  device_ = nullptr;
  return false;
}

void LinuxAudioHost::MakeContext(const int* attributes) {
  context_ = alcCreateContext(device_, attributes);
  if (context_ == nullptr) {
    spdlog::error("[emu2] LinuxAudioHost: alcCreateContext failed (err={})", alcGetError(device_));
    return;
  }
  alcMakeContextCurrent(context_);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 1.0f);
}

bool LinuxAudioHost::RenderLoopback(int16_t* out, size_t frames) {
  if (!loopback_ || context_ == nullptr) return false;
  static const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
      alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (render == nullptr) return false;
  render(device_, out, static_cast<ALCsizei>(frames));
  mixes_->Mixed();
  return true;
}

uint64_t LinuxAudioHost::SilentMixes() const { return clock_ != nullptr ? clock_->mixes() : 0; }

std::unique_ptr<AudioStream> LinuxAudioHost::CreateStream(uint32_t rate, uint32_t channels,
                                                          uint32_t buffer_count,
                                                          AudioStream::Refill refill) {
  if (context_ == nullptr || rate == 0 || channels == 0 || channels > 2 || buffer_count == 0)
    return nullptr;
  auto stream = std::make_unique<audio_linux::StreamOutput>(rate, channels, buffer_count,
                                                            std::move(refill), mixes_,
                                                            &stream_wakes_);
  if (!stream->ok()) return nullptr;
  return stream;
}

// The device stops mixing while suspended (where OpenAL-soft can pause it), and the context is
// made current again on the way back.
void LinuxAudioHost::SuspendOutput() {
  if (context_ == nullptr) return;
  alcSuspendContext(context_);
  if (clock_ != nullptr) clock_->SetSuspended(true);
  if (loopback_ || clock_ != nullptr) return;
  static const auto pause =
      reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device_, "alcDevicePauseSOFT"));
  if (pause != nullptr) pause(device_);
}

void LinuxAudioHost::ResumeOutput() {
  if (context_ == nullptr) return;
  alcMakeContextCurrent(context_);
  alcProcessContext(context_);
  if (clock_ != nullptr) clock_->SetSuspended(false);
  if (loopback_ || clock_ != nullptr) return;
  static const auto resume =
      reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device_, "alcDeviceResumeSOFT"));
  if (resume != nullptr) resume(device_);
}

LinuxAudioHost::~LinuxAudioHost() {
  {
    std::lock_guard lock(track_mutex_);
    tracks_.clear();  // stops every player thread and frees its source
  }
  clock_.reset();  // mixes no more
  if (context_ != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_ != nullptr) alcCloseDevice(device_);
}

bool LinuxAudioHost::DecodeFile(const std::string& host_path, DecodedAudio& out) {
  out = DecodedAudio{};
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
  std::unique_ptr<MusicStream> stream = OpenMusicStream(host_path, error);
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

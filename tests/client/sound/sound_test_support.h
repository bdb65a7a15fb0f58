// The sound tests' output: the runtime's audio host on OpenAL-soft's loopback device, served to
// the engine as the application serves it, plus small sound files written with libsndfile and
// a way to hear (render) what plays.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/runtime_audio_service.h"
#include "runtime/platform/linux/audio_host_linux.h"

namespace ostrel::test {

// A sine tone of `frames` frames as a 16-bit file of `channels` channels at 44100 Hz.
inline bool writeTone(const std::string& path, size_t frames, int channels = 2,
                      double hz = 440.0, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    const auto value = static_cast<int16_t>(20000.0 * std::sin(2 * M_PI * hz * t));
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
      samples[i * static_cast<size_t>(channels) + c] = value;
    }
  }
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  return sf_close(file) == 0;
}

class LoopbackOutput {
 public:
  LoopbackOutput() : m_host(emu2::LinuxAudioHost::Loopback{}), m_audio(m_host) {}

  bool available() const { return m_host.sound_enabled(); }
  RuntimeAudioService& audio() { return m_audio; }
  emu2::LinuxAudioHost& host() { return m_host; }

  // Mixes the next `frames` frames and answers the largest sample heard.
  int32_t render(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    if (!m_host.RenderLoopback(samples.data(), frames)) return -1;
    int32_t peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    return peak;
  }
  // Renders a tenth of a second at a time, pausing a moment after each piece so that the
  // output queue's thread can refill, and hands each piece's peak to `enough`, until it answers
  // true (then true) or `seconds` have passed on the clock (then false). The deadline is the
  // clock's, not the sound's: on a busy machine the queue's thread may wait long for a core,
  // and the mix is silent while its queue is dry.
  bool listen(const std::function<bool(int32_t peak)>& enough, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      if (enough(render(4410))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  // Renders (as listen does) until `done` holds, looked at before each piece; answers whether
  // it held within `seconds` on the clock.
  bool renderUntil(const std::function<bool()>& done, double seconds) {
    if (done()) return true;
    return listen([&](int32_t) { return done(); }, seconds);
  }
  // Renders until a piece's peak passes `peak`: whether anything that loud was heard within
  // `seconds` on the clock.
  bool hears(int32_t peak, double seconds = 10.0) {
    return listen([peak](int32_t p) { return p > peak; }, seconds);
  }

 private:
  emu2::LinuxAudioHost m_host;
  RuntimeAudioService m_audio;
};

}  // namespace ostrel::test

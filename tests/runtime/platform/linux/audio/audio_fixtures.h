// Shared by the audio host's tests: sound files written with libsndfile, the OpenAL-soft output
// the tests run on, and a capture of the log.
//
// Unless ALSOFT_DRIVERS is set (ctest also runs the program with ALSOFT_DRIVERS=null), the
// first host a test makes configures OpenAL-soft to write what it plays to a wave file:
// 16-bit stereo at 44100 Hz, no dithering or limiting, so that the samples written are the
// samples played. The file is complete once the host (its device) is destroyed.
#pragma once

#include <sndfile.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace audio_test {

// The wave file OpenAL-soft writes; empty when the tests run on another output.
const std::string& WaveOutputPath();

// `frames` frames of `channels` samples, noisy enough that a run of them is found only where
// it was played.
std::vector<int16_t> Noise(size_t frames, int channels, uint32_t seed);

// Writes samples as `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...); false on failure.
bool WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<int16_t>& samples);

// Every sample of a sound file as 16-bit values (empty when it cannot be read).
std::vector<int16_t> ReadSamples(const std::string& path, SF_INFO* info = nullptr);

// The log of the runtime while it lives, as text ("[warning] ..." lines).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace audio_test

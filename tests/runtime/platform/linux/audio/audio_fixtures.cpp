/*
 * Sets up what the audio tests need around libsndfile, OpenAL-soft and spdlog. WaveOutputPath
 * writes an OpenAL-soft config file once per process and points ALSOFT_CONF at it, so it must run
 * before OpenAL-soft is first used. Noise makes repeatable samples, WriteSound and ReadSamples
 * move them through sound files, and LogCapture swaps spdlog's default logger for one that writes
 * into a string for as long as it lives.
 */
#include "tests/runtime/platform/linux/audio/audio_fixtures.h"

#include <stdlib.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace audio_test {

namespace {

std::string Configure() {
  // With ALSOFT_DRIVERS set nothing is written and the path is empty.
  if (getenv("ALSOFT_DRIVERS") != nullptr) return {};
  // The directory of the configuration and the wave file, removed when the program ends.
  static const test_support::TempDir output;
  const std::string dir = output.path().string();
  const std::string wave = dir + "/played.wav";
  const std::string conf = dir + "/alsoft.conf";
  std::ofstream(conf) << "[general]\n"
                         "drivers = wave\n"
                         "channels = stereo\n"
                         "sample-type = int16\n"
                         "frequency = 44100\n"
                         "dither = false\n"
                         "output-limiter = false\n"
                         "[wave]\n"
                         "file = "
                      << wave << "\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  return wave;
}

}  // namespace

const std::string& WaveOutputPath() {
  // A function-local static, so Configure runs once and every later call returns the same path.
  static const std::string path = Configure();
  return path;
}

std::vector<int16_t> Noise(size_t frames, int channels, uint32_t seed) {
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  uint32_t state = seed;
  for (int16_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    // The top 14 bits (0..16383) shifted down by 8192 give -8192..8191.
    s = static_cast<int16_t>(static_cast<int32_t>(state >> 18) - 8192);
  }
  return samples;
}

bool WriteSound(const std::string& path, int format, int channels, int rate,
                const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // Samples are interleaved: 10000 samples of 2 channels are 5000 frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
  // The file is closed even after a short write; failing either step gives false.
  return sf_close(file) == 0 && ok;
}

std::vector<int16_t> ReadSamples(const std::string& path, SF_INFO* info) {
  SF_INFO local{};
  SF_INFO& i = info != nullptr ? *info : local;
  i = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &i);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(i.frames) * static_cast<size_t>(i.channels));
  const sf_count_t got =
      sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  // A failed read (negative) leaves no samples; a short read trims the vector.
  samples.resize(static_cast<size_t>(got > 0 ? got : 0));
  sf_close(file);
  return samples;
}

LogCapture::LogCapture() : previous_(spdlog::default_logger()) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
  sink->set_pattern("[%l] %v");
  auto logger = std::make_shared<spdlog::logger>("audio-test", sink);
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

// Restoring the old logger here stops the default logger from writing into stream_ once it is
// gone.
LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

}  // namespace audio_test

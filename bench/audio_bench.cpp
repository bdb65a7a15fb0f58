// Decoding a 10-second 44.1 kHz stereo 16-bit wav: through the audio host (whole file to the
// PCM the guest reads) against libsndfile's sf_read_short straight into one buffer.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/linux/audio_host_linux.h"

namespace {

// At 44.1 kHz, ten seconds come to 441,000 frames.
constexpr int kRate = 44100;
constexpr int kFrames = 10 * kRate;

// The file, written once per process into the temporary directory.
const std::string& TenSecondWav() {
  // A function-local static, so the lambda writes the file only on the first call, and every
  // benchmark after it reuses the same path.
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / "varko-bench-10s.wav").string();
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    // Samples are interleaved, so k runs over both channels: 882,000 values of a sine with
    // amplitude 12000, inside the int16 range.
    std::vector<int16_t> samples(size_t{kFrames} * 2);
    for (size_t k = 0; k < samples.size(); ++k)
      samples[k] = static_cast<int16_t>(12000.0 * std::sin(static_cast<double>(k) * 0.01));
    // When sf_open fails, nothing is written, but the path is still returned.
    if (out != nullptr) {
      sf_writef_short(out, samples.data(), kFrames);
      sf_close(out);
    }
    return file;
  }();
  return path;
}

void DecodeThroughHost(benchmark::State& state) {
  // The overwrite flag of 0 keeps any ALSOFT_DRIVERS value already set; it has to be set before
  // the host is made.
  setenv("ALSOFT_DRIVERS", "null", 0);  // no sound device needed
  // The host is made once and outlives every run, so its setup stays out of the timed loop.
  static emu2::LinuxAudioHost* const host = new emu2::LinuxAudioHost();
  const std::string& path = TenSecondWav();
  emu2::DecodedAudio out;
  for (auto _ : state) {
    if (!host->DecodeFile(path, out)) state.SkipWithError("no OpenAL output");
    benchmark::DoNotOptimize(out.pcm.data());
  }
  // Each frame is 2 channels of 2 bytes: 441,000 × 4 = 1,764,000 bytes per iteration.
  state.SetBytesProcessed(int64_t{state.iterations()} * kFrames * 4);
}
BENCHMARK(DecodeThroughHost)->Name("audio_decode/host")->Unit(benchmark::kMillisecond);

void DecodeWithSfReadShort(benchmark::State& state) {
  const std::string& path = TenSecondWav();
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // The open and this allocation fall inside the timing, like the host's whole-file decode.
    std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kFrames * 4);
}
BENCHMARK(DecodeWithSfReadShort)->Name("audio_decode/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

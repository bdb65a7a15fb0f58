// soundgen: synthesises the application's sound effects and music loops, so that the content
// folder holds every sound and music file the game names without anything recorded.
//
//   soundgen <content dir> <name>...
//
// Each name is a path below the content folder: "sfx/<name>.wav" becomes a short effect
// (16-bit mono WAV at 44100 Hz, written with libsndfile), "music/<name>.mp3" a short stereo
// loop encoded with LAME. What a file sounds like follows from its name: clicks are short
// blips, collecting and jingles rising arpeggios, hits and collapses noise bursts, everything
// else a tone with its pitch taken from the name; each music loop is a chord progression whose
// key and speed come from its name. The output is the same on every run.
#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

uint32_t hashOf(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A small deterministic noise source.
struct Noise {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

bool contains(const std::string& name, const char* part) {
  return name.find(part) != std::string::npos;
}

double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A note with a quick attack and an exponential decay, added into `out` from `start`.
void addNote(std::vector<float>& out, size_t start, double seconds, double hz, double gain,
             double decay) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  if (out.size() < start + frames) out.resize(start + frames, 0.0f);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * decay);
    const double wave = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
    out[start + i] += static_cast<float>(gain * envelope * wave);
  }
}

void addNoiseBurst(std::vector<float>& out, size_t start, double seconds, double gain,
                   double decay, uint32_t seed) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  if (out.size() < start + frames) out.resize(start + frames, 0.0f);
  Noise noise{seed};
  double low = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += 0.15 * (noise.next() - low);  // a darker noise: thuds rather than hiss
    out[start + i] += static_cast<float>(gain * std::exp(-t * decay) * low * 2.5);
  }
}

std::vector<float> effect(const std::string& name) {
  const uint32_t hash = hashOf(name);
  std::vector<float> out;
  if (contains(name, "click")) {
    addNote(out, 0, 0.06, 1800.0, 0.6, 60.0);
  } else if (contains(name, "jingle") || contains(name, "collect") || contains(name, "coins") ||
             contains(name, "diamond") || contains(name, "elixir") || contains(name, "xp") ||
             contains(name, "ready") || contains(name, "done") || contains(name, "hello") ||
             contains(name, "alliance")) {
    const double root = 72 + static_cast<double>(hash % 7);
    const int notes = contains(name, "jingle") ? 6 : 3;
    const int steps[] = {0, 4, 7, 12, 7, 12};
    for (int n = 0; n < notes; ++n) {
      addNote(out, static_cast<size_t>(n * 0.09 * kRate), 0.35, midiToHz(root + steps[n]), 0.35,
              8.0);
    }
  } else if (contains(name, "hit") || contains(name, "collapse") || contains(name, "crumble") ||
             contains(name, "fire") || contains(name, "stomp") || contains(name, "punch") ||
             contains(name, "die") || contains(name, "blast") || contains(name, "hammer") ||
             contains(name, "clear")) {
    addNoiseBurst(out, 0, 0.4, 0.7, 9.0, hash);
    addNote(out, 0, 0.25, 60.0 + hash % 80, 0.4, 14.0);
  } else {
    addNote(out, 0, 0.3, midiToHz(60 + static_cast<double>(hash % 24)), 0.5, 10.0);
  }
  return out;
}

// A loop of four chords, two bars each beat a pulse, in stereo (the fifth leans right).
std::vector<float> music(const std::string& name, int channels) {
  const uint32_t hash = hashOf(name);
  const double root = 48 + static_cast<double>(hash % 12);
  const double beat = 0.25 + (hash >> 8) % 4 * 0.05;
  const bool minor = contains(name, "combat") || contains(name, "lost") || contains(name, "scared");
  const int progression[4] = {0, minor ? 8 : 5, minor ? 3 : 9, 7};
  const int beatsPerChord = 8;
  const auto frames = static_cast<size_t>(beat * beatsPerChord * 4 * kRate);
  std::vector<float> left(frames, 0.0f);
  std::vector<float> right(frames, 0.0f);
  for (int chord = 0; chord < 4; ++chord) {
    const double base = root + progression[chord];
    for (int b = 0; b < beatsPerChord; ++b) {
      const auto start = static_cast<size_t>((chord * beatsPerChord + b) * beat * kRate);
      addNote(left, start, beat, midiToHz(base), 0.22, 3.0);
      addNote(left, start, beat, midiToHz(base + (minor ? 3 : 4)), 0.15, 3.0);
      addNote(right, start, beat, midiToHz(base + 7), 0.18, 3.0);
      addNote(right, start, beat, midiToHz(base - 12), 0.2, 5.0);
    }
  }
  left.resize(frames);
  right.resize(frames);
  std::vector<float> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    if (channels == 1) {
      out[i] = 0.5f * (left[i] + right[i]);
    } else {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
  }
  return out;
}

std::vector<int16_t> toPcm(const std::vector<float>& samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::clamp(samples[i], -1.0f, 1.0f) * 30000.0f);
  }
  return pcm;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const std::vector<int16_t> pcm = toPcm(samples);
  const sf_count_t written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  return sf_close(file) == 0 && written == static_cast<sf_count_t>(pcm.size());
}

bool writeMp3(const std::filesystem::path& path, const std::vector<float>& stereo) {
  lame_global_flags* lame = lame_init();
  if (lame == nullptr) return false;
  lame_set_in_samplerate(lame, kRate);
  lame_set_out_samplerate(lame, kRate);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 96);
  lame_set_quality(lame, 5);
  lame_set_bWriteVbrTag(lame, 0);
  bool ok = lame_init_params(lame) >= 0;
  std::vector<int16_t> pcm = toPcm(stereo);
  const int frames = static_cast<int>(pcm.size() / 2);
  std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * frames + 7200 + 7200));
  int bytes = 0;
  if (ok) {
    bytes = lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(),
                                           static_cast<int>(mp3.size()));
    ok = bytes >= 0;
  }
  if (ok) {
    const int tail = lame_encode_flush(lame, mp3.data() + bytes, static_cast<int>(mp3.size()) - bytes);
    ok = tail >= 0;
    bytes += std::max(tail, 0);
  }
  lame_close(lame);
  if (!ok) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  ok = std::fwrite(mp3.data(), 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
  return std::fclose(file) == 0 && ok;
}

bool endsWith(const std::string& text, const char* suffix) {
  const std::string end(suffix);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soundgen <content dir> <sfx/name.wav | music/name.mp3>...\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string name(argv[i]);
    if (name.find("..") != std::string::npos || name.empty() || name[0] == '/') {
      std::fprintf(stderr, "soundgen: refusing the name %s\n", name.c_str());
      ++failures;
      continue;
    }
    const std::filesystem::path path = root / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::string stem = path.stem().string();
    bool ok = false;
    if (endsWith(name, ".wav")) {
      ok = writeWav(path, effect(stem));
    } else if (endsWith(name, ".mp3")) {
      ok = writeMp3(path, music(stem, 2));
    } else {
      std::fprintf(stderr, "soundgen: no sound for %s (only .wav and .mp3)\n", name.c_str());
    }
    if (!ok) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The Linux audio host on OpenAL-soft's wave-file output (what was played is read back from
// the file) or, when ALSOFT_DRIVERS says so, its null output. Sound files are written by the
// tests with libsndfile.
#include "runtime/platform/linux/audio_host_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/runtime/platform/linux/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"

namespace {

using audio_test::Noise;
using audio_test::WriteSound;
using emu2::DecodedAudio;
using emu2::LinuxAudioHost;

constexpr uint32_t kFormatStereo16 = 0x1103;
constexpr uint32_t kDirectChannels = 0x1033;  // AL_DIRECT_CHANNELS_SOFT: no panning
constexpr int32_t kPlaying = 0x1012;
constexpr int32_t kStopped = 0x1014;

std::unique_ptr<LinuxAudioHost> MakeHost(const std::string& device = {}) {
  audio_test::WaveOutputPath();  // configures OpenAL-soft before its first use
  return std::make_unique<LinuxAudioHost>(device);
}

// The 16-bit stereo samples of `samples` (mono doubled).
std::vector<int16_t> AsStereo(const std::vector<int16_t>& samples, int channels) {
  if (channels == 2) return samples;
  std::vector<int16_t> stereo;
  for (int16_t s : samples) stereo.insert(stereo.end(), {s, s});
  return stereo;
}

std::vector<int16_t> Samples(const DecodedAudio& audio) {
  std::vector<int16_t> samples(audio.pcm.size() / 2);
  std::memcpy(samples.data(), audio.pcm.data(), samples.size() * 2);
  return samples;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class AudioHostTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  test_support::TempDir dir_;
};

// A streaming output on a host that mixes its device itself (here the loopback device, mixed
// when the test asks): its thread sleeps while it has nothing to play and between mixes, and
// each mix wakes it to hand back the buffer that was played (before, it looked 200 times a
// second whatever happened).
TEST_F(AudioHostTest, AStreamSleepsUntilAMixPlaysOneOfItsBuffers) {
  LinuxAudioHost host(LinuxAudioHost::Loopback{});
  if (!host.sound_enabled()) GTEST_SKIP() << "no OpenAL-soft loopback device";
  std::atomic<int> refills{0};
  std::unique_ptr<emu2::AudioStream> stream =
      host.CreateStream(44100, 2, 3, [&](uint32_t) { refills.fetch_add(1); });
  ASSERT_NE(stream, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(host.StreamWakes(), 0u) << "a stream with nothing queued woke";

  const std::vector<int16_t> pcm(4410 * 2, 1000);  // a tenth of a second
  for (uint32_t b = 0; b < 3; ++b) {
    ASSERT_TRUE(stream->Enqueue(b, pcm.data(), static_cast<uint32_t>(pcm.size() * 2)));
  }
  ASSERT_TRUE(stream->Start());
  std::vector<int16_t> mixed(4500 * 2);
  ASSERT_TRUE(host.RenderLoopback(mixed.data(), 4500));  // the first buffer and a little more
  EXPECT_TRUE(WaitUntil([&] { return refills.load() == 1; }, std::chrono::seconds(2)))
      << "the mix that played a buffer did not hand it back";
  // The mix's own wake may still be on its way (a thread that an earlier enqueue or the start
  // woke can find the buffer played before the mix's signal comes): what is counted is taken
  // once the thread sleeps again, with nothing pending.
  const pid_t thread = test_support::threadNamed("audio-stream");
  ASSERT_NE(thread, 0);
  ASSERT_TRUE(test_support::waitUntilBlockedIn(thread, {SYS_futex}));
  const uint64_t woken = host.StreamWakes();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(host.StreamWakes(), woken) << "the stream looked between mixes";
  EXPECT_EQ(refills.load(), 1);
}

TEST_F(AudioHostTest, DecodesEveryFormatToStereo16AtItsOwnRate) {
  struct Case {
    const char* name;
    int format, channels, rate;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
      {"b.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 22050},
      {"c.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000},
      {"d.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 11025},
      {"e.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 4, 48000},  // channels past two dropped
  };
  auto host = MakeHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> written = Noise(5000, c.channels, 7);
    ASSERT_TRUE(WriteSound(Path(c.name), c.format, c.channels, c.rate, written));
    std::vector<int16_t> expected;
    for (size_t f = 0; f < 5000; ++f) {
      const size_t at = f * static_cast<size_t>(c.channels);
      expected.push_back(written[at]);
      expected.push_back(written[at + (c.channels > 1 ? 1 : 0)]);
    }
    DecodedAudio out;
    ASSERT_TRUE(emu2::DecodeSoundFile(Path(c.name), out, nullptr));
    EXPECT_EQ(out.sample_rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.bits_per_sample, 16);
    EXPECT_EQ(Samples(out), expected);
    if (host->sound_enabled()) {
      DecodedAudio through_host;
      EXPECT_TRUE(host->DecodeFile(Path(c.name), through_host));
      EXPECT_EQ(through_host.pcm, out.pcm);
    }
  }
}

TEST_F(AudioHostTest, BrokenSoundFilesDecodeToNothingOrToWhatTheyHold) {
  const std::vector<int16_t> written = Noise(2000, 2, 3);
  ASSERT_TRUE(WriteSound(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, written));
  std::ifstream in(Path("good.wav"), std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(good.size(), 8000u);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t frames;  // decoded; 0 = the call fails with an empty record
  };
  std::vector<uint8_t> huge_header = good;
  huge_header[40] = huge_header[41] = huge_header[42] = huge_header[43] = 0xFF;  // data size
  std::vector<uint8_t> zero_channels = good;
  zero_channels[22] = zero_channels[23] = 0;
  // A wave file whose LIST chunk holds a sub-chunk of size 0xFFFFFFF7 (found by the fuzzer):
  // libsndfile alone loops for ever opening it.
  std::vector<uint8_t> wrapping_list = {'R', 'I', 'F', 'F', 0x34, 0,   0,    0,    'W',  'A',
                                        'V', 'E', 'L', 'I', 'S',  'T', 0x00, 0x60, 0xFF, 0xFF};
  wrapping_list.resize(0x7F, 0xFF);
  wrapping_list[0x20] = 0xF7;
  wrapping_list.resize(0x89, 0x00);
  wrapping_list[0x88] = 0x02;
  // The same loop reached by stepping back three empty sub-chunks: a size of 0xFFFFFFE7, padded
  // to 0xFFFFFFE8 (found by the fuzzer).
  const std::vector<uint8_t> list_stepping_back = {
      'R',  'I',  'F',  'F',  0x34, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',  'L',  'I',
      'S',  'T',  0xFF, 0xFF, 0xFF, 0x61, 'R',  'I',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x60, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAE, 0x39, 0x49, 0xE7, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x46, 0x7A, 0xF3, 0x00};
  std::vector<uint8_t> garbage(4096);
  for (size_t k = 0; k < garbage.size(); ++k) garbage[k] = static_cast<uint8_t>(k * 131 + 7);
  const Case cases[] = {
      {"no bytes", {}, 0},
      {"half a header", {good.begin(), good.begin() + 20}, 0},
      {"a header and no samples", {good.begin(), good.begin() + 44}, 0},
      {"half the samples", {good.begin(), good.begin() + 44 + 4000}, 1000},
      {"a data size past the end", huge_header, 2000},
      {"no channels", zero_channels, 0},
      {"no sound file at all", garbage, 0},
      {"a LIST sub-chunk whose size wraps", wrapping_list, 0},
      {"a LIST sub-chunk whose size steps back", list_stepping_back, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedAudio out;
    out.pcm.assign(10, 1);
    const bool ok = emu2::DecodeSoundBytes(c.bytes, out);
    EXPECT_EQ(ok, c.frames != 0);
    EXPECT_EQ(out.pcm.size(), c.frames * 4);
    if (ok) {
      EXPECT_TRUE(std::equal(out.pcm.begin(), out.pcm.end(),
                             reinterpret_cast<const uint8_t*>(written.data())));
    } else {
      EXPECT_EQ(out.sample_rate + out.channels + out.bits_per_sample, 0u);
    }
    // The same bytes as a file on disk.
    std::ofstream(Path("broken.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    DecodedAudio from_file;
    EXPECT_EQ(emu2::DecodeSoundFile(Path("broken.wav"), from_file, nullptr), ok);
    EXPECT_EQ(from_file.pcm, out.pcm);
  }
}

// MPEG audio is decoded by libmpg123 on a quiet handle of the codec's own: whole, damaged,
// cut short or behind an ID3 tag, from memory and from a file, nothing is written to stderr
// (libsndfile's own MPEG decoder printed every complaint of libmpg123 there).
TEST_F(AudioHostTest, MpegSoundsDecodeWithoutAWordOnStderr) {
  const std::vector<int16_t> written = Noise(13230, 2, 11);  // 0.3 s
  ASSERT_TRUE(WriteSound(Path("good.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                         written));
  std::ifstream in(Path("good.mp3"), std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(good.size(), 2000u);

  std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};  // a 20-byte tag
  tagged.resize(30, 0);
  tagged.insert(tagged.end(), good.begin(), good.end());
  std::vector<uint8_t> damaged = good;
  for (size_t k = damaged.size() / 3; k < damaged.size(); k += 7) damaged[k] ^= 0x5A;
  std::vector<uint8_t> sync_then_junk = {0xFF, 0xFB, 0x90, 0x64};
  for (int k = 0; k < 3000; ++k) sync_then_junk.push_back(static_cast<uint8_t>(k * 37 + 1));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"a whole file", good, true},
      {"behind an ID3 tag", tagged, true},
      {"damaged from its first third on", damaged, true},
      {"cut after 300 bytes", {good.begin(), good.begin() + 300}, false},
      {"a frame sync and junk", sync_then_junk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(Path("sound.mp3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    std::ofstream(Path("sound.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    DecodedAudio from_bytes;
    DecodedAudio from_file;
    DecodedAudio unnamed;  // no suffix: found by its frame sync
    ::testing::internal::CaptureStderr();
    const bool ok = emu2::DecodeSoundBytes(c.bytes, from_bytes);
    EXPECT_EQ(emu2::DecodeSoundFile(Path("sound.mp3"), from_file, nullptr), ok);
    EXPECT_EQ(emu2::DecodeSoundFile(Path("sound.bin"), unnamed, nullptr), ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(from_file.pcm, from_bytes.pcm);
    EXPECT_EQ(unnamed.pcm, from_bytes.pcm);
    if (!c.decodes) {
      if (ok) {
        EXPECT_LT(from_bytes.pcm.size(), 4u * 1152) << "a frame at most";
      }
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(from_bytes.sample_rate, 44100u);
    EXPECT_EQ(from_bytes.channels, 2);
    EXPECT_EQ(from_bytes.bits_per_sample, 16);
    if (c.bytes == good || c.bytes == tagged) {
      // The encoder's padding aside, every frame written.
      EXPECT_GE(from_bytes.pcm.size() / 4, written.size() / 2);
      EXPECT_LT(from_bytes.pcm.size() / 4, written.size() / 2 + 3 * 1152);
    }
  }
}

TEST_F(AudioHostTest, AMissingSoundAndAMissingTrackAreBothWarnings) {
  auto host = MakeHost();
  audio_test::LogCapture log;
  DecodedAudio out;
  EXPECT_FALSE(host->DecodeFile(Path("missing.wav"), out));
  EXPECT_TRUE(out.pcm.empty());
  EXPECT_EQ(host->MusicCreate(Path("missing.mp3")), 0u);
  EXPECT_EQ(host->MusicCreate(Path("missing.caf")), 0u);
  host->MusicPlay(0, true);  // an unknown track is ignored
  const std::string text = log.text();
  if (host->sound_enabled()) {
    EXPECT_NE(
        text.find("[warning] [emu2] LinuxAudioHost: cannot decode sound " + Path("missing.wav")),
        std::string::npos)
        << text;
  }
  EXPECT_NE(text.find("[warning] [emu2] LinuxAudioHost: cannot open music " + Path("missing.mp3")),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("[error]"), std::string::npos) << text;
}

TEST_F(AudioHostTest, WithoutADeviceSoundIsOffButMusicTracksAreMade) {
  audio_test::LogCapture log;
  auto host = MakeHost("no such device");
  EXPECT_FALSE(host->sound_enabled());
  EXPECT_NE(log.text().find("alcOpenDevice returned null — sound disabled"), std::string::npos);
  EXPECT_EQ(host->GenSource(), 0u);
  EXPECT_EQ(host->GenBuffer(), 0u);
  EXPECT_EQ(host->GetSourceState(1), kStopped);
  ASSERT_TRUE(
      WriteSound(Path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, Noise(100, 2, 1)));
  DecodedAudio out;
  EXPECT_FALSE(host->DecodeFile(Path("a.wav"), out));
  EXPECT_TRUE(out.pcm.empty());
  const uint32_t track = host->MusicCreate(Path("a.wav"));
  EXPECT_NE(track, 0u);
  host->MusicPlay(track, false);
  host->MusicSetVolume(track, 0.5f);
  host->MusicRelease(track);
}

TEST_F(AudioHostTest, BufferDataWithABadFormatLogsOneLine) {
  auto host = MakeHost();
  if (!host->sound_enabled()) GTEST_SKIP() << "no OpenAL output";
  const uint32_t buffer = host->GenBuffer();
  ASSERT_NE(buffer, 0u);
  audio_test::LogCapture log;
  const std::vector<int16_t> samples(64);
  host->BufferData(buffer, 0xBEEF, samples.data(), 128, 44100);
  host->BufferData(buffer, kFormatStereo16, samples.data(), 128, 44100);
  const std::string text = log.text();
  EXPECT_NE(text.find("fmt=0xbeef size=128 hz=44100"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  host->DeleteBuffer(buffer);
}

// A sound effect decoded from a file and played through a source: the wave output holds
// exactly the decoded samples.
TEST_F(AudioHostTest, APlayedEffectIsHeard) {
  const std::vector<int16_t> mono = Noise(4410, 1, 99);  // 0.2 s at 22050 Hz
  ASSERT_TRUE(WriteSound(Path("hit.caf"), SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 44100, mono));
  {
    auto host = MakeHost();
    if (!host->sound_enabled()) GTEST_SKIP() << "no OpenAL output";
    DecodedAudio decoded;
    ASSERT_TRUE(host->DecodeFile(Path("hit.caf"), decoded));
    const uint32_t buffer = host->GenBuffer();
    const uint32_t source = host->GenSource();
    ASSERT_NE(buffer, 0u);
    ASSERT_NE(source, 0u);
    host->BufferData(buffer, kFormatStereo16, decoded.pcm.data(),
                     static_cast<uint32_t>(decoded.pcm.size()), decoded.sample_rate);
    host->SetSourceInt(source, kDirectChannels, 1);
    host->SetSourceBuffer(source, buffer);
    host->SetSourceFloat(source, 0x100A, 1.0f);  // AL_GAIN
    host->SourcePlay(source);
    EXPECT_EQ(host->GetSourceState(source), kPlaying);
    EXPECT_TRUE(WaitUntil([&] { return host->GetSourceState(source) == kStopped; },
                          std::chrono::seconds(5)));
    host->DeleteSource(source);
    host->DeleteBuffer(buffer);
  }
  if (audio_test::WaveOutputPath().empty()) return;  // null output: nothing to read back
  SF_INFO info{};
  const std::vector<int16_t> played = audio_test::ReadSamples(audio_test::WaveOutputPath(), &info);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  const std::vector<int16_t> expected = AsStereo(mono, 1);
  EXPECT_NE(std::search(played.begin(), played.end(), expected.begin(), expected.end()),
            played.end())
      << "the decoded samples are not in the " << played.size() << " samples written";
}

TEST_F(AudioHostTest, MusicPlaysOneTrackAtATimeOnceOrForEver) {
  // 0.3 s of mp3 (encoded by libsndfile) and of wav.
  const std::vector<int16_t> tune = Noise(13230, 2, 5);
  ASSERT_TRUE(
      WriteSound(Path("theme.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, tune));
  ASSERT_TRUE(WriteSound(Path("menu.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, tune));
  std::vector<int16_t> played;
  {
    auto host = MakeHost();
    if (!host->sound_enabled()) GTEST_SKIP() << "no OpenAL output";
    const uint32_t theme = host->MusicCreate(Path("theme.mp3"));
    const uint32_t menu = host->MusicCreate(Path("menu.wav"));
    ASSERT_NE(theme, 0u);
    ASSERT_NE(menu, 0u);
    EXPECT_NE(theme, menu);

    host->MusicPlay(theme, false);
    EXPECT_TRUE(host->MusicIsPlaying(theme));
    EXPECT_TRUE(WaitUntil([&] { return !host->MusicIsPlaying(theme); }, std::chrono::seconds(5)))
        << "a track played once ends";

    host->MusicPlay(menu, true);
    // The looping track plays for a while (the time is what is tested; the loudness of what
    // was written, below, tells that it played past its end).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(host->MusicIsPlaying(menu)) << "a looping track goes on past its end";

    host->MusicPlay(theme, true);
    EXPECT_FALSE(host->MusicIsPlaying(menu)) << "starting one track stops the other";
    EXPECT_TRUE(host->MusicIsPlaying(theme));
    host->MusicPause(theme);
    EXPECT_FALSE(host->MusicIsPlaying(theme));
    host->MusicResume(theme);
    EXPECT_TRUE(host->MusicIsPlaying(theme));
    host->MusicSetVolume(theme, 0.25f);
    host->MusicStop(theme);
    EXPECT_FALSE(host->MusicIsPlaying(theme));
    host->MusicRelease(menu);
    host->MusicPlay(menu, false);  // released: ignored
    EXPECT_FALSE(host->MusicIsPlaying(menu));
  }
  if (audio_test::WaveOutputPath().empty()) return;
  played = audio_test::ReadSamples(audio_test::WaveOutputPath());
  const size_t loud = static_cast<size_t>(
      std::count_if(played.begin(), played.end(), [](int16_t s) { return s > 1000 || s < -1000; }));
  EXPECT_GT(loud, tune.size()) << "the music was heard for more than one pass of the tune";
}

// A Pause that lands while the player thread is busy filling buffers (here: waiting inside a
// fill for stream bytes that come late, through a pipe) holds: the player does not start or
// restart the source behind it.
TEST_F(AudioHostTest, PauseHoldsWhileThePlayerIsFillingBuffers) {
  const std::vector<int16_t> tune = Noise(44100, 2, 9);  // 1 s
  ASSERT_TRUE(
      WriteSound(Path("tune.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, tune));
  std::ifstream in(Path("tune.mp3"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_LT(bytes.size(), 60000u) << "the whole file must fit in the pipe";
  const std::string pipe = Path("late.mp3");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR);  // read-write: does not wait for a reader
  ASSERT_GE(writer, 0);
  // Enough to open the stream and fill one buffer, not the four the player queues first.
  const size_t first = bytes.size() / 8;
  ASSERT_EQ(::write(writer, bytes.data(), first), static_cast<ssize_t>(first));

  auto host = MakeHost();
  if (!host->sound_enabled()) {
    ::close(writer);
    GTEST_SKIP() << "no OpenAL output";
  }
  const uint32_t track = host->MusicCreate(pipe);
  ASSERT_NE(track, 0u);
  host->MusicPlay(track, false);
  // The player's thread waits for the stream's bytes, in a read of the pipe.
  pid_t player = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (int fd : test_support::descriptorsOn(pipe)) {
          if (fd != writer) player = test_support::threadBlockedIn(SYS_read, fd);
          if (player != 0) return true;
        }
        return false;
      },
      std::chrono::seconds(10)))
      << "the player does not wait for bytes";
  // The Pause lands meanwhile: done, or waiting for the player.
  std::atomic<pid_t> pauser{0};
  std::atomic<bool> paused{false};
  std::thread pause([&] {
    pauser = test_support::currentThreadId();
    host->MusicPause(track);
    paused = true;
  });
  EXPECT_TRUE(WaitUntil(
      [&] {
        return paused.load() || (pauser.load() != 0 &&
                                 test_support::blockedSyscall(pauser.load()) == SYS_futex);
      },
      std::chrono::seconds(10)));
  ASSERT_EQ(::write(writer, bytes.data() + first, bytes.size() - first),
            static_cast<ssize_t>(bytes.size() - first));
  pause.join();
  // The player has filled its buffers and decided (it waits for the next refill).
  if (player != 0) {
    EXPECT_TRUE(test_support::waitUntilBlockedIn(player, {SYS_futex}));
  }
  EXPECT_FALSE(host->MusicIsPlaying(track));
  EXPECT_NE(host->MusicSourceState(track), kPlaying) << "the source plays after Pause";
  host->MusicResume(track);
  EXPECT_TRUE(host->MusicIsPlaying(track));
  EXPECT_EQ(host->MusicSourceState(track), kPlaying);
  host->MusicPause(track);
  EXPECT_NE(host->MusicSourceState(track), kPlaying);
  ::close(writer);  // the stream ends
  host->MusicRelease(track);
}

}  // namespace

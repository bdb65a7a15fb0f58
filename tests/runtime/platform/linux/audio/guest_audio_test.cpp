// A guest loads and plays a sound effect and music through its audio imports, on the Linux
// audio host: the effect's samples come out of OpenAL-soft's output, and the music plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "runtime/core/abi/audio/audio_imports.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/platform/linux/audio_host_linux.h"
#include "tests/runtime/platform/linux/audio/audio_fixtures.h"
#include "tests/support/synthetic_guest.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::kScratch;
using u32 = uint32_t;

// Scratch regions in guest memory kept apart: the 4410-frame stereo 16-bit effect read to kData
// takes 17640 bytes, so it fits from kScratch + 0x10000 without touching the smaller regions
// below.
constexpr u32 kOut = kScratch;
constexpr u32 kPath = kScratch + 0x100;
constexpr u32 kList = kScratch + 0x200;
constexpr u32 kFormat = kScratch + 0x400;
constexpr u32 kData = kScratch + 0x10000;
constexpr u32 kFrm = 0x2366726D;  // '#frm'

class GuestAudioTest : public ::testing::Test {
 protected:
  // The comma expression calls WaveOutputPath before the host is made and drops its value. Members
  // are built in declaration order, so dir_ and host_ exist by the time guest_ runs Config, which
  // reads both.
  GuestAudioTest()
      : host_((audio_test::WaveOutputPath(), std::make_unique<emu2::LinuxAudioHost>())),
        guest_(Config()) {
    // Sets g_al_buffer_data_thunk, which the test reads later to find the buffer-data function.
    emu2::InstallAlBufferDataThunk(guest_.emulator());
  }

  // Creates the sandbox and content/sfx directories so the test can write its sound files into
  // them before the guest opens them.
  emu2::EmulatorConfig Config() {
    emu2::EmulatorConfig config;
    config.sandbox_root = dir_ + "/sandbox";
    config.resource_root = dir_ + "/content";
    config.audio_host = host_.get();
    std::filesystem::create_directories(config.sandbox_root);
    std::filesystem::create_directories(config.resource_root / "sfx");
    return config;
  }

  u32 Word(u32 address) { return emu2::LoadU32(guest_.mem(), address); }
  // Arguments follow the ARM calling convention: the first four go in r0 to r3, and the rest are
  // stored at sp, sp+4, and so on. The 5-argument buffer-data call puts 44100 at [sp]; the
  // 7-argument AudioQueueNewOutput puts kOut at sp+8. Only the low 32 bits of the result are
  // returned.
  u32 CallFn(armv7re::HostFunction fn, std::initializer_list<u32> args) {
    u32 r[4] = {};
    u32 k = 0;
    armv7re::CpuState& cpu = guest_.cpu();
    for (u32 a : args) {
      if (k < 4)
        r[k] = a;
      else
        emu2::StoreU32(guest_.mem(), cpu.r[13] + 4 * (k - 4), a);
      ++k;
    }
    return armv7re::Lo(fn(armv7re::Pack(r[0], r[1]), armv7re::Pack(r[2], r[3]), &cpu));
  }
  // A missing import fails the expectation and returns 0xDEAD instead of calling a null function.
  u32 Call(const char* name, std::initializer_list<u32> args) {
    armv7re::HostFunction fn = emu2::FindAudioImport(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn == nullptr ? 0xDEAD : CallFn(fn, args);
  }
  // Writes the path text at kPath and passes its byte length, so no terminator is needed.
  u32 Url(const std::string& path) {
    guest_.Text(kPath, path);
    return Call("CFURLCreateFromFileSystemRepresentation",
                {0, kPath, static_cast<u32>(path.size()), 0});
  }

  test_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();
  std::unique_ptr<emu2::LinuxAudioHost> host_;
  test_support::Guest guest_;
};

TEST_F(GuestAudioTest, TheGuestLoadsAndPlaysAnEffectAndMusic) {
  if (!host_->sound_enabled()) GTEST_SKIP() << "no OpenAL output";
  const std::vector<int16_t> effect = audio_test::Noise(4410, 2, 42);
  ASSERT_TRUE(audio_test::WriteSound(dir_ + "/content/sfx/hit.wav",
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, effect));
  ASSERT_TRUE(audio_test::WriteSound(dir_ + "/sandbox/theme.mp3",
                                     SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100,
                                     audio_test::Noise(22050, 2, 43)));

  // The effect: opened, measured, read whole, handed to a buffer through the thunk, played.
  ASSERT_EQ(Call("ExtAudioFileOpenURL", {Url("/sfx/hit.wav"), kOut}), 0u);
  const u32 file = Word(kOut);
  // kOut is the in/out property size (8); the frame count comes back at kOut + 4.
  guest_.Words(kOut, {8});
  Call("ExtAudioFileGetProperty", {file, kFrm, kOut, kOut + 4});
  ASSERT_EQ(Word(kOut + 4), 4410u);
  // kOut is the in/out frame count. The list at kList holds one buffer of 2 channels and 4410 × 2
  // channels × 2 bytes = 17640 bytes, at kData.
  guest_.Words(kOut, {4410});
  guest_.Words(kList, {1, 2, 4410 * 4, kData});
  Call("ExtAudioFileRead", {file, kOut, kList});
  ASSERT_EQ(Word(kOut), 4410u);
  Call("ExtAudioFileDispose", {file});

  // Opens the device, creates a context on it and makes that context current, innermost call
  // first.
  Call("alcMakeContextCurrent", {Call("alcCreateContext", {Call("alcOpenDevice", {0}), 0})});
  Call("alGenBuffers", {1, kOut});
  Call("alGenSources", {1, kOut + 4});
  const u32 buffer = Word(kOut);
  const u32 source = Word(kOut + 4);
  const u32 thunk = emu2::g_al_buffer_data_thunk.load();
  // The thunk address is resolved to the host function registered for it in the image.
  armv7re::HostFunction buffer_data = armv7re::GuestImage::Global().functions().Find(thunk);
  ASSERT_NE(buffer_data, nullptr);
  CallFn(buffer_data, {buffer, 0x1103, kData, 4410 * 4, 44100});
  Call("alSourcei", {source, 0x1033, 1});  // direct channels: the samples as they are
  Call("alSourcei", {source, 0x1009, buffer});
  Call("alSourcePlay", {source});
  // Polls the source state into kOut every 10 ms, giving up after 5 seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Call("alGetSourcei", {source, 0x1010, kOut});
  } while (Word(kOut) != 0x1014 && std::chrono::steady_clock::now() < end);
  EXPECT_EQ(Word(kOut), 0x1014u) << "the effect ends";

  // The music: an audio file bound to a queue through the guest's music record, started.
  Call("AudioFileOpenURL", {Url("/sandbox/theme.mp3"), 1, 0, kOut});
  // The opened file's handle goes in the word just before kFormat, and byte 49 is cleared, before
  // the queue is created from kFormat.
  emu2::StoreU32(guest_.mem(), kFormat - 4, Word(kOut));
  guest_.mem()[kFormat + 49] = 0;
  Call("AudioQueueNewOutput", {kFormat, 0, 0, 0, 0, 0, kOut});
  const u32 queue = Word(kOut);
  EXPECT_EQ(Call("AudioQueueStart", {queue, 0}), 0u);
  const u32 track = emu2::MusicTrackForQueue(guest_.emulator(), host_.get(), queue);
  ASSERT_NE(track, 0u);
  EXPECT_TRUE(host_->MusicIsPlaying(track));
  Call("AudioQueueDispose", {queue, 1});
  EXPECT_TRUE(host_->MusicIsPlaying(track)) << "disposing the queue leaves the music playing";

  // Destroying the host closes the output, so the wave file is complete before it is read back.
  host_.reset();  // closes the output
  if (audio_test::WaveOutputPath().empty()) return;
  const std::vector<int16_t> played = audio_test::ReadSamples(audio_test::WaveOutputPath());
  // The effect must appear in the output as one unbroken run of samples.
  EXPECT_NE(std::search(played.begin(), played.end(), effect.begin(), effect.end()), played.end())
      << "the effect's samples are not in the output";
}

}  // namespace

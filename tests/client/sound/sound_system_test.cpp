/*
 * Tests SoundSystem against OpenAL-soft's loopback device, where each render mixes a number of
 * frames and answers the loudest sample, so a peak well above kSilence means something was heard.
 * The fixture skips when the loopback device is missing, builds a SoundSystem over the loopback's
 * audio service and writes tone files into a temporary folder. The tests cover effect handles and
 * channels, slot and track limits, exact range messages, music that ends or loops, unloading,
 * interruptions, a system with no output, and the queue's thread racing the game thread.
 */
#include "client/sound/sound_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/client/sound/sound_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

using test::LoopbackOutput;
using test::writeTone;

// The loopback device dithers: silence is a sample or two off zero.
constexpr int32_t kSilence = 50;

// Members are destroyed in reverse order, so the SoundSystem goes before the audio service it
// points to, and the temporary folder goes last.
class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here happens before the SoundSystem is made, and gtest then skips the test body, so
    // no body reaches a null sound.
    if (!output.available()) GTEST_SKIP() << "no OpenAL-soft loopback device";
    sound = std::make_unique<SoundSystem>(&output.audio());
  }
  std::string path(const std::string& name) { return dir.str(name); }
  // A tone file made once per name.
  std::string tone(const std::string& name, size_t frames, int channels = 2) {
    const std::string file = path(name);
    // An EXPECT rather than an ASSERT, so a failed write fails the test but the path is still
    // returned.
    EXPECT_TRUE(writeTone(file, frames, channels));
    return file;
  }
  // A music file's length in tenths of a second (a packet is a frame).
  int32_t tenthsOf(const std::string& file) {
    // Missing or unreadable files count as zero tenths.
    std::unique_ptr<MusicFile> music = output.audio().openMusic(file);
    if (music == nullptr) return 0;
    const MusicFormat format = music->format();
    // Room for 4096 packets at their largest, the most one readPackets call is asked for.
    std::vector<uint8_t> scratch(4096 * size_t{music->packetSizeUpperBound()});
    int64_t frames = 0;
    while (const uint32_t got = music->readPackets(frames, 4096, scratch.data())) frames += got;
    // Frames times ten over the rate, truncated. For example, 132300 frames at 44100 Hz give 30
    // tenths. A zero rate answers 0 rather than dividing.
    return format.sampleRate > 0
               ? static_cast<int32_t>(static_cast<double>(frames) * 10 / format.sampleRate)
               : 0;
  }
  std::string builtMusic() {
    // The empty string makes the mp3 test skip itself.
    if (!test::kHaveProjectContent) return {};
    return test::kBuiltContentFolder + "/music/winwinwin.mp3";
  }

  test_support::TempDir dir;
  LoopbackOutput output;
  std::unique_ptr<SoundSystem> sound;
};

TEST_F(SoundSystemTest, AnEffectPlayedThroughItsHandleIsHeard) {
  const std::string mono = tone("click.wav", 8000, 1);
  const int32_t handle = sound->loadSfx(mono.c_str());
  ASSERT_GT(handle, 0);
  // Loading a path that is already loaded takes no new slot.
  EXPECT_EQ(sound->loadSfx(mono.c_str()), handle) << "the same path gives the same handle";
  EXPECT_LT(output.render(2048), kSilence) << "nothing plays before playSfx";
  const int32_t channel = sound->playSfx(handle, 1.0f, false);
  EXPECT_EQ(channel, 1);
  EXPECT_GT(output.render(2048), 1000);
  sound->stopAllSfx();
  // A short render after the stop, before silence is measured.
  output.render(512);
  EXPECT_LT(output.render(2048), kSilence) << "stopAllSfx silences it";

  // Unloading frees the slot (its channel lets the buffer go); the next load takes it again.
  sound->playSfx(handle, 1.0f, true);
  // The effect is still playing, looped, when its handle is unloaded.
  sound->unloadSfx(handle);
  EXPECT_EQ(sound->loadSfx(tone("other.wav", 100).c_str()), handle);
}

TEST_F(SoundSystemTest, SlotsAndChannelsRunOutWithZero) {
  const std::string looped = tone("loop.wav", 4000);
  const int32_t handle = sound->loadSfx(looped.c_str());
  // Looped effects keep every channel busy, and each play takes the lowest free channel.
  for (int32_t c = 1; c <= SoundSystem::kChannelCount; ++c) {
    ASSERT_EQ(sound->playSfx(handle, 0.1f, true), c) << "the first free channel";
  }
  EXPECT_EQ(sound->playSfx(handle, 0.1f, true), 0) << "no effect is cut off";
  sound->stopAllSfx();
  // After stopAllSfx, channel 1 is free again.
  EXPECT_EQ(sound->playSfx(handle, 0.1f, false), 1);

  // 256 slots: the effect above and 255 more paths fill them; a 257th path gets 0.
  const std::string shortTone = tone("short.wav", 64);
  // Slot 1 is already taken. Each copy has its own path, so it takes the next handle.
  for (int32_t i = 2; i <= SoundSystem::kSlotCount; ++i) {
    const std::string alias = path("s" + std::to_string(i) + ".wav");
    std::filesystem::copy_file(shortTone, alias);
    ASSERT_EQ(sound->loadSfx(alias.c_str()), i);
  }
  // short.wav itself was never loaded. It is a 257th distinct path, and no slot is left for it.
  EXPECT_EQ(sound->loadSfx(path("short.wav").c_str()), 0);
  EXPECT_EQ(sound->loadSfx(looped.c_str()), handle) << "a loaded path still answers";
}

TEST_F(SoundSystemTest, AnUndecodableEffectIsLoggedAndAnswersZero) {
  const std::string broken = path("broken.wav");
  std::FILE* file = std::fopen(broken.c_str(), "wb");
  // fputs stops at the first zero byte, so the file holds only the first five bytes. These are
  // still undecodable.
  std::fputs("RIFF\x04\x00\x00\x00WAVEjunk", file);
  std::fclose(file);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sound->loadSfx(broken.c_str()), 0);
  // The captured output only has to contain the decode message once across both failed loads.
  EXPECT_EQ(sound->loadSfx(path("missing.wav").c_str()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("cannot decode"), std::string::npos);
  // Handle 1 shows that neither failed load kept a slot.
  EXPECT_EQ(sound->loadSfx(tone("fine.wav", 100).c_str()), 1) << "the process goes on";
}

// Each call runs with stdout captured, and the whole captured text must equal the expected
// message. Handles are refused outside 1 to 256, including 0. Channels above 32 and negative ones
// are refused, and so are tracks above 64 and negative ones. Channel 0 and track 0 pass silently.
TEST_F(SoundSystemTest, OutOfRangeValuesAreRefusedWithTheirMessages) {
  struct Case {
    std::function<void()> call;
    const char* message;  // "" when the call is silent
  };
  const Case cases[] = {
      {[&] { EXPECT_EQ(sound->playSfx(257, 1, false), 0); },
       "SoundSystem::playSfx: Sfx handle out of range (257)\n"},
      {[&] { EXPECT_EQ(sound->playSfx(0, 1, false), 0); },
       "SoundSystem::playSfx: Sfx handle out of range (0)\n"},
      {[&] { EXPECT_EQ(sound->playSfx(-3, 1, false), 0); },
       "SoundSystem::playSfx: Sfx handle out of range (-3)\n"},
      {[&] { sound->unloadSfx(-1); }, "SoundSystem::playSfx: Sfx handle out of range (-1)\n"},
      {[&] { sound->setSfxPitch(33, 1); }, "SoundSystem::stopSfx: Channel out of range (33)\n"},
      {[&] { sound->setSfxPitch(-2, 1); }, "SoundSystem::stopSfx: Channel out of range (-2)\n"},
      {[&] { sound->setSfxPitch(0, 1); }, ""},
      {[&] { sound->playMusic(65, 1, 1, true); },
       "SoundSystem::playMusic: track out of range (65)\n"},
      {[&] { sound->playMusic(-1, 1, 1, true); },
       "SoundSystem::playMusic: track out of range (-1)\n"},
      {[&] { sound->playMusic(0, 1, 1, true); }, ""},
      {[&] { sound->stopMusic(65, 1); }, "SoundSystem::stopMusic(): track out of range (65)\n"},
      {[&] { sound->stopMusic(-7, 1); }, "SoundSystem::stopMusic(): track out of range (-7)\n"},
      {[&] { sound->stopMusic(0, 1); }, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    c.call();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
  }
  // None of the calls started any music.
  EXPECT_EQ(sound->getCurrentTrack(), 0) << "nothing started";
  EXPECT_FALSE(sound->isQueueRunning());
}

TEST_F(SoundSystemTest, AnMp3LoopsOrStopsAsItsFlagSays) {
  const std::string mp3 = builtMusic();
  if (mp3.empty()) GTEST_SKIP() << "no built content";
  const int32_t track = sound->loadMusic(mp3.c_str());
  ASSERT_EQ(track, 1);

  // Not looped: the track plays to its end, then the track and queue flags are all clear.
  sound->playMusic(track, 1, 1, false);
  EXPECT_TRUE(sound->isTrackPlaying(track));
  EXPECT_TRUE(sound->isQueueRunning());
  EXPECT_TRUE(sound->isQueuePrimed());
  // 4410 frames are a tenth of a second at 44100 Hz.
  EXPECT_GT(output.render(4410), 500) << "the music is heard (its first buffers are queued)";
  // Waits up to 60 s on the clock for the unlooped track to end by itself.
  EXPECT_TRUE(output.renderUntil([&] { return !sound->isTrackPlaying(track); }, 60.0));
  EXPECT_FALSE(sound->isQueueRunning());
  EXPECT_FALSE(sound->isQueuePrimed());
  // A further second is rendered so that whatever the queue still held is played out.
  output.render(44100);
  EXPECT_LT(output.render(4410), kSilence) << "silent after the end";

  // Looped: it plays on past twice the file's length. What was heard is counted, not what was
  // mixed: on a busy machine the queue's thread may leave the queue dry for a while, and the
  // mix is silent meanwhile.
  const int32_t fileTenths = tenthsOf(mp3);
  // The file must be over a second long for "twice its length" to mean a real stretch of looping.
  ASSERT_GT(fileTenths, 10);
  sound->playMusic(track, 1, 1, true);
  int32_t heard = 0;
  bool playing = true;
  EXPECT_TRUE(output.listen(
      [&](int32_t peak) {
        // Once the track is seen stopped, playing stays false.
        playing = playing && sound->isTrackPlaying(track);
        if (peak > 500) ++heard;
        // Stops when the track ends or when the tenths heard pass twice the file's tenths. For
        // example, a 30-tenth file ends the wait after 61 loud tenths. If neither comes within 120
        // s, listen answers false.
        return !playing || heard > 2 * fileTenths;
      },
      120.0))
      << heard << " tenths of a second heard";
  EXPECT_TRUE(playing) << "a looped track ended after " << heard << " tenths of a second heard";
  EXPECT_TRUE(sound->isQueueRunning());
  EXPECT_TRUE(output.hears(500)) << "the looped music is heard still";

  // stopMusic without stopNow only stops refilling: the queue runs on until it is dry.
  sound->stopMusic(track, 0);
  EXPECT_FALSE(sound->isTrackPlaying(track));
  EXPECT_TRUE(sound->isQueueRunning());
  output.render(44100);  // longer than the queue's buffers hold
  EXPECT_LT(output.render(4410), kSilence);
}

TEST_F(SoundSystemTest, AnEmptyLoopingFileEndsInsteadOfLoopingForEver) {
  const std::string empty = path("empty.wav");
  // Zero frames write a file with a header and no samples.
  ASSERT_TRUE(writeTone(empty, 0));
  const int32_t track = sound->loadMusic(empty.c_str());
  ASSERT_GT(track, 0);
  sound->playMusic(track, 1, 1, true);
  // Right after playMusic returns, the track and the queue are already off.
  EXPECT_FALSE(sound->isTrackPlaying(track));
  EXPECT_FALSE(sound->isQueueRunning());
  EXPECT_FALSE(sound->isQueuePrimed());
}

TEST_F(SoundSystemTest, UnloadMusicClosesTheFileAndFreesTheTrack) {
  const std::string music = tone("music.wav", 44100);
  for (int32_t t = 1; t <= SoundSystem::kTrackCount; ++t) {
    // Unlike effects, the same music path takes a new track on every load.
    ASSERT_EQ(sound->loadMusic(music.c_str()), t) << "each load takes a track";
  }
  EXPECT_EQ(sound->loadMusic(music.c_str()), 0) << "all 64 taken";
  sound->playMusic(5, 1, 1, true);
  EXPECT_TRUE(sound->isQueueRunning());
  sound->unloadMusic(5);
  EXPECT_FALSE(sound->isTrackLoaded(5));
  EXPECT_FALSE(sound->isQueueRunning()) << "the playing track's queue stops at once";
  EXPECT_EQ(sound->loadMusic(music.c_str()), 5) << "the freed track is taken again";
  // Unloading a loaded track that is not playing, with nothing to check.
  sound->unloadMusic(64);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sound->loadMusic(path("absent.mp3").c_str()), 0);
  // Both lines must appear, in this order, with nothing else printed.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "loadFileDataInfo: Error opening file " + path("absent.mp3") +
                "\nSoundSystem::loadMusic: Error getting file data info " + path("absent.mp3") +
                "\n");
}

TEST_F(SoundSystemTest, InterruptionsAreIdempotentAndResumeRunningMusic) {
  const std::string music = tone("music.wav", 44100);
  const int32_t track = sound->loadMusic(music.c_str());

  sound->endInterruption();  // an end without a begin does nothing
  EXPECT_FALSE(sound->isQueueRunning());

  sound->playMusic(track, 1, 1, true);
  sound->beginInterruption();
  // A second begin while interrupted changes nothing.
  sound->beginInterruption();
  EXPECT_TRUE(sound->isInterrupted());
  EXPECT_FALSE(sound->isQueueRunning()) << "music pauses";
  sound->endInterruption();
  EXPECT_FALSE(sound->isInterrupted());
  EXPECT_TRUE(sound->isQueueRunning()) << "music that ran resumes";
  // A second end changes nothing.
  sound->endInterruption();
  EXPECT_TRUE(sound->isQueueRunning());
  EXPECT_GT(output.render(4410), 1000);

  // Music that was stopped before the interruption stays stopped after it.
  sound->stopMusic(track, 1);
  // The listener's state 1 begins an interruption, 0 ends it, and any other value is ignored.
  // Music stopped before the begin is not restarted by the end.
  SoundSystem::interruptionListener(sound.get(), 1);
  SoundSystem::interruptionListener(sound.get(), 7);  // ignored
  SoundSystem::interruptionListener(sound.get(), 0);
  EXPECT_FALSE(sound->isInterrupted());
  EXPECT_FALSE(sound->isQueueRunning());
}

TEST(SoundSystemWithoutOutput, RunsWithoutSound) {
  ::testing::internal::CaptureStdout();
  // A null audio service is reported once, and the system goes on without sound.
  SoundSystem sound(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "SoundSystem::initOpenAL: Could not init OpenAL\n");
  const int32_t handle = sound.loadSfx("/nowhere/click.wav");
  // Even without output, an effect takes a slot and a handle.
  EXPECT_EQ(handle, 1) << "the slot is taken, to play nothing";
  EXPECT_EQ(sound.playSfx(handle, 1, false), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sound.loadMusic("/nowhere/music.mp3"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "")
      << "no music loads without an audio service, and nothing is reported";
  ::testing::internal::CaptureStdout();
  sound.playMusic(1, 1, 1, true);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sound.isQueueRunning());
}

// The output queue's thread refills buffers while the game thread starts, stops, pauses and
// plays effects (run under ThreadSanitizer by tools/test).
TEST_F(SoundSystemTest, QueueThreadAgainstGameThread) {
  const std::string music = tone("music.wav", 22050);
  const std::string effect = tone("effect.wav", 2000);
  const int32_t first = sound->loadMusic(music.c_str());
  const int32_t second = sound->loadMusic(music.c_str());
  const int32_t handle = sound->loadSfx(effect.c_str());
  std::atomic<bool> done{false};
  // Stands in for the audio callback, mixing 1024 frames about every half millisecond alongside
  // the game thread.
  std::thread mixer([&] {
    while (!done) {
      output.render(1024);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 150; ++i) {
    const int32_t track = i % 2 == 0 ? first : second;
    // Alternates the two tracks. Every third start is unlooped, so some tracks end by themselves
    // during the run.
    sound->playMusic(track, 1, 1, i % 3 != 0);
    sound->setMusicVolume(i % 4 == 0 ? 0.0f : 1.0f);
    sound->playSfx(handle, 0.5f, false);
    // Every fifth pass wraps its 2 ms sleep in an interruption. Every seventh pass stops the
    // track, alternating stopNow between 0 and 1.
    if (i % 5 == 0) sound->beginInterruption();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (i % 5 == 0) sound->endInterruption();
    if (i % 7 == 0) sound->stopMusic(track, i % 2);
    (void)sound->isQueueRunning();
  }
  done = true;
  // The mixer thread must be joined before the SoundSystem it renders for is destroyed.
  mixer.join();
  sound->unloadMusic(first);
  sound.reset();  // destroyed while the queue's thread may be refilling
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace ostrel

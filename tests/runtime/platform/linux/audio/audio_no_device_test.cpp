// On a machine without a sound device the audio host says so in one line: neither OpenAL-soft's
// own errors nor the sound drivers' reach standard error; and it plays silently on its own
// clock. The host runs in a fresh process (a
// second run of this program), because OpenAL-soft reads its settings only once per process.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/audio_host_linux.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildSwitch = "VARKO_AUDIO_NO_DEVICE_CHILD";

// Runs only as the child: makes a host the way the shell does and ends.
TEST(AudioHostNoDevice, Child) {
  if (std::getenv(kChildSwitch) == nullptr) GTEST_SKIP() << "run by the test below";
  emu2::InstallLogger();
  { emu2::LinuxAudioHost host; }
  emu2::FlushLogs();
}

// Runs only as the child: a stream plays on the silent output, its buffers played and handed
// back in real time, while the output mixes 20 times a second (OpenAL-soft's null output woke
// about 90 times) and the stream's thread wakes for those mixes and its own enqueues only (it
// looked 200 times a second).
TEST(AudioHostNoDevice, SilentChild) {
  if (std::getenv(kChildSwitch) == nullptr) GTEST_SKIP() << "run by the test below";
  emu2::LinuxAudioHost host;
  ASSERT_TRUE(host.silent_output());
  ASSERT_TRUE(host.sound_enabled());
  const std::vector<int16_t> pcm(4410 * 2, 1000);  // a tenth of a second
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::atomic<int> refills{0};
  emu2::AudioStream* output = nullptr;
  std::unique_ptr<emu2::AudioStream> stream =
      host.CreateStream(44100, 2, 3, [&](uint32_t buffer) {
        refills.fetch_add(1);
        output->Enqueue(buffer, pcm.data(), bytes);  // plays on
      });
  ASSERT_NE(stream, nullptr);
  output = stream.get();
  for (uint32_t b = 0; b < 3; ++b) ASSERT_TRUE(stream->Enqueue(b, pcm.data(), bytes));
  // The clock's thread mixes on time when it gets a core: the time it waited for one (a busy
  // machine) is taken out of the second it is given.
  const pid_t clock = test_support::threadNamed("silent-clock");
  ASSERT_NE(clock, 0);
  const int64_t waited_before = test_support::runDelayNs(clock);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t mixes_before = host.SilentMixes();
  ASSERT_TRUE(stream->Start());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t mixes = host.SilentMixes() - mixes_before;
  const double window_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double waited_ms =
      static_cast<double>(test_support::runDelayNs(clock) - waited_before) / 1e6;
  // A mix every 50 ms: at least half of those it had a core for, and no more than one per 50 ms
  // of the second (and a few).
  EXPECT_GE(static_cast<double>(mixes), (window_ms - waited_ms) / 50.0 / 2.0)
      << window_ms << " ms, " << waited_ms << " ms of them waiting for a core";
  EXPECT_LE(static_cast<double>(mixes), window_ms / 50.0 + 5.0) << window_ms << " ms";
  // A mix plays 50 ms and a buffer holds 100 ms: a buffer is handed back every other mix.
  EXPECT_GE(refills.load(), static_cast<int>(mixes / 2) - 4)
      << mixes << " mixes; the silent output does not play in real time";
  EXPECT_LE(refills.load(), static_cast<int>(mixes / 2) + 2) << mixes << " mixes";
  EXPECT_LT(host.StreamWakes(), 60u);
  // Suspended, the output mixes nothing and the stream holds.
  host.SuspendOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t held = host.SilentMixes();
  const int refilled = refills.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(host.SilentMixes(), held);
  EXPECT_EQ(refills.load(), refilled);
  host.ResumeOutput();
  // A mix comes within 50 ms once the clock's thread has a core again (waited for: a busy
  // machine may keep it from one for longer than a fixed wait).
  const auto resumeEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (host.SilentMixes() == held && std::chrono::steady_clock::now() < resumeEnd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(host.SilentMixes(), held) << "the output does not mix again once resumed";
  stream.reset();
}

// Runs the child test `name` of this program without a sound device or server, its output in
// `log`; its exit status.
int RunChild(const char* name, const test_support::TempDir& dir, const fs::path& log) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    for (const char* env : {"ALSOFT_DRIVERS", "ALSOFT_CONF", "ALSOFT_LOGLEVEL", "PULSE_SERVER"})
      unsetenv(env);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);  // no sound server's socket in it
    setenv(kChildSwitch, "1", 1);
    if (freopen(log.c_str(), "w", stderr) == nullptr) _exit(126);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const std::string filter = std::string("--gtest_filter=AudioHostNoDevice.") + name;
    execl("/proc/self/exe", "audio_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadLog(const fs::path& log) {
  std::ifstream in(log);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MachineHasSound() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
  }
  return false;
}

TEST(AudioHostNoDevice, SilentOutputPlaysInRealTimeAndSleepsBetweenMixes) {
  if (MachineHasSound()) GTEST_SKIP() << "this machine has sound";
  test_support::TempDir dir;
  const fs::path log = dir.path() / "log.txt";
  EXPECT_EQ(RunChild("SilentChild", dir, log), 0) << ReadLog(log);
}

TEST(AudioHostNoDevice, SaysSoInOneLine) {
  if (MachineHasSound()) GTEST_SKIP() << "this machine has sound";
  test_support::TempDir dir;
  const fs::path log = dir.path() / "log.txt";
  ASSERT_EQ(RunChild("Child", dir, log), 0) << ReadLog(log);
  const std::string text = ReadLog(log);
  EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
  EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
  size_t lines = 0;
  for (size_t at = text.find("LinuxAudioHost"); at != std::string::npos;
       at = text.find("LinuxAudioHost", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << text;
  EXPECT_NE(text.find("no sound device"), std::string::npos) << text;
}

}  // namespace

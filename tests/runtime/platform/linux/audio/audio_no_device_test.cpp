// On a machine without a sound device the audio host says so in one line: neither OpenAL-soft's
// own errors nor the sound drivers' reach standard error. The host runs in a fresh process (a
// second run of this program), because OpenAL-soft reads its settings only once per process.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/audio_host_linux.h"
#include "tests/support/temp_dir.h"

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

TEST(AudioHostNoDevice, SaysSoInOneLine) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') GTEST_SKIP() << "this machine has sound";
  }
  test_support::TempDir dir;
  const fs::path log = dir.path() / "log.txt";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    for (const char* name : {"ALSOFT_DRIVERS", "ALSOFT_CONF", "ALSOFT_LOGLEVEL", "PULSE_SERVER"})
      unsetenv(name);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);  // no sound server's socket in it
    setenv(kChildSwitch, "1", 1);
    if (freopen(log.c_str(), "w", stderr) == nullptr) _exit(126);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execl("/proc/self/exe", "audio_tests", "--gtest_filter=AudioHostNoDevice.Child",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

/*
 * Exercises the runtime's setup pieces: how MakeEmulatorConfig derives the sandbox root from
 * VARKO_SANDBOX, XDG_DATA_HOME and HOME, what an Emulator does with its configuration when built,
 * selector interning into the guest heap, thunk allocation in the thunk area, and the process-wide
 * booted-Emulator pointer. ScopedEnv lets each environment case run and then be undone.
 * FreshTempDir gives each test a directory of its own. Some tests capture stderr to check the
 * error lines the code logs.
 */
#include "runtime/core/runtime/emulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  // Only the first Set of a name records its prior value, so several Sets in one scope still
  // restore what was there before the scope.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable, which the case table treats differently from an empty
    // string.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Each saved name gets its prior value back, and names that were unset are unset again.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // Maps a name to its value before the first Set; nullopt means it was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The process id and current test name keep concurrent runs and different tests apart. The
// directory is only cleared of leftovers here, not created.
fs::path FreshTempDir(const char* tag) {
  fs::path dir = fs::temp_directory_path() /
                 (std::string("varko-") + tag + "-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  return dir;
}

TEST(EmulatorConfig, SandboxRootFollowsTheEnvironment) {
  struct Case {
    const char* sandbox;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // Traced: an explicit VARKO_SANDBOX wins; unset or empty, an absolute XDG_DATA_HOME gets
  // varkorealm/sandbox appended; a relative one is ignored in favour of HOME/.local/share; with
  // nothing set the root is empty.
  const Case cases[] = {
      {"/tmp/explicit", "/data", "/home/u", "/tmp/explicit"},
      {nullptr, "/data", "/home/u", "/data/varkorealm/sandbox"},
      {"", "/data", "/home/u", "/data/varkorealm/sandbox"},
      {nullptr, "relative", "/home/u", "/home/u/.local/share/varkorealm/sandbox"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/varkorealm/sandbox"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // A fresh ScopedEnv for each case restores the environment before the next case runs.
    ScopedEnv env;
    env.Set("VARKO_SANDBOX", c.sandbox);
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    // The message names the failing case, printing "-" for a null value.
    EXPECT_EQ(emu2::MakeEmulatorConfig().sandbox_root, fs::path(c.expected))
        << (c.sandbox ? c.sandbox : "-") << " " << (c.xdg ? c.xdg : "-");
  }
}

TEST(EmulatorConfig, ResourceRootIsAnExistingContentFolderOrEmptyAndNoBackendsYet) {
  const emu2::EmulatorConfig config = emu2::MakeEmulatorConfig();
  // No content folder found gives an empty root; any non-empty root must exist and end in content.
  if (!config.resource_root.empty()) {
    EXPECT_TRUE(fs::is_directory(config.resource_root));
    EXPECT_EQ(config.resource_root.filename(), "content");
  }
  EXPECT_EQ(config.uikit_host, nullptr);
  EXPECT_EQ(config.gl_backend, nullptr);
  EXPECT_EQ(config.audio_host, nullptr);
}

TEST(Emulator, ConstructionTakesOverTheConfigurationAndCreatesTheSandbox) {
  const fs::path dir = FreshTempDir("emu");
  emu2::EmulatorConfig config;
  // The nested path checks that construction creates missing parent directories.
  config.sandbox_root = dir / "a" / "b" / "sandbox";
  // A resource root that does not exist is kept as given.
  config.resource_root = "/nonexistent/content";
  {
    emu2::Emulator emulator(config);
    EXPECT_TRUE(fs::is_directory(config.sandbox_root));
    EXPECT_EQ(emulator.sandbox_root(), config.sandbox_root);
    EXPECT_EQ(emulator.resource_root(), config.resource_root);
    EXPECT_NE(emulator.mem(), nullptr);
    // The heap works on the same guest memory block the Emulator exposes.
    EXPECT_EQ(emulator.heap().memory_base(), emulator.mem());
  }
  fs::remove_all(dir);

  // An empty sandbox root creates nothing; a root that cannot be created is not an error.
  emu2::Emulator no_sandbox{emu2::EmulatorConfig{}};
  emu2::EmulatorConfig blocked;
  // Nothing can be created under /proc/self, so directory creation fails, yet the Emulator must
  // still come up with memory.
  blocked.sandbox_root = "/proc/self/cannot/create";
  emu2::Emulator still_fine(blocked);
  EXPECT_NE(still_fine.mem(), nullptr);
}

class PrivateEmulator : public testing::Test {
 protected:
  emu2::Emulator emulator_{emu2::EmulatorConfig{}};
  // Turns a guest address into a host pointer by offsetting from the Emulator's memory base.
  const char* At(uint32_t address) {
    return reinterpret_cast<const char*>(emulator_.mem() + address);
  }
};

TEST_F(PrivateEmulator, InternSelectorGivesOneHeapCopyPerName) {
  const uint32_t init = emu2::InternSelector(emulator_, "init", 4);
  ASSERT_NE(init, 0u);
  EXPECT_GE(init, emu2::kGuestHeapStart);
  EXPECT_LT(init, emu2::kGuestHeapEnd);
  EXPECT_STREQ(At(init), "init");
  EXPECT_EQ(emu2::InternSelector(emulator_, "init", 4), init);
  // Only `length` bytes count: a prefix of a longer text is the same name.
  EXPECT_EQ(emu2::InternSelector(emulator_, "initWithFrame:", 4), init);

  const uint32_t frame = emu2::InternSelector(emulator_, "initWithFrame:", 14);
  EXPECT_NE(frame, init);
  EXPECT_STREQ(At(frame), "initWithFrame:");

  const uint32_t empty = emu2::InternSelector(emulator_, "", 0);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(At(empty)[0], '\0');
  // A null text of length zero is the same name as the empty string.
  EXPECT_EQ(emu2::InternSelector(emulator_, nullptr, 0), empty);
}

TEST_F(PrivateEmulator, InternSelectorAgreesAcrossThreads) {
  constexpr int kThreads = 8, kNames = 64;
  std::vector<std::vector<uint32_t>> got(kThreads, std::vector<uint32_t>(kNames));
  // The barrier releases all threads together so their interning calls contend.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int n = 0; n < kNames; ++n) {
        // Traced: thread 1 starts at k = 7 and wraps, so every thread covers all 64 names in a
        // rotated order.
        const int k = (n + t * 7) % kNames;  // each thread in its own order
        const std::string name = "selector" + std::to_string(k) + ":";
        got[t][k] = emu2::InternSelector(emulator_, name.data(), name.size());
      }
    });
  for (auto& t : threads) t.join();
  for (int n = 0; n < kNames; ++n) {
    ASSERT_NE(got[0][n], 0u);
    EXPECT_EQ(At(got[0][n]), "selector" + std::to_string(n) + ":");
    // Every thread must have got thread 0's address for each name.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t][n], got[0][n]) << n;
  }
}

TEST_F(PrivateEmulator, ThunksAreHandedOutEightBytesApartOncePerKey) {
  emu2::ThunkArea& thunks = emulator_.thunks();
  EXPECT_EQ(thunks.memory_base(), emulator_.mem());
  // AddressOf only looks up and allocates nothing: an unknown key gives 0.
  EXPECT_EQ(thunks.AddressOf(2831), 0u);
  EXPECT_EQ(thunks.Allocate(2831), 0x04000000u);
  EXPECT_EQ(thunks.Allocate(7), 0x04000008u);
  EXPECT_EQ(thunks.Allocate(2831), 0x04000000u) << "a key keeps its thunk";
  // next is where the next new key would go: two keys at 8 bytes each put it at 0x04000010.
  EXPECT_EQ(thunks.next(), 0x04000010u);
  EXPECT_EQ(thunks.AddressOf(7), 0x04000008u);
  uint32_t key = 0;
  EXPECT_TRUE(thunks.KeyOf(0x04000000, &key));
  EXPECT_EQ(key, 2831u);
  // 0x04000004 lies inside the first thunk but is not its start, so no key is found.
  EXPECT_FALSE(thunks.KeyOf(0x04000004, &key));

  // The area holds (end - start) / 8 thunks; the next key gets none.
  const uint32_t capacity = (emu2::kThunkAreaEnd - emu2::kThunkAreaStart) / emu2::kThunkSize;
  // Starts at 2 because two keys already hold thunks, so the loop fills exactly the capacity.
  for (uint32_t k = 2; k < capacity; ++k) ASSERT_NE(thunks.Allocate(100000 + k), 0u) << k;
  EXPECT_EQ(thunks.next(), emu2::kThunkAreaEnd);
  testing::internal::CaptureStderr();
  EXPECT_EQ(thunks.Allocate(1), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[E] [emu2] thunk area full"),
            std::string::npos);
  // A refused allocation leaves no record for the key.
  EXPECT_EQ(thunks.AddressOf(1), 0u);
}

TEST(BootedEmulator, IsWhatTheBootNamedUntilThatEmulatorIsGone) {
  // No Emulator may be booted when the test starts.
  EXPECT_EQ(emu2::BootedEmulator(), nullptr);
  {
    emu2::Emulator first{emu2::EmulatorConfig{}};
    emu2::Emulator second{emu2::EmulatorConfig{}};
    emu2::SetBootedEmulator(&first);
    EXPECT_EQ(&emu2::ImportEmulator(), &first);
    // A later boot replaces the earlier one.
    emu2::SetBootedEmulator(&second);
    EXPECT_EQ(emu2::BootedEmulator(), &second);
  }
  // An import can never reach an Emulator that was destroyed.
  EXPECT_EQ(emu2::BootedEmulator(), nullptr);
}

TEST(BootedEmulatorDeathTest, AnImportWithNoBootedEmulatorAbortsWithAMessage) {
  ASSERT_EQ(emu2::BootedEmulator(), nullptr);
  // EXPECT_DEATH runs the call in a child process and matches the message on its stderr.
  EXPECT_DEATH(emu2::ImportEmulator(), "an import ran with no booted Emulator");
}

}  // namespace

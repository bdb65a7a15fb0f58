#include "common/platform/platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/platform/host_platform.h"
#include "common/platform/platform_thread.h"
#include "app/platform/runtime_platform.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

TEST(PlatformTest, InstalledPlatformsNestAndCountTheirInstallations) {
  Platform& host = platform();
  HostRoots roots;
  roots.content = "/content-a";
  HostPlatform a(roots);
  roots.content = "/content-b";
  HostPlatform b(roots);
  const uint32_t before = platformGeneration();
  {
    ScopedPlatform outer(&a);
    EXPECT_EQ(platform().contentRoot(), "/content-a");
    {
      ScopedPlatform inner(&b);
      EXPECT_EQ(platform().contentRoot(), "/content-b");
    }
    EXPECT_EQ(&platform(), &a);
  }
  EXPECT_EQ(&platform(), &host);
  EXPECT_EQ(platformGeneration(), before + 4);
}

TEST(PlatformTest, HostFilesTimeAndDevice) {
  TempDir dir;
  HostRoots roots;
  roots.documents = dir.path().string();
  HostPlatform host(roots);
  EXPECT_FALSE(host.temporaryDirectory().empty());
  const fs::path nested = dir.path() / "a" / "b";
  EXPECT_TRUE(host.createDirectories(nested.c_str()));
  EXPECT_TRUE(host.fileExists(nested.c_str()));
  EXPECT_FALSE(host.createDirectories(""));
  const fs::path file = nested / "f.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(host.fileExists(file.c_str()));
  EXPECT_EQ(host.removeFile(file.c_str()), 0);
  EXPECT_FALSE(host.fileExists(file.c_str()));
  EXPECT_EQ(host.removeFile(file.c_str()), ENOENT);
  EXPECT_FALSE(host.fileExists(""));
  EXPECT_FALSE(host.fileExists(nullptr));

  const double t0 = host.mediaTimeSeconds();
  const double t1 = host.mediaTimeSeconds();
  EXPECT_GE(t1, t0);
  EXPECT_GT(host.currentTimeMillis(), int64_t{1600000000000});
  EXPECT_EQ(host.hardwareModel(), "iPhone5,1");
  EXPECT_EQ(host.systemVersion(), "8.0");
}

TEST(PlatformTest, DefaultRootsFollowTheEnvironment) {
  setenv("VARKO_CONTENT", "/some/content", 1);
  setenv("VARKO_SANDBOX", "/some/sandbox", 1);
  const HostRoots roots = HostRoots::defaults();
  unsetenv("VARKO_CONTENT");
  unsetenv("VARKO_SANDBOX");
  EXPECT_EQ(roots.content, "/some/content");
  EXPECT_EQ(roots.documents, "/some/sandbox");
  EXPECT_FALSE(roots.temporary.empty());
}

TEST(PlatformTest, TheRuntimePlatformSharesTheEmulatorsRootsAndDevice) {
  test_support::FakeUIKitHost uikit;
  uikit.pad = true;
  RuntimePlatform runtime("/sandbox/root", "/content/root", &uikit);
  EXPECT_EQ(runtime.documentsDirectory(), "/sandbox/root");
  EXPECT_EQ(runtime.contentRoot(), "/content/root");
  EXPECT_EQ(runtime.hardwareModel(), "iPad1,1");
  EXPECT_EQ(runtime.deviceName(), "Test iPad");
  RuntimePlatform without("/s", "/c", nullptr);
  EXPECT_EQ(without.hardwareModel(), "iPhone5,1");
}

// The device's paths, as the application controller hands them to the game, name the host's
// files the guest's own file functions open: the sandbox's documents folder is a folder of the
// sandbox root, never "/sandbox/Documents" of the host; a plain host takes paths as they are.
TEST(PlatformTest, DevicePathsAreTheGuestsFilesOnTheHost) {
  RuntimePlatform runtime("/data/sandbox", "/data/content", nullptr);
  struct Case {
    const char* device;
    const char* host;
  } cases[] = {
      {"/sandbox/Documents", "/data/sandbox/Documents"},
      {"/sandbox", "/data/sandbox"},
      {"Documents/x", "/data/sandbox/Documents/x"},
      {"/sc/ui.sc", "/data/content/sc/ui.sc"},
      {"/sandbox/../escape", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(runtime.hostPath(c.device), c.host) << c.device;
  HostPlatform host(HostRoots{"/c", "/d", "/t"});
  EXPECT_EQ(host.hostPath("/sandbox/Documents"), "/sandbox/Documents");
}

TEST(PlatformTest, ThreadsAndLocks) {
  Mutex mutex;
  int counter = 0;
  {
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < 4; ++t) {
      threads.push_back(std::make_unique<Thread>([&] {
        for (int i = 0; i < 10000; ++i) {
          MutexLock lock(mutex);
          ++counter;
        }
      }));
    }
    threads[0]->join();
  }  // the others are joined by their destructors
  EXPECT_EQ(counter, 40000);
  EXPECT_TRUE(mutex.tryLock());
  mutex.unlock();
}

// The process's resident bytes, from its statm.
size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Blocks freed below one still in use stay with the allocator, resident, until the platform
// hands them back.
TEST(PlatformTest, TheHostGivesFreedHeapMemoryBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "glibc's allocator only";
#endif
  HostPlatform host(HostRoots::defaults());
  // 64 MB of small blocks, written so that they are resident; the last one keeps the top of
  // the heap in use, so freeing the others gives nothing back by itself.
  constexpr size_t kBlock = 1000;
  std::vector<void*> blocks(64u << 10);
  for (void*& block : blocks) {
    block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, kBlock);
  }
  for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
  const size_t freed = residentBytes();
  host.releaseFreeMemory();
  const size_t released = residentBytes();
  std::free(blocks.back());
  EXPECT_LT(released + (32u << 20), freed) << "resident " << freed << " -> " << released;
}

}  // namespace
}  // namespace ostrel

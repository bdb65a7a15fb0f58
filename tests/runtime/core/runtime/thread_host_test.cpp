/*
 * Tests how ThreadHost hands out guest stacks and starts guest threads. Stack tops are cut
 * downward from 0x06000000 in steps of 0xC0000, with at most 32 live, and released tops are reused
 * last-in first-out before a new one is created. The thread tests install ThreadStartHookFor(host)
 * on a GuestThreadService and start entries that record their registers in a global ThreadProbe
 * and then block until released. The tests then poll the host's free list under its mutex to see
 * the stacks come back.
 */
#include "runtime/core/runtime/thread_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/function_table.h"
#include "runtime/core/runtime/guest_thread.h"

namespace {

using armv7re::CpuState;
using emu2::ThreadHost;

TEST(GuestStacks, TopsGoDownFromTheTopOfTheStackAreaAndReleasedOnesComeBackLastFirst) {
  ThreadHost host;
  EXPECT_EQ(host.allocate_stack(), 0x06000000u);
  // Each new top is 0xC0000 below the last: 0x06000000 - 0xC0000 = 0x05F40000.
  EXPECT_EQ(host.allocate_stack(), 0x05F40000u);
  uint32_t top = 0;
  for (int n = 2; n < 32; ++n) top = host.allocate_stack();
  // The 32nd top is 31 steps below the first: 0x06000000 - 31 * 0xC0000 = 0x048C0000.
  EXPECT_EQ(top, 0x048C0000u) << "the 32nd stack ends at the bottom of the area";
  EXPECT_EQ(host.stacks_created, 32u);

  host.release_stack(0x05F40000);
  host.release_stack(0x05500000);
  // The top released last is handed out first.
  EXPECT_EQ(host.allocate_stack(), 0x05500000u);
  EXPECT_EQ(host.allocate_stack(), 0x05F40000u);
  EXPECT_EQ(host.stacks_created, 32u) << "reuse creates nothing";
}

TEST(GuestStacksDeathTest, The33rdLiveStackAborts) {
  ThreadHost host;
  for (int n = 0; n < 32; ++n) host.allocate_stack();
  EXPECT_DEATH(host.allocate_stack(), "\\[C\\] armv7re: out of guest stacks \\(max 32 live\\)");
}

// A guest thread entry that reports what it ran with and then waits for the test to let it go.
struct ThreadProbe {
  std::promise<void> release;
  // Shared so every probe thread can wait on the same single release.
  std::shared_future<void> released{release.get_future().share()};
  std::atomic<int> started{0};
  uint32_t r0[2] = {};
  uint32_t sp[2] = {};
  uint8_t* mem[2] = {};
  std::thread::id host_thread[2];
};
ThreadProbe* g_probe = nullptr;

uint64_t ProbeEntry(uint64_t r0r1, uint64_t, CpuState* cpu) {
  // The slot is the start count read before the increment, so entries must start one at a time;
  // the test waits for each entry to run before starting the next.
  const int i = g_probe->started.load();
  g_probe->r0[i] = cpu->r[0];
  g_probe->sp[i] = cpu->r[13];
  g_probe->mem[i] = cpu->mem;
  g_probe->host_thread[i] = std::this_thread::get_id();
  EXPECT_EQ(armv7re::Lo(r0r1), cpu->r[0]);
  g_probe->started.fetch_add(1);
  // Blocking here keeps each thread, and so its stack, live until the test releases them.
  g_probe->released.wait();
  return 0;
}

// Waits until `host` has `n` free stacks (the thread gives its stack back after its entry
// returned, a moment after the test can see the entry finish).
bool WaitForFreeStacks(ThreadHost& host, size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // The free list is read under the host's mutex because a finishing thread hands its stack
      // back from another host thread.
      std::lock_guard lock(host.mutex);
      if (host.free_stack_tops.size() == n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ThreadStartTest : public testing::Test {
 protected:
  void SetUp() override {
    table_.Set(kEntry, &ProbeEntry);
    host_.function_table = &table_;
    g_probe = &probe_;
  }
  void TearDown() override { g_probe = nullptr; }

  static constexpr uint32_t kEntry = 0x00040001;
  emu2::GuestThreadService service_{nullptr};
  armv7re::FunctionTable table_;
  ThreadHost host_;
  ThreadProbe probe_;
};

TEST_F(ThreadStartTest, AThreadStartedThroughTheHookRunsItsEntryOnItsOwnStackAndGivesItBack) {
  service_.InstallStartHook(emu2::ThreadStartHookFor(host_));
  const emu2::ThreadStartHook hook = service_.start_hook();
  ASSERT_TRUE(hook);

  // A zero answer means the thread was started; the wait that follows gives the second thread the
  // second probe slot.
  ASSERT_EQ(hook(kEntry, 0x1234, 0x80000001), 0);
  while (probe_.started.load() < 1) std::this_thread::yield();
  ASSERT_EQ(hook(kEntry, 0x5678, 0x80000002), 0);
  while (probe_.started.load() < 2) std::this_thread::yield();

  EXPECT_EQ(probe_.r0[0], 0x1234u);
  EXPECT_EQ(probe_.r0[1], 0x5678u);
  EXPECT_EQ(probe_.sp[0], 0x06000000u);
  EXPECT_EQ(probe_.sp[1], 0x05F40000u) << "two live threads, two stacks";
  EXPECT_EQ(probe_.mem[0], armv7re::ThreadMemoryBase());
  EXPECT_NE(probe_.host_thread[0], std::this_thread::get_id());
  EXPECT_NE(probe_.host_thread[0], probe_.host_thread[1]);

  probe_.release.set_value();
  ASSERT_TRUE(WaitForFreeStacks(host_, 2));
  // Both came back; a new thread gets the stack that was given back last.
  uint32_t top = host_.allocate_stack();
  // The two threads may give their stacks back in either order, so either top may come out first.
  EXPECT_TRUE(top == 0x06000000u || top == 0x05F40000u);
  EXPECT_EQ(host_.stacks_created, 2u);
}

TEST_F(ThreadStartTest, TheHookCanBeReplacedAndRemoved) {
  std::vector<uint32_t> calls;
  service_.InstallStartHook([&calls](uint32_t e, uint32_t a, uint32_t s) {
    calls.insert(calls.end(), {e, a, s});
    return 7;
  });
  EXPECT_EQ(service_.start_hook()(1, 2, 3), 7);
  EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2, 3}));
  // Installing an empty function removes the hook, leaving start_hook() false.
  service_.InstallStartHook({});
  EXPECT_FALSE(service_.start_hook());
}

uint64_t HaltingEntry(uint64_t, uint64_t, CpuState*) { armv7re::GuestHalt("_exit"); }

TEST(GuestThreadDeathTest, AHaltOnAGuestThreadEndsTheProcess) {
  EXPECT_DEATH(
      {
        armv7re::FunctionTable table;
        table.Set(0x00050000, &HaltingEntry);
        ThreadHost host;
        host.function_table = &table;
        host.start_thread(0x00050000, 0, 0x80000001);
        std::this_thread::sleep_for(std::chrono::seconds(10));
      },
      "armv7re: GuestHalt\\(_exit\\) outside an armed dispatch — aborting");
}

}  // namespace

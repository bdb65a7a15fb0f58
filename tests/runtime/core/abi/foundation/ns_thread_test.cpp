#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/guest_thread.h"
#include "tests/runtime/core/abi/foundation/foundation_test_support.h"
#include "runtime/core/runtime/thread_host.h"

namespace nso_test {
namespace {

using namespace std::chrono_literals;
using emu2::ThreadStartHook;

using NSThreadTest = FoundationTest;

TEST_F(NSThreadTest, OneSharedThreadObjectOnEveryThread) {
  const u32 thread_class = Class("NSThread");
  const u32 current = Send(thread_class, "currentThread");
  ASSERT_NE(current, 0u);
  EXPECT_EQ(Word(current), thread_class);
  EXPECT_EQ(emulator_.heap().granule_record(current).size, 64u);
  EXPECT_EQ(Send(thread_class, "mainThread"), current);

  u32 seen_current = 0, seen_main = 0, is_main_class = 0, is_main_instance = 0;
  std::thread other([&] {
    CpuState cpu = NewCpu(0x05000000);
    seen_current = Send(cpu, thread_class, "currentThread");
    seen_main = Send(cpu, thread_class, "mainThread");
    is_main_class = Send(cpu, thread_class, "isMainThread");
    is_main_instance = Send(cpu, seen_current, "isMainThread");
  });
  other.join();
  EXPECT_EQ(seen_current, current);
  EXPECT_EQ(seen_main, current);
  EXPECT_EQ(is_main_class, 1u);
  EXPECT_EQ(is_main_instance, 1u);
}

TEST_F(NSThreadTest, FirstCallsRacingFromSeveralThreadsAgreeOnOneObject) {
  const u32 thread_class = Class("NSThread");
  constexpr int kThreads = 8;
  std::vector<u32> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CpuState cpu = NewCpu(0x05000000 - i * 0x10000);
      seen[i] = Send(cpu, thread_class, i % 2 ? "currentThread" : "mainThread");
    });
  }
  for (std::thread& t : threads) t.join();
  for (u32 object : seen) EXPECT_EQ(object, seen[0]);
  EXPECT_NE(seen[0], 0u);
}

TEST_F(NSThreadTest, SleepForTimeIntervalReturnsAtOnce) {
  const uint64_t an_hour = std::bit_cast<uint64_t>(3600.0);
  const u32 thread_class = Class("NSThread");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(thread_class, "sleepForTimeInterval:", armv7re::Lo(an_hour), armv7re::Hi(an_hour)),
            0u);
  EXPECT_EQ(Send(Send(thread_class, "currentThread"), "sleepForTimeInterval:", armv7re::Lo(an_hour),
                 armv7re::Hi(an_hour)),
            0u);
  // Two calls take microseconds; an hour's sleep is what the bound catches, so it leaves a busy
  // machine's waits for a core room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// What the guest method `run` saw, on whichever thread it ran.
struct RunRecord {
  std::mutex mutex;
  std::condition_variable changed;
  int runs = 0;
  u32 r0 = 0;
  u32 cpu_r0 = 0;
  u32 sp = 0;
  std::thread::id thread;
};
RunRecord* g_record = nullptr;

uint64_t RecordRun(uint64_t r0r1, uint64_t, CpuState* cpu) {
  std::lock_guard lock(g_record->mutex);
  ++g_record->runs;
  g_record->r0 = armv7re::Lo(r0r1);
  g_record->cpu_r0 = cpu->r[0];
  g_record->sp = cpu->r[13];
  g_record->thread = std::this_thread::get_id();
  g_record->changed.notify_all();
  return 0;
}

struct HookCall {
  u32 entry, argument, serial;
};

// Detached threads start through the real thread host of the test's image, behind a hook that
// also records every call.
class NSThreadDetachTest : public FoundationTest {
 protected:
  NSThreadDetachTest() {
    threads_.function_table = &image_.functions();
    saved_base_ = armv7re::ThreadMemoryBase();
    armv7re::SetThreadMemoryBase(emulator_.mem());
    g_record = &record_;
    g_worker_run = &RecordRun;
    InstallRecordingHook();
  }
  ~NSThreadDetachTest() override {
    WaitForStacksReturned();
    armv7re::SetThreadMemoryBase(saved_base_);
    g_worker_run = nullptr;
    g_record = nullptr;
  }

  void InstallRecordingHook() {
    ThreadStartHook start = emu2::ThreadStartHookFor(threads_);
    emulator_.guest_threads().InstallStartHook([this, start](u32 entry, u32 argument, u32 serial) {
      {
        std::lock_guard lock(hook_mutex_);
        hook_calls_.push_back({entry, argument, serial});
      }
      return start(entry, argument, serial);
    });
  }

  std::vector<HookCall> HookCalls() {
    std::lock_guard lock(hook_mutex_);
    return hook_calls_;
  }

  bool WaitForRuns(int n) {
    std::unique_lock lock(record_.mutex);
    return record_.changed.wait_for(lock, 10s, [&] { return record_.runs >= n; });
  }

  // A guest thread gives its stack back when its function returns; the image and the thread
  // host must outlive that.
  void WaitForStacksReturned() {
    emu2::ThreadHost& host = threads_;
    for (int i = 0; i < 10000; ++i) {
      {
        std::lock_guard lock(host.mutex);
        if (host.free_stack_tops.size() == host.stacks_created) return;
      }
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "a guest thread did not end";
  }

  u32 Detach(u32 selector, u32 target, u32 object = 0) {
    // The third argument travels on the guest stack.
    emu2::StoreU32(mem(), cpu_.r[13], object);
    return Send(Class("NSThread"), "detachNewThreadSelector:toTarget:withObject:", selector,
                target);
  }

  emu2::ThreadHost threads_;
  RunRecord record_;
  std::mutex hook_mutex_;
  std::vector<HookCall> hook_calls_;
  uint8_t* saved_base_ = nullptr;
};

TEST_F(NSThreadDetachTest, StartsTheGuestMethodOnAGuestThreadWithTheTargetInR0) {
  const u32 worker = Send(Send(GuestClass("NsoWorker"), "alloc"), "init");
  EXPECT_EQ(Detach(Sel("run"), worker, /*object=*/0x1234), 0u);
  ASSERT_TRUE(WaitForRuns(1));
  {
    std::lock_guard lock(record_.mutex);
    EXPECT_EQ(record_.r0, worker);
    EXPECT_EQ(record_.cpu_r0, worker);
    EXPECT_NE(record_.thread, std::this_thread::get_id());
    // Its own guest stack.
    EXPECT_GT(record_.sp, emu2::kGuestStackAreaStart);
    EXPECT_LE(record_.sp, emu2::kGuestStackTop0);
  }
  const std::vector<HookCall> calls = HookCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].entry & ~1u, built_.FunctionAddress(&NsoWorkerRun) & ~1u);
  EXPECT_EQ(calls[0].argument, worker);  // the object argument is not passed on
  EXPECT_EQ(calls[0].serial, emu2::GuestThreadService::kFirstSerial);
}

TEST_F(NSThreadDetachTest, StartsNothingWithoutAGuestImplementationOrAHook) {
  const u32 worker = Send(GuestClass("NsoWorker"), "new");
  // Only a host handler answers `retain`; a selector nobody answers; nil selector or target.
  EXPECT_EQ(Detach(Sel("retain"), worker), 0u);
  EXPECT_EQ(Detach(Sel("nsoNoSuchMethod"), worker), 0u);
  EXPECT_EQ(Detach(0, worker), 0u);
  EXPECT_EQ(Detach(Sel("run"), 0), 0u);
  // `run` is an instance method: the class object has no guest implementation of it.
  EXPECT_EQ(Detach(Sel("run"), GuestClass("NsoWorker")), 0u);
  // A guest method but no hook.
  emulator_.guest_threads().InstallStartHook({});
  EXPECT_EQ(Detach(Sel("run"), worker), 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(HookCalls().empty());
  {
    std::lock_guard lock(record_.mutex);
    EXPECT_EQ(record_.runs, 0);
  }
  // None of these used a serial: the first thread that does start gets the first one, the
  // next one the following.
  InstallRecordingHook();
  Detach(Sel("run"), worker);
  ASSERT_TRUE(WaitForRuns(1));
  Detach(Sel("run"), worker);
  ASSERT_TRUE(WaitForRuns(2));
  const std::vector<HookCall> calls = HookCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].serial, emu2::GuestThreadService::kFirstSerial);
  EXPECT_EQ(calls[1].serial, emu2::GuestThreadService::kFirstSerial + 1);
}

}  // namespace
}  // namespace nso_test

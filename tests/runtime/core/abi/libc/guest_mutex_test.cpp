#include "runtime/core/abi/libc/guest_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using armv7re::CpuState;
using armv7re::Pack;
using namespace std::chrono_literals;

// Each test uses its own record addresses, so the process-wide map never links two tests.
constexpr uint32_t kRecursive = 0x08100000;
constexpr uint32_t kNeverLocked = 0x08100040;
constexpr uint32_t kFirst = 0x08100080;
constexpr uint32_t kSecond = 0x081000C0;
constexpr uint32_t kHeldAtDestroy = 0x08100100;
constexpr uint32_t kNotOwner = 0x08100140;
constexpr uint32_t kAbandoned = 0x08100180;
constexpr uint32_t kCounterA = 0x081001C0;
constexpr uint32_t kCounterB = 0x08100200;

// Locks through the guest import's host function and checks its answer.
void GuestLock(uint32_t record) {
  CpuState cpu{};
  EXPECT_EQ(emu2::PthreadMutexLock(Pack(record, 0xAA), Pack(1, 2), &cpu), Pack(0, 0xAA));
}
void GuestUnlock(uint32_t record) {
  CpuState cpu{};
  EXPECT_EQ(emu2::PthreadMutexUnlock(Pack(record, 0xBB), 0, &cpu), Pack(0, 0xBB));
}
void GuestDestroy(uint32_t record) {
  CpuState cpu{};
  EXPECT_EQ(emu2::PthreadMutexDestroy(Pack(record, 0xCC), 0, &cpu), Pack(0, 0xCC));
}

// Runs `lock` on another thread and reports whether it got through within `wait`.
class Contender {
 public:
  explicit Contender(uint32_t record)
      : thread_([this, record] {
          emu2::LockGuestMutex(record);
          acquired_.set_value();
          release_.get_future().wait();
          emu2::UnlockGuestMutex(record);
        }),
        acquired_future_(acquired_.get_future()) {}
  ~Contender() {
    release_.set_value();
    thread_.join();
  }
  bool AcquiredWithin(std::chrono::milliseconds wait) {
    return acquired_future_.wait_for(wait) == std::future_status::ready;
  }

 private:
  std::promise<void> acquired_;
  std::promise<void> release_;
  std::thread thread_;
  std::future<void> acquired_future_;
};

TEST(GuestMutex, IsRecursiveAndASecondThreadWaitsUntilEveryLevelIsUnlocked) {
  GuestLock(kRecursive);
  GuestLock(kRecursive);  // the same thread goes on at once
  Contender other(kRecursive);
  EXPECT_FALSE(other.AcquiredWithin(100ms));
  GuestUnlock(kRecursive);
  EXPECT_FALSE(other.AcquiredWithin(100ms)) << "one level is still held";
  GuestUnlock(kRecursive);
  EXPECT_TRUE(other.AcquiredWithin(5s));
}

TEST(GuestMutex, TheSameAddressGivesTheSameHostMutexUntilDestroyed) {
  auto a = emu2::HostMutexForGuestAddress(kFirst);
  EXPECT_EQ(emu2::HostMutexForGuestAddress(kFirst), a);
  EXPECT_NE(emu2::HostMutexForGuestAddress(kSecond), a);
  GuestDestroy(kFirst);
  EXPECT_NE(emu2::HostMutexForGuestAddress(kFirst), a) << "a fresh mutex after destroy";

  GuestDestroy(kNeverLocked);  // nothing bound: nothing happens
  GuestLock(kNeverLocked);
  GuestUnlock(kNeverLocked);
}

TEST(GuestMutex, DifferentRecordsDoNotInterfere) {
  GuestLock(kFirst);
  Contender other(kSecond);
  EXPECT_TRUE(other.AcquiredWithin(5s));
  GuestUnlock(kFirst);
}

TEST(GuestMutex, DestroyWhileHeldKeepsTheHoldersMutexAliveAndUnlocksIt) {
  GuestLock(kHeldAtDestroy);
  GuestLock(kHeldAtDestroy);
  // A waiter that already has the old host mutex in hand when the guest destroys it.
  std::shared_ptr<std::recursive_mutex> old = emu2::HostMutexForGuestAddress(kHeldAtDestroy);
  auto waiter = std::async(std::launch::async, [old] {
    old->lock();
    old->unlock();
  });

  GuestDestroy(kHeldAtDestroy);
  {
    Contender fresh(kHeldAtDestroy);
    EXPECT_TRUE(fresh.AcquiredWithin(5s)) << "a lock after destroy binds a new host mutex";
  }
  EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout) << "the old one is still held";
  old.reset();
  GuestUnlock(kHeldAtDestroy);
  GuestUnlock(kHeldAtDestroy);  // unlocks the mutex this thread really holds
  EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
}

TEST(GuestMutex, UnlockByAThreadThatDoesNotHoldItIsIgnored) {
  GuestUnlock(kNotOwner);  // never locked at all
  Contender holder(kNotOwner);
  ASSERT_TRUE(holder.AcquiredWithin(5s));
  GuestUnlock(kNotOwner);
  EXPECT_FALSE(emu2::HostMutexForGuestAddress(kNotOwner)->try_lock())
      << "still held by the other thread";
}

TEST(GuestMutex, AThreadThatEndsHoldingAMutexReleasesIt) {
  std::thread([] {
    emu2::LockGuestMutex(kAbandoned);
    emu2::LockGuestMutex(kAbandoned);
    emu2::DestroyGuestMutex(
        kAbandoned);  // and the binding is gone too: the thread owns the last reference
    emu2::LockGuestMutex(kAbandoned);
  }).join();
  Contender after(kAbandoned);
  EXPECT_TRUE(after.AcquiredWithin(5s));
}

TEST(GuestMutex, ExcludesAcrossManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 5000;
  int counter_a = 0;  // plain ints: only the guest mutexes protect them
  int counter_b = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const uint32_t record = t % 2 ? kCounterA : kCounterB;
      int& counter = t % 2 ? counter_a : counter_b;
      for (int i = 0; i < kRounds; ++i) {
        GuestLock(record);
        GuestLock(record);
        const int seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        GuestUnlock(record);
        GuestUnlock(record);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter_a, kThreads / 2 * kRounds);
  EXPECT_EQ(counter_b, kThreads / 2 * kRounds);
}

}  // namespace

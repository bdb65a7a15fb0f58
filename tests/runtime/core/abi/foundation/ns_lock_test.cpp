#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/core/abi/foundation/foundation_test_support.h"
#include "tests/support/thread_state.h"

namespace nso_test {
namespace {

using namespace std::chrono_literals;

class NSLockTest : public FoundationTest {
 protected:
  // A host thread running guest code: its own register file and guest stack area.
  std::thread OnGuestThread(std::function<void(CpuState&)> body) {
    const u32 stack_top = 0x05000000 - next_stack_++ * 0x10000;
    return std::thread([this, stack_top, body = std::move(body)] {
      CpuState cpu = NewCpu(stack_top);
      body(cpu);
    });
  }
  // The answer of one message sent on a new guest thread.
  u32 SendOnOtherThread(u32 receiver, const char* selector) {
    u32 answer = 0xDEAD;
    OnGuestThread([&](CpuState& cpu) { answer = Send(cpu, receiver, selector); }).join();
    return answer;
  }
  // Polls `done` for up to five seconds.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }

  u32 NewLock(const char* cls) { return Send(Send(Class(cls), "alloc"), "init"); }

  int next_stack_ = 0;
};

// The three lock classes, and a guest subclass of NSLock whose object came from NSObject's
// `alloc` (its lock state is made on first use).
TEST_F(NSLockTest, TryLockAnswersByHolderAndEveryLockIsRecursive) {
  const std::pair<const char*, u32> locks[] = {
      {"NSLock", NewLock("NSLock")},
      {"NSRecursiveLock", NewLock("NSRecursiveLock")},
      {"NSCondition", NewLock("NSCondition")},
      {"NsoGuestLock", Send(Send(GuestClass("NsoGuestLock"), "alloc"), "init")},
  };
  for (const auto& [name, lock] : locks) {
    SCOPED_TRACE(name);
    ASSERT_NE(lock, 0u);
    EXPECT_EQ(Send(lock, "tryLock"), 1u);
    EXPECT_EQ(Send(lock, "tryLock"), 1u);  // held by this thread: taken again
    EXPECT_EQ(Send(lock, "lock"), 0u);     // three levels now
    EXPECT_EQ(SendOnOtherThread(lock, "tryLock"), 0u);
    EXPECT_EQ(Send(lock, "unlock"), 0u);
    EXPECT_EQ(Send(lock, "unlock"), 0u);
    EXPECT_EQ(SendOnOtherThread(lock, "tryLock"), 0u);  // one level left
    EXPECT_EQ(Send(lock, "unlock"), 0u);
    u32 taken = 0;
    OnGuestThread([&, held = lock](CpuState& cpu) {
      taken = Send(cpu, held, "tryLock");
      Send(cpu, held, "unlock");
    }).join();
    EXPECT_EQ(taken, 1u);
  }
}

TEST_F(NSLockTest, LockBlocksAnotherThreadUntilEveryLevelIsUnlocked) {
  const u32 lock = NewLock("NSLock");
  Send(lock, "lock");
  Send(lock, "lock");
  std::atomic<bool> acquired{false};
  std::atomic<pid_t> tid{0};
  std::thread other = OnGuestThread([&](CpuState& cpu) {
    tid = test_support::currentThreadId();
    Send(cpu, lock, "lock");
    acquired = true;
    Send(cpu, lock, "unlock");
  });
  // Blocked on the lock (however long a busy machine takes to get it there), not yet past it.
  ASSERT_TRUE(Eventually([&] { return tid.load() != 0; }));
  EXPECT_TRUE(test_support::waitUntilBlockedIn(tid.load(), {SYS_futex}));
  EXPECT_FALSE(acquired);
  Send(lock, "unlock");
  // One level is still held: the other thread, woken or not, must not get it within a while.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(acquired);
  Send(lock, "unlock");
  other.join();
  EXPECT_TRUE(acquired);
}

TEST_F(NSLockTest, SignalWakesAWaiterThatWaitsForAState) {
  const u32 condition = NewLock("NSCondition");
  int tokens = 0;  // guarded by the guest lock
  int consumed = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(OnGuestThread([&](CpuState& cpu) {
      Send(cpu, condition, "lock");
      while (tokens == 0) Send(cpu, condition, "wait");
      --tokens;
      ++consumed;
      Send(cpu, condition, "unlock");
    }));
  }
  auto consumed_now = [&] {
    Send(condition, "lock");
    const int n = consumed;
    Send(condition, "unlock");
    return n;
  };
  for (int round = 1; round <= 2; ++round) {
    Send(condition, "lock");
    ++tokens;
    Send(condition, "signal");
    Send(condition, "unlock");
    EXPECT_TRUE(Eventually([&] { return consumed_now() == round; })) << round;
  }
  for (std::thread& t : waiters) t.join();
}

TEST_F(NSLockTest, BroadcastWakesEveryWaiter) {
  const u32 condition = NewLock("NSCondition");
  bool go = false;  // guarded by the guest lock
  int waiting = 0;
  std::atomic<int> done{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(OnGuestThread([&](CpuState& cpu) {
      Send(cpu, condition, "lock");
      ++waiting;
      while (!go) Send(cpu, condition, "wait");
      Send(cpu, condition, "unlock");
      ++done;
    }));
  }
  // Once all three counted themselves and this thread can take the lock, all three wait.
  ASSERT_TRUE(Eventually([&] {
    Send(condition, "lock");
    const bool all = waiting == 3;
    Send(condition, "unlock");
    return all;
  }));
  Send(condition, "lock");
  go = true;
  Send(condition, "broadcast");
  Send(condition, "unlock");
  const bool all_woke = Eventually([&] { return done == 3; });
  EXPECT_TRUE(all_woke);
  while (done < 3) {  // do not leave a thread blocked if broadcast failed
    Send(condition, "broadcast");
    std::this_thread::sleep_for(1ms);
  }
  for (std::thread& t : waiters) t.join();
}

TEST_F(NSLockTest, ASignalWithNoWaiterIsLost) {
  const u32 condition = NewLock("NSCondition");
  EXPECT_EQ(Send(condition, "signal"), 0u);
  EXPECT_EQ(Send(condition, "broadcast"), 0u);
  std::atomic<bool> entered{false}, woke{false};
  std::thread waiter = OnGuestThread([&](CpuState& cpu) {
    Send(cpu, condition, "lock");
    entered = true;
    Send(cpu, condition, "wait");
    woke = true;
    Send(cpu, condition, "unlock");
  });
  ASSERT_TRUE(Eventually([&] { return entered.load(); }));
  // The waiter holds the lock until it waits, so taking it here means it is waiting.
  Send(condition, "lock");
  Send(condition, "unlock");
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(woke);
  while (!woke) {
    Send(condition, "signal");
    std::this_thread::sleep_for(1ms);
  }
  waiter.join();
}

TEST_F(NSLockTest, WaitGivesUpOneLevelOfARecursiveHold) {
  for (int levels : {1, 2}) {
    SCOPED_TRACE(levels);
    const u32 condition = NewLock("NSCondition");
    std::atomic<bool> entered{false}, woke{false};
    std::thread waiter = OnGuestThread([&](CpuState& cpu) {
      for (int i = 0; i < levels; ++i) Send(cpu, condition, "lock");
      entered = true;
      Send(cpu, condition, "wait");
      woke = true;
      for (int i = 0; i < levels; ++i) Send(cpu, condition, "unlock");
    });
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));
    if (levels == 1) {
      // While it waits the lock is free.
      EXPECT_TRUE(Eventually([&] { return Send(condition, "tryLock") == 1; }));
      Send(condition, "unlock");
    } else {
      // It still holds one level while it waits.
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(Send(condition, "tryLock"), 0u);
    }
    while (!woke) {
      Send(condition, "signal");
      std::this_thread::sleep_for(1ms);
    }
    waiter.join();
    EXPECT_EQ(Send(condition, "tryLock"), 1u);
    Send(condition, "unlock");
  }
}

// Guest mistakes do not break the lock: an unlock by a thread that does not hold it changes
// nothing, and a wait without the lock does not leave the lock taken afterwards.
TEST_F(NSLockTest, UnlockOrWaitWithoutHoldingTheLockChangesNothing) {
  const u32 condition = NewLock("NSCondition");
  EXPECT_EQ(Send(condition, "unlock"), 0u);  // never locked
  Send(condition, "lock");
  u32 taken = 0xDEAD;
  OnGuestThread([&](CpuState& cpu) {
    Send(cpu, condition, "unlock");
    taken = Send(cpu, condition, "tryLock");
  }).join();
  EXPECT_EQ(taken, 0u);
  Send(condition, "unlock");
  OnGuestThread([&](CpuState& cpu) {
    taken = Send(cpu, condition, "tryLock");
    Send(cpu, condition, "unlock");
  }).join();
  EXPECT_EQ(taken, 1u);

  std::atomic<bool> woke{false};
  std::thread waiter = OnGuestThread([&](CpuState& cpu) {
    Send(cpu, condition, "wait");
    woke = true;
  });
  while (!woke) {
    Send(condition, "signal");
    std::this_thread::sleep_for(1ms);
  }
  waiter.join();
  // Had the waiter taken the lock on its way out, it would hold it still.
  EXPECT_EQ(Send(condition, "tryLock"), 1u);
  Send(condition, "unlock");
}

}  // namespace
}  // namespace nso_test

// Where another thread of the test's own process stands, read from /proc: for a test that must
// act while that thread waits in the kernel (blocked in recv, in ppoll, on a lock), instead of
// sleeping and hoping that a busy machine has brought it there.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>

namespace test_support {

// The calling thread's id (what /proc/self/task/ lists).
inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The system call that thread `tid` of this process is blocked in (its number), or -1 while it
// runs, or when it has ended.
inline long blockedSyscall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  char* end = nullptr;
  const long number = std::strtol(first.c_str(), &end, 10);
  return end != nullptr && *end == '\0' ? number : -1;
}

// Waits (up to `seconds`) until thread `tid` is blocked in one of `syscalls` (SYS_recvfrom,
// SYS_ppoll, SYS_futex, ...); false when it never was.
inline bool waitUntilBlockedIn(pid_t tid, std::initializer_list<long> syscalls,
                               double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const long now = blockedSyscall(tid);
    for (long wanted : syscalls) {
      if (now == wanted) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace test_support

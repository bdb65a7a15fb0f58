// Where another thread of the test's own process stands, read from /proc: for a test that must
// act while that thread waits in the kernel (blocked in recv, in ppoll, on a lock), instead of
// sleeping and hoping that a busy machine has brought it there.
#pragma once

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The system call and its first argument that thread `tid` is blocked in ({-1, 0} while it
// runs).
inline std::pair<long, long> blockedCall(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  std::string first;
  if (!(in >> number >> first) || number == "running") return {-1, 0};
  return {std::strtol(number.c_str(), nullptr, 10), std::strtol(first.c_str(), nullptr, 16)};
}

// A thread of this process blocked in `syscall` with `firstArgument` (a descriptor, say), or 0.
inline pid_t threadBlockedIn(long syscall, long firstArgument) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const pid_t tid = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
    if (blockedCall(tid) == std::make_pair(syscall, firstArgument)) return tid;
  }
  return 0;
}

// The descriptors of this process open on `path` (a file or a named pipe).
inline std::vector<int> descriptorsOn(const std::filesystem::path& path) {
  std::vector<int> found;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == path) {
      found.push_back(static_cast<int>(std::strtol(fd.path().filename().c_str(), nullptr, 10)));
    }
  }
  return found;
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

// The time thread `tid` of process `pid` (0: this process) has waited so far for a core while
// it was ready to run, in nanoseconds (the second field of its schedstat); 0 when it has ended.
// On a busy machine a thread that wakes on time may wait tens of milliseconds, at times a
// second, before it runs: a test that bounds what a thread does in wall time takes that out.
inline int64_t runDelayNs(pid_t tid, pid_t pid = 0) {
  const std::string process = pid > 0 ? std::to_string(pid) : std::string("self");
  std::ifstream in("/proc/" + process + "/task/" + std::to_string(tid) + "/schedstat");
  int64_t running = 0;
  int64_t waiting = 0;
  return in >> running >> waiting ? waiting : 0;
}

// The calling thread's own CPU time so far, in nanoseconds: what a piece of work costs, without
// the time a busy machine kept the thread waiting for a core.
inline int64_t threadCpuNs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The same in seconds.
inline double threadCpuSeconds() { return static_cast<double>(threadCpuNs()) * 1e-9; }

// The id of the thread of this process named `name` (its comm), or 0 when there is none.
inline pid_t threadNamed(const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    if (std::getline(in, comm) && comm == name) {
      return static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
    }
  }
  return 0;
}

// Whether every thread of process `pid` is stopped (state T, as SIGSTOP leaves it); false while
// one still runs or sleeps, or when the process cannot be read.
inline bool allThreadsStopped(pid_t pid) {
  std::error_code error;
  bool any = false;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');  // the state follows the command's name
    if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'T') {
      return false;
    }
    any = true;
  }
  return any && !error;
}

}  // namespace test_support

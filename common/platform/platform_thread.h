// Threads and locks of the engine: a mutex and a joinable thread, plain host primitives (inside
// the runtime the engine's threads are host threads too).
#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace ostrel {

// The engine's mutex: not recursive; lock and unlock on the same thread.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { m_mutex.lock(); }
  bool tryLock() { return m_mutex.try_lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};

// Holds a Mutex for a scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
  ~MutexLock() { m_mutex.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_mutex;
};

// A thread that runs one function; the destructor joins it when it was not joined before.
class Thread {
 public:
  explicit Thread(std::function<void()> body) : m_thread(std::move(body)) {}
  ~Thread() {
    if (m_thread.joinable()) m_thread.join();
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

}  // namespace ostrel

// The host main thread's work queue. Work that must happen on the thread that runs the SDL
// event loop (showing or hiding the keyboard, showing a modal alert) is posted here from any
// thread; the shell's loop drains it on the main thread once per pass.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace emu2 {

class MainQueue {
 public:
  using Task = std::function<void()>;

  // The thread that constructs the queue is its main thread until BindToCurrentThread.
  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Makes the calling thread the one that drains the queue.
  void BindToCurrentThread();
  bool OnMainThread() const;

  // Appends a task and wakes the main thread (the wake hook). After Close the task is dropped
  // (destroyed without running).
  void Post(Task task);
  // What wakes the main thread from its wait for events when a task is posted (the shell's
  // event loop sleeps until an event comes); called on the posting thread, outside the lock.
  void SetWakeHook(std::function<void()> wake);

  // Runs the tasks queued so far, in order, on the calling thread (the main thread). Tasks posted
  // while draining run in the next drain. Returns the number of tasks run.
  size_t Drain();

  // Drops every queued task and every later one; for the shell's shutdown, so that nothing waits
  // on work that will never run.
  void Close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  std::function<void()> wake_;
  std::thread::id main_thread_;
  bool closed_ = false;
};

// The process-wide queue (built on first use) that the shell drains.
MainQueue& ProcessMainQueue();

}  // namespace emu2

/*
 * Implements the main-thread queue around one mutex: Post appends and then calls the wake hook
 * unlocked, Drain swaps out the pending batch and runs it unlocked, and Close marks the queue
 * closed and discards what is pending.
 */
#include "runtime/platform/linux/main_queue.h"

#include <utility>

namespace emu2 {

MainQueue::MainQueue() : main_thread_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() { Close(); }

void MainQueue::BindToCurrentThread() {
  std::lock_guard lock(mutex_);
  main_thread_ = std::this_thread::get_id();
}

bool MainQueue::OnMainThread() const {
  std::lock_guard lock(mutex_);
  return main_thread_ == std::this_thread::get_id();
}

void MainQueue::Post(Task task) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();  // the task's destructor may do anything; never under the lock
    return;
  }
  tasks_.push_back(std::move(task));
  // Copied under the lock so that a concurrent SetWakeHook cannot replace it while it runs
  // unlocked.
  const std::function<void()> wake = wake_;
  lock.unlock();
  if (wake) wake();
}

void MainQueue::SetWakeHook(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

size_t MainQueue::Drain() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  // Tasks run unlocked, so a task may Post; those posts land in the emptied tasks_.
  for (Task& task : batch) task();
  return batch.size();
}

void MainQueue::Close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

bool MainQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

MainQueue& ProcessMainQueue() {
  static MainQueue queue;
  return queue;
}

}  // namespace emu2

// What the game flow's loading asks of the machine: a millisecond clock and the resource
// manager's queue of files to load. The modes take it through their constructors, so tests
// drive the per-frame load budget with a fake clock and a scripted queue.
#pragma once

#include <cstdint>

namespace ostrel {

class ResourceListener;

class LoadServices {
 public:
  virtual ~LoadServices() = default;
  // Milliseconds of a monotonic clock; only differences are used.
  virtual int64_t currentMillis();
  // Files queued (by anyone) and not loaded yet.
  virtual int32_t getPendingCount();
  // Loads the most recently queued file completely and takes it off the queue.
  virtual void loadNext();
  // Registers and queues the listener's files that are not known yet.
  virtual void startLoading(ResourceListener& listener);

  // The machine's answers: the platform's media clock and the resource manager.
  static LoadServices& defaults();
};

// The time a load step may spend starting file loads, in milliseconds.
inline constexpr float kLoadStepBudgetMs = 75.0f;

// One load step: loads queued files one at a time until none is pending or the budget is
// spent. The clock is read before each file and a file whose load has begun is always
// finished, so a step can overrun by the time of its last file.
void runTimedLoad(LoadServices& load);

// 1 - pending / total as a float, unclamped (files queued after the total was taken make it
// negative); 1.0 for a total of 0.
float loadProgress(LoadServices& load, int32_t total);

}  // namespace ostrel

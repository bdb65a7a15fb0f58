// What the game flow's loading asks of the machine: a millisecond clock and the resource
// manager's queue of files to load, and how a load step is measured. The modes take it through
// their constructors, so tests drive the per-frame load budget with a fake clock and a scripted
// queue.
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
  // Whether the content has the file (a mode leaves out files the content lacks rather than
  // failing on each).
  virtual bool fileExists(const char* name);

  // How a step is measured: 0 (the default) by the clock, within kLoadStepBudgetMs; above 0,
  // by files: that many a step, the clock never read. A run whose frames are the game's clock
  // (a counted or scripted run) counts files, so it loads the same files in the same frames
  // and shows the same loading frames however fast or loaded the machine is.
  void setFilesPerStep(int32_t files) { m_filesPerStep = files > 0 ? files : 0; }
  int32_t getFilesPerStep() const { return m_filesPerStep; }

  // The machine's answers: the platform's media clock and the resource manager, timed.
  static LoadServices& defaults();

 private:
  int32_t m_filesPerStep = 0;
};

// The time a timed load step may spend starting file loads, in milliseconds.
inline constexpr float kLoadStepBudgetMs = 75.0f;

// The files a counted load step loads. The game's files take 75 ms or more on this kind of
// machine for about a dozen of them (most are small, a few large pictures take a step of their
// own), so a counted run needs no more steps than a timed one did.
inline constexpr int32_t kCountedLoadStepFiles = 12;

// One load step. Timed: loads queued files one at a time until none is pending or the budget
// is spent; the clock is read before each file and a file whose load has begun is always
// finished, so a step can overrun by the time of its last file. Counted: loads
// getFilesPerStep() files, or every pending one when fewer are pending.
void runLoadStep(LoadServices& load);

// 1 - pending / total as a float, unclamped (files queued after the total was taken make it
// negative); 1.0 for a total of 0.
float loadProgress(LoadServices& load, int32_t total);

}  // namespace ostrel

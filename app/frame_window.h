// The frames the shell presented between two points of a run: the first frame (or a script's
// "mark") and the next mark. A mark closes the window with its figures (how many frames, the
// process's CPU time a frame over them, their mean rate, the longest time between two of them)
// and opens the next one at the same frame, so a test or a benchmark measures exactly the frames
// between two of its marks: the idle village after the home has shown, not the boot and the
// loading before it.
#pragma once

#include <cstdint>

namespace shell {

class FrameWindow {
 public:
  struct Figures {
    int64_t frames = 0;            // frames presented after the window's first one
    double cpu_ms_per_frame = 0;   // the process's CPU time over them, a frame
    double frames_per_second = 0;  // their mean rate
    double longest_ms = 0;         // the longest time from one frame to the next
    int64_t longest_frame = 0;     // the frame (counted from the run's first) that ended it
  };

  // Frame `frame` (counted from 1) presented at `now_ns` on a steady clock. The first frame of
  // the run opens the first window, with the process's CPU time counted from 0.
  void Presented(int64_t frame, int64_t now_ns);

  // Closes the window at the frame presented last, with `cpu_seconds` the process's CPU time
  // now, and opens the next one there. A window with no frame after its first answers zeros.
  Figures Close(double cpu_seconds);

 private:
  bool started_ = false;
  int64_t frames_ = 0;      // presented after the window's first frame
  int64_t start_ns_ = 0;    // the window's first frame
  int64_t last_ns_ = 0;     // the frame presented last
  double start_cpu_ = 0;    // the process's CPU time at the window's first frame
  int64_t longest_ns_ = 0;
  int64_t longest_frame_ = 0;
};

// The frames that came later than two frame periods after the one before, with what the time
// went on: the wait for a frame to be drawn (the driver's rasteriser threads drawing it, or
// waiting for a core; headless, the frame before this one, in its present or in the PNG frame's
// read of it), the emulator thread's own CPU time (the game's frame, or a task it ran), and the
// whole process's CPU time. A frame whose time is neither the wait nor the emulator thread's
// CPU waited for a core (the machine was busy) or slept. In a virtual machine that does not
// report stolen time, a stretch in which the host did not run the virtual processor counts as
// CPU time of the thread that was on it: an emulator thread's CPU far above an ordinary
// frame's, with none of the game's work to show for it in a profile (no samples at all in that
// stretch), is such a stretch.
class SlowFrames {
 public:
  struct Frame {
    int64_t frame = 0;
    double gap_ms = 0;            // since the frame before
    double finish_ms = 0;         // the present's wait for a frame to be drawn
    double thread_cpu_ms = 0;     // the emulator thread's CPU time since the frame before
    double process_cpu_ms = 0;    // the process's CPU time since the frame before
  };

  // The slow frames of one stretch of the run: it opens at a slow frame and closes at the first
  // frame presented a summary period (ten seconds) or more after that one, or at the end of the
  // run, so a machine that makes every frame late gets one line in ten seconds, not one a frame
  // (a line a second was still half of a loaded run's log).
  struct Summary {
    int64_t first_frame = 0;  // the stretch's first frame (a slow one) and its last
    int64_t last_frame = 0;
    int64_t presented = 0;    // the frames presented in it, from first_frame to last_frame
    int64_t slow = 0;         // the slow ones among them
    Frame worst;              // the slow frame with the longest gap
  };

  static constexpr int64_t kSummaryPeriodNs = 10'000'000'000;

  explicit SlowFrames(int64_t period_ns, int64_t summary_ns = kSummaryPeriodNs)
      : limit_ns_(2 * period_ns), summary_ns_(summary_ns) {}

  // Frame `frame` presented at `now_ns` (steady clock), `finish_ns` of it spent waiting for a
  // frame to be drawn, with the emulator thread's and the process's CPU times (ns) now. True,
  // with *slow filled in, when it came more than two periods after the frame before. The frame
  // counts in the open stretch, or opens one when it is slow.
  bool Presented(int64_t frame, int64_t now_ns, int64_t finish_ns, int64_t thread_cpu_ns,
                 int64_t process_cpu_ns, Frame* slow);
  // After Presented: true, with *summary, when the frame presented last ends the open stretch
  // (it came a summary period or more after the stretch's first); the stretch is then closed.
  bool TakeSummary(Summary* summary);
  // At the end of the run: true, with *summary, when a stretch is open; it is closed.
  bool Flush(Summary* summary);
  // How late a frame is slow, in milliseconds (two periods).
  double limit_ms() const { return static_cast<double>(limit_ns_) * 1e-6; }

 private:
  int64_t limit_ns_;
  int64_t summary_ns_;
  bool started_ = false;
  int64_t last_ns_ = 0;
  int64_t last_thread_cpu_ns_ = 0;
  int64_t last_process_cpu_ns_ = 0;
  // The open stretch (none while open_ is false) and when its first frame was presented.
  bool open_ = false;
  int64_t opened_ns_ = 0;
  Summary stretch_;
};

}  // namespace shell

/*
 * Keeps two per-frame tallies fed by the present path. FrameWindow counts the frames between
 * marks, with their span and longest gap. Close reports them and restarts the count at the last
 * frame. SlowFrames flags a frame whose gap exceeds two periods, with the CPU time used since the
 * frame before, and gathers flagged frames into a stretch. TakeSummary hands the stretch out once
 * it is old enough, and Flush hands it out at the end; call TakeSummary after Presented each
 * frame, since the stretch's age runs to the last presented time.
 */
#include "app/frame_window.h"

namespace shell {

void FrameWindow::Presented(int64_t frame, int64_t now_ns) {
  // The first presented frame only sets the origin and is not counted, so N presents leave frames_
  // at N - 1 gaps.
  if (!started_) {
    started_ = true;
    start_ns_ = now_ns;
  } else {
    ++frames_;
    const int64_t gap = now_ns - last_ns_;
    if (gap > longest_ns_) {
      longest_ns_ = gap;
      longest_frame_ = frame;
    }
  }
  last_ns_ = now_ns;
}

FrameWindow::Figures FrameWindow::Close(double cpu_seconds) {
  Figures f;
  if (frames_ > 0) {
    const double n = static_cast<double>(frames_);
    f.frames = frames_;
    f.cpu_ms_per_frame = 1e3 * (cpu_seconds - start_cpu_) / n;
    const double span = static_cast<double>(last_ns_ - start_ns_) * 1e-9;
    // Example: 60 counted frames over a 1.0 s span give 60 frames per second; a zero span answers
    // 0 instead of dividing by it.
    f.frames_per_second = span > 0 ? n / span : 0;
    f.longest_ms = static_cast<double>(longest_ns_) * 1e-6;
    f.longest_frame = longest_frame_;
  }
  // The next window opens at the frame presented last.
  frames_ = 0;
  start_ns_ = last_ns_;
  // start_cpu_ is 0 for the first window, so the first mark's CPU figure includes everything
  // before the first frame.
  start_cpu_ = cpu_seconds;
  longest_ns_ = 0;
  longest_frame_ = 0;
  return f;
}

bool SlowFrames::Presented(int64_t frame, int64_t now_ns, int64_t finish_ns, int64_t thread_cpu_ns,
                           int64_t process_cpu_ns, Frame* slow) {
  // The first present is never late. Example: a 16.67 ms period gives a limit of 33.3 ms, so a 40
  // ms gap is late.
  const bool late = started_ && now_ns - last_ns_ > limit_ns_;
  if (late) {
    slow->frame = frame;
    slow->gap_ms = static_cast<double>(now_ns - last_ns_) * 1e-6;
    slow->finish_ms = static_cast<double>(finish_ns) * 1e-6;
    slow->thread_cpu_ms = static_cast<double>(thread_cpu_ns - last_thread_cpu_ns_) * 1e-6;
    slow->process_cpu_ms = static_cast<double>(process_cpu_ns - last_process_cpu_ns_) * 1e-6;
    if (!open_) {
      open_ = true;
      opened_ns_ = now_ns;
      stretch_ = Summary{};
      stretch_.first_frame = frame;
    }
    ++stretch_.slow;
    // Strictly greater, so among equal gaps the earliest slow frame stays the worst.
    if (slow->gap_ms > stretch_.worst.gap_ms) stretch_.worst = *slow;
  }
  // Every frame of an open stretch counts, late or not, including the slow one that opened it.
  if (open_) {
    ++stretch_.presented;
    stretch_.last_frame = frame;
  }
  started_ = true;
  last_ns_ = now_ns;
  last_thread_cpu_ns_ = thread_cpu_ns;
  last_process_cpu_ns_ = process_cpu_ns;
  return late;
}

bool SlowFrames::TakeSummary(Summary* summary) {
  // Age runs from the stretch's first slow frame to the last presented one. With the 10 s default,
  // the first frame 10 s or more after opening ends the stretch and is counted in it.
  if (!open_ || last_ns_ - opened_ns_ < summary_ns_) return false;
  return Flush(summary);
}

bool SlowFrames::Flush(Summary* summary) {
  if (!open_) return false;
  *summary = stretch_;
  open_ = false;
  return true;
}

}  // namespace shell


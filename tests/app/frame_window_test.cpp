// The shell's figures of the frames between two marks of a script.
#include <gtest/gtest.h>

#include "app/frame_window.h"

namespace shell {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(FrameWindow, AMarkReportsTheFramesSinceThePreviousOneAndOpensTheNext) {
  FrameWindow window;
  // The boot: frames 1 to 3, 100 ms apart, 3 s of CPU.
  window.Presented(1, 0);
  window.Presented(2, 100 * kMs);
  window.Presented(3, 200 * kMs);
  FrameWindow::Figures boot = window.Close(3.0);
  EXPECT_EQ(boot.frames, 2);
  EXPECT_DOUBLE_EQ(boot.cpu_ms_per_frame, 1500.0);
  EXPECT_DOUBLE_EQ(boot.longest_ms, 100.0);
  EXPECT_EQ(boot.longest_frame, 2);

  // After the mark: frames 4 to 7, one of them late; the CPU counts from the mark's.
  window.Presented(4, 210 * kMs);
  window.Presented(5, 220 * kMs);
  window.Presented(6, 255 * kMs);
  window.Presented(7, 260 * kMs);
  FrameWindow::Figures idle = window.Close(3.06);
  EXPECT_EQ(idle.frames, 4);
  EXPECT_NEAR(idle.cpu_ms_per_frame, 15.0, 1e-9);
  EXPECT_NEAR(idle.frames_per_second, 4 / 0.060, 1e-6);
  EXPECT_NEAR(idle.longest_ms, 35.0, 1e-9);
  EXPECT_EQ(idle.longest_frame, 6);
}

TEST(FrameWindow, AWindowWithoutFramesAnswersZeros) {
  FrameWindow window;
  FrameWindow::Figures none = window.Close(1.0);
  EXPECT_EQ(none.frames, 0);
  EXPECT_EQ(none.cpu_ms_per_frame, 0);
  EXPECT_EQ(none.longest_ms, 0);
  // Two marks at the same frame: the second window is empty too, and the next frame counts
  // from the mark's CPU time.
  window.Presented(1, 0);
  window.Close(2.0);
  EXPECT_EQ(window.Close(2.5).frames, 0);
  window.Presented(2, 16 * kMs);
  FrameWindow::Figures one = window.Close(2.51);
  EXPECT_EQ(one.frames, 1);
  EXPECT_NEAR(one.cpu_ms_per_frame, 10.0, 1e-9);
  EXPECT_NEAR(one.longest_ms, 16.0, 1e-9);
}

// A frame more than two periods after the one before is slow, with its finish and the CPU times
// since the frame before; the first frame and frames on time are not.
TEST(SlowFrames, AFrameLaterThanTwoPeriodsIsReportedWithWhatItsTimeWentOn) {
  SlowFrames frames(16 * kMs);  // a 16 ms period: slow after 32 ms
  const struct {
    int64_t now_ms, finish_ms, thread_cpu_ms, process_cpu_ms;
    bool slow;
    double gap_ms, thread_ms, process_ms;
  } presents[] = {
      {1000, 30, 500, 2000, false, 0, 0, 0},  // the first frame: nothing before it
      {1016, 5, 503, 2016, false, 0, 0, 0},
      {1048, 40, 506, 2030, false, 0, 0, 0},  // two periods exactly: on time
      {1081, 30, 509, 2050, true, 33, 3, 20},
      {1181, 2, 589, 2140, true, 100, 80, 90},  // a long task on the emulator thread
      {1190, 2, 591, 2150, false, 0, 0, 0},
  };
  int64_t frame = 0;
  for (const auto& p : presents) {
    ++frame;
    SlowFrames::Frame slow;
    const bool late = frames.Presented(frame, p.now_ms * kMs, p.finish_ms * kMs,
                                       p.thread_cpu_ms * kMs, p.process_cpu_ms * kMs, &slow);
    EXPECT_EQ(late, p.slow) << "frame " << frame;
    if (!late || !p.slow) continue;
    EXPECT_EQ(slow.frame, frame);
    EXPECT_DOUBLE_EQ(slow.gap_ms, p.gap_ms);
    EXPECT_DOUBLE_EQ(slow.finish_ms, static_cast<double>(p.finish_ms));
    EXPECT_DOUBLE_EQ(slow.thread_cpu_ms, p.thread_ms);
    EXPECT_DOUBLE_EQ(slow.process_cpu_ms, p.process_ms);
  }
}

// The slow frames are summed up a stretch at a time: a stretch opens at a slow frame and closes
// at the first frame a summary period after it (or at the end of the run), with the frames it
// holds, the slow ones and the worst of them; frames on time outside a stretch open none.
TEST(SlowFrames, ASummaryCountsTheSlowFramesOfAStretchAndNamesTheWorst) {
  SlowFrames frames(16 * kMs, 100 * kMs);  // slow after 32 ms; a summary per 100 ms
  struct Expected {
    int64_t first, last, presented, slow, worst_frame;
    double worst_gap_ms;
  };
  const struct {
    int64_t now_ms;
    bool slow;
    bool summary;
    Expected expected;
  } presents[] = {
      {1000, false, false, {}},  // the first frame
      {1016, false, false, {}},
      {1066, true, false, {}},  // opens a stretch
      {1082, false, false, {}},
      {1142, true, false, {}},  // the worst of the stretch
      {1158, false, false, {}},  // 92 ms into the stretch
      {1174, false, true, {3, 7, 5, 2, 5, 60}},
      {1190, false, false, {}},  // on time: no stretch is open
      {1290, true, false, {}},   // opens the next
      {1306, false, false, {}},
      {1346, true, false, {}},  // from here every frame is late
      {1386, true, false, {}},
      {1426, true, true, {9, 13, 5, 4, 9, 100}},
      {1466, true, false, {}},  // left open at the end of the run
  };
  int64_t frame = 0;
  for (const auto& p : presents) {
    ++frame;
    SCOPED_TRACE(frame);
    SlowFrames::Frame slow;
    EXPECT_EQ(frames.Presented(frame, p.now_ms * kMs, kMs, frame * kMs, 2 * frame * kMs, &slow),
              p.slow);
    SlowFrames::Summary summary;
    ASSERT_EQ(frames.TakeSummary(&summary), p.summary);
    if (!p.summary) continue;
    EXPECT_EQ(summary.first_frame, p.expected.first);
    EXPECT_EQ(summary.last_frame, p.expected.last);
    EXPECT_EQ(summary.presented, p.expected.presented);
    EXPECT_EQ(summary.slow, p.expected.slow);
    EXPECT_EQ(summary.worst.frame, p.expected.worst_frame);
    EXPECT_DOUBLE_EQ(summary.worst.gap_ms, p.expected.worst_gap_ms);
  }
  SlowFrames::Summary last;
  ASSERT_TRUE(frames.Flush(&last)) << "the stretch open at the end is summed up";
  EXPECT_EQ(last.first_frame, 14);
  EXPECT_EQ(last.last_frame, 14);
  EXPECT_EQ(last.presented, 1);
  EXPECT_EQ(last.slow, 1);
  EXPECT_DOUBLE_EQ(last.worst.gap_ms, 40.0);
  EXPECT_FALSE(frames.Flush(&last)) << "and closed";
}

// A machine that makes every frame late for a minute: the summaries, with the shell's own
// period, come about every ten seconds (not a line a second, half of a loaded run's log), and
// together they count every frame and every slow one.
TEST(SlowFrames, EveryFrameLateForAMinuteIsSummedUpAboutEveryTenSeconds) {
  SlowFrames frames(16 * kMs);  // the shell's period at 60 frames a second
  int64_t summaries = 0, presented = 0, slow = 0;
  int64_t frame = 0;
  for (int64_t now_ms = 0; now_ms <= 60'000; now_ms += 40) {  // every frame 40 ms apart
    ++frame;
    SlowFrames::Frame late;
    frames.Presented(frame, now_ms * kMs, kMs, frame * kMs, 2 * frame * kMs, &late);
    SlowFrames::Summary summary;
    if (!frames.TakeSummary(&summary)) continue;
    ++summaries;
    presented += summary.presented;
    slow += summary.slow;
    EXPECT_EQ(summary.presented, summary.slow) << "every frame after the first is late";
  }
  SlowFrames::Summary last;
  if (frames.Flush(&last)) {
    presented += last.presented;
    slow += last.slow;
  }
  EXPECT_GE(summaries, 5);
  EXPECT_LE(summaries, 6);
  EXPECT_EQ(presented, frame - 1);
  EXPECT_EQ(slow, frame - 1);
}

}  // namespace
}  // namespace shell

// Program entry of the desktop shell. It builds the host side that the emulator needs (the UIKit
// host, the GL backend on an SDL window or a headless pbuffer, the host view fitted to the
// game's aspect ratio), hands the backends to the runtime, and starts the emulator thread, which
// boots the guest and runs it. The main thread then pumps SDL events into the host view until
// the window is closed, the emulator thread ends, or the requested number of frames has been
// presented.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/frame_window.h"
#include "app/live_script.h"
#include "app/png_frames.h"
#include "app/shell_options.h"
#include "client/demo/default_game.h"
#include "client/flow/game_main.h"
#include "common/ostrel/device/notifications.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/audio_host_linux.h"
#include "runtime/platform/linux/desktop_notifier.h"
#include "runtime/platform/linux/dialog_process.h"
#include "runtime/platform/linux/gl_backend_linux.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/main_queue.h"
#include "runtime/platform/linux/sdl_native_window.h"
#include "runtime/platform/linux/uikit_host_linux.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/gui/display_tree.h"
#include "common/ostrel/track.h"
#include "common/platform/billing_store.h"
#include "common/platform/platform.h"
#include "guest/http/http.h"
#include "app/platform/desktop_media_views.h"
#include "app/platform/desktop_notification_center.h"
#include "app/platform/runtime_platform.h"
#include "guest/dialog/alert_view_delegate.h"
#include "guest/engine/game_thread.h"
#include "guest/text_input/key_input.h"
#include "runtime/core/runtime/thread_host.h"

namespace {

constexpr size_t kEmulatorStackSize = 0x400000;  // 4 MiB

// An SDL event of the shell's own that wakes the windowed main thread from its wait for events
// (0 until the windowed loop registers it, and again before SDL is shut down). The mutex keeps
// a push from another thread (the emulator thread's end of the run) out of SDL_Quit, which
// frees the event queue's lock.
std::mutex g_wake_mutex;
uint32_t g_wake_event = 0;

void WakeMainThread() {
  std::lock_guard lock(g_wake_mutex);
  if (g_wake_event != 0) {
    SDL_Event event{};
    event.type = g_wake_event;
    SDL_PushEvent(&event);
  }
}

void SetWakeEvent(uint32_t type) {
  std::lock_guard lock(g_wake_mutex);
  g_wake_event = type;
}

// What the emulator thread and the present hook tell the main thread.
struct ShellSignals {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> emulator_ended{false};
  std::atomic<bool> frames_done{false};

  void Notify(std::atomic<bool>& flag) {
    {
      std::lock_guard lock(mutex);
      flag.store(true);
    }
    changed.notify_all();
    WakeMainThread();
  }
  bool ShouldQuit() const { return emulator_ended.load() || frames_done.load(); }
};

ShellSignals g_signals;

// Writes the PNG frames of --png-dir off the emulator thread; null without the option.
shell::PngFrameWriter* g_png_writer = nullptr;

// The process's CPU time so far (every thread).
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The steady clock and a CPU clock (of the process or the calling thread), in nanoseconds.
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t CpuNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The frames presented so far, counted by the present hook (emulator thread), and the steady
// clock at the first and the latest of them; reported once when the shell ends. A script's
// marks report the frames since the previous mark (`window`, the emulator thread's only).
struct PresentedFrames {
  std::atomic<int64_t> count{0};
  std::atomic<int64_t> first_ns{0};
  std::atomic<int64_t> last_ns{0};
  shell::FrameWindow window;

  void Presented() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t frame = count.fetch_add(1) + 1;
    if (frame == 1) first_ns.store(now);
    last_ns.store(now);
    window.Presented(frame, now);
  }

  void Mark(const std::string& text) {
    const shell::FrameWindow::Figures f = window.Close(ProcessCpuSeconds());
    spdlog::info(
        "[shell] mark {}: {} frames at a mean {:.1f} frames per second; process CPU {:.2f} ms "
        "per frame; longest frame {:.1f} ms (frame {})",
        text, f.frames, f.frames_per_second, f.cpu_ms_per_frame, f.longest_ms, f.longest_frame);
  }

  // One line: the frames, their mean rate from the first to the latest, and the process's CPU
  // time (every thread, the boot included) per frame.
  void Report() const {
    const int64_t n = count.load();
    const double span = static_cast<double>(last_ns.load() - first_ns.load()) * 1e-9;
    const double rate = n >= 2 && span > 0 ? static_cast<double>(n - 1) / span : 0.0;
    const double cpu = ProcessCpuSeconds();
    spdlog::info(
        "[shell] presented {} frames at a mean {:.1f} frames per second; process CPU {:.2f} s, "
        "{:.2f} ms per frame",
        n, rate, cpu, n > 0 ? 1e3 * cpu / static_cast<double>(n) : 0.0);
  }
};

PresentedFrames g_presented;

// The frames presented more than two periods after the one before (shell::SlowFrames): summed
// up once in ten seconds of them (how many of the frames presented, and the worst with what its
// time went on), and each on a line of its own with --log-slow-frames. The present hook feeds it on
// the emulator thread; the shell's end sums up the last stretch on the main thread.
struct SlowFrameLog {
  std::mutex mutex;
  std::optional<shell::SlowFrames> frames;
  bool each = false;

  void Start(int64_t period_ns, bool log_each) {
    std::lock_guard lock(mutex);
    frames.emplace(period_ns);
    each = log_each;
  }

  void Presented(int64_t frame, int64_t finish_ns) {
    std::lock_guard lock(mutex);
    if (!frames) return;
    shell::SlowFrames::Frame slow;
    if (frames->Presented(frame, SteadyNs(), finish_ns, CpuNs(CLOCK_THREAD_CPUTIME_ID),
                          CpuNs(CLOCK_PROCESS_CPUTIME_ID), &slow) &&
        each) {
      spdlog::info(
          "[shell] slow frame {}: {:.1f} ms after the one before; finishing it {:.1f} ms, the "
          "emulator thread's CPU {:.1f} ms, the process's CPU {:.1f} ms",
          slow.frame, slow.gap_ms, slow.finish_ms, slow.thread_cpu_ms, slow.process_cpu_ms);
    }
    shell::SlowFrames::Summary summary;
    if (frames->TakeSummary(&summary)) Report(summary);
  }

  void Flush() {
    std::lock_guard lock(mutex);
    shell::SlowFrames::Summary summary;
    if (frames && frames->Flush(&summary)) Report(summary);
  }

 private:
  void Report(const shell::SlowFrames::Summary& s) const {
    const shell::SlowFrames::Frame& w = s.worst;
    spdlog::info(
        "[shell] slow frames {} to {}: {} of {} frames more than {:.1f} ms after the one before; "
        "the worst, frame {}: {:.1f} ms, finishing it {:.1f} ms, the emulator thread's CPU "
        "{:.1f} ms, the process's CPU {:.1f} ms",
        s.first_frame, s.last_frame, s.slow, s.presented, frames->limit_ms(), w.frame, w.gap_ms,
        w.finish_ms, w.thread_cpu_ms, w.process_cpu_ms);
  }
};

SlowFrameLog g_slow_frames;

// The time the shell started: the home-shown line says how long the way to the village took.
const std::chrono::steady_clock::time_point g_shell_started = std::chrono::steady_clock::now();

// Set by the game (on the emulator thread) at the end of the first frame that showed the home
// village; the present hook then counts that frame as the home's (home+0).
std::atomic<bool> g_home_shown{false};

// Writes the game's display list to `path` (through a temporary file renamed into place, so a
// reader never sees half of it); false with the reason logged. Emulator thread, between frames.
bool WriteDisplayTree(const std::string& path) {
  ostrel::Stage* stage = ostrel::Stage::getInstance();
  const std::string text =
      ostrel::describeDisplayTree(stage != nullptr ? stage->getRoot() : nullptr);
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    spdlog::error("[shell] cannot write the display list to \"{}\": {}", path,
                  std::strerror(errno));
    std::remove(temporary.c_str());
  }
  return written;
}

void* EmulatorThread(void*) {
  emu2::ThreadHost::start_main_thread(0, nullptr);
  spdlog::info("[shell] emulator thread ended");
  g_signals.Notify(g_signals.emulator_ended);
  return nullptr;
}

// Starts the emulator thread, detached, with a 4 MiB stack. On failure the message goes to
// standard error and the shell goes on without a guest.
bool StartEmulatorThread() {
  pthread_attr_t attr;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_t thread;
    started = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_attr_setstacksize(&attr, kEmulatorStackSize) == 0 &&
              pthread_create(&thread, &attr, &EmulatorThread, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    static constexpr char kMessage[] = "varkorealm: emulator pthread_create failed\n";
    const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)written;
  }
  return started;
}

// Makes the folder of --png-dir; false with the reason when it cannot be made (or is not a
// folder).
bool MakePngFolder(const std::string& dir, std::string* reason) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec)) {
    *reason = "not a directory";
    return false;
  }
  if (ec) *reason = ec.message();
  return !ec;
}

// The application's life-cycle events of `kinds`, in order, on the input queue.
void PushLifecycle(emu2::LinuxGLBackend& backend, std::initializer_list<uint32_t> kinds) {
  for (uint32_t kind : kinds) {
    emu2::InputEvent event;
    event.kind = kind;
    backend.PushInputEvent(event);
  }
}

// Counts the presented frames, reads every one back for the PNG writer and injects the scripted
// taps (emulator thread). After the last frame of --frames the backend presents nothing more,
// so nothing more is counted, written or shown while the main thread winds down.
void InstallPresentHook(emu2::LinuxGLBackend& backend, const shell::Options& options,
                        std::shared_ptr<shell::LiveScript> live, int frames_per_second) {
  if (!options.png_dir.empty() || live != nullptr) {
    // A writer thread per two cores, two to four of them: a detailed frame takes a writer
    // longer than one frame's time.
    const size_t writers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
    g_png_writer = new shell::PngFrameWriter(writers, writers + 2);  // lives until the end
  }
  // Frames later than two periods after the one before are logged with what their time went on.
  g_slow_frames.Start(1'000'000'000 / std::max(frames_per_second, 1), options.log_slow_frames);
  backend.SetPresentHook([options = shell::Options(options), live, count = int64_t{0},
                          home = int64_t{0}](emu2::LinuxGLBackend& b) mutable {
    ++count;
    g_presented.Presented();
    g_slow_frames.Presented(count, b.last_finish_ns());
    if (home == 0 && g_home_shown.load()) {
      home = count;
      const std::chrono::duration<double> since =
          std::chrono::steady_clock::now() - g_shell_started;
      spdlog::info("[shell] home shown at frame {} after {:.2f} s", count, since.count());
    }
    // The presented frame that a scripted frame stands for; input timed from the home waits
    // for it (never due before).
    auto at = [&home](int64_t frame, bool from_home) {
      if (!from_home) return frame;
      return home == 0 ? std::numeric_limits<int64_t>::max() : home + frame;
    };
    // A counted or scripted run says how far it got once a second of the game's frames, so
    // that whoever watches it (a test on a busy machine) tells slow frames from a stall.
    if ((options.counted() || live != nullptr) && count % 60 == 0) {
      spdlog::info("[shell] frame {}", count);
    }
    // The live script's commands due now: its input joins the scripted input below.
    shell::LiveFrameWork due;
    if (live != nullptr) live->Poll(count, &options, &due);
    for (const shell::ScriptedDump& dump : options.dumps) {
      if (at(dump.after_frame, dump.from_home) == count) due.dumps.push_back(dump.path);
    }
    for (const std::string& path : due.dumps) {
      if (WriteDisplayTree(path))
        spdlog::info("[shell] frame {}: display list in \"{}\"", count, path);
    }
    for (const std::string& mark : due.marks) g_presented.Mark(mark);
    for (const std::string& path : due.snapshots) {
      if (emu2::Frame* frame = g_png_writer->Acquire()) {
        if (b.ReadFrame(frame)) {
          g_png_writer->Submit(frame, path);
        } else {
          g_png_writer->Release(frame);
          spdlog::error("[shell] cannot write \"{}\"", path);
        }
      }
    }
    if (g_png_writer != nullptr && !options.png_dir.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(count));
      std::string path = (std::filesystem::path(options.png_dir) / name).string();
      if (emu2::Frame* frame = g_png_writer->Acquire()) {
        if (b.ReadFrame(frame)) {
          g_png_writer->Submit(frame, std::move(path));
        } else {
          g_png_writer->Release(frame);
          spdlog::error("[shell] cannot write \"{}\"", path);
        }
      }
    }
    // A tap goes through the input queue as the host view's finger would: the next frame of
    // the frame loop delivers it.
    for (size_t i = 0; i < options.taps.size(); ++i) {
      const shell::ScriptedTap& tap = options.taps[i];
      if (at(tap.after_frame, tap.from_home) != count) continue;
      emu2::InputEvent event;
      event.x = tap.x;
      event.y = tap.y;
      event.touch_id = 0x7A900000u + static_cast<uint32_t>(i);  // apart from the host view's ids
      event.kind = emu2::InputEvent::kTouchBegan;
      b.PushInputEvent(event);
      event.kind = emu2::InputEvent::kTouchEnded;
      b.PushInputEvent(event);
    }
    // A drag: down, one move a frame, its rest at the end, up.
    for (size_t i = 0; i < options.drags.size(); ++i) {
      const shell::ScriptedDrag& drag = options.drags[i];
      const int64_t start = at(drag.after_frame, drag.from_home);
      if (count < start) continue;
      const int64_t step = count - start;
      const int64_t last = shell::ScriptedDrag::kSteps + drag.rest;
      if (step > last + 1) continue;
      const float t = static_cast<float>(std::min(step, shell::ScriptedDrag::kSteps)) /
                      static_cast<float>(shell::ScriptedDrag::kSteps);
      emu2::InputEvent event;
      event.x = drag.x0 + (drag.x1 - drag.x0) * t;
      event.y = drag.y0 + (drag.y1 - drag.y0) * t;
      event.touch_id = 0x7A980000u + static_cast<uint32_t>(i);
      event.kind = step == 0      ? emu2::InputEvent::kTouchBegan
                   : step <= last ? emu2::InputEvent::kTouchMoved
                                  : emu2::InputEvent::kTouchEnded;
      b.PushInputEvent(event);
    }
    // A held press: down, then up where it went down, frames later.
    for (size_t i = 0; i < options.holds.size(); ++i) {
      const shell::ScriptedHold& hold = options.holds[i];
      const int64_t start = at(hold.after_frame, hold.from_home);
      if (count != start && (count < start || count != start + hold.frames)) continue;
      emu2::InputEvent event;
      event.x = hold.x;
      event.y = hold.y;
      event.touch_id = 0x7AA00000u + static_cast<uint32_t>(i);
      event.kind = count == start ? emu2::InputEvent::kTouchBegan : emu2::InputEvent::kTouchEnded;
      b.PushInputEvent(event);
    }
    // A wheel's steps: one zoom about the pointer through the input queue, as the host view
    // makes of the window's wheel.
    for (const shell::ScriptedWheel& wheel : options.wheels) {
      if (at(wheel.after_frame, wheel.from_home) == count)
        b.PushInputEvent(emu2::ZoomSteps(wheel.x, wheel.y, wheel.steps));
    }
    // Away from the front and back, as a window minimised and restored: the application's
    // life cycle through the input queue, in UIKit's order. Nothing is presented while the
    // game is away, so the return is timed in frames of 1/60 s on a thread of its own.
    for (const shell::ScriptedAway& away : options.aways) {
      if (at(away.after_frame, away.from_home) != count) continue;
      PushLifecycle(b, {emu2::InputEvent::kWillResignActive, emu2::InputEvent::kDidEnterBackground});
      std::thread([&b, frames = away.frames] {
        std::this_thread::sleep_for(std::chrono::microseconds(frames * 1'000'000 / 60));
        PushLifecycle(b, {emu2::InputEvent::kWillEnterForeground,
                          emu2::InputEvent::kDidBecomeActive});
      }).detach();
    }
    // Typed text: one key per character, to the guest's first responder.
    for (const shell::ScriptedText& typed : options.texts) {
      if (at(typed.after_frame, typed.from_home) != count) continue;
      for (const emu2::InputEvent& event : emu2::TextInputEvents(typed.text))
        b.PushInputEvent(event);
    }
    if ((options.counted() && count >= at(options.frames, options.frames_from_home)) || due.quit) {
      b.StopPresenting();
      g_signals.Notify(g_signals.frames_done);
    }
  });
}

// The longest a quit waits for the game to have left the front (a frame loop that does not
// turn, or a game stuck in a call, does not keep the shell from ending).
constexpr std::chrono::seconds kLeaveLimit{5};

// The player quits (the window closed, Ctrl-C, SIGTERM): the application leaves the front first,
// as a minimised window does. The application delegate hears applicationWillResignActive: and
// applicationDidEnterBackground: (those it has not heard yet), so the game pauses and schedules
// its come-back reminders, which a player who closes the game would otherwise never get; the
// game itself is not destroyed (its end would cancel every reminder). Returns once the frame
// loop has taken the events and begun two frames after the one that took them (their calls on
// the delegate drained), or after kLeaveLimit. Nothing is sent when the emulator thread has
// ended or its frame loop never began (no game has started).
void LeaveFrontBeforeQuit(emu2::LinuxGLBackend& backend) {
  if (g_signals.emulator_ended.load() || backend.frames_begun() == 0) return;
  uint64_t last = 0;
  for (const uint32_t kind : {emu2::InputEvent::kWillResignActive,
                              emu2::InputEvent::kDidEnterBackground}) {
    const bool told = kind == emu2::InputEvent::kWillResignActive ? !backend.lifecycle_active()
                                                                  : !backend.lifecycle_foreground();
    if (told) continue;
    emu2::InputEvent event;
    event.kind = kind;
    last = backend.PushInputEvent(event);
  }
  if (last == 0) return;  // already away: the reminders were scheduled when it left
  const auto deadline = std::chrono::steady_clock::now() + kLeaveLimit;
  auto wait_until = [&](const auto& done) {
    while (!done()) {
      if (g_signals.emulator_ended.load() || std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  bool left = wait_until([&] { return backend.input_events_taken() >= last; });
  if (left) {
    const uint64_t begun = backend.frames_begun();
    left = wait_until([&] { return backend.frames_begun() >= begun + 2; });
  }
  if (left) {
    spdlog::info("[shell] the application left the front before quitting");
  } else {
    spdlog::warn("[shell] the application did not leave the front within {} s of quitting",
                 kLeaveLimit.count());
  }
}

// Ends the process without running static destructors: the emulator thread and guest threads
// may still be running on the guest memory that those destructors would unmap.
// The presented frames are reported first.
[[noreturn]] void Exit(int status) {
  std::fflush(stdout);
  g_slow_frames.Flush();
  g_presented.Report();
  if (g_png_writer != nullptr) g_png_writer->Finish();  // the frames read so far are written
  emu2::FlushLogs();
  std::fflush(stdout);
  std::_Exit(status);
}

// Set by SIGINT or SIGTERM. The handler only stores the flag, which the main thread polls, and
// writes the process-wide interrupt (async-signal-safe), which wakes a modal dialog's wait: the
// main thread is then free to end the run, the dialog's process taken down with it.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) {
  g_interrupted = 1;
  emu2::NotifyInterrupt();
}

// Installed first thing, so an early interrupt is not lost either. SDL then keeps them (it only
// installs its own over the default action), so both run modes poll the flag.
void InstallInterruptHandlers() {
  emu2::InitInterrupt();
  struct sigaction action = {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int RunHeadless(bool emulator_started) {
  if (!emulator_started) return 1;  // nothing would ever end the run
  std::unique_lock lock(g_signals.mutex);
  while (!g_signals.changed.wait_for(lock, std::chrono::milliseconds(100),
                                     [] { return g_signals.ShouldQuit(); })) {
    if (g_interrupted) {
      spdlog::info("[shell] interrupted");
      return 130;
    }
  }
  return 0;
}

int RunWindowed(SDL_Window* window, emu2::LinuxHostView& view) {
  emu2::MainQueue& queue = emu2::ProcessMainQueue();
  queue.BindToCurrentThread();
  // The loop sleeps until an event comes: the window's, a task posted to the queue or the end
  // of the run (both push the shell's own event), and looks every 100 ms for an interrupt
  // (Ctrl-C, SIGTERM), or every 10 ms while a change of the window is settling (or when SDL
  // has no event of the shell's own to give).
  const uint32_t wake_event = SDL_RegisterEvents(1);
  const bool woken = wake_event != static_cast<uint32_t>(-1);
  if (woken) SetWakeEvent(wake_event);
  queue.SetWakeHook(&WakeMainThread);
  bool quit = false;
  int status = 0;
  while (!quit && !g_signals.ShouldQuit()) {
    if (g_interrupted) {
      spdlog::info("[shell] interrupted");
      status = 130;
      break;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, woken && !view.LifecyclePending() ? 100 : 10)) {
      do {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
          // Closing the window sends both events: the closing is logged once.
          if (!quit) spdlog::info("[shell] window closed");
          quit = true;
        } else {
          view.HandleSdlEvent(event);
          // Shown again (after an unmap, or restored): without a window manager nothing gives
          // the window the focus back, and without it the game would never be active again.
          if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                                                event.window.event == SDL_WINDOWEVENT_RESTORED)) {
            emu2::SdlTakeFocusWithoutWindowManager(window);
          }
        }
      } while (SDL_PollEvent(&event));
    }
    // A focus or minimised change that has settled reaches the guest's life cycle.
    view.UpdateLifecycle(emu2::LinuxHostView::Clock::now());
    queue.Drain();
  }
  // Nothing may wait any longer on work for this thread (a modal alert, the keyboard).
  queue.Close();
  // The window closed or the shell interrupted: the game leaves the front (with the queue
  // closed, nothing it does then waits for this thread). A run that ended by its own count of
  // frames or its script's quit ends as it stands.
  if (quit || status != 0) LeaveFrontBeforeQuit(emu2::ProcessGLBackend());
  // No frame is presented into the window once it goes.
  emu2::ProcessGLBackend().DetachWindow();
  SDL_DestroyWindow(window);
  SetWakeEvent(0);
  SDL_Quit();
  return status;
}

// The shell's own program in message-box mode (see dialog_process.h): "--message-box PID",
// the request on standard input, the answer on standard output. Returns when the program is
// not one; otherwise it ends the process with the answer's status: nothing at exit (a leak
// checker's report among them) may change it.
void RunAsMessageBoxChildIfAsked(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], emu2::kMessageBoxChildOption) != 0) return;
  char* end = nullptr;
  const long pid = std::strtol(argv[2], &end, 10);
  const pid_t parent = end != argv[2] && *end == '\0' && pid > 0 ? static_cast<pid_t>(pid) : 0;
  const int status = emu2::RunMessageBoxChild(parent, STDIN_FILENO, STDOUT_FILENO);
  std::fflush(nullptr);
  std::_Exit(status);
}

// --- The steps of main --------------------------------------------------------------------------

// The command line into `options`; the status to end with when the run ends here: 2 for a
// refused command line (its error and the usage on standard error), 0 after --help.
std::optional<int> ReadCommandLine(int argc, char** argv, shell::Options* options) {
  std::string error;
  if (!shell::ParseOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "varkorealm: %s\n%s", error.c_str(), shell::Usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(shell::Usage().c_str(), stdout);
    return 0;
  }
  return std::nullopt;
}

// The test store's key, read once, here: a key file that gives none ends the run (false, the
// reason on standard error) rather than letting every purchase be refused by the server later.
bool ReadTestStoreKey(const shell::Options& options, std::string* key) {
  if (options.test_store_key.empty()) return true;
  *key = ostrel::LocalTestStore::readKeyFile(options.test_store_key);
  if (!key->empty()) return true;
  std::fprintf(stderr,
               "varkorealm: the test-store key file \"%s\" cannot be read or holds no key "
               "of %zu to %zu characters\n",
               options.test_store_key.c_str(), ostrel::LocalTestStore::kMinKeyBytes,
               ostrel::LocalTestStore::kMaxKeyBytes);
  return false;
}

// The folder of --png-dir, made before the boot; false (the reason on standard error) when it
// cannot be made.
bool MakePngFolderOf(const shell::Options& options) {
  if (options.png_dir.empty()) return true;
  std::string reason;
  if (MakePngFolder(options.png_dir, &reason)) return true;
  std::fprintf(stderr, "varkorealm: cannot create the PNG folder \"%s\": %s\n",
               options.png_dir.c_str(), reason.c_str());
  return false;
}

// The SDL window of a windowed run, the configured window's size; null for a headless run
// (--headless, no $DISPLAY, or no window to be had, which is logged).
SDL_Window* OpenWindow(const shell::Options& options, const emu2::LinuxUIKitConfig& config) {
  const char* display = std::getenv("DISPLAY");
  if (options.headless || display == nullptr || *display == '\0') return nullptr;
  // The GL backend draws into the X11 window itself.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    spdlog::error("[shell] no window ({}); running headless", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow(
      "varkorealm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
      static_cast<int>(config.window_width), static_cast<int>(config.window_height),
      SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    spdlog::error("[shell] no window ({}); running headless", SDL_GetError());
    SDL_Quit();
  }
  return window;
}

// The UIKit host over the window (headless without one). Never destroyed: the emulator thread
// may ask it questions while the process exits.
emu2::LinuxUIKitHost& MakeUIKitHost(emu2::LinuxUIKitConfig& config, SDL_Window* window) {
  config.headless = window == nullptr;
  config.alert_parent = window;
  // A modal alert is a message box in a child process of the shell's own program: the main
  // thread's wait for it ends on Ctrl-C or SIGTERM, and the box never outlives the shell. Once
  // it is answered the window takes the focus back where no window manager would give it back
  // (a box that had the focus leaves it nowhere when it goes), so the game goes on at once.
  config.alert_presenter = [window](const emu2::AlertRequest& request) {
    const int32_t tapped = emu2::ShowMessageBoxInChild(request);
    emu2::SdlTakeFocusWithoutWindowManager(window);
    return tapped;
  };
  return *new emu2::LinuxUIKitHost(config);
}

// The GL backend draws into the window, or off screen (headless, or a window it cannot draw
// into); the EGL driver loads on a thread of its own while the emulator boots rather than after.
void AttachDrawingSurface(emu2::LinuxGLBackend& backend, SDL_Window* window) {
  if (window != nullptr && !emu2::platform::LinuxAttachWindow(window)) {
    spdlog::error("[shell] the GL backend cannot draw into the window; rendering off screen");
    emu2::platform::LinuxAttachPbuffer();
  } else if (window == nullptr) {
    emu2::platform::LinuxAttachPbuffer();
  }
  std::thread([&backend] { backend.PrepareDisplay(); }).detach();
}

// The host view: the window's client area fitted to the game's aspect ratio (headless: the
// configured window), which sets the drawable to the game's pixel size; logged in one line.
void FitHostView(emu2::LinuxHostView& view, emu2::LinuxUIKitHost& host,
                 const emu2::LinuxUIKitConfig& config, SDL_Window* window) {
  int window_width = static_cast<int>(config.window_width);
  int window_height = static_cast<int>(config.window_height);
  if (window != nullptr) SDL_GetWindowSize(window, &window_width, &window_height);
  view.SetWindowSize(window_width, window_height);
  host.SetHostView(&view);  // the view lives until the process ends (Exit)
  const emu2::HostRect frame = view.frame();
  spdlog::info("[shell] {}: window {}x{}, game {}x{} points at scale {}, view {}x{} at ({}, {})",
               window == nullptr ? "headless (EGL pbuffer)" : "windowed (SDL2)", window_width,
               window_height, host.GameWidth(), host.GameHeight(), host.GameScale(), frame.width,
               frame.height, frame.x, frame.y);
}

// The live script of --script into `live` (none without the option); false (the reason on
// standard error) when it cannot be read.
bool OpenLiveScript(const shell::Options& options, std::shared_ptr<shell::LiveScript>* live) {
  if (options.script.empty()) return true;
  std::string error;
  *live = shell::LiveScript::Open(options.script, &error);
  if (*live != nullptr) return true;
  std::fprintf(stderr, "varkorealm: cannot read the script \"%s\": %s\n", options.script.c_str(),
               error.c_str());
  return false;
}

// The runtime gets its host backends: UIKit, GL and audio. The audio host is never destroyed
// either: guest threads may still play sounds while the process exits. Without a sound device
// it stays silent (its own silent output, or sound disabled).
void InstallHostBackends(emu2::LinuxUIKitHost& host, emu2::LinuxGLBackend& backend) {
  emu2::LinuxAudioHost& audio = *new emu2::LinuxAudioHost();
  emu2::SetHostBackends(&host, &backend, &audio);
}

// Local notifications kept in the sandbox and shown by the desktop's notification service (a
// log line where none answers, and always when headless); the badge is in the window's title.
// The media views answer as this desktop does. Never destroyed: the centre's thread and the
// engine may use them while the process exits.
void InstallNotificationsAndMediaViews(ostrel::RuntimePlatform& engine_platform,
                                       emu2::LinuxGLBackend& backend, SDL_Window* window) {
  ostrel::DesktopNotificationCenter::Hooks hooks;
  if (window != nullptr) {
    auto* notifier = new emu2::DesktopNotifier("varkorealm");
    hooks.show = [notifier](const ostrel::StoredNotification& n) {
      return notifier->Show("varkorealm", n.text, n.action);
    };
    hooks.badge = [window](int32_t badge) {
      emu2::ProcessMainQueue().Post([window, badge] {
        const std::string title =
            badge > 0 ? "varkorealm (" + std::to_string(badge) + ")" : "varkorealm";
        SDL_SetWindowTitle(window, title.c_str());
      });
    };
  } else {
    hooks.badge = [](int32_t badge) { spdlog::info("[notifications] badge {}", badge); };
  }
  // In front while the application is active (the window has the focus): a notification
  // shown then sets no badge.
  hooks.inFront = [&backend] { return backend.lifecycle_active(); };
  auto* notifications = new ostrel::DesktopNotificationCenter(
      emu2::Emulator::Instance().sandbox_root() / ostrel::DesktopNotificationCenter::kFileName,
      std::move(hooks));
  engine_platform.setNotificationCenter(notifications);
  engine_platform.setMediaViews(new ostrel::DesktopMediaViews());
  notifications->start();
}

// The engine's platform: it answers from the runtime's sandbox, content folder and device
// (never freed: the engine may ask it while the process exits), with the guest layer's
// keyboard view and alerts, the desktop's notifications, and HTTP through the guest layer.
void InstallEnginePlatform(emu2::LinuxGLBackend& backend, SDL_Window* window) {
  auto* engine_platform = new ostrel::RuntimePlatform(emu2::Emulator::Instance());
  // The guest layer's keyboard view and alerts, made on the game's thread (the application
  // controller marks it while it runs engine code).
  engine_platform->setGuestServices(
      {[] { return guest::text_input::NewKeyInputEditor(guest::engine::GameThreadCpu()); },
       [](const ostrel::DialogRequest& request, ostrel::DialogAnswer answer) {
         guest::dialog::ShowNativeDialog(guest::engine::GameThreadCpu(), request, std::move(answer));
       }});
  engine_platform->setOpensURLs(window != nullptr);
  InstallNotificationsAndMediaViews(*engine_platform, backend, window);
  // HTTP requests and the event-log upload go through the guest layer's URL loading.
  const std::filesystem::path sandbox = emu2::Emulator::Instance().sandbox_root();
  engine_platform->setHTTPClientFactory(
      [sandbox] { return std::make_unique<guest::http::GuestHTTPClient>(sandbox); });
  ostrel::Track::setServices(new guest::http::LogUploadServices(sandbox));
  ostrel::installPlatform(engine_platform);
  // The application controller hands the platform's remote-notification answers to the
  // engine's push service.
  ostrel::PushNotificationService::registerAsReceiverSource();
  // The engine's "debug.log" goes to the sandbox's documents folder, never the current one.
  ostrel::Debugger::setLogDirectory(ostrel::platform().documentsDirectory());
}

// The game the application controller makes (createGame): the game's main object, logging in
// to the game server of --server (the project's local server on loopback by default).
// --demo: the engine's bundled demo game instead; --test-store: purchases through the
// project's local test store.
void RegisterGame(const shell::Options& options, const std::string& test_store_key,
                  int frames_per_second) {
  if (options.demo) {
    ostrel::registerDefaultGame();
    return;
  }
  ostrel::GameMainSettings game;
  game.serverHost = options.server_host;
  game.serverPort = options.server_port;
  game.localTestStore = options.test_store;
  game.testStoreKey = test_store_key;
  // A run of counted frames is a scripted one: its frames are the game's clock, each one
  // period of the frame loop, which runs at the host's rate.
  // A live script's run is one too; --game-speed makes each period count that many times.
  if (options.counted() || !options.script.empty()) {
    game.fixedFrameTime =
        static_cast<float>(options.game_speed) / static_cast<float>(frames_per_second);
  }
  for (const shell::ScriptedTroopWindow& opening : options.troop_windows) {
    game.troopWindows.push_back({opening.after_frame, opening.screen_type, opening.from_home});
  }
  // The frame that first shows the home: the origin of input timed from it (home+F).
  game.homeShown = [] { g_home_shown.store(true); };
  ostrel::registerGameMain(game);
}

}  // namespace

// The shell's run, step by step: the command line and what it names; the window (or none);
// the UIKit host, the GL backend's surface and the host view; the present hook with its
// scripted input; the runtime's backends and the engine's platform; the game; then the
// emulator thread and the main thread's loop until the run ends.
int main(int argc, char** argv) {
  RunAsMessageBoxChildIfAsked(argc, argv);
  // Standard output (the game's and the guest's log lines) goes out a line at a time, so that a
  // log that also takes standard error never holds half a line of either.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  emu2::InstallLogger();
  InstallInterruptHandlers();
  shell::Options options;
  if (const std::optional<int> status = ReadCommandLine(argc, argv, &options)) return *status;
  std::string test_store_key;
  if (!ReadTestStoreKey(options, &test_store_key) || !MakePngFolderOf(options)) return 1;

  emu2::LinuxUIKitConfig config;  // an "iPhone5,1": a 1136 x 640 window at scale 2
  SDL_Window* window = OpenWindow(options, config);
  const bool headless = window == nullptr;
  emu2::LinuxUIKitHost& host = MakeUIKitHost(config, window);
  emu2::LinuxGLBackend& backend = emu2::ProcessGLBackend();
  AttachDrawingSurface(backend, window);
  emu2::LinuxHostView view(backend, host.GameWidth(), host.GameHeight(), host.GameScale());
  FitHostView(view, host, config, window);

  std::shared_ptr<shell::LiveScript> live;
  if (!OpenLiveScript(options, &live)) return 1;
  InstallPresentHook(backend, options, std::move(live), host.MaxFramesPerSecond());
  InstallHostBackends(host, backend);
  InstallEnginePlatform(backend, window);
  RegisterGame(options, test_store_key, host.MaxFramesPerSecond());

  const bool started = StartEmulatorThread();
  const int status = headless ? RunHeadless(started) : RunWindowed(window, view);
  // Headless, an interrupt is the player's quit (the windowed loop leaves the front itself).
  if (headless && status == 130) LeaveFrontBeforeQuit(backend);
  Exit(status);
}

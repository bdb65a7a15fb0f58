// The application itself, idle in the village after the login ("app_village/headless"): the
// game server (build/server/game-server) on a loopback port with a fresh database and the
// application (build/app/varkorealm --headless, a new account in a fresh sandbox) as child
// processes. Once the home has shown (the shell's "[shell] home shown at frame N") and 60 more
// frames have settled it, the benchmark marks the start through the application's script
// (--script), lets 1,200 frames pass and marks the end; the shell's line for that mark has the
// process's CPU time a frame over exactly those frames, their mean rate and the longest frame.
// A new account's first screen after the login is its village with the tutorial's first text.
//
// Beside it, in the same run, the village-frame benchmark's scene (village_frame/llvmpipe: the
// same village drawn by this process on its own llvmpipe context, clear to Stage, glFinish)
// draws 300 frames before the application starts and 300 after it ends; its CPU a frame is the
// mean of both. Counters: "app_cpu_ms" (the application's process CPU a frame), "village_cpu_ms"
// (the scene's), "x_village" (their ratio), "app_fps", "longest_ms" (the longest frame of the
// 1,200) and "x_goal" (x_village / 1.2: the goal is at most 1.2 times the scene's CPU). The
// table's time is the application's CPU a frame. Each repetition is one whole run (about half
// a minute); the driver prints the median "x_goal" of the repetitions and their spread:
//   env -u DISPLAY build/bench/varko_bench --benchmark_filter=app_village
//     --benchmark_repetitions=5  (one line)
// With a DISPLAY, "app_village/windowed" runs the application in a window on it as well (its
// goal: at most 1.5 times the scene's CPU), e.g. on a virtual X display (Xvfb).
//
// The suite's smoke run (a --benchmark_min_time under a second) runs a short version: the
// marks 30 frames apart from the first frame, without waiting for the home, and 5 frames of
// the scene; it checks the harness, not the figures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/llvmpipe_context.h"
#include "common/ostrel/flash/gl_api.h"
#include "tests/client/world/home_village_scene.h"
#include "tests/support/app_session.h"
#include "tests/support/project_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIdleFrames = 1200;
constexpr int kSettleFrames = 60;
constexpr int kSceneFrames = 300;  // before the run, and as many after it
constexpr int kSmokeIdleFrames = 30;
constexpr int kSmokeSceneFrames = 5;

// Whether the driver runs as the suite's smoke run: a minimum time under a second on its
// command line (the benchmark library does not hand it to a benchmark).
bool SmokeRun() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) {
    static const std::string kFlag = "--benchmark_min_time=";
    if (arg.rfind(kFlag, 0) == 0) return std::atof(arg.c_str() + kFlag.size()) < 1.0;
  }
  return false;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The scene's process CPU a frame over `frames` frames, as village_frame/llvmpipe measures it.
double SceneCpuMs(ostrel::test::HomeVillageScene& scene, int frames) {
  scene.drawFrame(1.0f / 60.0f);
  glFinish();
  const double before = ProcessCpuSeconds();
  for (int i = 0; i < frames; ++i) {
    scene.drawFrame(1.0f / 60.0f);
    glFinish();
  }
  return 1e3 * (ProcessCpuSeconds() - before) / frames;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell's figures of the frames between two marks.
struct MarkFigures {
  int frames = 0;
  double fps = 0;
  double cpu_ms = 0;
  double longest_ms = 0;
};

// One run of the application: started with a script, driven through it, its log read.
class AppRun {
 public:
  AppRun(const std::string& port, const fs::path& dir, bool windowed) : dir_(dir) {
    fs::create_directories(dir / "sandbox");
    script_ = dir / "script.txt";
    log_ = dir / "app.log";
    std::ofstream(script_, std::ios::trunc).flush();
    std::vector<std::string> more = {"--script", script_.string()};
    std::vector<std::string> args = test_support::appArgs(port, 0, {}, more);
    test_support::ChildProcess::Environment env = test_support::appSandbox(dir / "sandbox");
    if (windowed) {
      args.erase(std::remove(args.begin(), args.end(), "--headless"), args.end());
      env.emplace_back("DISPLAY", std::getenv("DISPLAY"));
    }
    app_ = std::make_unique<test_support::ChildProcess>(args, log_, env);
  }
  ~AppRun() {
    if (app_->running()) {
      Send("quit");
      if (!app_->wait(20)) app_->stop();
    }
  }

  void Send(const std::string& line) {
    std::ofstream out(script_, std::ios::app);
    out << line << '\n';
  }

  // Waits for a log line holding `text` after the last one waited for; false when the run
  // ended first, the game showed its error popup, or `seconds` passed.
  bool WaitFor(const std::string& text, int seconds, std::string* line = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const bool ended = app_->hasEnded();
      const std::string whole = ReadWhole(log_);
      const size_t at = whole.find(text, cursor_);
      if (at != std::string::npos) {
        const size_t start = whole.rfind('\n', at);
        size_t eol = whole.find('\n', at);
        if (eol == std::string::npos) eol = whole.size();
        if (line != nullptr) {
          const size_t from = start == std::string::npos ? 0 : start + 1;
          *line = whole.substr(from, eol - from);
        }
        cursor_ = eol;
        return true;
      }
      if (whole.find("[flow] error popup", cursor_) != std::string::npos) return false;
      if (ended || std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Marks the start, lets `frames` frames pass and marks the end; the shell's figures of the
  // frames between the marks.
  bool Measure(int frames, MarkFigures* out, std::string* error) {
    Send("mark bench-start");
    Send("wait " + std::to_string(frames));
    Send("mark bench-end");
    std::string line;
    if (!WaitFor("[shell] mark bench-end:", 60 + frames / 10, &line)) {
      *error = "no end mark in " + log_.string();
      return false;
    }
    static const std::regex figures(
        R"((\d+) frames at a mean ([0-9.]+) frames per second; process CPU ([0-9.]+) ms per frame; longest frame ([0-9.]+) ms)");
    std::smatch m;
    if (!std::regex_search(line, m, figures)) {
      *error = "cannot read \"" + line + "\"";
      return false;
    }
    out->frames = std::stoi(m[1].str());
    out->fps = std::stod(m[2].str());
    out->cpu_ms = std::stod(m[3].str());
    out->longest_ms = std::stod(m[4].str());
    return true;
  }

  bool Quit() {
    Send("quit");
    return app_->wait(30);
  }

  const fs::path& log() const { return log_; }

 private:
  fs::path dir_;
  fs::path script_;
  fs::path log_;
  size_t cursor_ = 0;
  std::unique_ptr<test_support::ChildProcess> app_;
};

void AppVillage(benchmark::State& state, bool windowed, double goal) {
  if (!test_support::builtProgramsExist())
    return state.SkipWithError("the application or the game server is not built");
  emu2::LinuxGLBackend* backend = bench::Llvmpipe();
  if (backend == nullptr) return state.SkipWithError("no headless GL context");
  backend->MakeCurrent();
  ostrel::ScopedGlApi scope(&ostrel::hostGlApi());
  ostrel::test::HomeVillageScene scene;
  if (!scene.ok()) return state.SkipWithError(scene.failure().c_str());
  for (int warm = 0; warm < 5; ++warm) scene.drawFrame(1.0f / 60.0f);
  glFinish();

  const bool smoke = SmokeRun();
  const int idle_frames = smoke ? kSmokeIdleFrames : kIdleFrames;
  const int scene_frames = smoke ? kSmokeSceneFrames : kSceneFrames;
  const fs::path dir = test_support::makeTempDirectory("varko_app_village");
  if (dir.empty()) return state.SkipWithError("no temporary folder");
  std::unique_ptr<test_support::ChildProcess> server;
  const std::string port = test_support::startGameServer(
      &server, dir / "server.sqlite", dir / "server.log", {"--new-accounts-per-address", "0"});
  if (port.empty()) {
    fs::remove_all(dir);
    return state.SkipWithError("the game server did not start");
  }

  double app_ms = 0, scene_ms = 0, fps = 0, longest = 0;
  int runs = 0;
  std::string error;
  for (auto _ : state) {
    const double scene_before = SceneCpuMs(scene, scene_frames);
    MarkFigures figures;
    {
      AppRun app(port, dir / ("run" + std::to_string(runs)), windowed);
      const bool home = smoke || app.WaitFor("[shell] home shown at frame", 180);
      if (home) app.Send("wait " + std::to_string(kSettleFrames));
      if (!home) {
        error = "the home did not show (" + app.log().string() + ")";
      } else if (app.Measure(idle_frames, &figures, &error) && !app.Quit()) {
        error = "the application did not end cleanly (" + app.log().string() + ")";
      }
    }
    if (!error.empty()) break;
    const double scene_after = SceneCpuMs(scene, scene_frames);
    const double scene_run = (scene_before + scene_after) / 2;
    state.SetIterationTime(figures.cpu_ms * 1e-3);
    app_ms += figures.cpu_ms;
    scene_ms += scene_run;
    fps += figures.fps;
    longest = std::max(longest, figures.longest_ms);
    ++runs;
  }
  server->stop();
  if (!error.empty()) return state.SkipWithError(error.c_str());  // the folder is kept
  fs::remove_all(dir);
  if (runs == 0) return;
  app_ms /= runs;
  scene_ms /= runs;
  state.counters["app_cpu_ms"] = app_ms;
  state.counters["village_cpu_ms"] = scene_ms;
  state.counters["x_village"] = app_ms / scene_ms;
  state.counters["app_fps"] = fps / runs;
  state.counters["longest_ms"] = longest;
  state.counters["x_goal"] = app_ms / scene_ms / goal;
}

void BM_AppVillageHeadless(benchmark::State& state) { AppVillage(state, false, 1.2); }
void BM_AppVillageWindowed(benchmark::State& state) { AppVillage(state, true, 1.5); }

BENCHMARK(BM_AppVillageHeadless)
    ->Name("app_village/headless")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Registered only with a display to open the window on.
const bool g_windowed_registered = [] {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  benchmark::RegisterBenchmark("app_village/windowed", BM_AppVillageWindowed)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

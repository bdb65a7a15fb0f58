/*
 * Starts the game server and the headless application as child processes, each writing into its
 * own log file, and drives them by watching those logs. ChildProcess forks and execs a program and
 * reaps it later through waitpid, either without waiting (hasEnded), with a timeout (wait) or by
 * stopping it (stop); ended records the outcome. ScriptedApp appends command lines to a script
 * file that the application reads. It then scans the application's log from m_cursor for the echo
 * of a command, and each match moves the cursor past that line. The order is therefore send, then
 * waitFor, and each line is matched only once.
 */
#include "tests/support/app_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/project_paths.h"

namespace test_support {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const std::vector<std::string>& args, const fs::path& log,
                           const Environment& env)
    : m_log(log) {
  // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
  std::vector<char*> argv;
  // execv takes char* arrays. The strings in args stay alive until the call, because the
  // constructor runs before the caller's vector goes away.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The log is opened before fork. O_CLOEXEC closes this descriptor at exec, while the copies that
  // dup2 makes as stdout and stderr stay open in the child.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_pid = fork();
  if (m_pid == 0) {
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit keeps the child from returning into the test's code,
    // and 127 becomes the exit code that the parent reads.
    _exit(127);
  }
  // The parent closes its own copy, so only the child keeps the log open.
  if (fd >= 0) close(fd);
}

ChildProcess::~ChildProcess() { stop(); }

// m_pid 0 marks the child as reaped. An exit code is recorded only for a normal exit, so a child
// ended by a signal leaves m_exitCode empty.
void ChildProcess::ended(int status) {
  m_pid = 0;
  if (WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
}

bool ChildProcess::wait(int seconds) {
  if (m_pid <= 0) return m_exitCode == 0;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(seconds);
  // The hard limit is ten times `seconds`. With seconds = 30, a log that keeps growing is waited
  // for up to 300 s.
  const auto last = start + std::chrono::seconds(10 * seconds);
  auto grew = start;
  std::error_code error;
  uintmax_t size = fs::file_size(m_log, error);
  for (;;) {
    if (hasEnded()) return m_exitCode == 0;
    const auto now = Clock::now();
    const uintmax_t logged = fs::file_size(m_log, error);
    if (logged != size) {
      size = logged;
      grew = now;
    }
    // Gives up only after the deadline, and then only when the log has not grown for a minute or
    // the hard limit has passed. A run that is still logging past its deadline keeps getting time.
    if (now > deadline && (now - grew > std::chrono::minutes(1) || now > last)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  int status = 0;
  // The killed child is reaped so it leaves no zombie. m_exitCode stays empty because the child
  // never reported an exit.
  kill(m_pid, SIGKILL);
  waitpid(m_pid, &status, 0);
  m_pid = 0;  // killed here: no exit code
  return false;
}

void ChildProcess::stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
  ended(status);
}

bool ChildProcess::hasEnded() {
  if (m_pid <= 0) return true;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs, and any value other than the pid counts
  // as still running.
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
  ended(status);
  return true;
}

bool ChildProcess::signal(int sig) { return m_pid > 0 && kill(m_pid, sig) == 0; }

namespace {

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string startGameServer(std::unique_ptr<ChildProcess>* server, const fs::path& db,
                            const fs::path& log, const std::vector<std::string>& extraArgs) {
  const auto& paths = projectPaths();
  // Port 0 lets the server pick a free port. The port it actually chose is read back from its log
  // line.
  std::vector<std::string> args = {paths.buildDir + "/server/game-server", "--port", "0", "--db",
                                   db.string(), "--content", paths.sourceDir + "/content"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  *server = std::make_unique<ChildProcess>(args, log);
  const std::regex listening(R"(\[server\] listening on 127\.0\.0\.1:(\d+))");
  // 200 polls 100 ms apart give the server about 20 s to log the line. The whole log is reread on
  // each poll.
  for (int i = 0; i < 200; ++i) {
    std::smatch m;
    const std::string text = readWhole(log);
    if (std::regex_search(text, m, listening)) return m[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // An empty port tells the caller the server never logged that it was listening.
  return "";
}

std::vector<std::string> appArgs(const std::string& port, int frames, const fs::path& pngDir,
                                 const std::vector<std::string>& more) {
  std::vector<std::string> args = {projectPaths().buildDir + "/app/varkorealm", "--headless"};
  if (frames > 0) {
    args.push_back("--frames");
    args.push_back(std::to_string(frames));
  }
  if (!port.empty()) {
    args.push_back("--server");
    args.push_back("127.0.0.1:" + port);
  }
  if (!pngDir.empty()) {
    args.push_back("--png-dir");
    args.push_back(pngDir.string());
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

ChildProcess::Environment appSandbox(const fs::path& dir) {
  return {{"VARKO_SANDBOX", dir.string()}};
}

ScriptedApp::ScriptedApp(Options options) : m_options(std::move(options)) {
  fs::create_directories(m_options.dir);
  m_script = m_options.dir / "script.txt";
  m_log = m_options.dir / "app.log";
  // The script is created empty before the application starts, so the application finds the file,
  // and no lines are left from an earlier run in the same folder.
  std::ofstream(m_script, std::ios::trunc).flush();
  std::vector<std::string> more = {"--script", m_script.string(), "--game-speed",
                                   std::to_string(m_options.speed)};
  more.insert(more.end(), m_options.more.begin(), m_options.more.end());
  m_app = std::make_unique<ChildProcess>(
      appArgs(m_options.port, 0, m_options.allFrames ? m_options.dir / "all" : fs::path(), more),
      m_log, appSandbox(m_options.sandbox));
}

ScriptedApp::~ScriptedApp() {
  // stop does nothing once quit has reaped the child, so SIGTERM only reaches an application still
  // running after 20 s.
  if (m_app->running() && !quit(20)) m_app->stop();
}

void ScriptedApp::send(const std::string& line) {
  // One write per line, appended: the application reads whole lines only.
  std::ofstream out(m_script, std::ios::app);
  out << line << '\n';
}

namespace {

std::string number(float v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

std::string point(float x, float y) { return number(x) + "," + number(y); }

}  // namespace

void ScriptedApp::tap(float x, float y) { send("tap " + point(x, y)); }

void ScriptedApp::drag(float x0, float y0, float x1, float y1, int rest) {
  send("drag " + point(x0, y0) + ":" + point(x1, y1) + ":" + std::to_string(rest));
}

void ScriptedApp::hold(float x, float y, int frames) {
  send("hold " + point(x, y) + ":" + std::to_string(frames));
}

void ScriptedApp::type(const std::string& text) { send("type " + text); }

void ScriptedApp::wait(int frames) { send("wait " + std::to_string(frames)); }

fs::path ScriptedApp::snap(const std::string& step) { return written("snap", step, ".png"); }

fs::path ScriptedApp::dump(const std::string& step) { return written("dump", step, ".json"); }

fs::path ScriptedApp::written(const std::string& command, const std::string& step,
                              const std::string& extension) {
  char prefix[16];
  // Snaps and dumps share one counter, so the third file of a run gets the prefix "03_".
  std::snprintf(prefix, sizeof prefix, "%02d_", ++m_snaps);
  const fs::path path = m_options.dir / (prefix + step + extension);
  send(command + " " + path.string());
  // Waits until the application echoes the command in its log before it looks for the file.
  if (!waitFor(command + " " + path.string())) return {};
  // The writer renames the file once it is whole.
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(path)) return path;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

bool ScriptedApp::sync(int seconds) {
  // m_marks makes every mark unique ("sync 1", "sync 2", and so on), so an earlier echo can never
  // satisfy a later sync.
  const std::string mark = "sync " + std::to_string(++m_marks);
  send("mark " + mark);
  return waitFor("mark " + mark, seconds);
}

bool ScriptedApp::seen(const std::string& text) const {
  // The search starts at m_cursor, so lines already consumed by waitFor are ignored.
  return readWhole(m_log).find(text, m_cursor) != std::string::npos;
}

int64_t lastFrameLogged(const std::string& log) {
  int64_t last = 0;
  for (const char* tag : {"[shell] frame ", "[script] frame "}) {
    // Takes the last occurrence of each tag and keeps the larger of the two numbers. strtoll stops
    // at the first non-digit, such as the ":" after "[script] frame N".
    const size_t at = log.rfind(tag);
    if (at == std::string::npos) continue;
    last = std::max<int64_t>(last, std::strtoll(log.c_str() + at + std::strlen(tag), nullptr, 10));
  }
  return last;
}

bool ScriptedApp::waitFor(const std::string& text, int seconds) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(seconds);
  int64_t firstFrame = -1;
  int64_t frame = -1;
  auto moved = start;  // when the last new frame was seen
  for (;;) {
    // Read before looking at the process: the last lines of an ended run count too.
    const bool ended = !running();
    const std::string whole = readWhole(m_log);
    const size_t at = whole.find(text, m_cursor);
    if (at != std::string::npos) {
      const size_t eol = whole.find('\n', at);
      // The cursor moves past the end of the matched line, or to the end of the log when that line
      // is not finished yet, so the next waitFor starts after it.
      m_cursor = eol == std::string::npos ? whole.size() : eol + 1;
      return true;
    }
    // An error popup after the cursor ends the wait at once, because nothing the script waits for
    // would follow it.
    if (whole.find("[flow] error popup", m_cursor) != std::string::npos) return false;
    if (ended) return false;
    const auto now = Clock::now();
    const int64_t latest = lastFrameLogged(whole);
    // The first pass fixes the frame that the frame budget counts from.
    if (firstFrame < 0) firstFrame = latest;
    if (latest != frame) {
      frame = latest;
      moved = now;
    }
    // With seconds = 60, the wait fails only after 60 s on the clock, and then only once 3600
    // frames have passed since the first pass or no new frame has appeared for a minute.
    if (now > deadline &&
        (frame - firstFrame >= int64_t{60} * seconds || now - moved > std::chrono::minutes(1))) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ScriptedApp::quit(int seconds) {
  // exitCode is an optional. Comparing it with 0 is false when it is empty, for example after a
  // signal or a kill.
  if (!m_app->running()) return m_app->exitCode() == 0;
  send("quit");
  return m_app->wait(seconds);
}

// hasEnded reaps the child when it has exited, so running also updates the recorded exit code.
bool ScriptedApp::running() { return !m_app->hasEnded(); }

std::string ScriptedApp::log() const { return readWhole(m_log); }

bool builtProgramsExist() {
  const auto& paths = projectPaths();
  return !paths.buildDir.empty() && fs::exists(paths.buildDir + "/server/game-server") &&
         fs::exists(paths.buildDir + "/app/varkorealm");
}

fs::path makeTempDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp replaces the XXXXXX in the buffer itself, so pattern becomes the created path. An
  // empty path means the directory was not created.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void keepOrRemoveRuns(const fs::path& dir, const std::string& tag) {
  // The folder is kept when the current test has already failed or VARKO_KEEP_FRAMES is set to any
  // value.
  if (::testing::Test::HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
    std::printf("[%s] frames and logs in %s\n", tag.c_str(), dir.c_str());
  } else {
    fs::remove_all(dir);
  }
}

}  // namespace test_support

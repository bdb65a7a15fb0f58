// Running the real programs from a test: the game server on a free loopback port and the
// application headless against it, each a child process with its output in a log file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A child process with its output (stdout and stderr) in a file; stopped (SIGTERM, then waited
// for) when destroyed while still running.
class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& log,
               const Environment& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Waits for the end; true when it ended by itself with status 0. `seconds` is what a quiet
  // machine needs: past it, a child whose log still grows (the application's counted and
  // scripted runs log "[shell] frame N" every 60 frames) is waited for as long as it goes on
  // (a busy machine's frames come slower), up to ten times `seconds`; one whose log has not
  // grown for a minute is stuck. A child still running afterwards is killed (SIGKILL) so the
  // test never leaves it behind.
  bool wait(int seconds);
  // SIGTERM and wait; nothing when it has ended.
  void stop();
  // Whether it has ended (looked at without waiting).
  bool hasEnded();
  // Sends the signal while it runs; false when it has ended.
  bool signal(int sig);
  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }
  // The status it passed to exit, once it ended by itself that way; none while it runs, when a
  // signal ended it, or when wait had to kill it.
  std::optional<int> exitCode() const { return m_exitCode; }

 private:
  // Records how a child that waitpid reported ended.
  void ended(int status);

  pid_t m_pid = 0;
  std::optional<int> m_exitCode;
  std::filesystem::path m_log;
};

// The game server (build/server/game-server) over `db` with the repository's content folder, on
// an ephemeral port of 127.0.0.1; `extraArgs` are appended (a "--content DIR" there replaces
// the repository's folder: the server takes the last). Answers the port once the server logs
// that it listens (up to 20 s), or "" (the server's log says why).
std::string startGameServer(std::unique_ptr<ChildProcess>* server,
                            const std::filesystem::path& db, const std::filesystem::path& log,
                            const std::vector<std::string>& extraArgs = {});

// The application's command line: headless, `frames` frames (no --frames when `frames` is 0 or
// less: it runs until it is stopped), against 127.0.0.1:`port` (no --server when `port` is
// empty), PNG frames in `pngDir` when it is not empty, then `more`.
std::vector<std::string> appArgs(const std::string& port, int frames,
                                 const std::filesystem::path& pngDir,
                                 const std::vector<std::string>& more = {});

// The environment that gives the application its own sandbox (keychain, settings) in `dir`: a
// new account on the first run, the same account on the next ones.
ChildProcess::Environment appSandbox(const std::filesystem::path& dir);

// The application run by a test that plays it step by step (its --script): the test waits for
// what the game logs (a tutorial step, a window, the end of a battle) and then taps, instead of
// guessing the frame at which the game gets there. The game advances a fixed 1/60 s a frame
// times `speed` (the game server must allow that speed: startGameServer's "--turn-speed").
// Each step's frame is written by snap() into the run's folder, numbered in order.
class ScriptedApp {
 public:
  struct Options {
    std::string port;                 // the game server on 127.0.0.1
    std::filesystem::path dir;        // the run's folder: its log, script and frames
    std::filesystem::path sandbox;    // the account's sandbox (a new account when new)
    int speed = 1;                    // --game-speed
    bool allFrames = false;           // also every frame in dir/all (--png-dir)
    std::vector<std::string> more;    // more options for the application
  };
  explicit ScriptedApp(Options options);
  // Ends the run (quit, then SIGTERM when it does not end).
  ~ScriptedApp();
  ScriptedApp(const ScriptedApp&) = delete;
  ScriptedApp& operator=(const ScriptedApp&) = delete;

  // Input in game points (480 x 320), after the next frame (or after the waits sent before).
  void tap(float x, float y);
  // `rest` frames still at the end before the finger lifts (no fling).
  void drag(float x0, float y0, float x1, float y1, int rest = 0);
  void hold(float x, float y, int frames);
  void type(const std::string& text);
  // The commands sent after it take effect `frames` frames later.
  void wait(int frames);
  // Writes the frame presented next as dir/NN_<step>.png (NN counts the snaps of the run) and
  // waits for the file (up to 60 s); the path, or empty when it did not come.
  std::filesystem::path snap(const std::string& step);
  // Writes the game's display list after the frame presented next as dir/NN_<step>.json (NN
  // counts the snaps and dumps of the run) and waits for the file (up to 60 s); the path, or
  // empty when it did not come.
  std::filesystem::path dump(const std::string& step);
  // Waits until everything sent so far has taken effect (up to `seconds`).
  bool sync(int seconds = 60);
  // Waits for a log line holding `text` after the last line waited for, and moves past it;
  // false when it did not come within `seconds` of the game's frames (60 a second, however
  // long a busy machine takes to present them, but never less than `seconds` on the clock),
  // when the run stalled (no frame for a minute), when the application ended first, or when
  // the game showed its error popup (a lost connection: nothing the script waits for comes
  // after it).
  bool waitFor(const std::string& text, int seconds = 60);
  // Whether `text` is in the log after the last line waited for (without waiting).
  bool seen(const std::string& text) const;
  // Ends the run as --frames does and waits for it; true when it ended with status 0.
  bool quit(int seconds = 30);
  bool running();
  // The whole log so far.
  std::string log() const;
  const std::filesystem::path& dir() const { return m_options.dir; }
  // One line of the script as it is (see app/live_script.h).
  void send(const std::string& line);

 private:
  // Asks for a file of the frame presented next (snap, dump) and waits for it.
  std::filesystem::path written(const std::string& command, const std::string& step,
                                const std::string& extension);

  Options m_options;
  std::filesystem::path m_script;
  std::filesystem::path m_log;
  std::unique_ptr<ChildProcess> m_app;
  size_t m_cursor = 0;  // the log's bytes waited past
  int m_snaps = 0;
  int m_marks = 0;
};

// The last frame an application's log tells of ("[shell] frame N" or "[script] frame N: ..."),
// 0 before any.
int64_t lastFrameLogged(const std::string& log);

// True when the build has the game server and the application (the end-to-end tests' first
// check).
bool builtProgramsExist();

// A fresh directory under /tmp named after `prefix`.
std::filesystem::path makeTempDirectory(const std::string& prefix);

// The end of a test's runs in `dir`: kept, and named on stdout after "[`tag`] ", when the test
// has failed or VARKO_KEEP_FRAMES is set (a person looks at the frames); removed otherwise.
void keepOrRemoveRuns(const std::filesystem::path& dir, const std::string& tag);

}  // namespace test_support

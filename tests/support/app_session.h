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
  // Waits up to `seconds` for the end; true when it ended by itself with status 0. A child
  // still running afterwards is killed (SIGKILL) so the test never leaves it behind.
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

// True when the build has the game server and the application (the end-to-end tests' first
// check).
bool builtProgramsExist();

// A fresh directory under /tmp named after `prefix`.
std::filesystem::path makeTempDirectory(const std::string& prefix);

}  // namespace test_support

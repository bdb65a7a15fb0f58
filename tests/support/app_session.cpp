#include "tests/support/app_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/project_paths.h"

namespace test_support {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const std::vector<std::string>& args, const fs::path& log,
                           const Environment& env) {
  // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_pid = fork();
  if (m_pid == 0) {
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (fd >= 0) close(fd);
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::ended(int status) {
  m_pid = 0;
  if (WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
}

bool ChildProcess::wait(int seconds) {
  if (m_pid <= 0) return m_exitCode == 0;
  for (int i = 0; i < seconds * 10; ++i) {
    if (hasEnded()) return m_exitCode == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  int status = 0;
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
  std::vector<std::string> args = {paths.buildDir + "/server/game-server", "--port", "0", "--db",
                                   db.string(), "--content", paths.sourceDir + "/content"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  *server = std::make_unique<ChildProcess>(args, log);
  const std::regex listening(R"(\[server\] listening on 127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 200; ++i) {
    std::smatch m;
    const std::string text = readWhole(log);
    if (std::regex_search(text, m, listening)) return m[1].str();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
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

bool builtProgramsExist() {
  const auto& paths = projectPaths();
  return !paths.buildDir.empty() && fs::exists(paths.buildDir + "/server/game-server") &&
         fs::exists(paths.buildDir + "/app/varkorealm");
}

fs::path makeTempDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace test_support

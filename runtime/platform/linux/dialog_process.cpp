#include "runtime/platform/linux/dialog_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/uikit_host_linux.h"

extern char** environ;

namespace emu2 {

namespace {

// ---- The interrupt ---------------------------------------------------------------------------

std::atomic<int> g_interrupt_read{-1};
std::atomic<int> g_interrupt_write{-1};
volatile sig_atomic_t g_interrupted = 0;

// ---- Pipes and descriptors -------------------------------------------------------------------

class Fd {
 public:
  Fd() = default;
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  return true;
}

// write() to a pipe whose reader may have gone, without the SIGPIPE that would end the shell:
// the signal is blocked on this thread for the call, and one it raised is taken back.
ssize_t WriteWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (n < 0 && error == EPIPE && !was_pending) {
    const timespec now = {};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

// The child and every process of its group: killed and the child reaped, once.
class ChildGroup {
 public:
  explicit ChildGroup(pid_t pid) : pid_(pid) {}
  ~ChildGroup() { Kill(); }
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  void Kill() {
    if (pid_ <= 0) return;
    // The group is the child's own (its pid), still valid while any member is left, and the pid
    // cannot be reused before the child is reaped below.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap();
  }
  // Waits for the child's end, then kills what is left of its group (whatever it forked and
  // left running) while the ended child still holds the group's id, and reaps the child; its
  // status.
  int Finish() {
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    kill(-pid_, SIGKILL);
    return Reap();
  }

 private:
  int Reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return status;
  }


  pid_t pid_;
};

std::optional<int32_t> ParseAnswer(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// ---- The request's text ----------------------------------------------------------------------

constexpr size_t kMaxButtons = 64;

void AppendText(std::string* out, std::string_view text) {
  *out += std::to_string(text.size());
  *out += '\n';
  out->append(text);
}

// A decimal number up to the next line break, which is consumed.
bool TakeNumber(std::string_view* bytes, size_t* value) {
  const size_t line = bytes->find('\n');
  if (line == std::string_view::npos || line == 0) return false;
  const auto [end, ec] = std::from_chars(bytes->data(), bytes->data() + line, *value);
  if (ec != std::errc() || end != bytes->data() + line) return false;
  bytes->remove_prefix(line + 1);
  return true;
}

bool TakeText(std::string_view* bytes, std::string* text) {
  size_t length = 0;
  if (!TakeNumber(bytes, &length) || length > bytes->size()) return false;
  text->assign(bytes->substr(0, length));
  bytes->remove_prefix(length);
  return true;
}

// ---- The dialog child's parent watch ---------------------------------------------------------

extern "C" void OnDialogParentGone(int) {
  // Only the leader of its own group takes the group down: never the shell's group.
  if (getpgrp() == getpid()) kill(0, SIGKILL);
  _exit(1);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void InitInterrupt() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      spdlog::error("[emu2] the interrupt's pipe cannot be made: {}", std::strerror(errno));
      return;
    }
    g_interrupt_read.store(fds[0]);
    g_interrupt_write.store(fds[1]);
  });
}

void NotifyInterrupt() {
  const int saved = errno;
  g_interrupted = 1;
  const int fd = g_interrupt_write.load();
  // The byte stays in the pipe: every wait, later ones too, sees the interrupt.
  if (fd >= 0) {
    const ssize_t n = write(fd, "!", 1);
    (void)n;  // a full pipe is readable already
  }
  errno = saved;
}

bool Interrupted() { return g_interrupted != 0; }

int InterruptFd() { return g_interrupt_read.load(); }

DialogOutcome RunDialogProcess(const std::vector<std::string>& argv, std::string_view input,
                               int interrupt_fd) {
  DialogOutcome outcome;
  if (argv.empty()) return outcome;
  Fd child_in, to_child, from_child, child_out;
  if (!MakePipe(&child_in, &to_child) || !MakePipe(&from_child, &child_out)) {
    spdlog::error("[emu2] dialog: no pipe: {}", std::strerror(errno));
    return outcome;
  }
  // Our ends never block: a child that does not read its input must not hold the wait up.
  fcntl(to_child.get(), F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, child_in.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_out.get(), STDOUT_FILENO);
  // Nothing else of the shell's (its sockets, its display connection) stays open in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, led by the child
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    spdlog::error("[emu2] dialog: \"{}\" cannot be started: {}", argv[0], std::strerror(spawned));
    return outcome;
  }
  ChildGroup group(pid);
  child_in.Close();
  child_out.Close();

  std::string_view pending = input;
  if (pending.empty()) to_child.Close();
  std::string output;
  while (true) {
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = pollfd{from_child.get(), POLLIN, 0};
    const nfds_t interrupt_slot = n;
    if (interrupt_fd >= 0) fds[n++] = pollfd{interrupt_fd, POLLIN, 0};
    const nfds_t input_slot = n;
    if (to_child.get() >= 0) fds[n++] = pollfd{to_child.get(), POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;  // a signal: its handler may have written the interrupt
      spdlog::error("[emu2] dialog: poll failed: {}", std::strerror(errno));
      return outcome;  // the group is killed on the way out
    }
    if (interrupt_fd >= 0 && (fds[interrupt_slot].revents & POLLIN) != 0) {
      group.Kill();
      outcome.kind = DialogOutcome::kInterrupted;
      return outcome;
    }
    if (to_child.get() >= 0 && fds[input_slot].revents != 0) {
      const ssize_t wrote = WriteWithoutSigpipe(to_child.get(), pending);
      if (wrote > 0) pending.remove_prefix(static_cast<size_t>(wrote));
      // Done, or the child closed its input (it answers or fails without the rest).
      if (pending.empty() || (wrote < 0 && errno != EAGAIN && errno != EINTR)) to_child.Close();
    }
    if (fds[0].revents != 0) {
      char buffer[256];
      const ssize_t got = read(from_child.get(), buffer, sizeof buffer);
      if (got > 0) {
        // An answer is a short number: anything longer is not one.
        if (output.size() < 64) output.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;  // end of its output
    }
  }
  // The output ended: the child has ended or is about to. Anything it left behind in its group
  // goes with it.
  const int status = group.Finish();
  const std::optional<int32_t> answer = ParseAnswer(output);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer) {
    outcome.kind = DialogOutcome::kAnswered;
    outcome.answer = *answer;
  }
  return outcome;
}

std::string EncodeAlertRequest(const AlertRequest& request) {
  std::string out = std::to_string(2 + request.buttons.size()) + "\n";
  AppendText(&out, request.title);
  AppendText(&out, request.message);
  for (const std::string& button : request.buttons) AppendText(&out, button);
  return out;
}

bool DecodeAlertRequest(std::string_view bytes, AlertRequest* request) {
  size_t count = 0;
  if (!TakeNumber(&bytes, &count) || count < 2 || count > 2 + kMaxButtons) return false;
  AlertRequest decoded;
  if (!TakeText(&bytes, &decoded.title) || !TakeText(&bytes, &decoded.message)) return false;
  decoded.buttons.resize(count - 2);
  for (std::string& button : decoded.buttons) {
    if (!TakeText(&bytes, &button)) return false;
  }
  if (!bytes.empty()) return false;
  *request = std::move(decoded);
  return true;
}

void BecomeDialogChild(pid_t parent) {
  struct sigaction action = {};
  action.sa_handler = &OnDialogParentGone;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have gone before the watch was set.
  if (getppid() != parent) OnDialogParentGone(SIGTERM);
}

int RunMessageBoxChild(pid_t parent, int in_fd, int out_fd) {
  BecomeDialogChild(parent);
  // The answer has the output to itself: the log's lines (standard output) go to standard
  // error.
  const int answer_fd = fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
  if (answer_fd < 0) return 1;
  if (out_fd == STDOUT_FILENO) dup2(STDERR_FILENO, STDOUT_FILENO);
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(in_fd, buffer, sizeof buffer);
    if (got > 0) {
      if (bytes.size() > (1u << 20)) return 2;  // no alert is that long
      bytes.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  AlertRequest request;
  if (!DecodeAlertRequest(bytes, &request)) {
    std::fputs("varkorealm: the message box's request is malformed\n", stderr);
    return 2;
  }
  const int32_t tapped = ShowSdlMessageBox(request, nullptr);
  const std::string answer = std::to_string(tapped) + "\n";
  const bool written = WriteAll(answer_fd, answer);
  close(answer_fd);
  if (!written) return 1;
  return tapped >= 0 ? 0 : 1;
}

int32_t ShowMessageBoxInChild(const AlertRequest& request, const std::string& program) {
  const DialogOutcome outcome = RunDialogProcess(
      {program, kMessageBoxChildOption, std::to_string(getpid())}, EncodeAlertRequest(request));
  switch (outcome.kind) {
    case DialogOutcome::kAnswered:
      return outcome.answer;
    case DialogOutcome::kInterrupted:
      spdlog::info("[emu2] alert \"{}\" closed: the shell is interrupted", request.title);
      return -1;
    case DialogOutcome::kFailed:
      break;
  }
  spdlog::error("[emu2] LinuxUIKitHost: alert \"{}\" not shown: its message box failed",
                request.title);
  return -1;
}

}  // namespace emu2

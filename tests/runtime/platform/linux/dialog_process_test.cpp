// The shell's modal dialogs in a child process: the answer read back, an interrupt that takes
// the dialog's whole process group down at once, a dialog child that ends with its parent
// (SIGKILL included), and the request's text between the two.
#include "runtime/platform/linux/dialog_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/linux/uikit_host_linux.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"

namespace emu2 {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!Ended(pid)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A pipe that stands for the shell's interrupt.
struct InterruptPipe {
  InterruptPipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~InterruptPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void Fire() { ASSERT_EQ(write(fds[1], "!", 1), 1); }
  int fds[2] = {-1, -1};
};

// The child's number is the answer only when it ends well: a failed, silent, garbled or
// missing child answers nothing. The child reads its whole input.
TEST(DialogProcess, TheAnswerIsTheNumberOfAChildThatEndsWell) {
  struct Case {
    const char* script;
    DialogOutcome::Kind kind;
    int32_t answer;
  } cases[] = {
      {"read a; read b; [ \"$a$b\" = 'xy' ] && echo ' 2'", DialogOutcome::kAnswered, 2},
      {"cat >/dev/null; printf '0'", DialogOutcome::kAnswered, 0},
      {"cat >/dev/null; echo -1; exit 1", DialogOutcome::kFailed, -1},  // could not be shown
      {"cat >/dev/null; echo 1; kill -9 $$", DialogOutcome::kFailed, -1},
      {"cat >/dev/null", DialogOutcome::kFailed, -1},
      {"cat >/dev/null; echo 'two'", DialogOutcome::kFailed, -1},
      {"cat >/dev/null; echo 99999999999", DialogOutcome::kFailed, -1},
      {"exec 0<&-; echo 1", DialogOutcome::kAnswered, 1},  // the input is not read at all
  };
  InterruptPipe never;
  for (const Case& c : cases) {
    const DialogOutcome outcome = RunDialogProcess(Shell(c.script), "x\ny\n", never.fds[0]);
    EXPECT_EQ(outcome.kind, c.kind) << c.script;
    EXPECT_EQ(outcome.answer, c.answer) << c.script;
  }
  EXPECT_EQ(RunDialogProcess({"/nonexistent/dialog"}, "", never.fds[0]).kind,
            DialogOutcome::kFailed);
  EXPECT_EQ(RunDialogProcess({}, "", never.fds[0]).kind, DialogOutcome::kFailed);
}

// A large request reaches a child that reads it slowly, and a child that never reads it still
// answers: the parent's writes never block the wait.
TEST(DialogProcess, TheRequestReachesTheChildWhateverItsSize) {
  test_support::TempDir dir;
  const std::string copy = dir.str() + "/copy";
  const std::string big(300000, 'm');
  const DialogOutcome read_all =
      RunDialogProcess(Shell("sleep 0.2; cat >'" + copy + "'; echo 3"), big, -1);
  EXPECT_EQ(read_all.kind, DialogOutcome::kAnswered);
  EXPECT_EQ(std::filesystem::file_size(copy), big.size());
  EXPECT_EQ(RunDialogProcess(Shell("echo 4"), big, -1).answer, 4);
}

// The child has nothing of its parent's open but the standard descriptors: a descriptor the
// parent left inheritable (a socket, a display connection) is closed in it.
TEST(DialogProcess, TheChildInheritsNoOtherDescriptor) {
  const int inheritable = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GT(inheritable, STDERR_FILENO);
  const std::string fd = std::to_string(inheritable);
  EXPECT_EQ(RunDialogProcess(Shell("[ -e /proc/$$/fd/" + fd + " ] && echo 1 || echo 0"), "", -1)
                .answer,
            0);
  close(inheritable);
}

// The interrupt ends the wait at once: the child and what it forked (a dialog of its own, as
// SDL's message box forks one) are killed, the child is reaped, and nothing is left running.
TEST(DialogProcess, AnInterruptTakesTheDialogsWholeProcessGroupDownAtOnce) {
  test_support::TempDir dir;
  const std::string pids = dir.str() + "/pids";
  InterruptPipe interrupt;
  std::thread firing([&] {
    // Once the child and its own child run.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(pids);
      std::string a, b;
      if (in >> a >> b) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    interrupt.Fire();
  });
  const auto start = Clock::now();
  const DialogOutcome outcome = RunDialogProcess(
      Shell("trap '' TERM INT; sleep 1000 & echo $$ $! >'" + pids + "'; wait"), "request",
      interrupt.fds[0]);
  firing.join();
  EXPECT_EQ(outcome.kind, DialogOutcome::kInterrupted);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  std::ifstream in(pids);
  pid_t child = 0, grandchild = 0;
  ASSERT_TRUE(in >> child >> grandchild);
  EXPECT_TRUE(Ended(child)) << "the dialog child is reaped";
  EXPECT_TRUE(EndsWithin(grandchild, std::chrono::seconds(2))) << "its own child is killed";
  if (!Ended(grandchild)) kill(grandchild, SIGKILL);  // a failure leaves nothing behind

  // An interrupt that came before the dialog: it is not even waited for.
  const auto again = Clock::now();
  EXPECT_EQ(RunDialogProcess(Shell("sleep 1000"), "", interrupt.fds[0]).kind,
            DialogOutcome::kInterrupted);
  EXPECT_LT(Clock::now() - again, std::chrono::seconds(5));
}

// The shell's own interrupt: a signal handler's NotifyInterrupt wakes a dialog's wait (in a
// process of its own, since the interrupt stays set for good).
TEST(DialogProcessDeathTest, TheProcessInterruptFromASignalHandlerEndsTheWait) {
  EXPECT_EXIT(
      {
        InitInterrupt();
        struct sigaction action = {};
        action.sa_handler = [](int) { NotifyInterrupt(); };
        sigaction(SIGUSR1, &action, nullptr);
        const pid_t self = getpid();
        // The signal comes while the dialog is waited for: once this (the child's only other)
        // thread sees the main thread blocked in the dialog's poll.
        std::thread([self] {
          test_support::waitUntilBlockedIn(self, {SYS_poll, SYS_ppoll});
          kill(self, SIGUSR1);
        }).detach();
        const DialogOutcome outcome = RunDialogProcess(Shell("sleep 1000"), "");
        std::_Exit(outcome.kind == DialogOutcome::kInterrupted && Interrupted() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A dialog child whose parent dies, even by SIGKILL with no chance to clean up, ends at once and
// takes its process group (what it forked) with it. The test stands in for init: orphans come
// back to it, so it can see them end.
TEST(DialogProcess, ADialogChildEndsWithItsParentAndTakesItsGroup) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {  // the shell: a dialog child, then nothing until it is killed
    const pid_t shell_pid = getpid();
    const pid_t dialog = fork();
    if (dialog == 0) {
      setpgid(0, 0);  // its own group, as the shell starts it
      BecomeDialogChild(shell_pid);
      const pid_t box = fork();  // the box SDL forks
      if (box == 0) {
        for (;;) pause();
      }
      const pid_t ids[2] = {getpid(), box};
      if (write(report[1], ids, sizeof ids) != sizeof ids) _exit(3);
      for (;;) pause();
    }
    for (;;) pause();
  }
  close(report[1]);
  pid_t ids[2] = {0, 0};
  ASSERT_EQ(read(report[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
  close(report[0]);
  EXPECT_FALSE(Ended(ids[0]));
  EXPECT_FALSE(Ended(ids[1]));
  kill(shell, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(shell, &status, 0), shell);
  for (const pid_t orphan : ids) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    pid_t reaped = 0;
    while ((reaped = waitpid(orphan, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reaped, orphan) << "pid " << orphan << " outlived the shell";
    if (reaped != orphan) kill(orphan, SIGKILL);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The request's text: every title, message and button, any bytes, and nothing else.
TEST(DialogProcess, TheRequestsTextRoundTripsAndRefusesAnythingElse) {
  AlertRequest request;
  request.title = "Connection failed";
  request.message = "Line one\nline two: 12\n";
  request.buttons = {"Try again", "", std::string("a\0b", 3)};
  const std::string text = EncodeAlertRequest(request);
  AlertRequest back;
  ASSERT_TRUE(DecodeAlertRequest(text, &back));
  EXPECT_EQ(back.title, request.title);
  EXPECT_EQ(back.message, request.message);
  EXPECT_EQ(back.buttons, request.buttons);
  EXPECT_EQ(EncodeAlertRequest(AlertRequest{"T", "", {"OK"}}), "3\n1\nT0\n2\nOK");

  for (const std::string& bad : {std::string(), std::string("1\n0\n"), std::string("3\n1\nT0\n"),
                                std::string("3\n1\nT0\n5\nOK"), std::string("2\n1\nT0\nX"),
                                std::string("2\n-1\nT0\n"), std::string("67\n0\n0\n"),
                                std::string("2\n1\nT+0\n"), text + "x"}) {
    EXPECT_FALSE(DecodeAlertRequest(bad, &back)) << bad;
  }
}

}  // namespace
}  // namespace emu2

// Modal dialogs in a child process of their own, which the shell can always take down.
//
// An SDL message box blocks its caller until a button is pressed, and on X11 it is shown by a
// process that SDL forks and waits for (retrying the wait when a signal interrupts it). Shown
// from the shell's main thread, it left the shell deaf to Ctrl-C and SIGTERM for as long as it
// was up, and a shell killed outright left the box on screen. Here the shell starts the
// message box as a child of its own (its own program in message-box mode, in a process group
// of its own) and waits for the answer on a pipe, together with the process-wide interrupt:
//
//   - the shell's SIGINT/SIGTERM handler calls NotifyInterrupt (async-signal-safe), which wakes
//     the wait; the dialog's whole process group (the child and whatever it forked) is killed
//     and reaped, and the wait reports kInterrupted, so the shell ends at once;
//   - the child asks the kernel for a signal when its parent dies (BecomeDialogChild), and
//     takes its process group down with it, so a shell killed by SIGKILL leaves no dialog.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu2 {

struct AlertRequest;

// ---- The process-wide interrupt -------------------------------------------------------------

// Makes the interrupt's pipe (once; later calls do nothing). Call before installing the signal
// handlers that call NotifyInterrupt.
void InitInterrupt();
// Marks the process as interrupted and wakes every dialog wait. Async-signal-safe; nothing
// before InitInterrupt.
void NotifyInterrupt();
// Whether NotifyInterrupt has been called.
bool Interrupted();
// The pipe's read end, readable once interrupted (-1 before InitInterrupt).
int InterruptFd();

// ---- Running a dialog child --------------------------------------------------------------------

struct DialogOutcome {
  enum Kind {
    kAnswered,     // the child wrote a number and ended with status 0
    kFailed,       // it could not be started, wrote no number, or ended otherwise
    kInterrupted,  // the interrupt came first: the child's process group was killed
  };
  Kind kind = kFailed;
  int32_t answer = -1;  // kAnswered: the number the child wrote
};

// Starts argv (argv[0] a path, searched in nothing) in a process group of its own, with SIGINT
// and SIGTERM at their default actions, no signal blocked and no descriptor of the caller's
// open but its standard error, `input` on its standard input and its standard output read back; waits for its end or for `interrupt_fd` (-1: none) to be
// readable. The answer is the decimal integer the child writes (surrounding spaces and line
// breaks allowed). Whatever happens, no process of the child's group is left running and the
// child is reaped before it returns.
DialogOutcome RunDialogProcess(const std::vector<std::string>& argv, std::string_view input,
                               int interrupt_fd = InterruptFd());

// ---- The message box child -----------------------------------------------------------------------

// The option that runs the shell's program as a message box child:
//   <program> --message-box PARENT_PID   (the request on standard input)
inline constexpr const char* kMessageBoxChildOption = "--message-box";

// The request as the child reads it: the number of texts, then each text as its length in
// bytes and the bytes ("3\n5\nTitle7\nMessage2\nOK" for a title, a message and one button).
std::string EncodeAlertRequest(const AlertRequest& request);
// False for malformed input (a count or length that is not a number, runs past the end, more
// than 64 buttons, or bytes left over).
bool DecodeAlertRequest(std::string_view bytes, AlertRequest* request);

// Called first in a dialog child: when `parent` dies (or has already died), SIGTERM comes,
// and its handler kills the child's process group (the child is its leader) before the
// child ends. A process that does not lead its group only ends itself.
void BecomeDialogChild(pid_t parent);

// The message box child's whole run, for the program's main: the request from `in_fd`,
// BecomeDialogChild(parent), an SDL message box without a parent window, the pressed
// button's position (or -1 when it could not be shown, with SDL's reason on standard error)
// written to `out_fd`. Returns the process's status: 0 when a button was pressed.
int RunMessageBoxChild(pid_t parent, int in_fd, int out_fd);

// The shell's alert presenter: the message box shown by `program` (the shell's own executable,
// "/proc/self/exe" by default) in message-box mode; the tapped button's position, or -1 when
// it could not be shown or the interrupt came first.
int32_t ShowMessageBoxInChild(const AlertRequest& request,
                              const std::string& program = "/proc/self/exe");

}  // namespace emu2

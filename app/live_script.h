// A script that a test writes while the run goes (--script FILE): the shell reads the lines
// appended to the file after every presented frame, so a test can wait for what the game logs
// (a tutorial step, a window, the server's answer) before it taps, instead of guessing the frame
// at which the game gets there.
//
// One command a line; input commands are the command-line options without their frame:
//   tap X,Y             as --tap
//   drag X1,Y1:X2,Y2    as --drag
//   hold X,Y:N          as --hold
//   type TEXT           as --type
//   away N              as --away
//   wait N              the commands after it take effect N frames later
//   snap PATH           writes the frame just presented to PATH as a PNG
//   dump PATH           writes the game's display list to PATH (as --dump-display)
//   mark TEXT           logs, and the shell logs the frames since the previous mark (or the
//                       first frame): "[shell] mark TEXT: N frames at a mean R frames per
//                       second; process CPU M ms per frame; longest frame L ms (frame F)"; a
//                       test waits for it to know that the frames before it ran, a benchmark
//                       measures the frames between two marks
//   quit                ends the run as the last frame of --frames does
// A command takes effect after the frame presented next (or later, after a wait), and the log
// says so: "[script] frame N: <command>". Blank lines and lines starting with '#' are skipped; a
// malformed line is logged and skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_options.h"

namespace shell {

// What a frame's poll hands the present hook besides the input (which goes into the options).
struct LiveFrameWork {
  std::vector<std::string> snapshots;  // files to write the frame just presented to
  std::vector<std::string> dumps;      // files to write the display list to
  std::vector<std::string> marks;      // the texts of the marks due
  bool quit = false;
};

class LiveScript {
 public:
  // Reads the file from its start; null (with the reason) when it cannot be opened.
  static std::unique_ptr<LiveScript> Open(const std::string& path, std::string* error);
  ~LiveScript();
  LiveScript(const LiveScript&) = delete;
  LiveScript& operator=(const LiveScript&) = delete;

  // After frame `frame` is presented: reads the complete lines appended since the last poll and
  // schedules them, then puts the input due at this frame into `options` (as scripted input of
  // this frame) and the rest of what is due into `due`.
  void Poll(int64_t frame, Options* options, LiveFrameWork* due);

  // Schedules one line as if it had been read after frame `frame` (Poll's reading, for tests
  // without a file). False, with the reason, for a malformed line.
  bool Add(std::string_view line, int64_t frame, std::string* error);

 private:
  struct Command {
    int64_t frame = 0;
    std::string line;  // as written, for the log and the input parse
  };
  explicit LiveScript(int fd) : fd_(fd) {}
  void ReadAppended(int64_t frame);

  int fd_ = -1;
  std::string partial_;  // the bytes of a line not yet ended
  int64_t cursor_ = 0;   // the earliest frame of the next command (waits move it)
  std::vector<Command> pending_;
};

}  // namespace shell

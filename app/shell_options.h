// The shell's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// A tap the shell injects into the input queue, as a finger on the host view would: a touch
// that begins and ends at (x, y) in game points, right after frame `after_frame` is presented.
struct ScriptedTap {
  int64_t after_frame = 0;
  float x = 0;
  float y = 0;
};

struct Options {
  bool headless = false;          // run on an EGL pbuffer even when a display exists
  int64_t frames = 0;             // quit after this many presented frames; 0: no limit
  std::string png_dir;            // write every presented frame as a PNG here; empty: none
  std::vector<ScriptedTap> taps;  // in the order given
  bool help = false;
};

constexpr const char* kUsage =
    "usage: varkorealm [--headless] [--frames N] [--png-dir DIR] [--tap F:X,Y]...\n"
    "  --headless     run without a window (EGL pbuffer), also the default without $DISPLAY\n"
    "  --frames N     quit after N presented frames (0: no limit)\n"
    "  --png-dir DIR  write every presented frame to DIR/frame_NNNNN.png\n"
    "  --tap F:X,Y    after frame F is presented, tap at (X, Y) in game points\n";

// Parses argv[1..argc); false with a message in `error` for an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

}  // namespace shell

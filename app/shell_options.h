// The shell's command line.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

struct Options {
  bool headless = false;  // run on an EGL pbuffer even when a display exists
  int64_t frames = 0;     // quit after this many presented frames; 0: no limit
  std::string png_dir;    // write every presented frame as a PNG here; empty: none
  bool help = false;
};

constexpr const char* kUsage =
    "usage: varkorealm [--headless] [--frames N] [--png-dir DIR]\n"
    "  --headless     run without a window (EGL pbuffer), also the default without $DISPLAY\n"
    "  --frames N     quit after N presented frames (0: no limit)\n"
    "  --png-dir DIR  write every presented frame to DIR/frame_NNNNN.png\n";

// Parses argv[1..argc); false with a message in `error` for an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

}  // namespace shell
